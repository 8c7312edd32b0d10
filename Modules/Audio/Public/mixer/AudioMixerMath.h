// The mixer's fast single-precision arithmetic: a quadratic power of two and
// its inverse, and the decibel conversions built on them. Shared by the
// manager, the mixer runtime and the mixer's own units; the results are part
// of what the mixer sounds like, so the constants are exactly these.
//
// Threading: pure functions, safe on the kit's mixer thread.
#pragma once

// 2^x with the fraction fitted by 1 + 0.6822701 f + 0.31772992 f²; x is
// clamped to at least -127 (which gives 0).
float FastExp2(float x);
// The inverse fit of FastExp2; -127 for zero, negatives and NaN.
float FastLog2(float y);
// Linear gain of a level in decibels: 0 at or below -80 dB.
float DecibelsToGain(float decibels);
// The power ratio of a level in decibels (0 dB: 1; -80 dB: about 1e-8).
float PowerFromDecibels(float decibels);
// The smoothing coefficient that covers the fraction `a` over `b` samples,
// about 1 - (1 - a)^(1 / b); 1 when b <= 0.
float OneMinusPowComplement(float a, float b);

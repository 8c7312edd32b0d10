// Interface-orientation arithmetic of the application shell: clamping, the
// transform of each orientation, the orientation a rotation leads to, and
// the correction of an orientation to agree with a view's aspect.
//
// Orientations: 1 portrait, 2 portrait upside down, 3 landscape right,
// 4 landscape left, 0 none yet. The allowed-orientation mask has bit n for
// orientation n. Any thread (pure functions).
//
//   const AffineTransform turn = TransformBetweenOrientations(1, 3);
//   const int to = OrientationAfterTransform(1, turn);   // 3
#pragma once

#include <cstdint>

#include "Platform/Shell/AffineTransform.h"

enum InterfaceOrientation
{
    kInterfaceOrientationUnknown = 0,
    kInterfaceOrientationPortrait = 1,
    kInterfaceOrientationPortraitUpsideDown = 2,
    kInterfaceOrientationLandscapeRight = 3,
    kInterfaceOrientationLandscapeLeft = 4,
};

// Numbers above 4 become portrait; others pass unchanged.
int ClampOrientation(int orientation);
// Bit orientation set; 0 for a number outside 0 to 31.
uint32_t OrientationMaskBit(int orientation);

// 2 a half turn, 3 a quarter turn by +pi/2, 4 by -pi/2, anything else none.
AffineTransform TransformForOrientation(int orientation);
// Undoes the transform of from, then applies that of to.
AffineTransform TransformBetweenOrientations(int from, int to);

// The orientation after the interface turned by transform's rotation. A
// rotation that is not a multiple of a quarter turn asserts and keeps the
// orientation; so does an orientation outside 1 to 4 (with a console line).
int OrientationAfterTransform(int orientation, const AffineTransform& transform);

// The orientation made to agree with a size in pixels: portrait on a
// wider-than-high size becomes landscape (1 to 3, 2 to 4), landscape on a
// higher-than-wide size becomes portrait (3 to 2, 4 to 1); 0, a square size
// and agreeing orientations pass unchanged.
int CorrectOrientationForAspect(int width, int height, int orientation);

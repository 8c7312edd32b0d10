// The blitter's high-quality resize: source and destination share one
// format. Shrinking an axis uses a Mitchell filter, enlarging it a cubic
// B-spline; edges clamp and alpha counts as premultiplied. 8-bit formats go
// through the stb resizer; the float formats through a separable resampler
// of ours whose shrinking kernel is the Mitchell filter lifted to stay
// positive.
//
// Threading: any thread; working memory is temporary.
// Limits: Alpha8, RGB24, BGR24, RGBA32, BGRA32, ARGB32, RGBFloat, ARGBFloat
// and RGBAFloat only; any other format, or two formats, is refused (false).
//
//   ResampleImage(source, destination, false);
#pragma once

struct ImageReference;

bool ResampleImage(const ImageReference& source, const ImageReference& destination, bool sRGB);

// Lower mip levels of an uncompressed 2-D or 3-D image chain, built on the
// CPU in place from level 0 with the blitter's bilinear 2:1 reduction (3-D
// levels average two reduced slices), and the decode vectors with which
// shaders decode a texture's stored colour per usage mode.
//
// Threading: any thread; the chain is the caller's.
// Limits: blittable formats only; other chains (compressed ones among them)
// are left as they are.
//
//   CreateMipMap(pixels, 64, 64, 1, 4);               // RGBA32 chain of 7 levels
//   Vector4f decode = GetTextureDecodeValues(2, true); // (34.493244, 2.2, 0, 1)
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector4f.h"

void CreateMipMap(uint8_t* buffer, int width, int height, int depth, int format);

// usageMode: 0 plain, 1 and 7 double range, 2 and 5 range in alpha, 4 normal map.
Vector4f GetTextureDecodeValues(int usageMode, bool linear);
// activeColorSpace 1 is linear rendering.
Vector4f GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, int activeColorSpace, float intensity);

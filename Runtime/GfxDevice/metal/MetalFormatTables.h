// The Metal back end's format tables: engine texture formats and render-
// texture formats to layer pixel formats, the format a texture's data is
// uploaded in when Metal has no pixel format for the stored one, depth
// formats, minimum block sizes for copies, and the colour-renderable and
// blendable sets. Every function reads constant data.
//
//   int uploadFormat;
//   MTLPixelFormat format = GetMetalTextureFormat(3, false, &uploadFormat);
//   // RGBA8Unorm, uploadFormat 4: RGB24 data is widened before upload
#pragma once

#include "Platform/Metal/MetalTypes.h"

// The pixel format of an engine texture format (Invalid when Metal has
// none) and, when `uploadFormat` is given, the texture format the data is
// uploaded in (the format itself unless it must be converted).
MTLPixelFormat GetMetalTextureFormat(int textureFormat, bool sRGB, int* uploadFormat = nullptr);

// Invalid for the render-texture formats Metal has no pixel format for.
MTLPixelFormat GetMetalRenderTextureFormat(int renderTextureFormat, bool sRGB);

// Depth32Float for every depth format but 0 (none).
MTLPixelFormat GetMetalDepthFormat(int depthFormat);

// The smallest width and height of a copy region in the format.
int GetMetalMinimumBlockSize(MTLPixelFormat format);

// Destinations in this set are copied without a view.
bool IsMetalColorRenderable(MTLPixelFormat format);
bool IsMetalBlendable(MTLPixelFormat format);

// 1 + floor(log2) of the largest dimension: the levels down to 1 x 1 x 1.
int GetMetalMipMapCount(int width, int height, int depth);

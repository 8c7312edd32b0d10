// Small pure questions about texture and render-texture format numbers that
// the texture classes, pixel codecs, image encoders and the back ends ask
// beside the tables of GraphicsFormat.h: storage block edge, smallest level
// edge, read-back destinations and the HDR, depth and float groups.
//
// Threading: pure functions.
//
//   int edge = GetTextureFormatBlockSize(34);        // 4 (ETC)
//   int smallest = GetMinimumMipSizeForFormat(30);   // 16 (PVRTC 2 bpp)
#pragma once

// 4 for the formats stored in 4x4 blocks, 1 for every other (PVRTC and ASTC included).
int GetTextureFormatBlockSize(int textureFormat);
// The smallest level edge in pixels that the format's storage allows.
int GetMinimumMipSizeForFormat(int textureFormat);
// Formats a read-back of the screen or a render target may land in; Alpha8
// only for the renderers that read single channels (8, 11, 16).
bool IsValidReadPixelsFormat(int textureFormat, int rendererType);
bool IsHDRTextureFormat(int textureFormat);
bool IsDepthRenderTextureFormat(int renderTextureFormat);
bool IsFloatRenderTextureFormat(int renderTextureFormat);

// The settings the shell reads when it makes its rendering surfaces: depth
// and stencil, Metal's framebuffer-only textures, the anti-aliasing of the
// current quality level, the colour space and the colour gamut the engine
// picks (the first supported entry of the player settings' gamut list).
// Without player settings every answer is the default: off, sRGB.
//
// Threading: main thread.
#pragma once

enum
{
    kSurfaceColorGamutSRGB = 0,
    kSurfaceColorGamutDisplayP3 = 3,
};

bool GetDisableDepthAndStencilBuffers();
bool GetMetalFramebufferOnly();
// The current quality level's anti-aliasing when quality settings exist,
// else the fallback; clamped to 0..4.
int GetQualityAntiAliasing(int fallback);
bool IsLinearColorSpace();
// sRGB always; Display P3 only on a wide-colour device whose graphics
// capabilities report wide-colour formats.
bool IsColorGamutSupported(int gamut);
// The first supported gamut of the list; sRGB when none is.
int GetActiveColorGamut();
bool IsDisplayP3Active();

// The rendering surface of one display, as every rendering API shares it: the
// engine render buffers the engine draws into and the presented buffer's
// wrappers, the sizes and the options the surface was built with. The
// concrete surfaces (OpenGL ES in GlesHelper.h) begin with this record.
//
// A surface is a plain zero-initialised record owned by its display
// connection; the render buffers it points to are created and released
// through the engine (RenderSurface.h).
//
// Threading: main thread only.
//
//   MiruxDisplaySurfaceGLES surface = {};
//   surface.api = apiOpenGLES3;
//   surface.renderWidth = surface.systemWidth = 1280;
#pragma once

#include <cstdint>

// The rendering API numbers (apiOpenGLES2, apiOpenGLES3, apiMetal) that `api` holds.
#include "Classes/Mirux/RenderingAPI.h"
#include "Classes/Mirux/RenderSurface.h"

struct MiruxDisplaySurfaceBase
{
    DisplayRenderBuffer* engineColorBuffer;   // multisample, offscreen target or system buffer
    DisplayRenderBuffer* engineDepthBuffer;
    DisplayRenderBuffer* systemColorBuffer;   // null when the engine draws straight into it
    DisplayRenderBuffer* systemDepthBuffer;
    void* textureCache;
    void* textureCacheTexture;
    void* textureCachePixelBuffer;
    uint32_t renderWidth;
    uint32_t renderHeight;
    uint32_t systemWidth;                   // the layer's bounds times the screen scale
    uint32_t systemHeight;
    int32_t msaaSampleCount;                // 0 or 1: none
    int32_t useTextureCache;
    int32_t srgb;
    int32_t wideColor;
    int32_t noDepthStencil;
    int32_t screenshotAllowed;              // main display only
    int32_t api;
};

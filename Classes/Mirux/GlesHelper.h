// The OpenGL ES rendering surface of a display: the system framebuffer whose
// colour renderbuffer the view's layer presents, the offscreen target when
// the engine renders at another size, the multisample framebuffer, depth and
// stencil storage, and their engine render-buffer wrappers. At present it
// resolves multisampling, serves a pending screenshot, copies the offscreen
// target to the presented buffer and discards what the GPU need not keep.
//
// The engine draws into msaaFB when there is one, else targetFB, else
// systemFB. Headless, the layer is our own (Platform/GLES/GlesLayer.h): an
// offscreen renderbuffer stands in for the presented colour buffer. When the
// layer has a native window, the presented buffer is the window surface's
// framebuffer 0 (systemFB and systemColorRB stay 0), the engine always draws
// into the offscreen target (framebuffer 0 takes no depth of ours), the copy
// blits the target into the window's back buffer, a screenshot reads that
// back buffer after the copy (OpenGL ES reads no front buffer) and presenting
// swaps it into the window. The surface's context must then be made on the
// window's display (SetGlesNativeDisplay) and is the one current for the copy.
//
// Threading: main thread only. Every operation makes the surface's context
// current for its duration (ScopedGLContext) and restores the previous one.
//
// Limits: the video texture cache does not exist here; with useTextureCache
// set the offscreen target is a plain texture. The copy to the presented
// buffer needs OpenGL ES 3, so a window needs it for every frame.
//
//   MiruxDisplaySurfaceGLES surface = {};
//   surface.api = apiOpenGLES3;
//   surface.layer = &layer;
//   surface.context = CreateSharedContext(nullptr, apiOpenGLES3);
//   surface.renderWidth = surface.systemWidth = layer.width;
//   surface.renderHeight = surface.systemHeight = layer.height;
//   InitRenderingGLES(apiOpenGLES3);
//   CreateSystemBufferGLES(&surface);
//   CreateTargetBuffersGLES(&surface);
//   CreateDepthBufferGLES(&surface);
//   CreateEngineBuffersGLES(&surface);
//   ...                                   // the engine draws a frame
//   PreparePresentGLES(&surface);
//   PresentGLES(&surface);
#pragma once

#include <cstdint>

#include "Classes/Mirux/DisplaySurface.h"

struct GlesContext;
struct GlesLayer;

// Set once by InitRenderingGLES.
extern bool discardSupported;
extern bool msaaSupported;
extern bool packedDepthStencilSupported;

struct MiruxDisplaySurfaceGLES : MiruxDisplaySurfaceBase
{
    GlesLayer* layer;
    GlesContext* context;
    uint32_t systemFB;
    uint32_t systemColorRB;
    uint32_t targetFB;          // 0 when the engine renders at the system size
    uint32_t targetColorRT;
    uint32_t msaaFB;            // 0 without multisampling
    uint32_t msaaColorRB;
    DisplayRenderBuffer* resolvedColorBuffer;
    uint32_t depthRB;
    uint32_t colorFormat;
    uint32_t depthFormat;
};

// Makes `wanted` current for the scope (telling the engine) when it differs
// from the current context, and makes the previous one current again at the
// end. A null context (a Metal surface) changes nothing.
class ScopedGLContext
{
public:
    explicit ScopedGLContext(GlesContext* wanted);
    ~ScopedGLContext();
    ScopedGLContext(const ScopedGLContext&) = delete;
    ScopedGLContext& operator=(const ScopedGLContext&) = delete;

private:
    GlesContext* m_Previous;
    bool m_Changed;
};

// The extension flags for the chosen API; asserts on any other API. The
// current context is asked on OpenGL ES 2.
void InitRenderingGLES(int api);

// A new context for the API sharing the given context's objects (none for null).
GlesContext* CreateSharedContext(GlesContext* context, int api);
void SetCurrentGLContext(GlesContext* context);
GlesContext* GetCurrentGLContext();

// The main display's context, current for the copy to the presented buffer;
// the display manager sets it. Null means the surface's own context.
void SetMainDisplayGLContext(GlesContext* context);
GlesContext* GetMainDisplayGLContext();

// A window's surface is kept when it already has the layer's size.
void CreateSystemBufferGLES(MiruxDisplaySurfaceGLES* surface);
// True once the presented buffer exists: systemFB, or the window surface
// (whose framebuffer is 0).
bool HasSystemBufferGLES(const MiruxDisplaySurfaceGLES* surface);
void DestroySystemBufferGLES(MiruxDisplaySurfaceGLES* surface);
void CreateTargetBuffersGLES(MiruxDisplaySurfaceGLES* surface);
void DestroyTargetBuffersGLES(MiruxDisplaySurfaceGLES* surface);
void CreateDepthBufferGLES(MiruxDisplaySurfaceGLES* surface);
void DestroyDepthBufferGLES(MiruxDisplaySurfaceGLES* surface);
void CreateEngineBuffersGLES(MiruxDisplaySurfaceGLES* surface);
void ReleaseEngineBuffersGLES(MiruxDisplaySurfaceGLES* surface);
void PreparePresentGLES(MiruxDisplaySurfaceGLES* surface);
void PresentGLES(MiruxDisplaySurfaceGLES* surface);

// The engine's render buffers as the shell reaches them: a colour or depth
// buffer of a given size and sample count, backed by an OpenGL ES texture or
// renderbuffer or standing in for a buffer without storage (a placeholder),
// and the framebuffer the engine draws it through. Each buffer is the OpenGL
// ES device's own render-surface record (a placeholder carries its no-buffer
// flag) followed by what only the shell reads. Also the engine's side of the
// OpenGL ES state the shell touches: which context is current, the
// framebuffer bindings (through the device's state cache once a device runs,
// so neither side repeats or misses a binding), the driver's extension list,
// and the copy of a finished frame into the presented buffer.
//
// Threading: main thread, with the buffers' context current; the Metal
// buffers of a frame are also made and updated on the render thread, and the
// list of live buffers is locked.
//
// Limits: on OpenGL ES the copy into the presented buffer is a framebuffer
// blit, so it needs an OpenGL ES 3 context.
//
//   RenderSurfaceDesc desc = { 1280, 720, 1, 1, 1 };
//   DisplayRenderBuffer* color = CreateExternalSurfaceGLES(nullptr, true, 0, colorRB, 0x8058, desc);
//   DisplayRenderBuffer* depth = CreatePlaceholderSurface(nullptr, false, desc);
//   RegisterGLFramebuffer(color, depth, framebuffer);
//   ...
//   DestroyExternalSurface(color);
//   DestroyExternalSurface(depth);
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

struct GlesContext;

// Width, height, depth (1 for a 2-D buffer), sample count and a flag the
// shell always sets to 1.
struct RenderSurfaceDesc
{
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    int32_t flags;
};

// The device's record (size, samples, renderbuffer, graphics format, the
// no-buffer flag of a placeholder) and the shell's own fields.
struct DisplayRenderBuffer : RenderSurfaceGLES
{
    uint32_t textureName;       // 0 unless backed by a texture
    uint32_t glFormat;          // the GL internal format of its storage
    uint32_t framebuffer;       // the framebuffer it is drawn through, 0 before registration
    void* metalTexture;         // Metal buffers: the MTLTexture drawn into, null otherwise
    void* metalResolveTexture;  // Metal buffers: the texture a multisample pass resolves into

    bool IsPlaceholder() const { return (flags & kSurfaceCreateFailed) != 0; }
};

// A buffer wrapping the texture (or else the renderbuffer); `previous`, when
// given, is updated and returned instead of making a new one.
DisplayRenderBuffer* CreateExternalSurfaceGLES(DisplayRenderBuffer* previous, bool isColor, uint32_t textureName, uint32_t renderbufferName, uint32_t format, const RenderSurfaceDesc& desc);
DisplayRenderBuffer* CreatePlaceholderSurface(DisplayRenderBuffer* previous, bool isColor, const RenderSurfaceDesc& desc);
// A buffer over Metal textures (MTLTexture pointers, kept by their owner);
// `resolveTexture` (colour) or the stencil texture (depth) may be null.
DisplayRenderBuffer* CreateRenderBufferMTL(DisplayRenderBuffer* previous, bool isColor, void* texture, void* resolveTexture, const RenderSurfaceDesc& desc);
// Nothing for null. The GL objects belong to whoever made them.
void DestroyExternalSurface(DisplayRenderBuffer* buffer);
// The live colour buffer backed by that texture or renderbuffer, or null.
DisplayRenderBuffer* FindColorRenderBufferGLES(uint32_t textureName, uint32_t renderbufferName);

void RegisterGLFramebuffer(DisplayRenderBuffer* color, DisplayRenderBuffer* depth, uint32_t framebuffer);

// The shell made (or re-made) its main rendering surface: the pair becomes
// the device's back buffer and current render target on either API (the
// device's ownership taken for the duration from another thread), and the
// colour surface's size the screen's current resolution (through the
// display engine hooks).
void InstallRenderingSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// Makes the pair (either may be null) the device's current render target
// with one colour attachment, on either API; nothing without a device.
void SetShellRenderTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// The engine's record of the current context and its framebuffer bindings.
void NotifyGLContextChanged(GlesContext* context);
GlesContext* GetNotifiedGLContext();
// Target 0 is the draw framebuffer, 1 the read framebuffer.
void BindGLFramebuffer(int target, uint32_t framebuffer);

// True when the current context's driver lists the extension by that exact name.
bool HasGLExtension(const char* name);

// Cameras drawing into either surface must stop before it goes: on OpenGL
// ES the GPU finishes its queued work first, then the cameras' owner clears
// the target of every camera using either (nothing until it installs its
// function). Either surface may be null.
typedef void (*CameraSurfaceDetachFunction)(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void SetCameraSurfaceDetachFunction(CameraSurfaceDetachFunction function);
void DetachCamerasFromSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// Copies `source` into the presented colour buffer as the frame's last
// drawing, scaled to its size: on Metal through the final-blit pipeline, on
// OpenGL ES as a framebuffer blit. Logs an error and does nothing when a
// buffer is missing or it cannot be drawn.
void BlitToSystemSurfaces(DisplayRenderBuffer* source, DisplayRenderBuffer* systemColor, DisplayRenderBuffer* systemDepth);

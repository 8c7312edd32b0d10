/*
 * Keeps the shell's records of the engine's render buffers and the OpenGL ES state the shell
 * shares with the device. Each buffer is made or refreshed through one of the Create functions.
 * New buffers go into a locked list of live buffers, which is how FindColorRenderBufferGLES maps a
 * GL texture or renderbuffer name back to its record, until DestroyExternalSurface takes them out.
 * Framebuffer bindings go through the device's state cache when the device's own context is
 * current, and otherwise through a per-target cache here that NotifyGLContextChanged resets. The
 * finished frame is copied into the presented buffer by a Metal blit or a GL framebuffer blit.
 */
#include "Classes/Mirux/RenderSurface.h"

#include <cstring>
#include <mutex>

#include "Classes/Mirux/DisplayManager.h"
#include "Classes/Mirux/ExternalSurfaceMetal.h"
#include "Classes/Mirux/MetalHelper.h"
#include "Platform/GLES/GlesContext.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalDisplayHooks.h"
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Buffers are made on the render thread too (a frame's first system buffer
// behind the threaded client), and searched and removed on the main thread.
std::mutex g_LiveRenderBuffersMutex;
// Unordered: removal swaps the last entry into the gap, so lookups return the first match in
// whatever order removals have left.
dynamic_array<DisplayRenderBuffer*> g_LiveRenderBuffers(kMemGfxDevice);

// Last context passed to NotifyGLContextChanged, which may be null.
GlesContext* g_NotifiedGLContext = nullptr;
// Last framebuffer bound per target (0 draw, 1 read) through BindGLFramebuffer's own path; only
// valid where the matching Known flag is set.
uint32_t g_BoundGLFramebuffer[2] = { 0, 0 };
bool g_BoundGLFramebufferKnown[2] = { false, false };

// A non-null previous is returned as it is, without touching the live list, since it was
// registered when first made.
DisplayRenderBuffer* RenderSurfaceMakeOrReuse(DisplayRenderBuffer* previous)
{
    if (previous != nullptr)
        return previous;
    // Allocated outside the lock; only the list append needs it.
    DisplayRenderBuffer* buffer = MIRUX_NEW(DisplayRenderBuffer, kMemGfxDevice)();
    std::lock_guard<std::mutex> lock(g_LiveRenderBuffersMutex);
    g_LiveRenderBuffers.push_back(buffer);
    return buffer;
}

// False with no current context, so callers treat "no context" like a non-ES2 context here and
// must check for a context themselves.
bool RenderSurfaceCurrentIsGLES2()
{
    GlesContext* current = GetCurrentGlesContext();
    return current != nullptr && GetGlesContextAPI(current) == kGlesAPI2;
}

// The device's graphics format for the shell's GL storage formats.
int32_t RenderSurfaceGraphicsFormat(uint32_t glFormat)
{
    switch (glFormat)
    {
        case 0x8058: return 8;     // RGBA8
        case 0x8C43: return 4;     // SRGB8_ALPHA8
        case 0x88F0: return 89;    // DEPTH24_STENCIL8
        case 0x81A6: return 88;    // DEPTH_COMPONENT24
        case 0x81A5: return 87;    // DEPTH_COMPONENT16
        default: return 0;
    }
}

// Resets the device-record fields every Create function shares. A reused buffer gets textureID,
// flags and secondRenderbuffer reset here, so a former placeholder loses its no-buffer flag unless
// placeholder is true.
void RenderSurfaceFillRecord(DisplayRenderBuffer* buffer, bool isColor, bool placeholder, const RenderSurfaceDesc& desc)
{
    buffer->textureID = 0;
    buffer->width = desc.width;
    buffer->height = desc.height;
    buffer->depth = desc.depth;
    buffer->samples = desc.samples;
    buffer->flags = placeholder ? uint32_t(kSurfaceCreateFailed) : 0u;
    buffer->dim = kTexDim2D;
    buffer->loadAction = kSurfaceLoad;
    buffer->storeAction = kSurfaceStore;
    buffer->colorSurface = isColor;
    buffer->backBuffer = true;
    buffer->sharedRefCount = nullptr;
    buffer->secondRenderbuffer = 0;
}

// Bindings of the device's context go through its state cache, so neither
// the device nor the shell repeats or misses one.
bool RenderSurfaceBindsThroughDevice()
{
    GlesContext* current = GetCurrentGlesContext();
    // All three must hold: a running GLES driver, a current context, and that context being the
    // device's main one.
    return GetActiveGLESDriver() != nullptr && current != nullptr && current == GetMainGLESContext();
}
}

DisplayRenderBuffer* CreateExternalSurfaceGLES(DisplayRenderBuffer* previous, bool isColor, uint32_t textureName, uint32_t renderbufferName, uint32_t format, const RenderSurfaceDesc& desc)
{
    DisplayRenderBuffer* buffer = RenderSurfaceMakeOrReuse(previous);
    RenderSurfaceFillRecord(buffer, isColor, false, desc);
    buffer->textureName = textureName;
    // A texture wins: with both names given, the renderbuffer is stored as 0, so lookups by that
    // renderbuffer no longer find this buffer.
    buffer->renderbuffer = textureName != 0 ? 0 : renderbufferName;
    buffer->glFormat = format;
    // Formats outside the switch give 0.
    buffer->graphicsFormat = RenderSurfaceGraphicsFormat(format);
    buffer->metalTexture = nullptr;
    buffer->metalResolveTexture = nullptr;
    return buffer;
}

// Clears every GL field so a buffer reused from a GL record does not keep stale GL names.
DisplayRenderBuffer* CreateRenderBufferMTL(DisplayRenderBuffer* previous, bool isColor, void* texture, void* resolveTexture, const RenderSurfaceDesc& desc)
{
    DisplayRenderBuffer* buffer = RenderSurfaceMakeOrReuse(previous);
    RenderSurfaceFillRecord(buffer, isColor, false, desc);
    buffer->textureName = 0;
    buffer->renderbuffer = 0;
    buffer->glFormat = 0;
    buffer->graphicsFormat = 0;
    buffer->framebuffer = 0;
    buffer->metalTexture = texture;
    buffer->metalResolveTexture = resolveTexture;
    return buffer;
}

// The kSurfaceCreateFailed flag set through FillRecord is what IsPlaceholder tests, so lookups and
// blits skip this buffer.
DisplayRenderBuffer* CreatePlaceholderSurface(DisplayRenderBuffer* previous, bool isColor, const RenderSurfaceDesc& desc)
{
    DisplayRenderBuffer* buffer = RenderSurfaceMakeOrReuse(previous);
    RenderSurfaceFillRecord(buffer, isColor, true, desc);
    buffer->textureName = 0;
    buffer->renderbuffer = 0;
    buffer->glFormat = 0;
    buffer->graphicsFormat = 0;
    buffer->framebuffer = 0;
    buffer->metalTexture = nullptr;
    buffer->metalResolveTexture = nullptr;
    return buffer;
}

// A buffer missing from the live list (e.g. destroyed twice) is still deleted after the search
// finds nothing.
void DestroyExternalSurface(DisplayRenderBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(g_LiveRenderBuffersMutex);
        for (size_t i = 0; i < g_LiveRenderBuffers.size(); ++i)
        {
            if (g_LiveRenderBuffers[i] == buffer)
            {
                // Swap-with-last removal keeps this O(1) after the search, at the cost of list
                // order.
                g_LiveRenderBuffers[i] = g_LiveRenderBuffers.back();
                g_LiveRenderBuffers.pop_back();
                break;
            }
        }
    }
    MIRUX_DELETE(buffer, kMemGfxDevice);
}

DisplayRenderBuffer* FindColorRenderBufferGLES(uint32_t textureName, uint32_t renderbufferName)
{
    // With both names 0 nothing could match meaningfully, since records with no texture store
    // textureName 0.
    if (textureName == 0 && renderbufferName == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_LiveRenderBuffersMutex);
    for (DisplayRenderBuffer* buffer : g_LiveRenderBuffers)
    {
        // Depth buffers and placeholders are never returned, even when their names match.
        if (!buffer->colorSurface || buffer->IsPlaceholder())
            continue;
        if ((textureName != 0 && buffer->textureName == textureName) || (renderbufferName != 0 && buffer->renderbuffer == renderbufferName))
            return buffer;
    }
    return nullptr;
}

// Either buffer may be null; the device is told the framebuffer for the pair in any case.
void RegisterGLFramebuffer(DisplayRenderBuffer* color, DisplayRenderBuffer* depth, uint32_t framebuffer)
{
    if (color != nullptr)
        color->framebuffer = framebuffer;
    if (depth != nullptr)
        depth->framebuffer = framebuffer;
    RegisterGLESSurfaceFramebuffer(color, depth, framebuffer);
}

void NotifyGLContextChanged(GlesContext* context)
{
    g_NotifiedGLContext = context;
    // Bindings belong to a context; the new one's are not known yet.
    g_BoundGLFramebufferKnown[0] = g_BoundGLFramebufferKnown[1] = false;
    // A null context clears the local cache but leaves the device's cache as it was.
    if (context != nullptr)
        SetGLESCurrentContextInCache(GLESContextHandle(reinterpret_cast<uintptr_t>(context)));
}

GlesContext* GetNotifiedGLContext()
{
    return g_NotifiedGLContext;
}

void BindGLFramebuffer(int target, uint32_t framebuffer)
{
    const GlesFunctions* gl = GetGlesFunctions();
    // Targets other than 0 and 1 are ignored, which also keeps the array indices below in range.
    if (gl == nullptr || (target != 0 && target != 1))
        return;
    if (RenderSurfaceBindsThroughDevice())
    {
        BindGLESFramebuffer(target, framebuffer);
        // The device's cache now holds the truth; a local entry left as known could skip a later
        // bind that the device had since changed.
        g_BoundGLFramebufferKnown[0] = g_BoundGLFramebufferKnown[1] = false;
        return;
    }
    // E.g. BindGLFramebuffer(0, 5) twice in a row: the second call returns here without a GL call.
    if (g_BoundGLFramebufferKnown[target] && g_BoundGLFramebuffer[target] == framebuffer)
        return;
    // Only a draw bind takes this path; on ES2 it also marks the read target bound to the same
    // name.
    if (target == 0 && RenderSurfaceCurrentIsGLES2())
    {
        // OpenGL ES 2 has one binding for drawing and reading.
        gl->BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        g_BoundGLFramebuffer[0] = g_BoundGLFramebuffer[1] = framebuffer;
        g_BoundGLFramebufferKnown[0] = g_BoundGLFramebufferKnown[1] = true;
        return;
    }
    gl->BindFramebuffer(target == 0 ? kGLDrawFramebufferAPPLE : kGLReadFramebufferAPPLE, framebuffer);
    g_BoundGLFramebuffer[target] = framebuffer;
    g_BoundGLFramebufferKnown[target] = true;
}

bool HasGLExtension(const char* name)
{
    const GlesFunctions* gl = GetGlesFunctions();
    // An empty name is rejected, since it would match anywhere in the space-separated list.
    if (gl == nullptr || name == nullptr || name[0] == '\0' || GetCurrentGlesContext() == nullptr)
        return false;
    // Indexed queries are used when the context is not ES2 and the driver exposes GetStringi;
    // otherwise the single extension string is searched.
    if (!RenderSurfaceCurrentIsGLES2() && gl->GetStringi != nullptr)
    {
        GLint count = 0;
        gl->GetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
        {
            const char* extension = reinterpret_cast<const char*>(gl->GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (extension != nullptr && std::strcmp(extension, name) == 0)
                return true;
        }
        return false;
    }
    const char* list = reinterpret_cast<const char*>(gl->GetString(GL_EXTENSIONS));
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(name);
    // Each hit must start the list or follow a space, and end at a space or the string's end.
    // Searching "GL_X" in "GL_X_Y GL_X": the first hit is followed by '_' and rejected, the search
    // moves on by four characters, and the second hit follows a space and ends the string, so the
    // result is true.
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length)
    {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    }
    return false;
}

namespace
{
// Null until the cameras' owner installs its function; a null function passed later turns
// detaching off again.
CameraSurfaceDetachFunction s_CameraSurfaceDetach = nullptr;
}

void SetCameraSurfaceDetachFunction(CameraSurfaceDetachFunction function)
{
    s_CameraSurfaceDetach = function;
}

void InstallRenderingSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The API is chosen by whether a Metal device is active, not by the surfaces' own type.
    if (GetActiveGfxDeviceMetal() != nullptr)
        InstallBackBufferSurfacesMetal(color, depth);
    else
        InstallBackBufferSurfacesGLES(color, depth);
    const DisplayEngineHooks& hooks = GetDisplayEngineHooks();
    // Runs even without a device, and only when a colour surface is given and the hook is set.
    if (color != nullptr && hooks.setCurrentResolution)
        hooks.setCurrentResolution(color->width, color->height);
}

void SetShellRenderTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!GfxDeviceExists())
        return;
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = color;
    // A null colour gives zero colour attachments rather than one null attachment.
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    GetGfxDevice().SetRenderTargets(setup);
}

void DetachCamerasFromSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Finish is only called when the GL entry exists and a context is current; on Metal there is
    // no wait here.
    if (!IsMetalGfxDeviceActive())
    {
        const GlesFunctions* gl = GetGlesFunctions();
        if (gl != nullptr && gl->Finish != nullptr && GetCurrentGlesContext() != nullptr)
            gl->Finish();
    }
    if (s_CameraSurfaceDetach != nullptr)
        s_CameraSurfaceDetach(color, depth);
}

void BlitToSystemSurfaces(DisplayRenderBuffer* source, DisplayRenderBuffer* systemColor, DisplayRenderBuffer* systemDepth)
{
    const GlesFunctions* gl = GetGlesFunctions();
    // Every buffer must be present and the source must have storage, or nothing is drawn.
    if (source == nullptr || systemColor == nullptr || systemDepth == nullptr || source->IsPlaceholder())
    {
        ErrorString("The frame cannot be copied to the system buffers: a buffer is missing");
        return;
    }
    // The Metal device behind any client: the shell draws on its thread.
    if (GetActiveGfxDeviceMetal() != nullptr)
    {
        // Only the colour textures are passed; the Metal blit needs no framebuffer names.
        if (!DrawFinalBlitMTL(static_cast<MTLTexture*>(source->metalTexture), static_cast<MTLTexture*>(systemColor->metalTexture)))
            ErrorString("The frame cannot be copied to the system buffers: the Metal blit cannot draw");
        return;
    }
    // ES2 contexts are refused because BlitFramebuffer needs ES 3.
    if (gl == nullptr || gl->BlitFramebuffer == nullptr || RenderSurfaceCurrentIsGLES2())
    {
        ErrorString("The frame cannot be copied to the system buffers: the context cannot blit");
        return;
    }
    // The source may be a texture no framebuffer of this context holds (the
    // resolved target), so it is read through a framebuffer of our own.
    GLuint readFB = 0;
    gl->GenFramebuffers(1, &readFB);
    BindGLFramebuffer(1, readFB);
    if (source->textureName != 0)
        gl->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source->textureName, 0);
    else
        gl->FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, source->renderbuffer);
    // systemColor->framebuffer must already have been set by RegisterGLFramebuffer, or this binds
    // framebuffer 0.
    BindGLFramebuffer(0, systemColor->framebuffer);
    // Equal sizes copy texel for texel with nearest filtering; e.g. 1280x720 into 2560x1440
    // differs and is scaled with linear filtering.
    const bool sameSize = source->width == systemColor->width && source->height == systemColor->height;
    gl->BlitFramebuffer(0, 0, source->width, source->height, 0, 0, systemColor->width, systemColor->height,
        GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    // The read binding is reset before the temporary framebuffer is deleted.
    BindGLFramebuffer(1, 0);
    gl->DeleteFramebuffers(1, &readFB);
}

/*
 * Builds, presents and frees the OpenGL ES buffers behind a display surface. The buffers are built
 * in this order: the system buffer (the window surface's framebuffer 0, or a renderbuffer backed
 * by the layer in systemFB), then the offscreen target texture and the multisample framebuffer,
 * then depth storage attached to the innermost of these framebuffers. CreateEngineBuffersGLES then
 * wraps them as engine render buffers. The three feature flags set by InitRenderingGLES decide
 * which of these buffers are built and which present steps run. Most functions make the surface's
 * context current through ScopedGLContext and do nothing if the context is not current afterwards.
 * PreparePresentGLES resolves, copies and discards the frame's buffers, and PresentGLES hands the
 * colour buffer to the layer or the window.
 */
#include "Classes/Mirux/GlesHelper.h"

#include <climits>

#include "Classes/Mirux/RenderSurface.h"
#include "Classes/Mirux/RenderSurfaceScreenshot.h"
#include "Platform/GLES/GlesContext.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Platform/GLES/GlesLayer.h"
#include "Runtime/Logging/LogAssert.h"

// Feature flags, false until InitRenderingGLES sets them; the build and present functions read
// them.
bool discardSupported = false;
bool msaaSupported = false;
bool packedDepthStencilSupported = false;

namespace
{
// Set through SetMainDisplayGLContext. PreparePresentGLES copies offscreen targets to the system
// buffer in this context.
GlesContext* g_MainDisplayGLContext = nullptr;

// The table, when the surface's context is current and the driver loaded.
const GlesFunctions* GlesHelperFunctions(const MiruxDisplaySurfaceGLES* surface)
{
    // Returns null unless the surface's own context is current, so every caller stops before
    // issuing GL calls to the wrong context.
    if (surface == nullptr || surface->context == nullptr || GetCurrentGlesContext() != surface->context)
        return nullptr;
    return GetGlesFunctions();
}

bool GlesHelperIsES3(const MiruxDisplaySurfaceGLES* surface)
{
    return surface->api == apiOpenGLES3;
}

// Sizes come from the view and from scripts; GL takes signed sizes and
// refuses any beyond its renderbuffer limit.
bool GlesHelperSizeFits(const GlesFunctions* gl, uint32_t width, uint32_t height)
{
    // If the limit cannot be read it stays 0, and every size fails. With a limit of 4096, 4096 by
    // 4096 passes, while 4097 by 10 and 0 by 10 fail. A value of 2^31 or more, which would turn
    // negative as a GLsizei, always exceeds the signed limit.
    GLint maxSize = 0;
    gl->GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width == 0 || height == 0 || width > static_cast<uint32_t>(maxSize) || height > static_cast<uint32_t>(maxSize))
    {
        ErrorString("The rendering size is outside what the OpenGL ES driver can store");
        return false;
    }
    return true;
}

// Multisample storage for the bound renderbuffer: the core call on OpenGL
// ES 3, the extension's call on OpenGL ES 2.
void GlesHelperMultisampleStorage(const MiruxDisplaySurfaceGLES* surface, const GlesFunctions* gl, GLenum format)
{
    const GLsizei width = static_cast<GLsizei>(surface->renderWidth);
    const GLsizei height = static_cast<GLsizei>(surface->renderHeight);
    // OpenGL ES 3 uses the core entry point and OpenGL ES 2 uses the APPLE extension's. Both store
    // the surface's sample count at its rendering size.
    if (GlesHelperIsES3(surface) && gl->RenderbufferStorageMultisample != nullptr)
        gl->RenderbufferStorageMultisample(GL_RENDERBUFFER, surface->msaaSampleCount, format, width, height);
    else if (!GlesHelperIsES3(surface) && gl->RenderbufferStorageMultisampleAPPLE != nullptr)
        gl->RenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER, surface->msaaSampleCount, format, width, height);
}

// Invalidates attachments of the framebuffer bound to `target` (0 draw, 1 read).
void GlesHelperInvalidate(const MiruxDisplaySurfaceGLES* surface, const GlesFunctions* gl, int target, GLsizei count, const GLenum* attachments)
{
    // On OpenGL ES 3 the core invalidate is used. On OpenGL ES 2 the discard extension's call is
    // used, and only when InitRenderingGLES found that extension.
    if (GlesHelperIsES3(surface))
    {
        if (gl->InvalidateFramebuffer != nullptr)
            gl->InvalidateFramebuffer(target == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, count, attachments);
    }
    else if (discardSupported && gl->DiscardFramebufferEXT != nullptr)
    {
        gl->DiscardFramebufferEXT(target == 0 ? static_cast<GLenum>(GL_FRAMEBUFFER) : static_cast<GLenum>(kGLReadFramebufferAPPLE), count, attachments);
    }
}

// With a window the presented buffer is the window surface's framebuffer 0,
// which takes no depth attachment: the engine always draws offscreen then.
bool GlesHelperHasWindow(const MiruxDisplaySurfaceGLES* surface)
{
    return GlesLayerHasWindow(surface->layer);
}

RenderSurfaceDesc GlesHelperTargetDesc(const MiruxDisplaySurfaceGLES* surface)
{
    // The target description carries the surface's sample count, while the system description is
    // always single-sampled.
    return RenderSurfaceDesc { static_cast<int32_t>(surface->renderWidth), static_cast<int32_t>(surface->renderHeight), 1, surface->msaaSampleCount, 1 };
}

RenderSurfaceDesc GlesHelperSystemDesc(const MiruxDisplaySurfaceGLES* surface)
{
    return RenderSurfaceDesc { static_cast<int32_t>(surface->systemWidth), static_cast<int32_t>(surface->systemHeight), 1, 1, 1 };
}
}

ScopedGLContext::ScopedGLContext(GlesContext* wanted)
    : m_Previous(GetCurrentGlesContext())
    , m_Changed(false)
{
    // No switch happens for null or for the context that is already current. m_Changed is true
    // only when the switch succeeded, so the destructor restores only what this scope changed.
    if (wanted == nullptr || wanted == m_Previous)
        return;
    m_Changed = MakeGlesContextCurrent(wanted);
    if (m_Changed)
        NotifyGLContextChanged(wanted);
}

ScopedGLContext::~ScopedGLContext()
{
    if (!m_Changed)
        return;
    // Restores the previous context, even a null one, and notifies listeners of the change back.
    MakeGlesContextCurrent(m_Previous);
    NotifyGLContextChanged(m_Previous);
}

void InitRenderingGLES(int api)
{
    // Only the two OpenGL ES versions are accepted; any other value asserts and leaves the flags
    // unchanged.
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
    {
        AssertString("api == apiOpenGLES2 || api == apiOpenGLES3");
        return;
    }
    if (api == apiOpenGLES3)
    {
        // OpenGL ES 3 has discard, multisampling and packed depth-stencil in its core, so no
        // extension queries are needed.
        discardSupported = msaaSupported = packedDepthStencilSupported = true;
        return;
    }
    // OpenGL ES 2 takes each feature only if the matching extension is listed.
    discardSupported = HasGLExtension("GL_EXT_discard_framebuffer");
    msaaSupported = HasGLExtension("GL_APPLE_framebuffer_multisample");
    packedDepthStencilSupported = HasGLExtension("GL_OES_packed_depth_stencil");
}

GlesContext* CreateSharedContext(GlesContext* context, int api)
{
    return CreateGlesContext(static_cast<GlesAPI>(api), context);
}

void SetCurrentGLContext(GlesContext* context)
{
    MakeGlesContextCurrent(context);
}

GlesContext* GetCurrentGLContext()
{
    return GetCurrentGlesContext();
}

void SetMainDisplayGLContext(GlesContext* context)
{
    g_MainDisplayGLContext = context;
}

GlesContext* GetMainDisplayGLContext()
{
    return g_MainDisplayGLContext;
}

bool HasSystemBufferGLES(const MiruxDisplaySurfaceGLES* surface)
{
    // A system buffer exists either as an offscreen systemFB or as the window that the context
    // presents through framebuffer 0.
    return surface != nullptr && (surface->systemFB != 0 || HasGlesWindow(surface->context));
}

void CreateSystemBufferGLES(MiruxDisplaySurfaceGLES* surface)
{
    ScopedGLContext scope(surface->context);
    // A window surface already of the layer's size is the one wanted; a new
    // one would only drop the frame the window shows.
    int32_t windowWidth = 0, windowHeight = 0;
    // A window surface already matching the layer's size is kept as it is. Example: a 1280 by 720
    // window for a 1280 by 720 layer returns here, and the frame the window shows is not lost.
    if (GlesHelperHasWindow(surface) && GetGlesWindowSize(surface->context, &windowWidth, &windowHeight)
        && windowWidth == surface->layer->width && windowHeight == surface->layer->height)
        return;
    // The old system buffer goes before a new one is made, so a rebuild never keeps two.
    DestroySystemBufferGLES(surface);
    const GlesFunctions* gl = GlesHelperFunctions(surface);
    if (gl == nullptr || surface->layer == nullptr)
    {
        ErrorString("The system buffer needs the surface's layer and context");
        return;
    }
    surface->layer->opaque = true;
    surface->layer->retainedBacking = false;
    surface->layer->colorFormat = kGlesLayerColorFormatRGBA8;
    // The later target, multisample and wrapper steps all use this colour format.
    surface->colorFormat = kGLRGBA8OES;

    if (GlesHelperHasWindow(surface))
    {
        // systemFB and systemColorRB stay 0: framebuffer 0 is the window's.
        GlesAttachLayerWindow(surface->context, surface->layer);
        return;
    }
    gl->GenRenderbuffers(1, &surface->systemColorRB);
    gl->BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB);
    // The layer supplies the renderbuffer's storage, so the buffer takes the layer's size.
    GlesRenderbufferStorageFromLayer(surface->context, surface->layer);
    gl->GenFramebuffers(1, &surface->systemFB);
    BindGLFramebuffer(0, surface->systemFB);
    gl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->systemColorRB);
}

void DestroySystemBufferGLES(MiruxDisplaySurfaceGLES* surface)
{
    ScopedGLContext scope(surface->context);
    const GlesFunctions* gl = GlesHelperFunctions(surface);
    if (gl == nullptr)
        return;
    // Unbinds the renderbuffer and the draw framebuffer, and detaches any window, before anything
    // is deleted.
    gl->BindRenderbuffer(GL_RENDERBUFFER, 0);
    BindGLFramebuffer(0, 0);
    GlesDetachLayerWindow(surface->context);
    if (surface->systemColorRB != 0)
    {
        gl->BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB);
        GlesRenderbufferStorageFromLayer(surface->context, nullptr);
        gl->BindRenderbuffer(GL_RENDERBUFFER, 0);
        gl->DeleteRenderbuffers(1, &surface->systemColorRB);
        surface->systemColorRB = 0;
    }
    // Without an offscreen framebuffer the depth storage hangs on this one.
    if (surface->targetFB == 0 && surface->msaaFB == 0 && surface->depthRB != 0)
    {
        gl->DeleteRenderbuffers(1, &surface->depthRB);
        surface->depthRB = 0;
    }
    if (surface->systemFB != 0)
    {
        gl->DeleteFramebuffers(1, &surface->systemFB);
        surface->systemFB = 0;
    }
}

void CreateTargetBuffersGLES(MiruxDisplaySurfaceGLES* surface)
{
    ScopedGLContext scope(surface->context);
    // Any previous target buffers are freed first. A size that fails the check therefore leaves no
    // target at all.
    DestroyTargetBuffersGLES(surface);
    const GlesFunctions* gl = GlesHelperFunctions(surface);
    if (gl == nullptr)
        return;
    // An offscreen target is needed when the sizes differ or a window exists. Example: render 640
    // by 360 with system 1280 by 720 gives true; with a window it is always true, even at equal
    // sizes.
    const bool otherSize = surface->renderWidth != surface->systemWidth || surface->renderHeight != surface->systemHeight || GlesHelperHasWindow(surface);
    const bool wantsMsaa = msaaSupported && surface->msaaSampleCount > 1;
    // The size is checked only when something will be allocated at the rendering size. Drawing
    // straight into the system buffer needs no check.
    if ((otherSize || surface->useTextureCache || wantsMsaa) && !GlesHelperSizeFits(gl, surface->renderWidth, surface->renderHeight))
        return;
    const GLsizei width = static_cast<GLsizei>(surface->renderWidth);
    const GLsizei height = static_cast<GLsizei>(surface->renderHeight);

    if (otherSize || surface->useTextureCache)
    {
        // No video texture cache exists on this platform: the target is a
        // texture of our own either way.
        gl->GenTextures(1, &surface->targetColorRT);
        GLint previousTexture = 0;
        // The 2D texture binding found before the build is restored afterwards.
        gl->GetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        gl->BindTexture(GL_TEXTURE_2D, surface->targetColorRT);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Allocates RGBA8 storage at the rendering size with no initial data.
        gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl->BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));

        gl->GenFramebuffers(1, &surface->targetFB);
        BindGLFramebuffer(0, surface->targetFB);
        gl->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorRT, 0);
    }

    // The multisample framebuffer is built at the rendering size. PreparePresentGLES later
    // resolves it into the target, or into the system buffer when there is no target.
    if (wantsMsaa)
    {
        gl->GenRenderbuffers(1, &surface->msaaColorRB);
        gl->BindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRB);
        gl->GenFramebuffers(1, &surface->msaaFB);
        BindGLFramebuffer(0, surface->msaaFB);
        GlesHelperMultisampleStorage(surface, gl, surface->colorFormat);
        gl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->msaaColorRB);
    }
}

void DestroyTargetBuffersGLES(MiruxDisplaySurfaceGLES* surface)
{
    ScopedGLContext scope(surface->context);
    const GlesFunctions* gl = GlesHelperFunctions(surface);
    if (gl == nullptr)
        return;
    // The framebuffers are unbound before deletion, and the texture cache pointers are cleared.
    if (surface->targetColorRT != 0)
    {
        gl->DeleteTextures(1, &surface->targetColorRT);
        surface->targetColorRT = 0;
    }
    BindGLFramebuffer(0, 0);
    BindGLFramebuffer(1, 0);
    surface->textureCacheTexture = nullptr;
    surface->textureCachePixelBuffer = nullptr;
    surface->textureCache = nullptr;
    if (surface->targetFB != 0)
    {
        gl->DeleteFramebuffers(1, &surface->targetFB);
        surface->targetFB = 0;
    }
    if (surface->msaaColorRB != 0)
    {
        gl->DeleteRenderbuffers(1, &surface->msaaColorRB);
        surface->msaaColorRB = 0;
    }
    if (surface->msaaFB != 0)
    {
        gl->DeleteFramebuffers(1, &surface->msaaFB);
        surface->msaaFB = 0;
    }
}

void CreateDepthBufferGLES(MiruxDisplaySurfaceGLES* surface)
{
    ScopedGLContext scope(surface->context);
    DestroyDepthBufferGLES(surface);
    const GlesFunctions* gl = GlesHelperFunctions(surface);
    if (gl == nullptr || surface->noDepthStencil)
        return;
    if (!GlesHelperSizeFits(gl, surface->renderWidth, surface->renderHeight))
        return;
    // Packed depth-stencil when supported; otherwise 24-bit depth with no stencil.
    surface->depthFormat = packedDepthStencilSupported ? kGLDepth24Stencil8OES : kGLDepthComponent24OES;
    gl->GenRenderbuffers(1, &surface->depthRB);
    gl->BindRenderbuffer(GL_RENDERBUFFER, surface->depthRB);
    // Depth is multisampled exactly when the colour it pairs with is.
    if (surface->msaaFB == 0)
        gl->RenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, static_cast<GLsizei>(surface->renderWidth), static_cast<GLsizei>(surface->renderHeight));
    else
        GlesHelperMultisampleStorage(surface, gl, surface->depthFormat);

    // Depth is attached to the innermost framebuffer the engine draws into: multisample first,
    // then target, then system. Example: with msaaFB 5, targetFB 4 and systemFB 3, it is attached
    // to 5.
    const uint32_t framebuffer = surface->msaaFB != 0 ? surface->msaaFB : surface->targetFB != 0 ? surface->targetFB : surface->systemFB;
    BindGLFramebuffer(0, framebuffer);
    gl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRB);
    // Stencil shares the depth renderbuffer only when that storage is packed depth-stencil.
    if (packedDepthStencilSupported)
        gl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface->depthRB);
}

void DestroyDepthBufferGLES(MiruxDisplaySurfaceGLES* surface)
{
    ScopedGLContext scope(surface->context);
    const GlesFunctions* gl = GlesHelperFunctions(surface);
    // Nothing happens without a current context or a depth buffer.
    if (gl == nullptr || surface->depthRB == 0)
        return;
    gl->DeleteRenderbuffers(1, &surface->depthRB);
    surface->depthRB = 0;
}

void CreateEngineBuffersGLES(MiruxDisplaySurfaceGLES* surface)
{
    ScopedGLContext scope(surface->context);
    const RenderSurfaceDesc targetDesc = GlesHelperTargetDesc(surface);
    // With no offscreen framebuffer the engine draws straight into the system buffer.
    uint32_t framebuffer = surface->systemFB;
    uint32_t colorTexture = 0;
    uint32_t colorRenderbuffer = surface->systemColorRB;
    if (surface->msaaFB != 0)
    {
        framebuffer = surface->msaaFB;
        colorRenderbuffer = surface->msaaColorRB;
    }
    else if (surface->targetFB != 0)
    {
        framebuffer = surface->targetFB;
        colorTexture = surface->targetColorRT;
        colorRenderbuffer = 0;
    }
    // The colour wrapper names a texture for the target, or a renderbuffer in the system and
    // multisample cases.
    surface->engineColorBuffer = CreateExternalSurfaceGLES(surface->engineColorBuffer, true, colorTexture, colorRenderbuffer, surface->colorFormat, targetDesc);
    // Without a depth renderbuffer (noDepthStencil, or the size check failed), the engine gets a
    // placeholder depth buffer.
    surface->engineDepthBuffer = surface->depthRB != 0
        ? CreateExternalSurfaceGLES(surface->engineDepthBuffer, false, 0, surface->depthRB, surface->depthFormat, targetDesc)
        : CreatePlaceholderSurface(surface->engineDepthBuffer, false, targetDesc);
    RegisterGLFramebuffer(surface->engineColorBuffer, surface->engineDepthBuffer, framebuffer);

    // When drawing is offscreen, the system buffers are wrapped too, so the present step can copy
    // into them.
    if (surface->msaaFB != 0 || surface->targetFB != 0)
    {
        const RenderSurfaceDesc systemDesc = GlesHelperSystemDesc(surface);
        surface->systemColorBuffer = CreateExternalSurfaceGLES(surface->systemColorBuffer, true, 0, surface->systemColorRB, surface->colorFormat, systemDesc);
        surface->systemDepthBuffer = CreatePlaceholderSurface(surface->systemDepthBuffer, false, systemDesc);
        RegisterGLFramebuffer(surface->systemColorBuffer, surface->systemDepthBuffer, surface->systemFB);
        // With both multisample and target, the resolve lands in the target texture, so the copy
        // to the system buffer reads the resolved wrapper.
        if (surface->msaaFB != 0 && surface->targetFB != 0)
        {
            surface->resolvedColorBuffer = CreateExternalSurfaceGLES(surface->resolvedColorBuffer, true, surface->targetColorRT, 0, surface->colorFormat, targetDesc);
        }
        else
        {
            DestroyExternalSurface(surface->resolvedColorBuffer);
            surface->resolvedColorBuffer = nullptr;
        }
        return;
    }
    // A rebuild to the system size leaves no offscreen buffers to wrap; the
    // old wrappers would otherwise leak.
    DestroyExternalSurface(surface->systemColorBuffer);
    DestroyExternalSurface(surface->systemDepthBuffer);
    DestroyExternalSurface(surface->resolvedColorBuffer);
    surface->systemColorBuffer = surface->systemDepthBuffer = surface->resolvedColorBuffer = nullptr;
}

void ReleaseEngineBuffersGLES(MiruxDisplaySurfaceGLES* surface)
{
    // Frees all five wrappers and nulls them, so a second call finds nothing left to free.
    DisplayRenderBuffer** buffers[] = { &surface->engineColorBuffer, &surface->engineDepthBuffer, &surface->systemColorBuffer, &surface->systemDepthBuffer, &surface->resolvedColorBuffer };
    for (DisplayRenderBuffer** buffer : buffers)
    {
        DestroyExternalSurface(*buffer);
        *buffer = nullptr;
    }
}

void PreparePresentGLES(MiruxDisplaySurfaceGLES* surface)
{
    ScopedGLContext scope(surface->context);
    const GlesFunctions* gl = GlesHelperFunctions(surface);
    if (gl == nullptr)
        return;

    // Resolve step: read from the multisample framebuffer, draw into the target or, without one,
    // the system buffer.
    if (msaaSupported && surface->msaaSampleCount > 1 && surface->msaaFB != 0)
    {
        BindGLFramebuffer(1, surface->msaaFB);
        BindGLFramebuffer(0, surface->targetFB != 0 ? surface->targetFB : surface->systemFB);
        const GLenum depthStencil[] = { GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT };
        // Depth and stencil of the multisample buffer are not needed after the resolve and are
        // invalidated first.
        GlesHelperInvalidate(surface, gl, 1, 2, depthStencil);
        if (GlesHelperIsES3(surface))
        {
            const GLint width = static_cast<GLint>(surface->renderWidth);
            const GLint height = static_cast<GLint>(surface->renderHeight);
            // A same-size copy, so GL_NEAREST loses nothing.
            gl->BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        else if (gl->ResolveMultisampleFramebufferAPPLE != nullptr)
        {
            gl->ResolveMultisampleFramebufferAPPLE();
        }
    }

    const bool hasWindow = GlesHelperHasWindow(surface);
    // Without a window, a pending screenshot reads the target, or the system buffer, before the
    // copy.
    if (surface->screenshotAllowed && IsScreenshotPending() && !hasWindow)
    {
        BindGLFramebuffer(1, surface->targetFB != 0 ? surface->targetFB : surface->systemFB);
        CaptureScreenshot();
    }

    if (surface->targetColorRT != 0)
    {
        // A window's framebuffer 0 belongs to the surface's own context.
        GlesContext* mainContext = GetMainDisplayGLContext();
        // The copy runs in the main context, except with a window, whose framebuffer 0 is only
        // reachable from the surface's own context.
        ScopedGLContext mainScope(mainContext != nullptr && !hasWindow ? mainContext : surface->context);
        if (surface->systemColorBuffer == nullptr || surface->systemDepthBuffer == nullptr)
            AssertString("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        else
            BlitToSystemSurfaces(surface->resolvedColorBuffer != nullptr ? surface->resolvedColorBuffer : surface->engineColorBuffer, surface->systemColorBuffer, surface->systemDepthBuffer);
    }

    // What the window will show is its back buffer now: OpenGL ES reads no
    // front buffer of a window, and after the swap the back is undefined.
    if (surface->screenshotAllowed && IsScreenshotPending() && hasWindow)
    {
        int32_t width = 0, height = 0;
        // Reads from framebuffer 0 at the window's current size, before the swap.
        BindGLFramebuffer(1, 0);
        if (GetGlesWindowSize(surface->context, &width, &height))
            CaptureScreenshotOfSize(width, height);
    }

    // Discards what the next frame will not read: every attachment of the multisample and target
    // framebuffers, then depth and stencil of the system buffer.
    if (discardSupported)
    {
        const GLenum all[] = { GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT };
        if (surface->msaaFB != 0)
        {
            BindGLFramebuffer(1, surface->msaaFB);
            GlesHelperInvalidate(surface, gl, 1, 3, all);
        }
        if (surface->targetFB != 0)
        {
            BindGLFramebuffer(0, surface->targetFB);
            GlesHelperInvalidate(surface, gl, 0, 3, all);
        }
        BindGLFramebuffer(0, surface->systemFB);
        // Framebuffer 0 names its buffers, not attachment points.
        const GLenum windowDepthStencil[] = { kGLDepthExt, kGLStencilExt };
        // all + 1 skips the colour attachment, leaving depth and stencil; the presented colour is
        // kept.
        GlesHelperInvalidate(surface, gl, 0, 2, hasWindow ? windowDepthStencil : all + 1);
    }
}

void PresentGLES(MiruxDisplaySurfaceGLES* surface)
{
    const bool hasWindow = GlesHelperHasWindow(surface);
    // Nothing is presented without a context, or without a system colour renderbuffer or window to
    // present.
    if (surface->context == nullptr || (surface->systemColorRB == 0 && !hasWindow))
        return;
    ScopedGLContext scope(surface->context);
    const GlesFunctions* gl = GlesHelperFunctions(surface);
    if (gl == nullptr)
        return;
    if (hasWindow)
    {
        // The window presents its own framebuffer 0.
        GlesPresentLayerWindow(surface->context, surface->layer);
        return;
    }
    // The system colour renderbuffer is bound before the layer presents it.
    gl->BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB);
    GlesPresentRenderbuffer(surface->context, surface->layer);
}

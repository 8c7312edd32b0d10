/*
 * Turns render-target set-ups into GL framebuffer objects of one context and binds them only when
 * needed. MakeKey reduces a set-up to what is attached (texture ids, renderbuffer names, mip,
 * face, slice), and GetFramebuffer looks that key up in m_Cache, building and caching a new
 * framebuffer on a miss. SetPendingSetup stores the next set-up after acting on the outgoing one's
 * don't-care stores; ProcessPendingSetup (reached through Clear/PrepareClear) binds it, sends
 * viewport and scissor, and invalidates or clears don't-care loads. DestroySurface deletes cached
 * framebuffers that use a dying surface in this context and queues its names in the other
 * contexts, where Activate deletes them once that context is current. Blit and Resolve copy
 * between framebuffers and put the previous bindings back.
 */
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLESTranslation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/GraphicsFormat.h"

namespace
{
// Unchecked downcast: every surface handed to this manager is taken to be a RenderSurfaceGLES.
RenderSurfaceGLES* AsGLES(RenderSurfaceHandle surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

// A null surface counts as failed, so callers can test an attachment slot without a separate null
// check.
bool IsFailed(const RenderSurfaceBase* surface)
{
    return surface == nullptr || (surface->flags & kSurfaceCreateFailed) != 0;
}

// Field-wise equality, used to skip glViewport and glScissor calls that would set what GL already
// holds.
bool RectEqual(const GfxViewport& a, const GfxViewport& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Answers null for id 0 or when no id map exists; callers then fall back to the surface's
// renderbuffer.
const TextureGLES* FindTexture(uint32_t textureID)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr || textureID == 0)
        return nullptr;
    return static_cast<const TextureGLES*>(map->Lookup(int32_t(textureID)));
}

// Sentinel for the viewport and scissor caches: a width of -1 never equals a real rectangle, so
// the next viewport or scissor after a reset always reaches GL.
const GfxViewport kNoRect = { -1, -1, -1, -1 };
}

// Byte-wise order over the whole key, padding included; MakeKey zeroes each key first, so two keys
// built from equal set-ups compare equal.
bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) < 0;
}

// A zero argument matches nothing, so Uses(id, 0, 0) tests only textures and Uses(0, rb, 0) only
// renderbuffers; `second` is checked against the colour renderbuffers and both depth
// renderbuffers.
bool FramebufferKeyGLES::Uses(int32_t textureID, GLuint renderbuffer, GLuint second) const
{
    for (int i = 0; i < colorCount; ++i)
    {
        if ((textureID != 0 && colorTextures[i] == textureID) || (renderbuffer != 0 && colorRenderbuffers[i] == renderbuffer)
            || (second != 0 && colorRenderbuffers[i] == second))
            return true;
    }
    // Depth fields are compared only when hasDepth is set; MakeKey leaves them zero otherwise.
    if (!hasDepth)
        return false;
    return (textureID != 0 && depthTexture == textureID) || (renderbuffer != 0 && (depthRenderbuffer == renderbuffer || depthSecondRenderbuffer == renderbuffer))
        || (second != 0 && (depthRenderbuffer == second || depthSecondRenderbuffer == second));
}

// Active and pending both start valid with the empty set-up; the default framebuffer is name 0 of
// the driver's current context until SetBackBuffer replaces it.
FramebufferGLES::FramebufferGLES(GLESDriver& driver)
    : m_Driver(driver)
    , m_Default(MakeEmptyRenderTargetSetup())
    , m_Active(MakeEmptyRenderTargetSetup())
    , m_ActiveFramebuffer(kGLESNoContextObject)
    , m_ViewportCache(kNoRect)
    , m_ScissorCache(kNoRect)
    , m_ActiveValid(true)
    , m_Pending(MakeEmptyRenderTargetSetup())
    , m_PendingFramebuffer(kGLESNoContextObject)
    , m_Viewport{ 0, 0, 0, 0 }
    , m_Scissor{ 0, 0, 0, 0 }
    , m_PendingValid(true)
    , m_SetupPending(false)
    , m_DefaultFramebuffer{ 0, driver.GetCurrentContext() }
{
    // The back-buffer surfaces start zeroed; SetBackBuffer or Activate fills them.
    std::memset(&m_BackBufferColor, 0, sizeof(m_BackBufferColor));
    std::memset(&m_BackBufferDepth, 0, sizeof(m_BackBufferDepth));
}

FramebufferKeyGLES FramebufferGLES::MakeKey(const RenderTargetSetup& setup) const
{
    FramebufferKeyGLES key;
    // Zeroed so padding and unused colour slots are identical, which the memcmp in operator<
    // depends on.
    std::memset(&key, 0, sizeof(key));
    key.colorCount = setup.colorCount;
    // A single failed colour surface drops colour entirely (colorCount 0, a depth-only
    // framebuffer); with several colours, a failed but non-null surface keeps its ids in the key.
    if (setup.colorCount == 1 && IsFailed(setup.color[0]))
        key.colorCount = 0;
    for (int i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* color = AsGLES(setup.color[i]);
        // A null slot stays zero in the key.
        if (color == nullptr)
            continue;
        key.colorTextures[i] = int32_t(color->textureID);
        key.colorRenderbuffers[i] = color->renderbuffer;
    }
    const RenderSurfaceGLES* depth = AsGLES(setup.depth);
    // Depth counts only when present and not failed; otherwise the depth fields stay zero.
    key.hasDepth = !IsFailed(depth);
    if (key.hasDepth)
    {
        key.depthTexture = int32_t(depth->textureID);
        key.depthRenderbuffer = depth->renderbuffer;
        key.depthSecondRenderbuffer = depth->secondRenderbuffer;
    }
    key.mipLevel = setup.mipLevel;
    key.cubemapFace = setup.cubemapFace;
    key.depthSlice = setup.depthSlice;
    return key;
}

void FramebufferGLES::AttachTexture(GLenum target, GLenum attachment, const TextureGLES& texture, const RenderSurfaceGLES& surface, const RenderTargetSetup& setup)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLESEntryPointTable& gl = m_Driver.gl;
    int level = setup.mipLevel;
    // Without support for rendering to mip levels, any non-zero level becomes 0, with a warning.
    if (level != 0 && !caps.gles.canRenderToMipLevels)
    {
        WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        level = 0;
    }
    // Clamped to the texture's last mip: mipLevel 5 on a 3-mip texture attaches level 2, and a
    // texture reporting 0 mips uses level 0.
    if (level > texture.mipCount - 1)
        level = texture.mipCount > 0 ? texture.mipCount - 1 : 0;
    const bool multiview = (surface.flags & kSurfaceCreateMultiview) != 0;
    switch (surface.dim)
    {
        case kTexDimCube:
        {
            // depthSlice -1 asks for every face: a layered attachment when glFramebufferTexture
            // exists, otherwise a single face is attached.
            if (setup.depthSlice == -1 && gl.glFramebufferTexture != nullptr)
            {
                gl.glFramebufferTexture(target, attachment, texture.name, level);
                break;
            }
            int face = setup.cubemapFace;
            // Clamped into 0..5, so -1 gives +X and 7 gives -Z.
            face = face < 0 ? 0 : (face > 5 ? 5 : face);
            gl.glFramebufferTexture2D(target, attachment, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), texture.name, level);
            break;
        }
        case kTexDim2DArray:
            // Multiview attaches all surface.depth layers, from layer 0, as views; it always
            // targets GL_DRAW_FRAMEBUFFER, whatever `target` is.
            if (setup.depthSlice == -1 && multiview && caps.gles.hasMultiview && gl.glFramebufferTextureMultiviewOVR != nullptr)
            {
                // For GL_STENCIL_ATTACHMENT the views also go on the depth-stencil point; for any
                // other attachment the second entry is 0 and skipped.
                for (GLenum point : { attachment, attachment == GL_STENCIL_ATTACHMENT ? GLenum(GL_DEPTH_STENCIL_ATTACHMENT) : GLenum(0) })
                {
                    if (point == 0)
                        continue;
                    // A multisampled surface uses the multisample multiview call when caps and
                    // entry point allow; otherwise the texture is attached without samples.
                    if (surface.samples > 1 && caps.hasMultiviewMSAARenderToTexture && gl.glFramebufferTextureMultisampleMultiviewOVR != nullptr)
                        gl.glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, texture.name, level, surface.samples, 0, surface.depth);
                    else
                        gl.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, texture.name, level, 0, surface.depth);
                }
                break;
            }
            // An array without multiview is attached by layer.
            [[fallthrough]];
        case kTexDim3D:
        case kTexDimCubeArray:
            // With -1 and the layered call available, every layer is attached; otherwise a single
            // layer, a negative slice becoming layer 0.
            if (setup.depthSlice == -1 && gl.glFramebufferTexture != nullptr)
                gl.glFramebufferTexture(target, attachment, texture.name, level);
            else
                gl.glFramebufferTextureLayer(target, attachment, texture.name, level, setup.depthSlice < 0 ? 0 : setup.depthSlice);
            break;
        default:
            // Plain 2D and any other dimension: MSAA render-to-texture when the surface has
            // samples and the extension exists, else an ordinary 2D attachment.
            if (surface.samples > 1 && caps.hasMSAARenderToTexture && gl.glFramebufferTexture2DMultisample != nullptr)
                gl.glFramebufferTexture2DMultisample(target, attachment, GL_TEXTURE_2D, texture.name, level, surface.samples);
            else
                gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, texture.name, level);
            break;
    }
}

// A cache hit is returned as it is; a miss creates a framebuffer, attaches under a temporary draw
// binding, restores that binding and caches the result under the key.
GLESContextObject FramebufferGLES::GetFramebuffer(const RenderTargetSetup& setup)
{
    const FramebufferKeyGLES key = MakeKey(setup);
    Cache::const_iterator found = m_Cache.find(key);
    if (found != m_Cache.end())
        return found->second;

    const GraphicsCaps& caps = GetGraphicsCaps();
    GLESEntryPointTable& gl = m_Driver.gl;
    const GLESContextObject framebuffer = m_Driver.CreateFramebuffer();
    // Saved so that building a framebuffer leaves the framebuffer that draws go to unchanged.
    const GLESContextObject previous = m_Driver.GetBoundFramebuffer(0);
    m_Driver.BindFramebuffer(0, framebuffer);
    // The draw target when caps report one, else GL_FRAMEBUFFER.
    const GLenum target = caps.gles.drawFramebufferTarget != 0 ? GLenum(caps.gles.drawFramebufferTarget) : GLenum(GL_FRAMEBUFFER);

    for (int i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* color = AsGLES(setup.color[i]);
        // Failed colour surfaces stay unattached; their slot gets GL_NONE in the draw buffers
        // below.
        if (IsFailed(color))
            continue;
        const TextureGLES* texture = FindTexture(color->textureID);
        const GLenum attachment = GLenum(GL_COLOR_ATTACHMENT0 + i);
        // A texture attachment needs a live GL texture name and a non-zero format; otherwise the
        // surface's renderbuffer is attached.
        if (texture != nullptr && texture->name != 0 && color->graphicsFormat != 0)
            AttachTexture(target, attachment, *texture, *color, setup);
        else
            gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, color->renderbuffer);
    }

    const RenderSurfaceGLES* depth = AsGLES(setup.depth);
    if (key.hasDepth)
    {
        const bool hasStencil = IsGraphicsFormatStencil(depth->graphicsFormat);
        const TextureGLES* texture = FindTexture(depth->textureID);
        if (texture != nullptr && texture->name != 0)
        {
            AttachTexture(target, GL_DEPTH_ATTACHMENT, *texture, *depth, setup);
            // Stencil goes on the separate renderbuffer when there is one, else on the same
            // texture; with no stencil format, or under the depth-cubemap workaround, the stencil
            // point is detached.
            if (hasStencil && !caps.gles.needsDepthCubemapWorkaround)
            {
                if (depth->secondRenderbuffer != 0)
                    gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->secondRenderbuffer);
                else
                    AttachTexture(target, GL_STENCIL_ATTACHMENT, *texture, *depth, setup);
            }
            else
                gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            // Renderbuffer depth: stencil comes from the second renderbuffer if any, else from the
            // depth renderbuffer itself; without stencil the point is set to 0.
            const GLuint stencil = hasStencil ? (depth->secondRenderbuffer != 0 ? depth->secondRenderbuffer : depth->renderbuffer) : 0;
            gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
    }

    // Draw buffer i maps to attachment i, or GL_NONE for a failed slot; a single colour on a
    // desktop-GL level uses glDrawBuffer instead when that entry point exists.
    if (key.colorCount > 0 && caps.gles.hasMRT)
    {
        GLenum buffers[kMaxSupportedRenderTargets];
        for (int j = 0; j < key.colorCount; ++j)
            buffers[j] = IsFailed(setup.color[j]) ? GLenum(GL_NONE) : GLenum(GL_COLOR_ATTACHMENT0 + j);
        if ((key.colorCount > 1 || !IsDesktopGLESLevel(m_Driver.GetLevel())) && gl.glDrawBuffers != nullptr)
            gl.glDrawBuffers(key.colorCount, buffers);
        else if (gl.glDrawBuffer != nullptr)
            gl.glDrawBuffer(buffers[0]);
    }
    else if (key.colorCount == 0 && caps.gles.lacksES2Compatibility && gl.glDrawBuffers != nullptr)
    {
        // A depth-only framebuffer on such contexts gets its draw buffer set to GL_NONE
        // explicitly.
        const GLenum none = GL_NONE;
        gl.glDrawBuffers(1, &none);
    }

    // An unknown previous binding (invalid name) is replaced by framebuffer 0 of the current
    // context.
    m_Driver.BindFramebuffer(0, previous.name == kGLESInvalidName ? GLESContextObject{ 0, m_Driver.GetCurrentContext() } : previous);
    m_Cache.insert(std::make_pair(key, framebuffer));
    return framebuffer;
}

// The given surfaces are copied into members this object owns, so the default set-up points at its
// own storage; a null argument keeps the previous copy. The set-up's key is mapped to the given
// framebuffer, so GetFramebuffer returns it instead of building one.
void FramebufferGLES::SetBackBuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, const GLESContextObject& framebuffer)
{
    if (color != nullptr)
        m_BackBufferColor = *color;
    if (depth != nullptr)
        m_BackBufferDepth = *depth;
    m_BackBufferColor.backBuffer = m_BackBufferDepth.backBuffer = true;
    m_Default = MakeEmptyRenderTargetSetup();
    m_Default.color[0] = &m_BackBufferColor;
    m_Default.colorCount = 1;
    m_Default.depth = &m_BackBufferDepth;
    m_Default.depthSlice = 0;
    m_Cache[MakeKey(m_Default)] = framebuffer;
    m_DefaultFramebuffer = framebuffer;
}

// Maps a framebuffer created elsewhere to the set-up's key, replacing any cached entry; the
// replaced framebuffer is not deleted here.
void FramebufferGLES::RegisterFramebuffer(const RenderTargetSetup& setup, GLuint name, GLESContextHandle context)
{
    m_Cache[MakeKey(setup)] = GLESContextObject{ name, context };
}

void FramebufferGLES::Invalidate(const RenderTargetSetup& setup, const bool* colors, bool depth, bool separateStencil)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.gles.hasInvalidateFramebuffer || m_Driver.gl.glInvalidateFramebuffer == nullptr)
        return;
    // The window-system framebuffer takes GL_COLOR, GL_DEPTH and GL_STENCIL instead of attachment
    // enums and has one colour buffer, hence the break after the first.
    const bool system = m_ActiveFramebuffer == m_DefaultFramebuffer && m_DefaultFramebuffer.name == 0;
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    GLsizei count = 0;
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        if (colors != nullptr && colors[i])
        {
            if (system)
            {
                attachments[count++] = GL_COLOR;
                break;
            }
            attachments[count++] = GLenum(GL_COLOR_ATTACHMENT0 + i);
        }
    }
    bool withDepth = depth;
    // On the system framebuffer depth is invalidated only if the set-up has a depth surface with a
    // non-zero format.
    if (system)
        withDepth = depth && setup.depth != nullptr && AsGLES(setup.depth)->graphicsFormat != 0;
    if (withDepth)
    {
        const GLenum stencil = system ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT);
        // Stencil is always invalidated together with depth, in its own call when separateStencil
        // is set. Example: colours {true, false, true}, a non-system target, depth and no separate
        // stencil give COLOR0, COLOR2, STENCIL_ATTACHMENT, DEPTH_ATTACHMENT, count 4, within the
        // kMaxSupportedRenderTargets + 2 array.
        if (separateStencil)
            m_Driver.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &stencil);
        else
            attachments[count++] = stencil;
        attachments[count++] = system ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT);
    }
    if (count > 0)
        m_Driver.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

// The outgoing active set-up's don't-care stores are honoured by invalidating those attachments,
// and every store action is reset to kSurfaceStore so the request applies once. The new set-up is
// not bound yet, but its framebuffer is looked up or created now.
void FramebufferGLES::SetPendingSetup(const RenderTargetSetup& setup)
{
    bool colors[kMaxSupportedRenderTargets] = {};
    bool anyColor = false;
    for (int i = 0; i < m_Active.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* color = m_Active.color[i];
        if (color == nullptr)
            continue;
        colors[i] = color->storeAction == kSurfaceStoreDontCare;
        anyColor = anyColor || colors[i];
        color->storeAction = kSurfaceStore;
    }
    bool depth = false;
    if (m_Active.depth != nullptr)
    {
        depth = m_Active.depth->storeAction == kSurfaceStoreDontCare;
        m_Active.depth->storeAction = kSurfaceStore;
    }
    if (anyColor || depth)
        Invalidate(m_Active, colors, depth, GetGraphicsCaps().gles.separateStencilInvalidate);

    m_Pending = setup;
    m_PendingValid = true;
    m_SetupPending = true;
    // Viewport and scissor cover the first colour surface, or depth when there is no colour: a
    // 512x256 target gives {0, 0, 512, 256}; with neither surface both become 0x0.
    const RenderSurfaceBase* sized = setup.colorCount > 0 && setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    const GfxViewport full = { 0, 0, sized != nullptr ? sized->width : 0, sized != nullptr ? sized->height : 0 };
    m_Viewport = full;
    m_Scissor = full;
    m_PendingFramebuffer = GetFramebuffer(m_Pending);
}

void FramebufferGLES::SelectSetup(int which, bool newFrame)
{
    // 0 picks the default set-up, 1 the pending one, any other value the active one. The copy
    // shares surface pointers, so newFrame's don't-care loads land on the surfaces themselves,
    // where ProcessPendingSetup reads them.
    RenderTargetSetup setup = which == 0 ? m_Default : (which == 1 ? m_Pending : m_Active);
    if (newFrame)
    {
        if (setup.colorCount > 0 && setup.color[0] != nullptr)
            setup.color[0]->loadAction = kSurfaceDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kSurfaceDontCare;
    }
    SetPendingSetup(setup);
}

// 1 makes the pending set-up active, any other value the default one. Binds at once and sends
// viewport and scissor only when they differ from the cached values.
void FramebufferGLES::ApplySetup(int which)
{
    if (which == 1)
    {
        m_Active = m_Pending;
        m_ActiveFramebuffer = m_PendingFramebuffer;
    }
    else
    {
        m_Active = m_Default;
        m_ActiveFramebuffer = m_DefaultFramebuffer;
    }
    m_ActiveValid = true;
    m_Driver.BindFramebuffer(0, m_ActiveFramebuffer);
    if (!RectEqual(m_Viewport, m_ViewportCache))
    {
        m_Driver.gl.glViewport(m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height);
        m_ViewportCache = m_Viewport;
    }
    if (!RectEqual(m_Scissor, m_ScissorCache))
    {
        m_Driver.gl.glScissor(m_Scissor.x, m_Scissor.y, m_Scissor.width, m_Scissor.height);
        m_ScissorCache = m_Scissor;
    }
}

void FramebufferGLES::ProcessPendingSetup()
{
    // No-op unless a set-up is pending. Each load action is read and reset to kSurfaceLoad, so a
    // don't-care load is acted on once.
    if (!m_SetupPending)
        return;
    ApplySetup(1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    bool depthDontCare = false;
    if (m_Active.depth != nullptr)
    {
        depthDontCare = m_Active.depth->loadAction == kSurfaceDontCare;
        m_Active.depth->loadAction = kSurfaceLoad;
    }
    bool colors[kMaxSupportedRenderTargets] = {};
    bool anyColor = false;
    for (int i = 0; i < m_Active.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* color = m_Active.color[i];
        if (color == nullptr)
            continue;
        colors[i] = color->loadAction == kSurfaceDontCare;
        anyColor = anyColor || colors[i];
        color->loadAction = kSurfaceLoad;
    }
    // Drivers flagged invalidateOnLoad get the don't-care attachments invalidated right after
    // binding.
    if (caps.gles.invalidateOnLoad && (anyColor || depthDontCare))
        Invalidate(m_Active, colors, depthDontCare, caps.gles.separateStencilInvalidate);
    if (caps.gles.isTileBasedGPU && (anyColor || depthDontCare))
    {
        // Don't-care contents start from a known value: tile memory is never loaded.
        GLESEntryPointTable& gl = m_Driver.gl;
        GLbitfield bits = 0;
        bool allColors = true;
        GLenum buffers[kMaxSupportedRenderTargets];
        for (int i = 0; i < m_Active.colorCount && i < kMaxSupportedRenderTargets; ++i)
        {
            // Failed surfaces are never cleared; allColors turns false as soon as one slot isn't
            // cleared.
            const bool clearIt = colors[i] && !IsFailed(m_Active.color[i]);
            buffers[i] = clearIt ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GLenum(GL_NONE);
            allColors = allColors && clearIt;
            if (clearIt)
                bits |= GL_COLOR_BUFFER_BIT;
        }
        if (depthDontCare && !IsFailed(m_Active.depth))
            bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        // Only the don't-care colours: the others keep what they hold.
        const bool narrowed = bits & GL_COLOR_BUFFER_BIT && !allColors && m_ActiveFramebuffer.name != 0 && gl.glDrawBuffers != nullptr;
        if (narrowed)
            gl.glDrawBuffers(m_Active.colorCount, buffers);
        else if (!allColors)
            bits &= ~GLbitfield(GL_COLOR_BUFFER_BIT);
        // The write masks come back afterwards: the device's state objects
        // describe them.
        GLint depthMask = 0;
        GLint colorMask[4] = { 1, 1, 1, 1 };
        // Masks are read from GL and all channels opened, so masked-off channels still get
        // cleared; the read values are written back afterwards.
        gl.glGetIntegerv(GL_DEPTH_WRITEMASK, &depthMask);
        gl.glGetIntegerv(GL_COLOR_WRITEMASK, colorMask);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDepthMask(GL_TRUE);
        const float black[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
        m_Driver.Clear(bits, black, 1.0f, 0, false);
        gl.glDepthMask(depthMask != 0 ? GL_TRUE : GL_FALSE);
        gl.glColorMask(colorMask[0] != 0 ? GL_TRUE : GL_FALSE, colorMask[1] != 0 ? GL_TRUE : GL_FALSE, colorMask[2] != 0 ? GL_TRUE : GL_FALSE,
            colorMask[3] != 0 ? GL_TRUE : GL_FALSE);
        if (narrowed)
        {
            for (int i = 0; i < m_Active.colorCount; ++i)
                buffers[i] = IsFailed(m_Active.color[i]) ? GLenum(GL_NONE) : GLenum(GL_COLOR_ATTACHMENT0 + i);
            gl.glDrawBuffers(m_Active.colorCount, buffers);
        }
    }
    m_SetupPending = false;
}

void FramebufferGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // Goes through PrepareClear, so the pending set-up is bound first and only bits for surfaces
    // that exist are passed.
    m_Driver.Clear(PrepareClear(clearFlags), color, depth, stencil, false);
}

GLbitfield FramebufferGLES::PrepareClear(uint32_t clearFlags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // On a tile-based GPU a clear covering the whole first colour target (viewport at the origin
    // and at least its size) turns the pending load actions into kSurfaceLoad, so
    // ProcessPendingSetup skips its own invalidate and pre-clear.
    if (caps.gles.isTileBasedGPU && m_SetupPending && m_Pending.colorCount > 0 && m_Pending.color[0] != nullptr)
    {
        const RenderSurfaceBase* target = m_Pending.color[0];
        if (m_Viewport.x == 0 && m_Viewport.y == 0 && m_Viewport.width >= target->width && m_Viewport.height >= target->height)
        {
            m_Pending.color[0]->loadAction = kSurfaceLoad;
            if (m_Pending.depth != nullptr)
                m_Pending.depth->loadAction = kSurfaceLoad;
        }
    }
    ProcessPendingSetup();
    GLbitfield bits = 0;
    // Colour is cleared only when slot 0 exists and didn't fail; stencil only along with depth,
    // and only for the back buffer or a stencil format. Colour, depth and stencil flags on a
    // depth-only set-up whose format lacks stencil give GL_DEPTH_BUFFER_BIT alone.
    if ((clearFlags & kGfxClearColor) != 0 && m_Active.colorCount > 0 && !IsFailed(m_Active.color[0]))
        bits |= GL_COLOR_BUFFER_BIT;
    const bool depthCleared = (clearFlags & kGfxClearDepth) != 0 && !IsFailed(m_Active.depth);
    if (depthCleared)
        bits |= GL_DEPTH_BUFFER_BIT;
    if ((clearFlags & kGfxClearStencil) != 0 && depthCleared && (m_Active.depth->backBuffer || IsGraphicsFormatStencil(AsGLES(m_Active.depth)->graphicsFormat)))
        bits |= GL_STENCIL_BUFFER_BIT;
    return bits;
}

void FramebufferGLES::SetViewport(const GfxViewport& rect)
{
    // While a set-up is pending the rectangle is only stored; ApplySetup sends it after binding.
    m_Viewport = rect;
    if (!m_SetupPending && !RectEqual(rect, m_ViewportCache))
    {
        m_Driver.gl.glViewport(rect.x, rect.y, rect.width, rect.height);
        m_ViewportCache = rect;
    }
}

void FramebufferGLES::SetScissor(const GfxViewport& rect)
{
    // Same rule as SetViewport: stored while pending, otherwise sent only when it differs from the
    // cache.
    m_Scissor = rect;
    if (!m_SetupPending && !RectEqual(rect, m_ScissorCache))
    {
        m_Driver.gl.glScissor(rect.x, rect.y, rect.width, rect.height);
        m_ScissorCache = rect;
    }
}

void FramebufferGLES::DiscardContents(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The load becomes don't-care when caps allow discarding and the store becomes don't-care when
    // the surface is in the active set-up and invalidation exists; ProcessPendingSetup acts on the
    // load, SetPendingSetup on the store.
    surface->loadAction = caps.canDiscardSurfaceContents ? kSurfaceDontCare : kSurfaceLoad;
    bool active = false;
    if (surface->colorSurface)
    {
        for (int i = 0; i < m_Active.colorCount; ++i)
            active = active || m_Active.color[i] == surface;
    }
    else
        active = m_Active.depth == surface;
    surface->storeAction = active && caps.gles.hasInvalidateFramebuffer ? kSurfaceStoreDontCare : kSurfaceStore;
}

void FramebufferGLES::InvalidateBackBuffer(bool onlyWhenActive, bool separateStencil)
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer)
        return;
    if (onlyWhenActive && m_ActiveFramebuffer != m_DefaultFramebuffer)
        return;
    // Null colour flags mean only depth and stencil of m_Active are invalidated; without
    // onlyWhenActive that set-up need not be the back buffer.
    Invalidate(m_Active, nullptr, true, separateStencil);
}

void FramebufferGLES::RebindActive()
{
    // The caches are reset so viewport and scissor are sent again; with no set-up pending, the
    // active one becomes pending so the next ProcessPendingSetup binds it again.
    m_ViewportCache = kNoRect;
    m_ScissorCache = kNoRect;
    if (m_SetupPending)
        return;
    m_Pending = m_Active;
    m_PendingFramebuffer = m_ActiveFramebuffer;
    m_PendingValid = m_ActiveValid;
    m_SetupPending = true;
}

bool FramebufferGLES::SetupUses(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    // Matches by pointer identity only.
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        if (setup.color[i] == surface)
            return true;
    }
    return setup.depth == surface;
}

void FramebufferGLES::DetachAndDelete(Cache::iterator entry)
{
    GLESEntryPointTable& gl = m_Driver.gl;
    GLESContextObject framebuffer = entry->second;
    // Attachments are cleared only when the framebuffer belongs to the current context, since GL
    // framebuffer objects are not shared between contexts. This leaves that framebuffer bound;
    // callers restore the binding.
    if (framebuffer.name != 0 && framebuffer.context == m_Driver.GetCurrentContext())
    {
        m_Driver.BindFramebuffer(0, framebuffer);
        for (int i = 0; i < entry->first.colorCount; ++i)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
        if (entry->first.hasDepth)
        {
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
    }
    // Name 0 and the default framebuffer are never deleted; the cache entry is erased in every
    // case.
    if (framebuffer.name != 0 && framebuffer != m_DefaultFramebuffer)
        m_Driver.DeleteFramebuffer(framebuffer, m_DefaultFramebuffer);
    m_Cache.erase(entry);
}

void FramebufferGLES::ForgetSurface(RenderSurfaceGLES* surface)
{
    // For a context that isn't current: set-ups using the surface are marked invalid and its names
    // queued, and Activate deletes the matching framebuffers once this context is current.
    if (SetupUses(m_Pending, surface))
        m_PendingValid = false;
    if (SetupUses(m_Active, surface))
        m_ActiveValid = false;
    if (surface->textureID != 0)
        m_TexturesToForget.push_back(int32_t(surface->textureID));
    if (surface->renderbuffer != 0)
        m_RenderbuffersToForget.push_back(surface->renderbuffer);
    if (surface->secondRenderbuffer != 0)
        m_RenderbuffersToForget.push_back(surface->secondRenderbuffer);
}

void FramebufferGLES::DestroySurface(RenderSurfaceGLES* surface, const ContextList* otherContexts)
{
    if (surface == nullptr)
        return;
    if (otherContexts != nullptr)
    {
        for (FramebufferGLES* other : *otherContexts)
        {
            if (other != this)
                other->ForgetSurface(surface);
        }
    }

    // Saved because DetachAndDelete binds each framebuffer it clears; restored unless it was one
    // of those deleted.
    const GLESContextObject previous = m_Driver.GetBoundFramebuffer(0);
    bool previousDeleted = false;
    for (Cache::iterator it = m_Cache.begin(); it != m_Cache.end();)
    {
        // The iterator moves on before current may be erased, so it stays valid.
        Cache::iterator current = it++;
        if (!current->first.Uses(int32_t(surface->textureID), surface->renderbuffer, surface->secondRenderbuffer))
            continue;
        previousDeleted = previousDeleted || current->second == previous;
        DetachAndDelete(current);
    }
    if (!previousDeleted)
        m_Driver.BindFramebuffer(0, previous);

    // The binding as the driver reports it now becomes the active framebuffer.
    m_ActiveFramebuffer = m_Driver.GetBoundFramebuffer(0);
    const bool pendingUsed = SetupUses(m_Pending, surface);
    m_PendingValid = !pendingUsed;
    m_ActiveValid = !SetupUses(m_Active, surface);
    if (pendingUsed)
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");

    // If the active set-up used the surface, the pending one takes over when still valid, else the
    // default is bound at once and also made pending; if only the pending one used it, the default
    // becomes pending.
    if (!m_ActiveValid)
    {
        if (m_PendingValid)
            ApplySetup(1);
        else
        {
            ApplySetup(0);
            SetPendingSetup(m_Default);
        }
    }
    else if (!m_PendingValid)
        SetPendingSetup(m_Default);
}

void FramebufferGLES::Activate()
{
    // The back-buffer surfaces are rebuilt as single-sample 2D, the default set-up is reset, a
    // set-up is marked pending and the viewport and scissor caches are cleared, since this
    // context's GL state isn't known.
    std::memset(&m_BackBufferColor, 0, sizeof(m_BackBufferColor));
    std::memset(&m_BackBufferDepth, 0, sizeof(m_BackBufferDepth));
    m_BackBufferColor.samples = m_BackBufferDepth.samples = 1;
    m_BackBufferColor.dim = m_BackBufferDepth.dim = kTexDim2D;
    m_BackBufferColor.colorSurface = true;
    m_BackBufferColor.backBuffer = m_BackBufferDepth.backBuffer = true;
    m_Default = MakeEmptyRenderTargetSetup();
    m_Default.color[0] = &m_BackBufferColor;
    m_Default.colorCount = 1;
    m_Default.depth = &m_BackBufferDepth;
    m_SetupPending = true;
    // Taken from the driver's binding, not from m_Active.
    m_ActiveFramebuffer = m_Driver.GetBoundFramebuffer(0);
    m_ViewportCache = kNoRect;
    m_ScissorCache = kNoRect;

    if (!m_ActiveValid)
    {
        if (m_PendingValid)
            ApplySetup(1);
        else
        {
            ApplySetup(0);
            SetPendingSetup(m_Default);
        }
    }
    else if (!m_PendingValid)
        SetPendingSetup(m_Default);

    // Framebuffers queued by ForgetSurface while this context wasn't current are detached and
    // deleted now that it is.
    for (int32_t textureID : m_TexturesToForget)
    {
        for (Cache::iterator it = m_Cache.begin(); it != m_Cache.end();)
        {
            Cache::iterator current = it++;
            if (current->first.Uses(textureID, 0, 0))
                DetachAndDelete(current);
        }
    }
    for (GLuint renderbuffer : m_RenderbuffersToForget)
    {
        for (Cache::iterator it = m_Cache.begin(); it != m_Cache.end();)
        {
            Cache::iterator current = it++;
            // When forgetting renderbuffers, entries with framebuffer name 0 are kept.
            if (current->second.name != 0 && current->first.Uses(0, renderbuffer, 0))
                DetachAndDelete(current);
        }
    }
    m_TexturesToForget.clear();
    m_RenderbuffersToForget.clear();
}

void FramebufferGLES::Blit(const GLESContextObject& source, int readBuffer, const GLESContextObject& destination, const GLESContextObject* intermediate,
    const GfxViewport& sourceRect, const GfxViewport& destinationRect, int maskIndex)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLESEntryPointTable& gl = m_Driver.gl;
    const GLESContextObject previousDraw = m_Driver.GetBoundFramebuffer(0);
    const GLESContextObject previousRead = m_Driver.GetBoundFramebuffer(1);
    m_Driver.BindFramebuffer(0, source);
    // Read with the source bound for drawing; a non-zero sample count marks a multisampled source.
    const GLint samples = m_Driver.GetInteger(GL_SAMPLES);
    const bool scaled = sourceRect.width != destinationRect.width || sourceRect.height != destinationRect.height;
    const bool multisampled = samples != 0;
    // maskIndex 1 blits depth, any other value colour.
    const GLbitfield mask = maskIndex == 1 ? GLbitfield(GL_DEPTH_BUFFER_BIT) : GLbitfield(GL_COLOR_BUFFER_BIT);
    // Depth can only be blitted unfiltered.
    GLenum filter = GL_NEAREST;
    if (scaled && mask == GL_COLOR_BUFFER_BIT)
        filter = multisampled ? GLenum(0x90BA /* GL_SCALED_RESOLVE_NICEST_EXT */) : GLenum(GL_LINEAR);
    bool srgbDisabled = false;
    if (caps.hasSRGB && caps.gles.srgbBlitControl && m_Driver.IsEnabled(kGLESCapFramebufferSRGB) && (maskIndex & 1) != 0)
    {
        m_Driver.Disable(kGLESCapFramebufferSRGB);
        srgbDisabled = true;
    }
    const GLint previousReadBuffer = m_Driver.GetInteger(GL_READ_BUFFER);
    m_Driver.BindFramebuffer(1, source);
    // readBuffer 1 keeps the current read buffer; otherwise GL_BACK for framebuffer 0 and COLOR0
    // for others, restored after the blit.
    if (readBuffer != 1 && gl.glReadBuffer != nullptr)
        gl.glReadBuffer(source.name == 0 ? GLenum(GL_BACK) : GLenum(GL_COLOR_ATTACHMENT0));
    const GLint sx0 = sourceRect.x, sy0 = sourceRect.y, sx1 = sourceRect.x + sourceRect.width, sy1 = sourceRect.y + sourceRect.height;
    const GLint dx0 = destinationRect.x, dy0 = destinationRect.y, dx1 = destinationRect.x + destinationRect.width, dy1 = destinationRect.y + destinationRect.height;
    // One direct blit, with scaled-resolve replaced by GL_LINEAR where unsupported, unless a
    // scaled multisampled blit lacks that support and has an intermediate. Then it goes in two
    // passes: a 4x 1024x768 source to 512x384 is first resolved unscaled into the intermediate at
    // 1024x768, then downscaled from it.
    if (!scaled || !multisampled || caps.gles.hasBlitScaled || intermediate == nullptr)
    {
        m_Driver.BindFramebuffer(0, destination);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter == 0x90BA && !caps.gles.hasBlitScaled ? GLenum(GL_LINEAR) : filter);
    }
    else
    {
        m_Driver.BindFramebuffer(0, *intermediate);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, sx0, sy0, sx1, sy1, mask, GL_NEAREST);
        m_Driver.BindFramebuffer(1, *intermediate);
        m_Driver.BindFramebuffer(0, destination);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, mask == GL_COLOR_BUFFER_BIT ? GLenum(GL_LINEAR) : GLenum(GL_NEAREST));
    }
    // Read binding, read buffer and draw binding are restored; an unknown previous binding becomes
    // framebuffer 0 of the current context.
    m_Driver.BindFramebuffer(1, previousRead.name == kGLESInvalidName ? GLESContextObject{ 0, m_Driver.GetCurrentContext() } : previousRead);
    if (readBuffer != 1 && gl.glReadBuffer != nullptr)
        gl.glReadBuffer(GLenum(previousReadBuffer));
    m_Driver.BindFramebuffer(0, previousDraw.name == kGLESInvalidName ? GLESContextObject{ 0, m_Driver.GetCurrentContext() } : previousDraw);
    if (srgbDisabled)
        m_Driver.Enable(kGLESCapFramebufferSRGB);
}

void FramebufferGLES::Resolve(const GLESContextObject& source, int readBuffer, const GLESContextObject& destination, int width, int height, int maskIndex)
{
    // A same-size blit with no intermediate; a no-op without glBlitFramebuffer support.
    if (!GetGraphicsCaps().gles.hasBlitFramebuffer)
        return;
    const GfxViewport rect = { 0, 0, width, height };
    Blit(source, readBuffer, destination, nullptr, rect, rect, maskIndex);
}

GLuint CreateRenderbufferGLES(GLESDriver& driver, int samples, int graphicsFormat, int width, int height)
{
    GLESEntryPointTable& gl = driver.gl;
    GLuint renderbuffer = 0;
    gl.glGenRenderbuffers(1, &renderbuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // Internal format comes from the driver's translation table; multisample storage is used only
    // when samples > 1 and both the caps and the entry point allow it.
    const GLenum internalFormat = driver.GetTranslation().GetFormat(graphicsFormat).internalFormat;
    if (samples > 1 && GetGraphicsCaps().hasMultisampleRenderbuffers && gl.glRenderbufferStorageMultisample != nullptr)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

void DeleteRenderbufferGLES(GLESDriver& driver, GLuint& renderbuffer)
{
    // 0 and kGLESInvalidName both mean nothing to delete. After deleting, the caller's variable
    // becomes kGLESInvalidName, so a second call does nothing.
    if (renderbuffer == 0 || renderbuffer == kGLESInvalidName)
        return;
    driver.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    driver.gl.glDeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = kGLESInvalidName;
}

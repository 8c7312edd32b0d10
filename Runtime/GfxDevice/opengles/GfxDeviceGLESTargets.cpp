// The OpenGL ES device's render targets and the storage of render surfaces:
// target selection through the current context's framebuffers, the shell's
// display buffers as back buffer, and colour and depth surfaces backed by
// textures or renderbuffers.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>
#include <cstring>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"
#include "Runtime/GfxDevice/opengles/GLESTranslation.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/GraphicsFormat.h"

namespace
{
// Flag bits of a render surface.
const uint32_t kSurfaceFlagMipmaps = 0x2;
const uint32_t kSurfaceFlagSRGB = 0x4;
const uint32_t kSurfaceFlagShadowMap = 0x8;
const uint32_t kSurfaceFlagVRStorage = 0x400;

// Graphics formats of depth formats 1 and 2, and the separate stencil.
const int kDepthFormat16 = 87;
const int kDepthFormat24Stencil8 = 89;
const int kStencilFormat8 = 92;

// Unchecked static downcast: every surface passed in must really be a RenderSurfaceGLES, or the
// fields read afterwards are garbage.
RenderSurfaceGLES* AsSurfaceGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

// A surface carrying kSurfaceCreateFailed still gets a texture record and GL name from
// CreateSurfaceStorage, but no storage is allocated for it.
bool IsNoBufferSurface(const RenderSurfaceBase* surface)
{
    return (surface->flags & kSurfaceCreateFailed) != 0;
}

// Builds the one-colour-plus-depth set-up used as the key for a shell-registered framebuffer and
// for back-buffer selection. A null colour gives a colour count of 0, so a depth-only pair is
// keyed on depth alone, and the slice is fixed at 0.
RenderTargetSetup PairSetup(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    setup.depthSlice = 0;
    return setup;
}
}

// ---- The records of textures by id ----

TextureGLES* FindTextureGLES(uint32_t textureID)
{
    // A missing map or id 0 both mean "no texture", so a surface without a texture id falls
    // through to renderbuffer storage in CreateSurfaceStorage.
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr || textureID == 0)
        return nullptr;
    return static_cast<TextureGLES*>(map->Lookup(int32_t(textureID)));
}

TextureGLES* GetOrCreateTextureGLES(uint32_t textureID)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr || textureID == 0)
        return nullptr;
    // An existing record is returned as is, so surfaces sharing a texture id share one record and
    // one GL name.
    if (TextureGLES* existing = FindTextureGLES(textureID))
        return existing;
    // The new record is 16-byte aligned and zeroed, so its GL name stays 0 until
    // CreateSurfaceStorage generates one; the target defaults to 2D.
    TextureGLES* record = static_cast<TextureGLES*>(MIRUX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(TextureGLES), 16));
    std::memset(record, 0, sizeof(TextureGLES));
    record->target = GL_TEXTURE_2D;
    map->Insert(int32_t(textureID), record);
    return record;
}

// ---- Targets ----

// The target last asked for: the pending set-up until something draws.
const RenderTargetSetup& GfxDeviceGLES::GetCurrentSetup() const
{
    // The pending set-up wins, so getters called between SetRenderTargets and the next draw report
    // the requested target rather than the one still bound in GL.
    const FramebufferGLES& framebuffers = GetFramebuffers();
    return framebuffers.IsSetupPending() ? framebuffers.GetPendingSetup() : framebuffers.GetActiveSetup();
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const RenderTargetSetup& setup = GetCurrentSetup();
    // A negative index or one at or past colorCount yields null instead of reading color[].
    return index >= 0 && index < setup.colorCount ? setup.color[index] : nullptr;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return GetCurrentSetup().depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    return GetCurrentSetup().colorCount;
}

// An identical request without the apply-now flag is dropped, so repeated calls cost nothing and
// are not counted in renderTextureChanges. Any other request is only queued, and is bound at once
// only when kApplyNow is set.
void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    const uint32_t kApplyNow = 0x10;
    FramebufferGLES& framebuffers = GetFramebuffers();
    const RenderTargetSetup& current = GetCurrentSetup();
    bool same = setup.colorCount == current.colorCount && setup.depth == current.depth && setup.mipLevel == current.mipLevel
        && setup.cubemapFace == current.cubemapFace && setup.depthSlice == current.depthSlice;
    // Colour slots are compared only up to colorCount and kMaxSupportedRenderTargets; slots past
    // either limit never make two set-ups differ.
    for (int i = 0; same && i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        same = setup.color[i] == current.color[i];
    if (same && (setup.flags & kApplyNow) == 0)
        return;
    m_Stats.GetCounters().renderTextureChanges++;
    framebuffers.SetPendingSetup(setup);
    if ((setup.flags & kApplyNow) != 0)
        framebuffers.ProcessPendingSetup();
    // sRGB writes are allowed when colour 0 is the back buffer or any colour surface was created
    // with the sRGB flag. For example, a single linear texture target turns them off, while the
    // back buffer or an sRGB texture turns them on.
    if (GetGraphicsCaps().srgbWriteFollowsRenderTarget)
    {
        bool allowed = setup.colorCount > 0 && setup.color[0] != nullptr && setup.color[0]->backBuffer;
        for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
            allowed = allowed || (setup.color[i] != nullptr && (setup.color[i]->flags & kSurfaceFlagSRGB) != 0);
        m_SRGBAllowedByTarget = allowed;
        ApplySRGBWrite();
    }
}

// Records the shell's own framebuffer for this colour/depth pair against the current context,
// keyed by the same PairSetup used in lookups.
void GfxDeviceGLES::RegisterSurfaceFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, GLuint framebuffer)
{
    GetFramebuffers().RegisterFramebuffer(PairSetup(color, depth), framebuffer, m_Driver.GetCurrentContext());
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    FramebufferGLES& framebuffers = GetFramebuffers();
    // The shell registered the framebuffer of its pair; any other pair gets one made.
    const GLESContextObject framebuffer = framebuffers.GetFramebuffer(PairSetup(color, depth));
    // Order matters: the framebuffer cache learns the back-buffer pair first, the base class
    // records it next, and only then is the default set-up selected.
    framebuffers.SetBackBuffer(AsSurfaceGLES(color), AsSurfaceGLES(depth), framebuffer);
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    framebuffers.SelectSetup(0, false);
}

RenderSurfaceHandle GfxDeviceGLES::GetBackBufferColorSurface()
{
    // Both back-buffer getters read the cache's default set-up, so they reflect the most recent
    // SetBackBufferColorDepthSurface.
    const RenderTargetSetup& setup = GetFramebuffers().GetDefaultSetup();
    return setup.colorCount > 0 ? setup.color[0] : nullptr;
}

RenderSurfaceHandle GfxDeviceGLES::GetBackBufferDepthSurface()
{
    return GetFramebuffers().GetDefaultSetup().depth;
}

// ---- Surface storage ----

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    RenderSurfaceGLES* gles = AsSurfaceGLES(surface);
    // With the sRGB flag, the sRGB variant of the same texture format is used only if it exists
    // (non-zero) and really is sRGB; otherwise the linear format stays. Storage problems are not
    // reported, and the result is always true.
    int graphicsFormat = GraphicsFormatForLegacyRenderTextureFormat(format);
    if ((surface->flags & kSurfaceFlagSRGB) != 0)
    {
        const int srgb = GetGraphicsFormat(GetGraphicsFormatTextureFormat(graphicsFormat), true);
        if (srgb != 0 && IsGraphicsFormatSRGB(srgb))
            graphicsFormat = srgb;
    }
    gles->graphicsFormat = graphicsFormat;
    CreateSurfaceStorage(gles);
    return true;
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    RenderSurfaceGLES* gles = AsSurfaceGLES(surface);
    // Depth format 1 maps to kDepthFormat16 and 2 to kDepthFormat24Stencil8; any other value gives
    // graphics format 0.
    gles->graphicsFormat = depthFormat == 1 ? kDepthFormat16 : depthFormat == 2 ? kDepthFormat24Stencil8 : 0;
    CreateSurfaceStorage(gles);
    TextureGLES* texture = FindTextureGLES(surface->textureID);
    // Only single-sample shadow maps backed by a named texture get depth-compare sampling, which
    // passes when the reference is less than or equal; it is set through texture unit 0.
    if ((surface->flags & kSurfaceFlagShadowMap) != 0 && texture != nullptr && texture->name != 0 && surface->samples < 2)
    {
        m_RenderState.SetTextureUnit(0, texture->name, texture->target, -1);
        m_Driver.gl.glTexParameteri(texture->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        m_Driver.gl.glTexParameteri(texture->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return true;
}

void GfxDeviceGLES::CreateSurfaceStorage(RenderSurfaceGLES* surface)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Each new storage starts a fresh shared count at 1; DestroyRenderSurfacePlatform decrements
    // it and frees the renderbuffers when it reaches zero.
    surface->sharedRefCount = static_cast<int32_t*>(MIRUX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(int32_t), 16));
    *surface->sharedRefCount = 1;
    // Samples are clamped to the range from 1 to max(1, maxAntiAliasing). For example, 8 requested
    // with a maximum of 4 gives 4, and 0 requested gives 1.
    surface->samples = std::max(1, std::min(surface->samples, std::max(1, caps.gles.maxAntiAliasing)));
    surface->renderbuffer = 0;
    surface->secondRenderbuffer = 0;
    TextureGLES* texture = GetOrCreateTextureGLES(surface->textureID);
    const GLenum target = GLESTranslation::TargetForDimension(surface->dim);
    // A GL name is generated only once per texture id. The target comes from the dimension and
    // falls back to 2D when the translation gives 0.
    if (texture != nullptr && texture->name == 0)
    {
        m_Driver.gl.glGenTextures(1, &texture->name);
        texture->target = target != 0 ? target : GLenum(GL_TEXTURE_2D);
    }
    // Failed-create surfaces stop here, keeping a texture name but no storage.
    if (IsNoBufferSurface(surface))
        return;

    if (texture != nullptr)
    {
        m_RenderState.SetTextureUnit(0, texture->name, texture->target, -1);
        texture->internalFormat = m_Driver.GetTranslation().GetFormat(surface->graphicsFormat).internalFormat;
        // No VR device provides storage on this platform.
        (void)kSurfaceFlagVRStorage;
        const bool mips = (surface->flags & kSurfaceFlagMipmaps) != 0;
        // Cube maps always get 6 layers; other dimensions get at least 1.
        const int depth = surface->dim == kTexDimCube ? 6 : std::max(1, surface->depth);
        // With mipmaps the count is floor(log2(largest side)) + 1. For example, 64x32 gives
        // largest 64; 64 shifted right by 1 through 6 stays positive and by 7 is 0, so mipCount is
        // 7.
        int mipCount = 1;
        if (mips)
        {
            const int largest = std::max(surface->width, surface->height);
            while ((largest >> mipCount) > 0)
                ++mipCount;
        }
        // The count stored is the one the driver returns, not the one requested.
        texture->mipCount = m_Driver.AllocateTexture(texture->name, texture->target, surface->graphicsFormat, mipCount, surface->width, surface->height, depth);
        texture->graphicsFormat = surface->graphicsFormat;
        texture->width = surface->width;
        texture->height = surface->height;
        texture->depth = depth;
        // Only 2D textures get default sampler parameters here, with hasMips matching whether mips
        // were allocated.
        if (texture->target == GL_TEXTURE_2D)
        {
            GLESDriver::SamplerState sampler = {};
            sampler.filter = 1;
            sampler.anisotropy = 1;
            sampler.hasMips = mips;
            sampler.compareMode = 2;
            m_Driver.SetTextureParameters(texture->target, sampler, 0);
        }
        return;
    }

    // Without a texture id, the surface is backed by a renderbuffer of its sample count instead.
    surface->renderbuffer = CreateRenderbufferGLES(m_Driver, surface->samples, surface->graphicsFormat, surface->width, surface->height);
    const bool depthOrStencil = IsGraphicsFormatDepth(surface->graphicsFormat) || IsGraphicsFormatStencil(surface->graphicsFormat);
    // A depth or stencil format gets a second renderbuffer holding kStencilFormat8, but only when
    // neither packed depth-stencil nor the cubemap workaround is present.
    if (!caps.gles.needsDepthCubemapWorkaround && !caps.gles.hasPackedDepthStencil && depthOrStencil)
        surface->secondRenderbuffer = CreateRenderbufferGLES(m_Driver, surface->samples, kStencilFormat8, surface->width, surface->height);
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // Null is ignored. Framebuffers using the surface are dropped on this and the other contexts.
    if (surface == nullptr)
        return;
    RenderSurfaceGLES* gles = AsSurfaceGLES(surface);
    const FramebufferGLES::ContextList others = m_Contexts->GetOtherFramebuffers();
    GetFramebuffers().DestroySurface(gles, &others);
    // Every queued mipmap request for the surface's texture id is removed, so none runs after
    // destruction.
    m_PendingMipmaps.erase(std::remove(m_PendingMipmaps.begin(), m_PendingMipmaps.end(), surface->textureID), m_PendingMipmaps.end());
    // Renderbuffers belong to the surfaces sharing the count; the last one deletes them.
    if (gles->sharedRefCount == nullptr)
        return;
    // For example, with two surfaces sharing the count, the first destroy takes it from 2 to 1 and
    // returns; the second takes it to 0 and deletes the renderbuffers.
    if (--*gles->sharedRefCount > 0)
        return;
    MIRUX_FREE(kMemGfxDevice, gles->sharedRefCount);
    gles->sharedRefCount = nullptr;
    if (gles->renderbuffer != 0)
        DeleteRenderbufferGLES(m_Driver, gles->renderbuffer);
    if (gles->secondRenderbuffer != 0)
        DeleteRenderbufferGLES(m_Driver, gles->secondRenderbuffer);
    gles->renderbuffer = gles->secondRenderbuffer = 0;
}

// ---- The shell's hooks ----

void RegisterGLESSurfaceFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, GLuint framebuffer)
{
    // Does nothing when no GLES device is active.
    if (GfxDeviceGLES* device = GetActiveGfxDeviceGLES())
        device->RegisterSurfaceFramebuffer(color, depth, framebuffer);
}

void InstallBackBufferSurfacesGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDeviceGLES* device = GetActiveGfxDeviceGLES();
    if (device == nullptr)
        return;
    // The device's thread is the one its context is current on.
    const bool takeOwnership = GetCurrentGlesContext() != GetMainGLESContext();
    // Ownership is held only across the two device calls below and handed back afterwards.
    if (takeOwnership)
        device->AcquireThreadOwnership();
    device->SetBackBufferColorDepthSurface(color, depth);
    // After the swap, the targets are reset to exactly the new back-buffer pair, so the next draw
    // goes into the shell's buffers.
    device->SetRenderTargets(PairSetup(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()));
    if (takeOwnership)
        device->ReleaseThreadOwnership();
}

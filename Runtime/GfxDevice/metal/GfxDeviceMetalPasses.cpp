// Targets, lazy render passes, encoders, command buffers, present and frame
// pacing, viewport and scissor of the Metal device.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/MetalClearShader.h"
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"
#include "Runtime/GfxDevice/metal/MetalDisplayHooks.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The current targets and what their passes clear to, process-wide.
RenderTargetSetup s_Targets = MakeEmptyRenderTargetSetup();
// Clear colours per colour target, stored when targets are installed. A pass that opens without a
// colour clear flag clears to these when its load action is clear.
float s_ClearColors[kMaxSupportedRenderTargets][4] = {};
// Engine depth, which is reversed to 1 - depth when a pass opens.
float s_ClearDepth = 0.0f;
uint32_t s_ClearStencil = 0;
// True between BeginMetalRenderPass and the end of the pass. Clear, viewport, scissor and
// EnsureRenderPass all branch on it.
bool s_PassOpen = false;
// The last queue used. When the shell hands out a different one, EnsureCommandBuffer commits the
// current buffer first.
MTLCommandQueue* s_CommandQueue = nullptr;

RenderSurfaceMetal* PassRecord(RenderSurfaceBase* surface)
{
    // The cast is unchecked, so callers must pass a Metal colour record. A null surface yields
    // null.
    return static_cast<RenderSurfaceMetal*>(surface);
}

RenderSurfaceMetalDepth* PassDepthRecord(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetalDepth*>(surface);
}

void ReplaceTexture(MTLTexture*& slot, MTLTexture* texture)
{
    // The new texture is retained before the old one is released, so replacing a slot with the
    // texture it already holds does not free that texture in between.
    MTLRetain(texture);
    MTLRelease(slot);
    slot = texture;
}

MTLLoadAction LoadActionFor(uint8_t action)
{
    switch (action)
    {
        case kSurfaceClear: return MTLLoadActionClear;
        case kSurfaceDontCare: return MTLLoadActionDontCare;
        // Any value other than clear or don't-care, including load, maps to load.
        default: return MTLLoadActionLoad;
    }
}

// Level clamped to the texture's mips, and slice or depth plane by type.
void PlaceAttachment(MTLRenderPassAttachmentDescriptor& attachment, const MTLTexture* texture, const RenderTargetSetup& setup)
{
    const int levels = int(texture->mipmapLevelCount());
    // The level is clamped to the texture's mips. mipLevel 5 on a 3-level texture gives level 2,
    // and a negative level gives 0.
    attachment.level = size_t(std::max(0, std::min(setup.mipLevel, levels - 1)));
    attachment.slice = 0;
    attachment.depthPlane = 0;
    // depthSlice is a depth plane for 3D textures and a slice for arrays. The cube face is clamped
    // to 0 to 5, and other texture types ignore both.
    switch (texture->textureType())
    {
        case MTLTextureType3D:
            attachment.depthPlane = size_t(std::max(0, setup.depthSlice));
            break;
        case MTLTextureType2DArray:
            attachment.slice = size_t(std::max(0, setup.depthSlice));
            break;
        case MTLTextureTypeCube:
            attachment.slice = size_t(std::max(0, std::min(setup.cubemapFace, 5)));
            break;
        default:
            break;
    }
}

bool SameTargets(const RenderTargetSetup& a, const RenderTargetSetup& b)
{
    // Load and store actions are not compared, so a setup that differs only in them counts as the
    // same targets and SetRenderTargetsImpl skips it.
    if (a.colorCount != b.colorCount || a.depth != b.depth || a.mipLevel != b.mipLevel || a.cubemapFace != b.cubemapFace
        || a.depthSlice != b.depthSlice)
        return false;
    // Only the first colorCount colour pointers are compared; stale entries past the count do not
    // matter.
    for (int i = 0; i < a.colorCount; ++i)
    {
        if (a.color[i] != b.color[i])
            return false;
    }
    return true;
}

// A pass's first use of its targets decides their contents; a pass opened
// again on the same targets must keep them.
void KeepContentsFromNowOn(RenderTargetSetup& setup)
{
    // Every slot is set, not only the first colorCount.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        setup.colorLoadAction[i] = kSurfaceLoad;
    setup.depthLoadAction = kSurfaceLoad;
}
}

bool GfxDeviceMetal::IsRenderPassOpen() const
{
    return s_PassOpen;
}

const RenderTargetSetup& GfxDeviceMetal::GetCurrentTargets() const
{
    return s_Targets;
}

// ---- Targets ----

void GfxDeviceMetal::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    // Unchanged targets keep the open pass and are not counted as a change.
    if (SameTargets(setup, s_Targets))
        return;
    m_Stats.GetCounters().renderTextureChanges++;
    // No clear values are passed, so the stored clear colours become zero and the stored depth
    // becomes 0, which a pass turns into 1.0.
    InstallRenderTargets(setup, nullptr, 0.0f, 0);
}

void GfxDeviceMetal::InstallRenderTargets(const RenderTargetSetup& setup, const float* clearColors, float clearDepth, uint32_t clearStencil)
{
    // Runs before s_Targets is replaced, while both the old and the new setup are at hand.
    if (GetGraphicsCaps().metal.clearMSAAFlagsOnTargetChange)
        MetalRenderSurfaces::ClearResolveOptions(s_Targets, setup, false);
    // The old pass is ended while s_Targets still names its surfaces, so their mipmaps are
    // generated before the targets are replaced.
    EndCurrentRenderPass(false);
    // -1 makes the attachment format set be looked up again for the new targets.
    m_FormatSetIndex = -1;
    s_Targets = setup;
    // A setup without depth uses the back buffer's depth.
    if (s_Targets.depth == nullptr)
        s_Targets.depth = m_BackBufferDepth;
    m_CurrentViewport = m_CurrentScissor = WholeTarget();
    std::memset(s_ClearColors, 0, sizeof(s_ClearColors));
    if (clearColors != nullptr)
        std::memcpy(s_ClearColors, clearColors, sizeof(float) * 4 * size_t(std::max(0, std::min<int>(setup.colorCount, kMaxSupportedRenderTargets))));
    s_ClearDepth = clearDepth;
    s_ClearStencil = clearStencil;
}

GfxViewport GfxDeviceMetal::WholeTarget() const
{
    // Size comes from the first colour target, or from depth when there is no colour. With
    // neither, the rectangle is 0 by 0.
    const RenderSurfaceBase* surface = s_Targets.colorCount > 0 && s_Targets.color[0] != nullptr ? s_Targets.color[0] : s_Targets.depth;
    GfxViewport whole = { 0, 0, 0, 0 };
    if (surface != nullptr)
    {
        const int mip = std::max(0, s_Targets.mipLevel);
        // The size is scaled to the mip and kept at least 1: width 300 at mip 2 gives 75, and
        // width 1 at mip 3 gives 1.
        whole.width = std::max(1, surface->width >> mip);
        whole.height = std::max(1, surface->height >> mip);
    }
    return whole;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    // An index outside 0 to colorCount - 1 yields null rather than a stale slot.
    return index >= 0 && index < s_Targets.colorCount ? s_Targets.color[index] : nullptr;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderDepthSurface() const
{
    return s_Targets.depth;
}

int GfxDeviceMetal::GetActiveRenderTargetCount() const
{
    return s_Targets.colorCount;
}

void GfxDeviceMetal::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The base class records the new back buffer before the pass is ended.
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    EndCurrentRenderPass(false);
    // The records are updated in place: targets that are the back buffer
    // keep their pointers but not their size.
    if (s_Targets.colorCount > 0 && s_Targets.color[0] == m_BackBufferColor)
        m_CurrentViewport = m_CurrentScissor = WholeTarget();
}

// ---- Render passes ----

void GfxDeviceMetal::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    float clearColors[kMaxSupportedRenderTargets][4] = {};
    float clearDepth = 0.0f;
    uint32_t clearStencil = 0;
    // The attachment at depthIndex becomes depth, and the others fill colour slots in order. With
    // [c0, d, c1] and depthIndex 1, color[0] is c0 and color[1] is c1. Colour attachments past
    // kMax are dropped.
    for (size_t i = 0; i < pass.attachments.size(); ++i)
    {
        const RenderPassAttachment& attachment = pass.attachments[i];
        if (int32_t(i) == pass.depthIndex)
        {
            setup.depth = attachment.surface;
            setup.depthLoadAction = uint8_t(attachment.loadAction);
            setup.depthStoreAction = uint8_t(attachment.storeAction);
            clearDepth = attachment.clearValue.depthStencil.depth;
            clearStencil = uint32_t(attachment.clearValue.depthStencil.stencil);
            continue;
        }
        if (setup.colorCount >= kMaxSupportedRenderTargets)
            continue;
        const int index = setup.colorCount++;
        setup.color[index] = attachment.surface;
        setup.colorLoadAction[index] = uint8_t(attachment.loadAction);
        setup.colorStoreAction[index] = uint8_t(attachment.storeAction);
        std::memcpy(clearColors[index], attachment.clearValue.color, sizeof(clearColors[index]));
    }
    // The mip, face and slice come from the first attachment's selector, so the pass needs at
    // least one attachment.
    const int32_t selector = pass.attachments[0].targetSelector;
    setup.mipLevel = UnpackRenderTargetMip(selector);
    setup.cubemapFace = UnpackRenderTargetFace(selector);
    setup.depthSlice = UnpackRenderTargetSlice(selector);
    // Kept for NextSubPassImpl, which shifts attachment numbers above the depth attachment down by
    // one.
    m_DepthAttachmentIndex = pass.depthIndex;
    m_Stats.GetCounters().renderTextureChanges++;
    // Only the targets and clear values are installed here; the Metal pass itself opens lazily on
    // the first draw or clear.
    InstallRenderTargets(setup, &clearColors[0][0], clearDepth, clearStencil);
    // Sets up the remap for the subpass that m_CurrentSubPass names.
    NextSubPassImpl();
}

void GfxDeviceMetal::NextSubPassImpl()
{
    m_FragmentRemap = 0;
    // An out-of-range subpass leaves the remap at 0.
    if (m_CurrentSubPass < 0 || size_t(m_CurrentSubPass) >= m_SubPasses.size())
        return;
    const RenderSubPass& subPass = m_SubPasses[size_t(m_CurrentSubPass)];
    // Attachment numbers are turned into colour slots by skipping depth, then cut to 4 bits. With
    // depth index 1, attachment 2 becomes slot 1.
    auto entry = [this](int32_t attachment) {
        return uint32_t(m_DepthAttachmentIndex >= 0 && attachment > m_DepthAttachmentIndex ? attachment - 1 : attachment) & 0xf;
    };
    uint32_t outputs = 0, inputs = 0;
    // Eight 4-bit entries, and slots with no entry map to themselves. With depth index 1 and
    // colours [0, 2], the outputs pack to 0x76543210; with colours [2] they pack to 0x76543211.
    for (uint32_t i = 0; i < 8; ++i)
    {
        const uint32_t output = i < subPass.colors.size() ? entry(subPass.colors[i]) : i;
        const uint32_t input = i < subPass.inputs.size() ? entry(subPass.inputs[i]) : i;
        outputs |= output << (4 * i);
        inputs |= input << (4 * i);
    }
    // Outputs are held in the high 32 bits and inputs in the low 32 bits.
    m_FragmentRemap = (uint64_t(outputs) << 32) | inputs;
}

void GfxDeviceMetal::EndRenderPassImpl()
{
    m_FragmentRemap = kFragmentRemapPlaceholder;
}

void GfxDeviceMetal::EnsureRenderPass()
{
    if (!s_PassOpen)
        BeginMetalRenderPass(0, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, 0.0f);
}

void GfxDeviceMetal::EndCurrentRenderPass(bool keepTargets)
{
    if (!s_PassOpen)
        return;
    // The encoder must be ended before blit encoders can go on the same command buffer.
    EndRenderEncoder();
    for (int i = 0; i < s_Targets.colorCount; ++i)
    {
        RenderSurfaceBase* surface = s_Targets.color[i];
        // Only colour targets with a texture whose flags hold both bits of 0x82 get their mip
        // chain rebuilt.
        if (surface == nullptr || PassRecord(surface)->texture == nullptr || (surface->flags & 0x82) != 0x82)
            continue;
        MTLAutoreleasePool pool;
        MTLBlitCommandEncoder* blit = NewBlitEncoder();
        if (blit == nullptr)
            continue;
        blit->generateMipmapsForTexture(PassRecord(surface)->texture);
        blit->endEncoding();
    }
    // Without keepTargets the device falls back to the back buffer at mip 0, with at least one
    // colour target.
    if (!keepTargets)
    {
        s_Targets.color[0] = m_BackBufferColor;
        s_Targets.colorCount = std::max(1, s_Targets.colorCount);
        s_Targets.depth = m_BackBufferDepth;
        s_Targets.mipLevel = 0;
    }
    // The viewport and scissor are reset to the whole target in both cases, so a later pass starts
    // unclipped.
    m_CurrentViewport = m_CurrentScissor = WholeTarget();
    s_PassOpen = false;
}

void GfxDeviceMetal::BeginMetalRenderPass(uint32_t clearFlags, const ColorRGBAf& clearColor, uint32_t clearStencil, float clearDepth)
{
    // Drawables and encoders come autoreleased, whatever pool the thread has.
    MTLAutoreleasePool pool;
    const GraphicsCapsMetal& caps = GetGraphicsCaps().metal;
    IMetalDisplayShell* shell = GetMetalDisplayShell();
    MTLRenderPassDescriptor descriptor;

    for (int i = 0; i < s_Targets.colorCount && i < MTLRenderPassDescriptor::kMaxColorAttachments; ++i)
    {
        RenderSurfaceMetal* surface = PassRecord(s_Targets.color[i]);
        if (surface == nullptr)
            continue;
        // The drawable is fetched at most once: the pending surface is cleared even when no
        // drawable came back. It goes into secondTexture when there is one, otherwise into
        // texture.
        if (surface->pendingDisplaySurface != nullptr && !m_SuppressDrawableFetch && shell != nullptr)
        {
            if (MTLTexture* drawable = shell->AcquireNextDrawable(surface->pendingDisplaySurface))
                ReplaceTexture(surface->secondTexture != nullptr ? surface->secondTexture : surface->texture, drawable);
            surface->pendingDisplaySurface = nullptr;
        }
        MTLTexture* texture = surface->texture;
        if (texture == nullptr)
            continue;
        // A multisampled surface resolves into its second texture.
        MTLTexture* resolve = surface->samples > 1 ? surface->secondTexture : nullptr;
        // With option bit 4 and no store-and-resolve support, the pass renders straight into the
        // second texture and does not resolve.
        if ((surface->platformOptions & 4) != 0 && !caps.hasStoreAndResolve && surface->secondTexture != nullptr)
        {
            texture = surface->secondTexture;
            resolve = nullptr;
        }
        MTLRenderPassColorAttachmentDescriptor& attachment = descriptor.colorAttachments[i];
        attachment.setTexture(texture);
        attachment.setResolveTexture(resolve);
        PlaceAttachment(attachment, texture, s_Targets);
        if (resolve != nullptr)
        {
            attachment.resolveLevel = attachment.level;
            attachment.resolveSlice = attachment.slice;
        }
        const float* stored = s_ClearColors[i];
        // A colour clear flag overrides both the stored clear colour and the target's load action.
        attachment.clearColor = (clearFlags & kGfxClearColor) != 0
            ? MTLClearColorMake(clearColor.r, clearColor.g, clearColor.b, clearColor.a)
            : MTLClearColorMake(stored[0], stored[1], stored[2], stored[3]);
        attachment.loadAction = (clearFlags & kGfxClearColor) != 0 ? MTLLoadActionClear : LoadActionFor(s_Targets.colorLoadAction[i]);
        // A don't-care store wins over everything. Otherwise a resolving target stores, resolves,
        // or does both as the caps allow.
        if (s_Targets.colorStoreAction[i] == kSurfaceStoreDontCare)
            attachment.storeAction = MTLStoreActionDontCare;
        else if (resolve != nullptr)
            attachment.storeAction = caps.hasStoreAndResolve ? MTLStoreActionStoreAndMultisampleResolve : MTLStoreActionMultisampleResolve;
        else
            attachment.storeAction = MTLStoreActionStore;
    }

    RenderSurfaceMetalDepth* depth = PassDepthRecord(s_Targets.depth);
    if (depth != nullptr)
    {
        const bool resolveOption = (depth->platformOptions & 4) != 0 && !caps.hasStoreAndResolve;
        if (depth->samples > 1)
        {
            // The depth resolve texture is created on first need, in the surface's depth format or
            // the device's default.
            if (resolveOption && depth->depthResolveTexture == nullptr)
                MetalRenderSurfaces::CreateDepthResolve(depth, depth->depthFormat != 0 ? depth->depthFormat : m_DefaultDepthResolveFormat);
            // Multisampled depth is never kept past its pass.
            s_Targets.depthStoreAction = kSurfaceStoreDontCare;
        }
        const MTLStoreAction store = s_Targets.depthStoreAction == kSurfaceStoreDontCare ? MTLStoreActionDontCare : MTLStoreActionStore;
        const MTLLoadAction storedLoad = LoadActionFor(s_Targets.depthLoadAction);
        if (depth->texture != nullptr)
        {
            // The depth attachment renders into the resolve texture only under the resolve option.
            MTLTexture* texture = resolveOption && depth->depthResolveTexture != nullptr ? depth->depthResolveTexture : depth->texture;
            MTLRenderPassDepthAttachmentDescriptor& attachment = descriptor.depthAttachment;
            attachment.setTexture(texture);
            PlaceAttachment(attachment, texture, s_Targets);
            // Depth is reversed: the far plane is 0.
            if ((clearFlags & kGfxClearDepth) != 0)
            {
                // Clearing to engine depth 1.0 gives Metal 0.0, and 0.8 gives 0.2. The stored
                // value 0 left by InstallRenderTargets gives 1.0.
                attachment.clearDepth = 1.0 - double(clearDepth);
                attachment.loadAction = MTLLoadActionClear;
            }
            else
            {
                attachment.clearDepth = 1.0 - double(s_ClearDepth);
                attachment.loadAction = storedLoad;
            }
            attachment.storeAction = store;
            // The depth is resolved through the store action only when the resolve texture exists,
            // the option bit is off, the caps report depth resolve and store-and-resolve is
            // absent.
            if (depth->depthResolveTexture != nullptr && !resolveOption && (depth->platformOptions & 4) == 0 && caps.hasDepthResolve
                && !caps.hasStoreAndResolve)
            {
                attachment.storeAction = MTLStoreActionMultisampleResolve;
                attachment.setResolveTexture(depth->depthResolveTexture);
            }
        }
        if (depth->secondTexture != nullptr)
        {
            // Stencil lives in the depth record's second texture, and it shares depth's load
            // action and store action.
            MTLTexture* texture = resolveOption && depth->stencilResolveTexture != nullptr ? depth->stencilResolveTexture : depth->secondTexture;
            MTLRenderPassStencilAttachmentDescriptor& attachment = descriptor.stencilAttachment;
            attachment.setTexture(texture);
            PlaceAttachment(attachment, texture, s_Targets);
            if ((clearFlags & kGfxClearStencil) != 0)
            {
                attachment.clearStencil = clearStencil;
                attachment.loadAction = MTLLoadActionClear;
            }
            else
            {
                attachment.clearStencil = s_ClearStencil;
                attachment.loadAction = storedLoad;
            }
            attachment.storeAction = store;
            // Under these conditions the stencil is always cleared, whatever was asked.
            if (depth->stencilResolveTexture != nullptr && (depth->platformOptions & 4) != 0 && caps.hasDepthResolve && !caps.hasStoreAndResolve)
                attachment.loadAction = MTLLoadActionClear;
        }
    }

    EnsureCommandBuffer();
    // A command buffer takes one encoder at a time, so any open compute encoder is ended before
    // the render encoder begins.
    EndComputeEncoder();
    BeginRenderEncoder(descriptor);
    m_FormatSetIndex = -1;
    // Texture bindings belong to the encoder, so they are set again on the new one.
    m_TextureBinder->RebindAll(m_RenderEncoder);
    // Load actions are switched to load now, so a pass reopened on these targets after a flush
    // keeps what this one drew.
    KeepContentsFromNowOn(s_Targets);
    InvalidateState();
    // Set before ApplyViewportAndScissor, which does nothing while no pass is open.
    s_PassOpen = true;
    ApplyViewportAndScissor();
}

void GfxDeviceMetal::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (!s_PassOpen)
    {
        // Without an open pass the clear costs nothing extra: it becomes the new pass's load
        // actions.
        BeginMetalRenderPass(clearFlags, color, stencil, depth);
        return;
    }
    // Inside a pass the clear is drawn, so the pass and its encoder continue.
    m_ClearShader->ClearByDrawing(*this, clearFlags, color, depth, stencil);
}

// ---- Encoders and command buffers ----

void GfxDeviceMetal::EnsureCommandBuffer()
{
    IMetalDisplayShell* shell = GetMetalDisplayShell();
    MTLCommandQueue* queue = shell != nullptr ? shell->GetMainDisplayCommandQueue() : nullptr;
    // Without a shell or queue the command buffer stays as it was, possibly null, and callers
    // check for that.
    if (queue == nullptr)
        return;
    if (m_CommandBuffer != nullptr && queue != s_CommandQueue)
    {
        InvalidateState();
        // A queue change commits the current buffer without waiting, and a new one is made on the
        // new queue.
        CommitCommandBuffer(kCommitNoWait);
    }
    s_CommandQueue = queue;
    if (m_CommandBuffer != nullptr)
        return;
    // The device keeps its own reference, whatever pool the thread has.
    MTLAutoreleasePool pool;
    m_CommandBuffer = queue->commandBuffer();
    // The buffer comes from an autorelease pool, so the device retains it; CommitCommandBuffer
    // releases it. Enqueueing reserves its place in the queue.
    m_CommandBuffer->retain();
    m_CommandBuffer->enqueue();
}

void GfxDeviceMetal::BeginRenderEncoder(const MTLRenderPassDescriptor& descriptor)
{
    m_PassDescriptor = descriptor;
    const RenderSurfaceMetal* backBuffer = PassRecord(m_BackBufferColor);
    // The pass counts as a display pass when its first colour attachment is the back buffer's
    // texture.
    m_DisplayPass = backBuffer != nullptr && descriptor.colorAttachments[0].texture.get() != nullptr
        && descriptor.colorAttachments[0].texture.get() == backBuffer->texture;
    EnsureCommandBuffer();
    if (m_CommandBuffer == nullptr)
        return;
    MTLAutoreleasePool pool;
    m_RenderEncoder = m_CommandBuffer->renderCommandEncoder(descriptor);
    // Retained to outlive the local pool and released in EndRenderEncoder.
    MTLRetain(m_RenderEncoder);
}

void GfxDeviceMetal::EndRenderEncoder()
{
    if (m_RenderEncoder != nullptr)
    {
        m_RenderEncoder->endEncoding();
        m_RenderEncoder->release();
        m_RenderEncoder = nullptr;
    }
    // The stored descriptor is reset even when no encoder was open.
    m_PassDescriptor = MTLRenderPassDescriptor();
}

void GfxDeviceMetal::EndComputeEncoder()
{
    if (m_ComputeEncoder == nullptr)
        return;
    m_ComputeEncoder->endEncoding();
    m_ComputeEncoder->release();
    m_ComputeEncoder = nullptr;
}

MTLBlitCommandEncoder* GfxDeviceMetal::NewBlitEncoder()
{
    EnsureCommandBuffer();
    // The blit encoder is not retained here, so callers end it within their own autorelease pool.
    return m_CommandBuffer != nullptr ? m_CommandBuffer->blitCommandEncoder() : nullptr;
}

void GfxDeviceMetal::CommitCommandBuffer(int waitMode)
{
    if (m_CommandBuffer == nullptr)
        return;
    // Only the compute encoder is ended here; the callers in this file end the render pass before
    // they commit.
    EndComputeEncoder();
    MTLCommandBuffer* buffer = m_CommandBuffer;
    // Cleared before commit, so the next EnsureCommandBuffer makes a fresh buffer.
    m_CommandBuffer = nullptr;
    buffer->commit();
    if (waitMode == kCommitWaitScheduled)
        buffer->waitUntilScheduled();
    else if (waitMode == kCommitWaitCompleted)
        buffer->waitUntilCompleted();
    buffer->release();
}

// ---- Frame end ----

void GfxDeviceMetal::PresentFramePlatform()
{
    MTLAutoreleasePool pool;
    EndCurrentRenderPass(false);

    IMetalDisplayShell* shell = GetMetalDisplayShell();
    NotifyGLESPresent(m_Stats);
    if (shell != nullptr)
        shell->EndFrameRendering();

    MetalFrameSemaphore& frames = GetFrameSemaphore();
    // A frame slot is taken before commit and given back when the GPU completes the buffer, or at
    // once if there is no buffer. This bounds the frames in flight by the semaphore.
    frames.Take();
    if (m_CommandBuffer != nullptr)
    {
        const int32_t frame = GetMetalCurrentFrame();
        m_CommandBuffer->addCompletedHandler([frame, &frames](MTLCommandBuffer*) {
            // Records the frame number read before the increment below, so the handler reports the
            // frame this buffer carried.
            GetMetalSharedState().lastCompletedFrame.store(frame, std::memory_order_release);
            frames.Return();
        });
    }
    else
    {
        frames.Return();
    }
    CommitCommandBuffer(kCommitNoWait);

    if (shell != nullptr)
        shell->StartFrameRendering();

    GetMetalSharedState().currentFrame.fetch_add(1, std::memory_order_acq_rel);
    EnsureCommandBuffer();
    RenderSurfaceBase* color = shell != nullptr ? shell->GetMainDisplayColorSurface() : nullptr;
    RenderSurfaceBase* depth = shell != nullptr ? shell->GetMainDisplayDepthSurface() : nullptr;
    // The shell's handles are the main-thread device's: a client's records stand for ours.
    GfxDevice* mainThreadDevice = GetGfxDevicePtr();
    GfxDevice& resolver = mainThreadDevice != nullptr ? *mainThreadDevice : *this;
    // Everything after the commit prepares the next frame: a new command buffer, then back-buffer
    // records from the shell.
    SetBackBufferColorDepthSurface(resolver.ResolveRenderSurfaceHandle(color), resolver.ResolveRenderSurfaceHandle(depth));
    // The first pass on a new drawable clears instead of loading.
    for (RenderSurfaceBase* surface : { m_BackBufferColor, m_BackBufferDepth })
    {
        surface->loadAction = kSurfaceClear;
        // With depth resolve support, the back-buffer records also lose their platform options
        // each frame.
        if (GetGraphicsCaps().metal.hasDepthResolve)
            PassRecord(surface)->platformOptions = 0;
    }
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = m_BackBufferColor;
    setup.colorCount = 1;
    setup.depth = m_BackBufferDepth;
    setup.colorLoadAction[0] = m_BackBufferColor->loadAction;
    setup.depthLoadAction = m_BackBufferDepth->loadAction;
    // The back buffer becomes the target with the clear load actions just set; the pass opens
    // lazily.
    InstallRenderTargets(setup, nullptr, 0.0f, 0);

    // Per-frame upkeep: the constant ring reopens, scratch statistics update and completed scratch
    // pages are freed without forcing.
    m_Constants->Open();
    m_ScratchBuffer->UpdateFrameStatistics();
    ReleaseCompletedScratchPages(m_DeferredScratchPages, false);
}

void GfxDeviceMetal::Flush()
{
    // Targets are kept, so the next draw reopens a pass on them, and KeepContentsFromNowOn makes
    // that pass load.
    EndCurrentRenderPass(true);
    CommitCommandBuffer(kCommitNoWait);
}

void GfxDeviceMetal::FinishRendering()
{
    // Callers (re-orientation, shutdown) rely on the work having run.
    EndCurrentRenderPass(true);
    // Waits for completion, then starts a new buffer so later work has one to encode into.
    CommitCommandBuffer(kCommitWaitCompleted);
    EnsureCommandBuffer();
}

// ---- Viewport and scissor ----

GfxViewport GfxDeviceMetal::FlipForBackBuffer(const GfxViewport& rect) const
{
    GfxViewport flipped = rect;
    const RenderSurfaceBase* target = s_Targets.colorCount > 0 ? s_Targets.color[0] : nullptr;
    if (target != nullptr && target->backBuffer)
        flipped.y = target->height - rect.y - rect.height;
    return flipped;
}

void GfxDeviceMetal::SetViewport(const GfxViewport& viewport)
{
    m_Viewport = viewport;
    const GfxViewport flipped = FlipForBackBuffer(viewport);
    // For stereo target 1 only m_Viewport is recorded, and the encoder viewport is left as it was.
    if (m_BuiltinParams.stereoTarget == 1)
        return;
    m_CurrentViewport = flipped;
    // Without an open pass, the viewport is applied when the next pass begins.
    if (s_PassOpen && m_RenderEncoder != nullptr)
        m_RenderEncoder->setViewport({ double(flipped.x), double(flipped.y), double(flipped.width), double(flipped.height), 0.0, 1.0 });
}

void GfxDeviceMetal::SetScissorRect(const GfxViewport& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
    // Stored flipped and unclamped; clamping to the target happens in ApplyViewportAndScissor.
    m_CurrentScissor = FlipForBackBuffer(rect);
    ApplyViewportAndScissor();
}

void GfxDeviceMetal::DisableScissor()
{
    m_CurrentScissor = WholeTarget();
    // Applied while m_ScissorEnabled is still true, so the encoder receives the whole-target
    // scissor. Clearing the flag first would skip it and leave the old scissor in place.
    ApplyViewportAndScissor();
    m_ScissorEnabled = false;
}

void GfxDeviceMetal::ApplyViewportAndScissor()
{
    if (!s_PassOpen || m_RenderEncoder == nullptr)
        return;
    const GfxViewport& v = m_CurrentViewport;
    m_RenderEncoder->setViewport({ double(v.x), double(v.y), double(v.width), double(v.height), 0.0, 1.0 });
    if (!m_ScissorEnabled)
        return;
    // The encoder refuses rectangles outside the target.
    const GfxViewport whole = WholeTarget();
    // With a 100 by 100 target, x -10 and width 50 give 0 to 40. x 120 gives x0 = x1 = 100, a
    // zero-width rectangle.
    const int x0 = std::max(0, std::min(m_CurrentScissor.x, whole.width));
    const int y0 = std::max(0, std::min(m_CurrentScissor.y, whole.height));
    const int x1 = std::max(x0, std::min(m_CurrentScissor.x + m_CurrentScissor.width, whole.width));
    const int y1 = std::max(y0, std::min(m_CurrentScissor.y + m_CurrentScissor.height, whole.height));
    m_RenderEncoder->setScissorRect({ size_t(x0), size_t(y0), size_t(x1 - x0), size_t(y1 - y0) });
}

// ---- Render surfaces ----

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    RenderSurfaceMetal* from = PassRecord(source);
    RenderSurfaceMetal* to = PassRecord(destination);
    // No pixels are copied: the destination takes the source's resolve texture, or its texture, by
    // reference. Its texture id is then bound again to the new texture.
    ReplaceTexture(to->texture, from->secondTexture != nullptr ? from->secondTexture : from->texture);
    RebindRenderSurfaceTextureID(to, to->textureID);
}

void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle texture)
{
    // The render encoder is ended so the blit can be encoded; the pass is marked closed at the end
    // so the next draw opens a new one.
    if (m_RenderEncoder != nullptr)
        EndRenderEncoder();
    RenderSurfaceMetal* depth = PassRecord(s_Targets.depth);
    RenderSurfaceMetal* destination = PassRecord(texture);
    if (depth != nullptr && depth->texture != nullptr && destination != nullptr && destination->texture != nullptr)
    {
        MTLAutoreleasePool pool;
        if (MTLBlitCommandEncoder* blit = NewBlitEncoder())
        {
            MTLTexture* from = depth->texture;
            // Copies mip 0, slice 0, at the full size of the source depth, so the destination must
            // be at least that large.
            blit->copyFromTexture(from, 0, 0, MTLOriginMake(0, 0, 0), MTLSizeMake(from->width(), from->height(), 1), destination->texture, 0, 0,
                MTLOriginMake(0, 0, 0));
            blit->endEncoding();
        }
    }
    s_PassOpen = false;
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceHandle surface)
{
    if (surface != nullptr)
        surface->loadAction = kSurfaceDontCare;
}

void GfxDeviceMetal::SetRenderSurfacePlatformOption(RenderSurfaceHandle surface, int value)
{
    if (surface != nullptr)
        PassRecord(surface)->platformOptions = uint32_t(value);
}

// ---- Reads ----

void GfxDeviceMetal::KeepTargetContents()
{
    // What is read must survive into the next pass on the same targets.
    if (s_Targets.colorCount > 0 && s_Targets.color[0] != nullptr)
        s_Targets.color[0]->loadAction = kSurfaceLoad;
    if (s_Targets.depth != nullptr)
        s_Targets.depth->loadAction = kSurfaceLoad;
    // Both the surfaces and the current setup are switched to load, because the setup's actions
    // are what the next pass reads.
    s_Targets.colorLoadAction[0] = kSurfaceLoad;
    s_Targets.depthLoadAction = kSurfaceLoad;
}

/*
 * Creates and tears down the Metal graphics device. CreateGfxDeviceMetal looks up the descriptor
 * classes, gets the MTLDevice from the display shell, fills the graphics caps and only then
 * constructs GfxDeviceMetal; with no device it returns null. The constructor sets up the frame
 * semaphore, placeholder back-buffer records, a scratch ring and the caches that draw on it,
 * installs the back buffer as render target and tells plugins the device exists. The destructor
 * finishes GPU work before releasing these in reverse order of dependence. State setters mostly
 * mark raster or depth-stencil state dirty for later rebuilding, and s_ActiveDevice lets free
 * functions reach the live device.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <cstring>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/NativePluginEvents.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCapabilities.h"
#include "Runtime/GfxDevice/metal/MetalClearShader.h"
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"
#include "Runtime/GfxDevice/metal/MetalStateCache.h"
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationCacheMetal.h"
#include "Runtime/GfxDevice/metal/MetalDisplayHooks.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The descriptor classes the device makes its descriptors from.
const char* const kMetalClassNames[] = {
    "MTLDepthStencilDescriptor", "MTLStencilDescriptor", "MTLRenderPipelineDescriptor", "MTLComputePipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor", "MTLRenderPassDescriptor", "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor", "MTLRenderPassDepthAttachmentDescriptor", "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor", "MTLVertexDescriptor", "MTLVertexAttributeDescriptor", "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor", "MTLCompileOptions",
};
// Filled by CreateGfxDeviceMetal, one entry per name in the same order, before any device is
// constructed.
const MetalClass* s_MetalClasses[sizeof(kMetalClassNames) / sizeof(kMetalClassNames[0])] = {};

// Set by the constructor; the destructor clears it only if it still points at that device.
GfxDeviceMetal* s_ActiveDevice = nullptr;
// Completion handlers keep their token in this semaphore after the device
// is gone, so it lives for the process.
MetalFrameSemaphore s_FrameSemaphore;

// Values matched against the entries of PlayerSettings::m_ColorGamuts.
enum { kColorGamutSRGB = 0, kColorGamutDisplayP3 = 3 };

// Returns the first gamut in the player's list that can be shown: sRGB always qualifies, Display
// P3 only with wide color support, any other value is skipped. The list {3, 0} on a device without
// wide color skips 3 and returns 0; no settings or an empty list give sRGB.
int ActiveColorGamut()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kColorGamutSRGB;
    for (size_t i = 0; i < settings->m_ColorGamuts.size(); ++i)
    {
        const int gamut = settings->m_ColorGamuts[i];
        if (gamut == kColorGamutSRGB || (gamut == kColorGamutDisplayP3 && GetGraphicsCaps().supportsWideColorFormats))
            return gamut;
    }
    return kColorGamutSRGB;
}
}

GfxDeviceMetal* GetActiveGfxDeviceMetal()
{
    return s_ActiveDevice;
}

// Null when no device is active.
MTLCommandBuffer* GetCurrentMetalCommandBuffer()
{
    return s_ActiveDevice != nullptr ? s_ActiveDevice->GetCurrentCommandBuffer() : nullptr;
}

// ---- Creation ----

GfxDevice* CreateGfxDeviceMetal()
{
    // The class table is filled even when no device is found afterwards.
    const MetalBundle& bundle = MetalBundle::Shared();
    for (size_t i = 0; i < sizeof(kMetalClassNames) / sizeof(kMetalClassNames[0]); ++i)
        s_MetalClasses[i] = bundle.classNamed(kMetalClassNames[i]);

    IMetalDisplayShell* shell = GetMetalDisplayShell();
    // A missing shell is treated as a shell that returns no device.
    MTLDevice* device = shell != nullptr ? shell->InitMainDisplayMetal() : nullptr;
    // Recorded before the null check, so the shared state holds null when creation fails.
    SetMetalSharedDevice(device);
    if (device == nullptr)
        return nullptr;

    // Caps come from the device together with the shell's OS version and the video-memory
    // estimate.
    InitializeMetalCaps(GetGraphicsCaps(), MetalCapsQueries::FromDevice(device, shell->GetOSVersion(), GetVideoMemoryMBEstimate()));
    SetMetalGpuProgramFactory(GpuProgramMetal::Create);
    return MIRUX_NEW(GfxDeviceMetal, kMemGfxDevice)();
}

// ---- Construction and destruction ----

GfxDeviceMetal::GfxDeviceMetal()
    : GfxThreadableDevice(kMemGfxDevice)
    , m_StateCache(nullptr)
    , m_VertexDeclarations(nullptr)
    , m_Constants(nullptr)
    , m_TextureBinder(nullptr)
    , m_ClearShader(nullptr)
    , m_CopyBlit(nullptr)
    , m_BlendState(nullptr)
    , m_RasterState(nullptr)
    , m_DepthState(nullptr)
    , m_StencilState(nullptr)
    , m_LastPipeline(nullptr)
    , m_LastComputePipeline(nullptr)
    , m_ComputeProgram(nullptr)
    , m_FormatSetIndex(-1)
    , m_DefaultStream(nullptr)
    , m_RandomWriteHighest(-1)
    , m_CommandBuffer(nullptr)
    , m_RenderEncoder(nullptr)
    , m_ComputeEncoder(nullptr)
    , m_DisplayPass(false)
    , m_RasterDirty(true)
    , m_DepthStencilDirty(true)
    , m_SRGBWrite(false)
    , m_Wireframe(false)
    , m_InvertFrontFace(false)
    , m_SuppressDrawableFetch(false)
    , m_CurrentViewport()
    , m_CurrentScissor()
    , m_FragmentRemap(kFragmentRemapPlaceholder)
    , m_DefaultDepthResolveFormat(2)
    , m_ScratchBuffer(nullptr)
{
    // Stage bindings and random-write slots start zeroed, i.e. nothing bound.
    std::memset(m_Stages, 0, sizeof(m_Stages));
    std::memset(m_RandomWriteTextures, 0, sizeof(m_RandomWriteTextures));
    std::memset(m_RandomWriteBuffers, 0, sizeof(m_RandomWriteBuffers));
    SetRenderer(kGfxRendererMetal);
    m_IsThreadable = true;
    // Four buffered frames, matching the four tokens returned to the semaphore below.
    m_MaxBufferedFrames = 4;

    // The semaphore is static and outlives the device; the loop returns four tokens to it.
    s_FrameSemaphore.Create(4);
    for (int i = 0; i < 4; ++i)
        s_FrameSemaphore.Return();

    // Until the shell installs its surfaces the targets are the device's own
    // back-buffer records, without textures.
    RenderSurfaceBase* color = AllocRenderSurface(true);
    // Marked kSurfaceCreateFailed because they hold no texture, yet flagged as back buffer and 2D
    // so they can be installed as targets.
    RenderSurfaceBase* depth = AllocRenderSurface(false);
    color->backBuffer = depth->backBuffer = true;
    color->flags = depth->flags = kSurfaceCreateFailed;
    color->dim = depth->dim = kTexDim2D;
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;

    // The same constructor as a buffer's ring: pages of 0x400000 bytes, pageLimit 16 and
    // minimumKept 4, with old pages handed to m_DeferredScratchPages.
    m_ScratchBuffer = MIRUX_NEW(MetalScratchBuffer, kMemGfxDevice)(0, 0x400000, 16, 4, &m_DeferredScratchPages);
    m_StateCache = MIRUX_NEW(MetalStateCache, kMemGfxDevice)();
    m_VertexDeclarations = MIRUX_NEW(VertexDeclarationCacheMetal, kMemGfxDevice)();
    // The constant ring writes into m_ScratchBuffer, so it is created after it and deleted before
    // it; it is opened at once.
    m_Constants = MIRUX_NEW(MetalConstantRing, kMemGfxDevice)(*m_ScratchBuffer);
    m_Constants->Open();
    m_TextureBinder = MIRUX_NEW(MetalTextureBinder, kMemGfxDevice)();
    m_ClearShader = MIRUX_NEW(MetalClearShader, kMemGfxDevice)();
    // The stream of channels a declaration lacks: four 1.0 floats.
    if (MTLDevice* device = GetMetalSharedState().device)
    {
        const float ones[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
        // Left null when there is no shared device.
        m_DefaultStream = device->newBuffer(ones, sizeof(ones), 0);
    }

    // Sets every dirty flag and forgets the pipeline and stencil reference, so the first draw sets
    // all state.
    InvalidateState();
    ResetFrameStats();
    // Published before InstallRenderTargets, so anything calling GetActiveGfxDeviceMetal during it
    // sees this device.
    s_ActiveDevice = this;

    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = m_BackBufferColor;
    setup.colorCount = 1;
    setup.depth = m_BackBufferDepth;
    // The one color target and the depth target are the placeholder back-buffer records.
    InstallRenderTargets(setup, nullptr, 0.0f, 0);

    // Plugins are told last, once the device is fully set up.
    PluginsSetGraphicsDevice(GetMetalSharedState().device, kGfxRendererMetal, kGfxDeviceEventInitialize);
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    // Plugins hear of shutdown while every device resource still exists.
    PluginsSetGraphicsDevice(GetMetalSharedState().device, kGfxRendererMetal, kGfxDeviceEventShutdown);
    {
        // Ends the pass without keeping targets and waits until the command buffer completes, so
        // nothing released below is still used by the GPU; the pool drains objects autoreleased in
        // the meantime.
        MTLAutoreleasePool pool;
        EndCurrentRenderPass(false);
        CommitCommandBuffer(kCommitWaitCompleted);
    }
    ReleaseCommonResources();
    ReleaseDrawResources();
    // Deleted only after ReleaseDrawResources has removed m_Constants, which writes into this
    // ring.
    MIRUX_DELETE(m_ScratchBuffer, kMemGfxDevice);
    m_ScratchBuffer = nullptr;
    // Pages the ring handed over are released after the wait above has finished the GPU work.
    ReleaseCompletedScratchPages(m_DeferredScratchPages, true);
    if (s_ActiveDevice == this)
        s_ActiveDevice = nullptr;
    // The base frees the back-buffer records, which release their textures here.
    if (m_BackBufferColor != nullptr)
        DeallocRenderSurface(m_BackBufferColor);
    if (m_BackBufferDepth != nullptr)
        DeallocRenderSurface(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

void GfxDeviceMetal::ReleaseDrawResources()
{
    // The clear shader releases its device objects through this device before it is deleted.
    if (m_ClearShader != nullptr)
    {
        m_ClearShader->Release(*this);
        MIRUX_DELETE(m_ClearShader, kMemGfxDevice);
        m_ClearShader = nullptr;
    }
    if (m_VertexDeclarations != nullptr)
    {
        m_VertexDeclarations->Clear();
        MIRUX_DELETE(m_VertexDeclarations, kMemGfxDevice);
    }
    if (m_CopyBlit != nullptr)
        MIRUX_DELETE(m_CopyBlit, kMemGfxDevice);
    m_CopyBlit = nullptr;
    MIRUX_DELETE(m_Constants, kMemGfxDevice);
    MIRUX_DELETE(m_TextureBinder, kMemGfxDevice);
    MIRUX_DELETE(m_StateCache, kMemGfxDevice);
    MTLRelease(m_DefaultStream);
    m_VertexDeclarations = nullptr;
    m_Constants = nullptr;
    m_TextureBinder = nullptr;
    m_StateCache = nullptr;
    m_DefaultStream = nullptr;
}

MetalFrameSemaphore& GfxDeviceMetal::GetFrameSemaphore()
{
    return s_FrameSemaphore;
}

// ---- Per-family operations ----

void GfxDeviceMetal::InvalidateState()
{
    // m_StencilRef of -1 and a null last pipeline force the next draw to set both again.
    GfxDevice::InvalidateState();
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
    m_StencilRef = -1;
    m_LastPipeline = nullptr;
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool invert)
{
    // Returns early when nothing changes, so repeated calls leave state clean; a change dirties
    // both raster and depth-stencil state.
    if (invert == m_BuiltinParams.invertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetUserFrontFaceInverted(bool inverted)
{
    if (inverted == m_BuiltinParams.userFrontFaceInverted)
        return;
    // Written straight into the built-in params, flagged as changed, and the raster state marked
    // for rebuilding.
    m_BuiltinParams.userFrontFaceInverted = inverted;
    m_BuiltinParams.builtinParamsChanged = true;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetForcedCullMode(int cullMode)
{
    if (cullMode == m_BuiltinParams.forcedCullMode)
        return;
    m_BuiltinParams.forcedCullMode = cullMode;
    m_BuiltinParams.builtinParamsChanged = true;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetWireframe(bool wireframe)
{
    // Only a change dirties the raster state; the assignment itself is unconditional.
    if (wireframe != m_Wireframe)
        m_RasterDirty = true;
    m_Wireframe = wireframe;
}

void GfxDeviceMetal::SetInvertFrontFace(bool invert)
{
    if (invert != m_InvertFrontFace)
        m_RasterDirty = true;
    m_InvertFrontFace = invert;
}

void GfxDeviceMetal::SetDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetDepthBias(bias, slopeBias);
    m_RasterDirty = true;
}

int GfxDeviceMetal::GetDefaultRTFormat() const
{
    // 27 when the active gamut is Display P3, otherwise 0.
    return ActiveColorGamut() == kColorGamutDisplayP3 ? 27 : 0;
}

void* GfxDeviceMetal::GetNativeGfxDevice()
{
    return GetMetalSharedState().device;
}

// ---- Frame ----

void GfxDeviceMetal::BeginFrame()
{
    // Both frame calls flag the built-in params as changed.
    m_BuiltinParams.insideFrame = true;
    m_BuiltinParams.builtinParamsChanged = true;
}

void GfxDeviceMetal::EndFrame()
{
    m_BuiltinParams.insideFrame = false;
    m_BuiltinParams.builtinParamsChanged = true;
}

// ---- Thread ownership ----

void GfxDeviceMetal::AcquireThreadOwnership()
{
    // Does nothing without a shared device.
    if (MTLDevice* device = GetMetalSharedState().device)
        device->acquireContext();
}

void GfxDeviceMetal::ReleaseThreadOwnership()
{
    if (MTLDevice* device = GetMetalSharedState().device)
        device->releaseContext();
}

/*
 * Holds the backend-independent part of every graphics device. This covers the built-in shader
 * parameter block (matrices, vectors, render-state fields and the dirty flags that mark changes),
 * render surface records, process-wide texture and compute-buffer ID counters, immediate-mode
 * vertex assembly and default vertex buffers. It also owns a lazily created dynamic vertex buffer.
 * The constructor sets up a self-linked sentinel for the list of live buffers. Derived devices
 * call ReleaseCommonResources while their buffer operations still work, and the destructor frees
 * whatever that call left behind.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Time.h"

namespace
{
// CreateTextureID returns the incremented value, so the first texture ID handed out is 11 and the
// first compute-buffer ID is 1.
std::atomic<uint32_t> s_TextureIDCounter(10);
std::atomic<int32_t> s_ComputeBufferIDCounter(0);
// Guards the lazy creation of every device's dynamic vertex buffer.
Mutex s_DynamicVBOMutex;
GlobalShaderTextureSetter s_GlobalShaderTextureSetter = nullptr;

const int kTransformTypeOddNegativeScale = 4;

// The product lhs × rhs is built in a temporary, so out may be the same matrix as either operand.
void MultiplyMatrices4x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    Matrix4x4f result = lhs;
    result *= rhs;
    out = result;
}

// Projection conversion goes to the device GetUnderlyingGfxDevicePtr returns when there is one,
// otherwise to this device.
GfxDevice& ProjectionDevice(GfxDevice& self)
{
    GfxDevice* underlying = GetUnderlyingGfxDevicePtr();
    return underlying != nullptr ? *underlying : self;
}

// Smallest power of two not below value: 0 and 1 give 1, 5 gives 8, 8 stays 8.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
}

// Texture parameters start with handle 0, value 1 and extra -1; the render-state fields come from
// ResetRenderState.
BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    changed = false;
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
        vectors[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Light positions start one unit along x.
    for (int i = 8; i < 16; ++i)
        vectors[i].x = 1.0f;
    for (int i = 0; i < kBuiltinTextureParamCount; ++i)
    {
        textures[i].textureHandle = 0;
        textures[i].value = 1;
        textures[i].extra = -1;
    }
    worldViewDirty = false;
    ResetRenderState();
}

// Puts the per-frame render state back to defaults; -1 for cubemap face and forced cull mode
// stands for none. It raises builtinParamsChanged so the reset is seen as a change.
void BuiltinShaderParamValues::ResetRenderState()
{
    insideFrame = false;
    activeCubemapFace = -1;
    activeMipLevel = 0;
    activeDepthSlice = 0;
    stereoEyeIndex = 0;
    stereoTarget = 0;
    singlePassStereo = 3;
    invertProjectionMatrix = false;
    userFrontFaceInverted = false;
    forcedCullMode = -1;
    depthBias = 0.0f;
    slopeDepthBias = 0.0f;
    builtinParamsChanged = true;
}

namespace
{
GfxResourceReloadHook s_ResourceReloadHook = nullptr;
}

void SetGfxResourceReloadHook(GfxResourceReloadHook hook)
{
    s_ResourceReloadHook = hook;
}

// Each flag is handled on its own. Texture and render-texture reloads go to the hook, textures
// first, and only when a hook is set; a shader reload only logs an error.
void ReloadShadersUnsupported(uint32_t flags)
{
    if ((flags & kReloadTextures) != 0 && s_ResourceReloadHook != nullptr)
        s_ResourceReloadHook(kReloadTextures);
    if ((flags & kReloadShaders) != 0)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & kReloadRenderTextures) != 0 && s_ResourceReloadHook != nullptr)
        s_ResourceReloadHook(kReloadRenderTextures);
}

void SetGlobalShaderTextureSetter(GlobalShaderTextureSetter setter)
{
    s_GlobalShaderTextureSetter = setter;
}

GlobalShaderTextureSetter GetGlobalShaderTextureSetter()
{
    return s_GlobalShaderTextureSetter;
}

void GfxDevice::ReleaseSharedTextureData(void* data)
{
    ReleaseSharedTextureDataReference(static_cast<SharedTextureData*>(data));
}

GfxDevice::GfxDevice(MemLabelIdentifier label)
    : m_MemLabel(label)
    , m_IsRecording(false)
    , m_IsThreadable(false)
    , m_DefaultVertexBuffers()
    , m_DefaultVertexBufferCounts()
    , m_StencilRef(0)
    , m_TransformChanged(0)
    , m_Renderer(kGfxRendererNone)
    , m_MaxBufferedFrames(1)
    , m_DefaultDepthFormat(0)
    , m_BackBufferColor(nullptr)
    , m_BackBufferDepth(nullptr)
    , m_ImmediateMode(nullptr)
    , m_GeometryJobFenceIDs(kMemGfxDevice)
    , m_CurrentSubPass(-1)
    , m_Attachments(label)
    , m_DepthAttachmentIndex(-1)
    , m_SubPassActions(label)
    , m_DynamicVBO(nullptr)
    , m_LiveBuffers(nullptr)
    , m_Viewport{ 0, 0, 0, 0 }
    , m_Scissor{ 0, 0, 0, 0 }
    , m_ScissorEnabled(false)
{
    // The name table normally starts with the runtime; a device made before
    // that (a tool, a test) starts it itself.
    InitializeFastPropertyNames();
    // One property name per framebuffer-fetch input, numbered from 0.
    for (int i = 0; i < kMaxFramebufferFetchInputs; ++i)
        m_FramebufferFetchNames[i].Init(FormatString("_MiruxFBInput%d", i).c_str());

    m_Stats.ResetFrame();
    m_SavedStats.ResetFrame();
    m_BuiltinParams.ResetRenderState();
    // Puts the immediate-mode attributes and culling overrides into their starting state before
    // any drawing.
    InvalidateState();
    m_BuiltinParams.builtinParamsChanged = true;

    // Sentinel of the circular live-buffer list. An empty list is the head pointing at itself, so
    // a linked buffer never sees a null neighbour and GetLiveBufferCount stops on returning to the
    // head. The raw allocation runs no constructor, so both links are set by hand.
    m_LiveBuffers = static_cast<GfxListNode*>(MIRUX_MALLOC(kMemGfxDevice, sizeof(GfxListNode)));
    m_LiveBuffers->prev = m_LiveBuffers;
    m_LiveBuffers->next = m_LiveBuffers;

    m_Stereo.Initialize(*this);
    m_Stereo.SetEnabled(false);
}

// The exchange hands the VBO pointer to at most one of this destructor and ReleaseCommonResources,
// so it is never deleted twice.
GfxDevice::~GfxDevice()
{
    EndGeometryJobFrame();
    // Devices release it in ReleaseCommonResources while their buffer
    // operations still exist; this catches a device that did not.
    if (DynamicVBO* dynamicVBO = m_DynamicVBO.exchange(nullptr))
        MIRUX_DELETE(dynamicVBO, kMemGfxDevice);
    if (m_ImmediateMode != nullptr)
        MIRUX_DELETE(m_ImmediateMode, kMemGfxDevice);
    MIRUX_FREE(kMemGfxDevice, m_LiveBuffers);
    m_LiveBuffers = nullptr;
    // The device's own copies of the shell's back-buffer records.
    if (m_BackBufferColor != nullptr)
        DeallocRenderSurface(m_BackBufferColor);
    if (m_BackBufferDepth != nullptr)
        DeallocRenderSurface(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

// The qualified call runs the base EndGeometryJobFrame regardless of overrides. Immediate mode,
// the dynamic VBO and the default vertex buffers go next, through DeleteBuffer. Each pointer is
// nulled, so a later call, such as a derived destructor's after the test's own, deletes none of
// them again.
void GfxDevice::ReleaseCommonResources()
{
    // Mapped ranges are ended while the device's buffer operations still exist.
    GfxDevice::EndGeometryJobFrame();
    if (m_ImmediateMode != nullptr)
    {
        MIRUX_DELETE(m_ImmediateMode, kMemGfxDevice);
        m_ImmediateMode = nullptr;
    }
    if (DynamicVBO* dynamicVBO = m_DynamicVBO.exchange(nullptr))
        MIRUX_DELETE(dynamicVBO, kMemGfxDevice);
    for (int i = 0; i < kDefaultVertexBufferKindCount; ++i)
    {
        if (m_DefaultVertexBuffers[i] != nullptr)
        {
            DeleteBuffer(m_DefaultVertexBuffers[i]);
            m_DefaultVertexBuffers[i] = nullptr;
            m_DefaultVertexBufferCounts[i] = 0;
        }
    }
}

void GfxDevice::InvalidateState()
{
    m_BuiltinParams.userFrontFaceInverted = false;
    m_BuiltinParams.forcedCullMode = -1;
    m_BuiltinParams.builtinParamsChanged = true;
    m_Immediate.currentNormal = Vector3f(0.0f, 0.0f, 0.0f);
    m_Immediate.currentPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_Immediate.currentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        m_Immediate.currentTexCoords[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void GfxDevice::SetPlatformCapsValue(uint32_t value)
{
    GetGraphicsCaps().shaderCapsExtra = value;
}

// With no job queue the count is 1.
int GfxDevice::GetJobWorkerCount()
{
    JobQueue* queue = GetJobQueue();
    return queue != nullptr ? queue->GetWorkerCount() : 1;
}

// ---- Transforms ----

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    SetInvertFrontFace((transformType & kTransformTypeOddNegativeScale) != 0);
}

// Only the world-view cache is marked stale here; builtinParamsChanged is left as it was.
void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParams.worldViewDirty = true;
    CopyMatrix4x4Int(matrix, m_BuiltinParams.worldMatrix);
}

// Stores the view and its inverse, resets the world matrix to identity and rebuilds viewProj as
// projection × view. Bit 1 of m_TransformChanged marks a view change; with stereo on, both eyes
// get the same view.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& p = m_BuiltinParams;
    p.worldViewDirty = true;
    p.builtinParamsChanged = true;
    p.matrices[kBuiltinMatrixView] = matrix;
    matrix.InvertGeneral3D(p.matrices[kBuiltinMatrixInvView]);
    p.worldMatrix.SetIdentity();
    MultiplyMatrices4x4(p.matrices[kBuiltinMatrixProjection], p.matrices[kBuiltinMatrixView], p.matrices[kBuiltinMatrixViewProj]);
    m_TransformChanged |= 1;
    if (m_Stereo.IsEnabled())
    {
        SetStereoMatrix(kStereoEyeLeft, kStereoMatrixView, matrix);
        SetStereoMatrix(kStereoEyeRight, kStereoMatrixView, matrix);
    }
}

// The built-in slot is converted in place to device conventions, while projectionMatrix keeps the
// matrix as given. Bit 2 marks the change; viewProj is not rebuilt here but by
// UpdateViewProjectionMatrix.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& p = m_BuiltinParams;
    p.builtinParamsChanged = true;
    p.matrices[kBuiltinMatrixProjection] = matrix;
    ProjectionDevice(*this).CalculateDeviceProjectionMatrix(p.matrices[kBuiltinMatrixProjection], GetGraphicsCaps().usesOpenGLClipSpace, p.invertProjectionMatrix);
    p.projectionMatrix = matrix;
    m_TransformChanged |= 2;
    if (m_Stereo.IsEnabled())
    {
        SetStereoMatrix(kStereoEyeLeft, kStereoMatrixProjection, matrix);
        SetStereoMatrix(kStereoEyeRight, kStereoMatrixProjection, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    BuiltinShaderParamValues& p = m_BuiltinParams;
    p.builtinParamsChanged = true;
    MultiplyMatrices4x4(p.matrices[kBuiltinMatrixProjection], p.matrices[kBuiltinMatrixView], p.matrices[kBuiltinMatrixViewProj]);
}

// Rebuilt as view × world only after SetWorldMatrix or SetViewMatrix marked it stale.
const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    // The cache is filled on read; the device's observable state is unchanged.
    BuiltinShaderParamValues& p = const_cast<BuiltinShaderParamValues&>(m_BuiltinParams);
    if (p.worldViewDirty)
    {
        MultiplyMatrices4x4(p.matrices[kBuiltinMatrixView], p.worldMatrix, p.worldViewMatrix);
        p.worldViewDirty = false;
    }
    return p.worldViewMatrix;
}

// Elements are addressed as m[column × 4 + row]. OpenGL clip space only has its z row negated, and
// only under reversed Z. Otherwise y may be flipped and z becomes scale × z + 0.5 × w. With scale
// 0.5, z = -w maps to 0 and z = w maps to w. Reversed, with scale -0.5, those map to w and 0.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLClipSpace, bool invertY) const
{
    const bool reversedZ = GetGraphicsCaps().usesReverseZ;
    if (usesOpenGLClipSpace)
    {
        if (reversedZ)
        {
            for (int column = 0; column < 4; ++column)
                m[column * 4 + 2] = -m[column * 4 + 2];
        }
        return;
    }
    if (invertY)
    {
        for (int column = 0; column < 4; ++column)
            m[column * 4 + 1] = -m[column * 4 + 1];
    }
    const float scale = reversedZ ? -0.5f : 0.5f;
    for (int column = 0; column < 4; ++column)
        m[column * 4 + 2] = scale * m[column * 4 + 2] + 0.5f * m[column * 4 + 3];
}

// The early return keeps a repeated call from flipping y back. Elements 5 and 13 are the y row of
// columns 1 and 3; projection params x becomes -1 while inverted, and viewProj is rebuilt from the
// flipped matrix.
void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    BuiltinShaderParamValues& p = m_BuiltinParams;
    if (p.invertProjectionMatrix == invert)
        return;
    p.invertProjectionMatrix = invert;
    p.builtinParamsChanged = true;
    p.vectors[kBuiltinVectorProjectionParams].x = invert ? -1.0f : 1.0f;
    Matrix4x4f& projection = p.matrices[kBuiltinMatrixProjection];
    projection[5] = -projection[5];
    projection[13] = -projection[13];
    m_TransformChanged |= 2;
    MultiplyMatrices4x4(projection, p.matrices[kBuiltinMatrixView], p.matrices[kBuiltinMatrixViewProj]);
}

void GfxDevice::SetSinglePassStereo(int mode)
{
    m_BuiltinParams.singlePassStereo = mode;
    m_BuiltinParams.builtinParamsChanged = true;
}

void GfxDevice::SetStereoEyeIndex(int eye)
{
    m_BuiltinParams.stereoEyeIndex = eye;
    m_BuiltinParams.vectors[kBuiltinVectorStereoEyeIndex].x = float(eye);
    m_BuiltinParams.builtinParamsChanged = true;
}

void GfxDevice::SetStereoTarget(int target)
{
    const int previous = m_BuiltinParams.stereoTarget;
    if (target == previous)
        return;
    // The stereo state is told both targets before the new one is stored.
    m_Stereo.SetStereoTarget(target, previous, GetViewport());
    m_BuiltinParams.stereoTarget = target;
    m_BuiltinParams.builtinParamsChanged = true;
}

void GfxDevice::CopyBuiltinParamStateFrom(const GfxDevice& other)
{
    BuiltinShaderParamValues state;
    other.SaveBuiltinParamState(state);
    RestoreBuiltinParamState(state);
}

// ---- Shaders ----

GpuProgram* GfxDevice::CreateGpuProgram(int programType, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& output)
{
    if (programType == kShaderGpuProgramNone)
        return nullptr;
    if (programType >= kShaderGpuProgramGLSLFirst && programType <= kShaderGpuProgramGLSLLast)
    {
        // A program that failed to build is returned too, marked unsupported.
        if (IsGpuProgramTypeUnsupported(m_Renderer, GetGraphicsCaps(), programType) == 0 && m_Renderer != kGfxRendererNone)
            return MIRUX_NEW(GlslGpuProgramGLES, kMemGfxDevice)(programType, source, output);
        return nullptr;
    }
    if (programType > kShaderGpuProgramGLSLLast && programType < kShaderGpuProgramMetalVS)
        return nullptr;
    if (programType == kShaderGpuProgramMetalVS || programType == kShaderGpuProgramMetalFS)
    {
        GpuProgramFactory factory = GetMetalGpuProgramFactory();
        if (m_Renderer != kGfxRendererMetal || factory == nullptr)
            return nullptr;
        GpuProgram* program = factory(programType, source, output);
        if (program != nullptr)
            program->SetSets(output.sets[0], output.sets[1]);
        return program;
    }
    if (programType == kShaderGpuProgramLastKnown)
        return nullptr;
    WarningString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Mirux version.");
    return nullptr;
}

void GfxDevice::SetShaderPropertiesShared(const GpuProgramParameters& params, const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer)
{
    WriteSharedShaderProperties(params, sheet, buffer);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        MIRUX_DELETE(program, kMemGfxDevice);
}

void GfxThreadableDevice::SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*, const ShaderPropertySheet*, const ShaderPropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

// ---- Render surfaces ----

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colorSurface)
{
    const size_t size = RenderSurfaceStructSize();
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(MIRUX_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    std::memset(static_cast<void*>(surface), 0, size);
    surface->samples = 1;
    surface->colorSurface = colorSurface;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    MIRUX_FREE(kMemGfxDevice, surface);
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source), RenderSurfaceStructSize());
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(uint32_t textureID, int width, int height, int samples, int depth, int dimension, int format, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    surface->samples = samples;
    surface->flags = createFlags;
    surface->dim = dimension;
    surface->backBuffer = false;
    // Memoryless is honoured only when the caps support it; its contents are neither loaded nor
    // stored.
    if ((createFlags & kSurfaceCreateMemoryless) != 0 && GetGraphicsCaps().supportsMemorylessRT)
    {
        surface->loadAction = kSurfaceDontCare;
        surface->storeAction = kSurfaceStoreDontCare;
    }
    // A failed platform creation still returns the surface, marked with kSurfaceCreateFailed, so
    // callers test the flag rather than null.
    if (!CreateColorRenderSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateFailed;
    return surface;
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(uint32_t textureID, int width, int height, int samples, int dimension, int depthFormat, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    // Depth surfaces always have a depth of 1.
    surface->depth = 1;
    surface->samples = samples;
    surface->flags = createFlags;
    surface->dim = dimension;
    surface->backBuffer = false;
    if ((createFlags & kSurfaceCreateMemoryless) != 0 && GetGraphicsCaps().supportsMemorylessRT)
    {
        surface->loadAction = kSurfaceDontCare;
        surface->storeAction = kSurfaceStoreDontCare;
    }
    if (!CreateDepthRenderSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceCreateFailed;
    return surface;
}

// Null handles and back-buffer records are ignored, since the device owns the latter. Async jobs
// on the main device finish before the platform surface goes away, and the caller's handle is
// nulled.
void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    if (handle == nullptr || handle->backBuffer)
        return;
    if (GfxDevice* mainDevice = GetGfxDevicePtr())
        mainDevice->WaitAsyncJobs();
    DestroyRenderSurfacePlatform(handle);
    DeallocRenderSurface(handle);
    handle = nullptr;
}

// The whole record, platform part included, is copied; the rebind gets the previous ID so the new
// ID can take its place.
RenderSurfaceHandle GfxDevice::AliasRenderSurface(uint32_t newTextureID, RenderSurfaceHandle source)
{
    if (source == nullptr)
        return nullptr;
    RenderSurfaceBase* surface = AllocRenderSurface(source->colorSurface);
    CopyRenderSurfaceDesc(surface, source);
    const uint32_t previous = surface->textureID;
    surface->textureID = newTextureID;
    RebindRenderSurfaceTextureID(surface, previous);
    return surface;
}

// outColor must have room for GetActiveRenderTargetCount entries.
int GfxDevice::GetActiveRenderTargets(RenderSurfaceHandle* outColor, RenderSurfaceHandle& outDepth) const
{
    const int count = GetActiveRenderTargetCount();
    for (int i = 0; i < count; ++i)
        outColor[i] = GetActiveRenderColorSurface(i);
    outDepth = GetActiveRenderDepthSurface();
    return count;
}

int GfxDevice::GetActiveRenderTargetWidth() const
{
    RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color != nullptr ? color->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight() const
{
    RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color != nullptr ? color->height : 0;
}

bool GfxDevice::IsActiveRenderTargetBackBuffer() const
{
    RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color != nullptr && color->backBuffer;
}

// The device keeps its own copies, allocated on first use, overwritten on later calls and freed in
// the destructor. The backBuffer mark makes DestroyRenderSurface leave them alone.
void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr)
    {
        if (m_BackBufferColor == nullptr)
            m_BackBufferColor = AllocRenderSurface(true);
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        m_BackBufferColor->backBuffer = true;
    }
    if (depth != nullptr)
    {
        if (m_BackBufferDepth == nullptr)
            m_BackBufferDepth = AllocRenderSurface(false);
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = true;
    }
}

// ---- Textures ----

bool GfxDevice::IsRenderTextureSizeSupported(int a, int b) const
{
    const int limit = GetGraphicsCaps().maxRenderTextureSize;
    return a <= limit && b <= limit;
}

// fetch_add returns the old value, so +1 yields the new one; relaxed order suffices since only
// uniqueness matters.
uint32_t GfxDevice::CreateTextureID()
{
    return s_TextureIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t GfxDevice::CreateComputeBufferID()
{
    return s_ComputeBufferIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void GfxDevice::UpdateExternalTexture(uint32_t textureID, void* nativeTexture)
{
    if (TextureIdMap* map = GetTextureIdMap())
        map->Insert(int32_t(textureID), nativeTexture);
}

void GfxDevice::UnregisterExternalTexture(uint32_t textureID)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return;
    // The removal runs under the map's exclusive lock.
    ReadWriteSpinLock::AutoWriteLock exclusive(map->GetLock());
    map->Remove(int32_t(textureID));
}

// ---- Frame ----

void GfxDevice::NewDynamicVBOFrame(uint32_t frame)
{
    // Creates the VBO first if this is its first use.
    if (DynamicVBO* buffer = GetDynamicVBO())
        buffer->NewFrame(frame);
}

// A Begin while a primitive is open is ignored rather than restarting it. Otherwise the current
// attributes are reset, so values from the previous primitive do not carry over.
void GfxDevice::ImmediateBegin(uint32_t topology, int32_t channelMask)
{
    if (m_ImmediateMode == nullptr)
        m_ImmediateMode = MIRUX_NEW(ImmediateModeState, kMemGfxDevice)(*this);
    if (m_ImmediateMode->IsOpen())
        return;
    m_Immediate.currentNormal = Vector3f(0.0f, 0.0f, 0.0f);
    m_Immediate.currentPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_Immediate.currentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        m_Immediate.currentTexCoords[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_ImmediateMode->Begin(topology, channelMask);
}

// The position is kept even outside Begin/End. Inside, one vertex is packed as position, normal
// and colour (10 floats) followed by xyz of four texcoord sets, 22 floats in all; the w component
// is not written.
void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    m_Immediate.currentPosition = Vector3f(x, y, z);
    if (m_ImmediateMode == nullptr || !m_ImmediateMode->IsOpen())
        return;
    float vertex[kImmediateVertexSize / sizeof(float)];
    float* out = vertex;
    const GfxImmediateState& s = m_Immediate;
    const float head[10] = { s.currentPosition.x, s.currentPosition.y, s.currentPosition.z, s.currentNormal.x, s.currentNormal.y, s.currentNormal.z,
        s.currentColor.r, s.currentColor.g, s.currentColor.b, s.currentColor.a };
    for (float f : head)
        *out++ = f;
    for (int i = 0; i < 4; ++i)
    {
        *out++ = s.currentTexCoords[i].x;
        *out++ = s.currentTexCoords[i].y;
        *out++ = s.currentTexCoords[i].z;
    }
    m_ImmediateMode->Vertex(reinterpret_cast<const uint8_t*>(vertex));
}

void GfxDevice::ImmediateEnd()
{
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->End();
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (int i = 0; i < 4; ++i)
        m_Immediate.currentTexCoords[i] = Vector4f(x, y, z, 1.0f);
}

// Only units 0 to 3 exist; others log an error and change nothing.
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit >= 4)
    {
        ErrorString("Invalid unit for texcoord");
        return;
    }
    m_Immediate.currentTexCoords[unit] = Vector4f(x, y, z, 1.0f);
}

// ---- Statistics ----

void GfxDevice::BeginFrameStats()
{
    m_Stats.BeginFrame(GetHostTicks());
}

void GfxDevice::EndFrameStats()
{
    m_Stats.EndFrame(GetHostTicks());
}

void GfxDevice::SetDepthBias(float bias, float slopeBias)
{
    m_BuiltinParams.depthBias = bias;
    m_BuiltinParams.slopeDepthBias = slopeBias;
    m_BuiltinParams.builtinParamsChanged = true;
}

void GfxDevice::GetDepthBias(float& bias, float& slopeBias) const
{
    bias = m_BuiltinParams.depthBias;
    slopeBias = m_BuiltinParams.slopeDepthBias;
}

// ---- Buffers ----

DynamicVBO* GfxDevice::GetDynamicVBO()
{
    DynamicVBO* dynamicVBO = m_DynamicVBO.load(std::memory_order_acquire);
    if (dynamicVBO == nullptr)
    {
        Mutex::AutoLock lock(s_DynamicVBOMutex);
        dynamicVBO = m_DynamicVBO.load(std::memory_order_relaxed);
        if (dynamicVBO == nullptr)
        {
            dynamicVBO = CreateDynamicVBO();
            if (dynamicVBO != nullptr)
                dynamicVBO->SetOwnerDevice(this);
            m_DynamicVBO.store(dynamicVBO, std::memory_order_release);
        }
    }
    return dynamicVBO;
}

void GfxDevice::AddBufferToList(GfxBuffer* buffer)
{
    // Unlinking first lets a buffer already in the list be re-added without corrupting it; buffers
    // go in right after the head.
    buffer->RemoveFromList();
    buffer->InsertAfter(*m_LiveBuffers);
}

void GfxDevice::RemoveBufferFromList(GfxBuffer* buffer)
{
    buffer->RemoveFromList();
}

size_t GfxDevice::GetLiveBufferCount() const
{
    size_t count = 0;
    for (const GfxListNode* node = m_LiveBuffers->next; node != m_LiveBuffers; node = node->next)
        ++count;
    return count;
}

// Normal-tangent vertices are 28 bytes (7 floats), the other kinds 8 (two words). The count is
// rounded up to a power of two, at least 1. A cached buffer is reused when it holds at least that
// many vertices: asking for 5 builds 8, asking for 8 reuses it, asking for 9 replaces it with 16.
// A bad kind gives null with stride 0.
GfxBuffer* GfxDevice::GetDefaultVertexBuffer(int kind, int vertexCount, int& outStride)
{
    outStride = 0;
    if (kind < 0 || kind >= kDefaultVertexBufferKindCount)
        return nullptr;
    const int stride = kind == kDefaultVertexNormalTangent ? 28 : 8;
    outStride = stride;
    const uint32_t count = NextPowerOfTwo(uint32_t(vertexCount > 1 ? vertexCount : 1));
    if (m_DefaultVertexBuffers[kind] != nullptr && uint32_t(m_DefaultVertexBufferCounts[kind]) >= count)
        return m_DefaultVertexBuffers[kind];
    if (m_DefaultVertexBuffers[kind] != nullptr)
    {
        DeleteBuffer(m_DefaultVertexBuffers[kind]);
        m_DefaultVertexBuffers[kind] = nullptr;
        m_DefaultVertexBufferCounts[kind] = 0;
    }

    dynamic_array<uint8_t> pattern(kMemTempAlloc);
    pattern.resize_uninitialized(size_t(count) * size_t(stride));
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t* element = pattern.data() + size_t(i) * size_t(stride);
        if (kind == kDefaultVertexNormalTangent)
        {
            const float values[7] = { 0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f };
            std::memcpy(element, values, sizeof(values));
        }
        else
        {
            // Non-normal kinds take their row of this table by kind index.
            const uint32_t words[2][2] = { { 0xFFFFFFFFu, 0u }, { 0x00FF0000u, 0x000000FFu } };
            std::memcpy(element, words[kind], sizeof(words[kind]));
        }
    }

    GfxBufferDesc desc = {};
    desc.size = pattern.size();
    desc.target = kGfxBufferTargetVertex;
    desc.usage = kGfxBufferModeImmutable;
    GfxBuffer* buffer = CreateBuffer(desc);
    // On failure the old buffer is already gone, so the slot stays empty and the next call tries
    // again.
    if (buffer == nullptr)
        return nullptr;
    // The pattern is uploaded once through UpdateBuffer, since the buffer is created immutable.
    UpdateBuffer(buffer, pattern.data(), 0, pattern.size());
    m_DefaultVertexBuffers[kind] = buffer;
    m_DefaultVertexBufferCounts[kind] = int(count);
    return buffer;
}

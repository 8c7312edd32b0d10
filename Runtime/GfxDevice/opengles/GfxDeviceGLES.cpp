/*
 * Creates the OpenGL ES device for a renderer and exposes it, with its context level, through two
 * file-level globals that Init sets and the destructor clears. Init runs in a fixed order:
 * contexts first, then driver, skinning, context sync, shared blend states, built-in stereo
 * uniform buffers, and finally the plug-in notification. InvalidateState and
 * SynchronizeContextState are the two reset paths: both drop cached bindings and state objects and
 * reapply the front face and framebuffer, and the second also switches GL context. Buffer, frame,
 * skinning and shader calls forward to the buffer objects, the framebuffer manager, the driver and
 * the bound GLSL program.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <climits>

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/NativePluginEvents.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinPoseBuffer.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinning.h"
#include "Runtime/Interfaces/IApplicationShell.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Set only by Init once the contexts exist, and cleared by the destructor only when it still
// points at the object being destroyed.
GfxDeviceGLES* s_ActiveDevice = nullptr;
// Written before InitGLESContexts runs and put back to 0 if that fails or when the active device
// is destroyed.
int s_CurrentLevel = 0;

// Label passed to the driver's error check on both sides of a plug-in event, so GL errors left by
// the plug-in are reported under this text.
const char* const kPluginErrorText = "OPENGL NATIVE PLUG-IN ERROR";
const char* const kDeviceSourceFile = "Runtime/GfxDevice/opengles/GfxDeviceGLES";

// Offsets of the eye scale-offsets in a stereo block (eye 1 16 bytes on).
const int kStereoEyeScaleOffset = 1056;

// Indexes the five-entry m_StereoBufferIndex and m_StereoBufferNameID arrays filled in steps 12
// and 13 of Init.
enum StereoBuffer
{
    kStereoGlobals = 0,
    kStereoGlobalsLeftRight = 1,
    kStereoEyeIndex = 2,
    kEyeIndexLeft = 3,
    kEyeIndexRight = 4,
};

// Initialises a FastPropertyName from the string and returns its index, the id the uniform-buffer
// table is keyed by.
int PropertyID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// Converts the byte offset to a float index, e.g. eye 1 gives (1056 + 16) / 4 = float 268, and
// writes four floats from there.
void SetEyeScaleOffset(float* block, int eye, float x, float y, float z, float w)
{
    float* at = block + (kStereoEyeScaleOffset + eye * 16) / sizeof(float);
    at[0] = x;
    at[1] = y;
    at[2] = z;
    at[3] = w;
}
}

// ---- Creation ----

int GetGLESContextLevelForRenderer(int renderer, int chosenAPI)
{
    // For ES 3.x, a selected API of 2 to 5 maps to level 1 to 4; for example 3 gives level 2,
    // which GetContextLevelName names as ES 3.0. Any other selected API falls back to the ES 3.1
    // AEP level, and an unknown renderer yields level 0.
    switch (renderer)
    {
        case kGfxRendererOpenGLES20:
            return kGLESContextLevelES20;
        case kGfxRendererOpenGLCore:
            return kGLESContextLevelGL45;
        case kGfxRendererOpenGLES3x:
            return chosenAPI >= 2 && chosenAPI <= 5 ? chosenAPI - 1 : kGLESContextLevelES31AEP;
        default:
            return 0;
    }
}

// Out-of-range levels are clamped to 0, so the generic name comes back rather than an index past
// either table.
const char* GetContextLevelName(int level, bool forceClamped)
{
    static const char* const kNames[] = {
        " <OpenGL>", " <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>",
        " <OpenGL 3.2>", " <OpenGL 3.3>", " <OpenGL 4.0>", " <OpenGL 4.1>", " <OpenGL 4.2>", " <OpenGL 4.3>", " <OpenGL 4.4>", " <OpenGL 4.5>",
    };
    static const char* const kClampedNames[] = {
        " <OpenGL>", " <OpenGL ES 2.0 (no extensions)>", " <OpenGL ES 3.0 (no extensions)>", " <OpenGL ES 3.1 (no extensions)>",
        " <OpenGL ES 3.1 AEP (no extensions)>", " <OpenGL 3.2 (no extensions)>", " <OpenGL 3.3 (no extensions)>", " <OpenGL 4.0 (no extensions)>",
        " <OpenGL 4.1 (no extensions)>", " <OpenGL 4.2 (no extensions)>", " <OpenGL 4.3 (no extensions)>", " <OpenGL 4.4 (no extensions)>",
        " <OpenGL 4.5 (no extensions)>",
    };
    if (level < 0 || level > kGLESContextLevelGL45)
        level = 0;
    return forceClamped ? kClampedNames[level] : kNames[level];
}

GfxDeviceGLES* CreateGfxDeviceGLES(int renderer)
{
    IApplicationShell* shell = GetIApplicationShell();
    // With no application shell the selected API is taken as 0, which makes an ES 3.x renderer
    // fall back to the ES 3.1 AEP level.
    const int level = GetGLESContextLevelForRenderer(renderer, shell != nullptr ? shell->GetSelectedRenderingAPI() : 0);
    GfxDeviceGLES* device = MIRUX_NEW(GfxDeviceGLES, kMemGfxDevice)();
    // A device whose Init fails is deleted here, so callers get either an initialised device or
    // null.
    if (!device->Init(level))
    {
        MIRUX_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

GfxDevice* CreateRealGfxDeviceGLES(int renderer)
{
    return CreateGfxDeviceGLES(renderer);
}

GfxDeviceGLES* GetActiveGfxDeviceGLES()
{
    return s_ActiveDevice;
}

int GetCurrentGLESContextLevel()
{
    return s_CurrentLevel;
}

// Every pointer and the current program start null or zero. The stereo index and name arrays start
// at -1 until Init fills them, and the eye and eye mask start at 2 and 3, the same values Init
// sets again.
GfxDeviceGLES::GfxDeviceGLES()
    : GfxThreadableDevice(kMemGfxDevice)
    , m_Contexts(nullptr)
    , m_RenderState(m_Driver)
    , m_Level(0)
    , m_Initialized(false)
    , m_MatricesDirty(true)
    , m_UserFrontFaceInverted(false)
    , m_GeometryFrontFaceInverted(false)
    , m_FlushedThisFrame(false)
    , m_CurrentProgram(0)
    , m_BoundProgram(nullptr)
    , m_BoundParameters(nullptr)
    , m_BuiltinSlots()
    , m_RandomWrite()
    , m_HighestRandomWrite(-1)
    , m_Skinning(nullptr)
    , m_SharedCounters(nullptr)
    , m_CounterOwners()
    , m_PropertyBuffer(kMemGfxDevice)
    , m_StereoBlocks()
    , m_StereoBufferIndex{ -1, -1, -1, -1, -1 }
    , m_StereoBufferNameID{ -1, -1, -1, -1, -1 }
    , m_CurrentEye(2)
    , m_StereoEyeMask(3)
    , m_StereoConstantsSaved(false)
    , m_SavedStereoBlock()
    , m_StereoScissor()
    , m_CurrentBlend(nullptr)
    , m_CurrentDepth(nullptr)
    , m_CurrentStencil(nullptr)
    , m_CurrentRaster(nullptr)
    , m_AppliedStencilRef(0)
    , m_DefaultBlend(nullptr)
    , m_NoDepthBufferState(nullptr)
    , m_NoColorWriteState(nullptr)
    , m_DefaultStencil(nullptr)
    , m_DefaultRaster(nullptr)
    , m_RequestedRaster(nullptr)
    , m_ForcedCullMode(-1)
    , m_SRGBWriteRequested(false)
    , m_SRGBWriteApplied(false)
    , m_SRGBAllowedByTarget(true)
{
    // The defaults exist before Init, so a state reset never meets nulls.
    m_DefaultBlend = m_States.Intern(TranslateBlendState(DefaultBlendDescription()));
    // Interned into the state cache before ResetStateObjects, which then installs these defaults
    // as the current state.
    m_NoDepthBufferState = m_States.Intern(TranslateDepthState(NoDepthBufferDescription()));
    m_DefaultStencil = m_States.Intern(TranslateStencilState(DefaultStencilDescription()));
    m_DefaultRaster = m_States.Intern(TranslateRasterState(DefaultRasterDescription()));
    ResetStateObjects();
}

bool GfxDeviceGLES::Init(int level)
{
    // 1. The main display and its context, before anything reaches GL: a
    // device without them would crash in its first GL call.
    s_CurrentLevel = level;
    if (!InitGLESContexts())
    {
        ErrorString("OpenGL ES device: the shell has no main display or context to render with");
        s_CurrentLevel = 0;
        return false;
    }
    // 2. The device whose render state the GL code reads.
    s_ActiveDevice = this;
    // 3.
    if (level == kGLESContextLevelES20)
        SetRenderer(kGfxRendererOpenGLES20);
    else if (level >= kGLESContextLevelES30 && level <= kGLESContextLevelES31AEP)
        SetRenderer(kGfxRendererOpenGLES3x);
    else if (level >= kGLESContextLevelGL32 && level <= kGLESContextLevelGL45)
        SetRenderer(kGfxRendererOpenGLCore);
    // 4, 5.
    m_Contexts = MIRUX_NEW(GLESContextStateMap, kMemGfxDevice)();
    // The level is read back from the driver after its Init rather than taken from the argument.
    m_Driver.Init(level);
    m_Level = m_Driver.GetLevel();
    m_Initialized = true;
    // Built only after the driver is initialised and m_Initialized is set, and deleted in the
    // destructor only under that flag.
    m_Skinning = MIRUX_NEW(TransformFeedbackSkinning, kMemGfxDevice)(*this);
    // 6.
    SynchronizeContextState(GLESContextStateMap::kMainContext);
    // 7, 8.
    m_Driver.InsertDebugMessage("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    // Caps are read only after the driver and the context sync, since the log line and the
    // no-write blend state depend on them.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool es = level >= kGLESContextLevelES20 && level <= kGLESContextLevelES31AEP;
    // The handle is a pointer; its low 32 bits are what the line has room for.
    const uint32_t handle = uint32_t(GetCurrentGLESContext());
    ConsolePrint("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %u\n", es ? " ES " : " ",
        caps.gles.glMajorVersion, caps.gles.glMinorVersion, GetContextLevelName(level, caps.gles.forceClamped), handle);
    // 9, 10. Targets that write no channel share one blend state.
    GfxBlendState noColorWrite = DefaultBlendDescription();
    // With blendForZeroColorMask the mask stays at all four channels and the blend factors (source
    // 0, destination 1) keep the destination unchanged; otherwise the mask is simply 0.
    for (GfxBlendTarget& target : noColorWrite.targets)
    {
        target.colorWriteMask = caps.gles.blendForZeroColorMask ? 15 : 0;
        if (caps.gles.blendForZeroColorMask)
        {
            target.srcColor = target.srcAlpha = 0;
            target.dstColor = target.dstAlpha = 1;
        }
    }
    m_NoColorWriteState = m_States.Intern(TranslateBlendState(noColorWrite));
    // Bindings, the current program and cached state are dropped after context setup, so the first
    // draw sets everything itself.
    m_RenderState.ResetBindings();
    m_CurrentProgram = 0;
    InvalidateState();
    // 11.
    m_IsThreadable = true;
    SetDepthBias(0.0f, 0.0f);
    m_UserFrontFaceInverted = false;
    m_BuiltinParams.userFrontFaceInverted = false;
    MarkTransformDirty();
    // 12. Block 0 covers both eyes; block 1 puts them side by side.
    std::memset(m_StereoBlocks, 0, sizeof(m_StereoBlocks));
    // Block 0 scales both eyes by 1 with no offset. Block 1 halves x, and the right eye is offset
    // by 0.5, so left covers x 0 to 0.5 and right covers 0.5 to 1.
    SetEyeScaleOffset(m_StereoBlocks[0], 0, 1.0f, 1.0f, 0.0f, 0.0f);
    SetEyeScaleOffset(m_StereoBlocks[0], 1, 1.0f, 1.0f, 0.0f, 0.0f);
    SetEyeScaleOffset(m_StereoBlocks[1], 0, 0.5f, 1.0f, 0.0f, 0.0f);
    SetEyeScaleOffset(m_StereoBlocks[1], 1, 0.5f, 1.0f, 0.5f, 0.0f);
    const int stereoGlobals = PropertyID("MiruxStereoGlobals");
    const int stereoGlobalsLeftRight = PropertyID("MiruxStereoGlobals_LeftRight");
    m_StereoBufferIndex[kStereoGlobals] = m_UniformBuffers.Add(stereoGlobals, kStereoBlockSize, m_StereoBlocks[0]);
    m_StereoBufferIndex[kStereoGlobalsLeftRight] = m_UniformBuffers.Add(stereoGlobalsLeftRight, kStereoBlockSize, m_StereoBlocks[1]);
    // Links the left/right name to the combined-globals name at the block size.
    m_UniformBuffers.LinkAliases(stereoGlobalsLeftRight, stereoGlobalsLeftRight, stereoGlobals, kStereoBlockSize);
    // 13.
    const int32_t zeros[4] = { 0, 0, 0, 0 };
    const int32_t right[4] = { 1, 0, 0, 0 };
    const int eyeIndex = PropertyID("MiruxStereoEyeIndex");
    const int eyeLeft = PropertyID("MiruxEyeIndex_Left");
    const int eyeRight = PropertyID("MiruxEyeIndex_Right");
    // Each eye-index buffer is 16 bytes; the combined and left ones hold 0 and the right one holds
    // 1 in its first int, and the left and right names are then linked to the combined name.
    m_StereoBufferIndex[kStereoEyeIndex] = m_UniformBuffers.Add(eyeIndex, 16, zeros);
    m_StereoBufferIndex[kEyeIndexLeft] = m_UniformBuffers.Add(eyeLeft, 16, zeros);
    m_StereoBufferIndex[kEyeIndexRight] = m_UniformBuffers.Add(eyeRight, 16, right);
    m_UniformBuffers.LinkAliases(eyeLeft, eyeRight, eyeIndex, 16);
    const int nameIDs[5] = { stereoGlobals, stereoGlobalsLeftRight, eyeIndex, eyeLeft, eyeRight };
    std::memcpy(m_StereoBufferNameID, nameIDs, sizeof(nameIDs));
    // 14.
    m_CurrentEye = 2;
    m_StereoEyeMask = 3;
    m_StereoConstantsSaved = false;
    // 15.
    PluginsSetGraphicsDevice(nullptr, GetRenderer(), kGfxDeviceEventInitialize);
    return true;
}

// GL resources are released only when Init completed, with the main context made current first so
// the deletes reach it. Plug-ins get the shutdown event before anything is freed.
GfxDeviceGLES::~GfxDeviceGLES()
{
    if (m_Initialized)
    {
        ActivateMainGLESContext();
        PluginsSetGraphicsDevice(nullptr, GetRenderer(), kGfxDeviceEventShutdown);
        ReleaseCommonResources();
        MIRUX_DELETE(m_Skinning, kMemGfxDevice);
        m_Skinning = nullptr;
        m_UniformBuffers.Clear();
        for (auto& constantBuffer : m_ComputeConstantBuffers)
            GetDataBufferPool().Release(constantBuffer.second.buffer);
        m_ComputeConstantBuffers.clear();
        GetDataBufferPool().Release(m_SharedCounters);
        m_SharedCounters = nullptr;
        DestroyDataBufferPool();
        if (GetGraphicsCaps().gles.hasSamplerObjects)
            m_RenderState.ReleaseSamplers();
        MIRUX_DELETE(m_Contexts, kMemGfxDevice);
        m_Contexts = nullptr;
        ReleaseGLESBlitPrograms();
    }
    // Runs even after a failed Init; the driver and device globals are cleared only if they still
    // refer to this object.
    m_VertexDeclarations.Clear();
    if (GetActiveGLESDriver() == &m_Driver)
        SetActiveGLESDriver(nullptr);
    if (s_ActiveDevice == this)
    {
        s_ActiveDevice = nullptr;
        s_CurrentLevel = 0;
    }
}

// ---- State brackets ----

FramebufferGLES& GfxDeviceGLES::GetFramebuffers()
{
    return m_Contexts->GetFramebuffer();
}

const FramebufferGLES& GfxDeviceGLES::GetFramebuffers() const
{
    return m_Contexts->GetFramebuffer();
}

// Before any context is current, only the base state and the matrix flag are reset; this path is
// taken before Init has built the contexts.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_MatricesDirty = true;
    if (m_Contexts == nullptr || m_Contexts->GetCurrent() == nullptr)
        return;
    const GLESContextObject framebuffer = m_Contexts->GetDefaultFramebuffer();
    const GLESContextObject vertexArray = m_Contexts->GetDefaultVertexArray();
    // The driver is reset to the current context's default framebuffer and vertex array, then the
    // device's own caches are reset to match.
    m_Driver.ResetState(&framebuffer, &vertexArray);
    m_RenderState.ResetBindings();
    ResetStateObjects();
    ApplyFrontFace();
    GetFramebuffers().RebindActive();
}

// Pending framebuffer setup is applied before the plug-in issues GL, and errors already raised are
// reported under the plug-in label.
void GfxDeviceGLES::BeginPluginEvent()
{
    GetFramebuffers().ProcessPendingSetup();
    m_Driver.CheckErrors(kPluginErrorText, kDeviceSourceFile, __LINE__);
}

void GfxDeviceGLES::EndPluginEvent()
{
    // The plug-in may have changed any GL state, so every cache is invalidated after its errors
    // are checked.
    m_Driver.CheckErrors(kPluginErrorText, kDeviceSourceFile, __LINE__);
    InvalidateState();
}

int GfxDeviceGLES::GetPlatformCapsFlag()
{
    return GetGraphicsCaps().gles.glLevel;
}

void GfxDeviceGLES::InsertBlendBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A barrier is issued only for advanced blending that lacks the coherent form, and only when
    // the entry point was loaded.
    if (caps.hasBlendAdvanced && !caps.hasBlendAdvancedCoherent && m_Driver.gl.glBlendBarrier != nullptr)
        m_Driver.gl.glBlendBarrier();
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    const float rgba[4] = { color.r, color.g, color.b, color.a };
    // PrepareClear returns the GL clear bits for the requested flags; each bit becomes one of the
    // three booleans for the forced-mask clear.
    const GLbitfield bits = GetFramebuffers().PrepareClear(clearFlags);
    ClearWithForcedMasks((bits & GL_COLOR_BUFFER_BIT) != 0, (bits & GL_DEPTH_BUFFER_BIT) != 0, (bits & GL_STENCIL_BUFFER_BIT) != 0, rgba, depth, int(stencil));
}

// ---- Shaders and constants ----

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* parameterBuffers)
{
    // The combined GLSL program travels in the second stage's entry.
    GpuProgram* program = programs != nullptr ? programs[1] : nullptr;
    // Anything other than a GLSL program with a stage-1 parameter table unbinds the program, sets
    // the current program to 0 so IsShaderActive reports false, and re-resolves the built-in
    // matrix slots.
    if (program == nullptr || program->GetKind() != kGpuProgramKindGLSL || parameters == nullptr || parameters[1] == nullptr)
    {
        m_BoundProgram = nullptr;
        m_BoundParameters = nullptr;
        m_CurrentProgram = 0;
        ResolveBuiltinMatrixSlots();
        return;
    }
    GlslGpuProgramGLES* glsl = static_cast<GlslGpuProgramGLES*>(program);
    m_BoundProgram = glsl;
    m_BoundParameters = parameters[1];
    m_CurrentProgram = glsl->GetGLProgram();
    // Parameter values are applied only when a prepared buffer for stage 1 is supplied.
    if (parameterBuffers != nullptr && parameterBuffers[1] != nullptr)
        glsl->ApplyGpuProgramParameters(*parameters[1], parameterBuffers[1]);
    ResolveBuiltinMatrixSlots();
    // A newly bound program has none of the current matrices yet.
    m_MatricesDirty = true;
    MarkTransformDirty();
}

void GfxDeviceGLES::BindComputeBufferForProgram(const BufferBinding& binding, int32_t handle)
{
    // The counter offset is used only when the binding has a counter; otherwise -1 is passed.
    const int32_t counterOffset = binding.counterBinding >= 0 ? binding.counterOffset : -1;
    // -1: a counter without a storage block of its own.
    const int32_t point = binding.index == -1 ? INT_MAX : binding.index;
    BindComputeBuffer(handle, point, binding.counterBinding, counterOffset, true, false);
}

bool GfxDeviceGLES::IsShaderActive(int) const
{
    // Ignores the stage argument: any program bound through SetShadersThreadable counts.
    return m_CurrentProgram != 0;
}

void GfxDeviceGLES::UpdateConstantBuffer(int nameID, int size, const void* data)
{
    // Goes through the same Add call Init uses for the stereo buffers, keyed by the property name
    // id.
    m_UniformBuffers.Add(nameID, size, data);
}

// ---- GPU skinning ----

GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // Returns null when the caps lack pose-buffer support; UpdateSkinPoseBuffer ignores a null
    // pose.
    if (!GetGraphicsCaps().hasGPUSkinningPoseBuffers)
        return nullptr;
    return MIRUX_NEW(TransformFeedbackSkinPoseBuffer, kMemGfxDevice)();
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* pose)
{
    MIRUX_DELETE(pose, kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* pose, const Matrix4x4f* bones, int boneCount)
{
    if (pose != nullptr)
        static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->Update(bones, boneCount);
}

void GfxDeviceGLES::SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skinData, GPUSkinPoseBuffer* pose, GfxBuffer* destination, int vertexCount,
    int bonesPerVertex, uint32_t channels, bool flush)
{
    // A no-op when no skinning object exists, which is the case before Init completes and after
    // destruction.
    if (m_Skinning == nullptr)
        return;
    const TransformFeedbackSkinJob job = { source, sourceStride, skinData, static_cast<TransformFeedbackSkinPoseBuffer*>(pose), destination, vertexCount,
        bonesPerVertex, channels };
    m_Skinning->Queue(job, flush);
}

// ---- Buffers ----

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc)
{
    return CreateBufferWithData(desc, nullptr);
}

GfxBuffer* GfxDeviceGLES::CreateBufferWithData(const GfxBufferDesc& desc, const void* data)
{
    // Every buffer joins the device's list; a compute buffer is also mapped by its id when that id
    // is non-zero, and DeleteBuffer undoes both.
    BufferGLES* buffer = MIRUX_NEW(BufferGLES, kMemGfxDevice)(desc, data);
    AddBufferToList(buffer);
    if (ComputeBufferGLES* record = buffer->GetComputeRecord())
    {
        if (desc.computeBufferID != 0)
            m_ComputeBuffers[desc.computeBufferID] = record;
    }
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint64_t offset, uint64_t size)
{
    if (buffer == nullptr)
        return;
    static_cast<BufferGLES*>(buffer)->Update(data, offset, size);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    if (buffer == nullptr)
        return nullptr;
    return static_cast<BufferGLES*>(buffer)->BeginWrite(offset, size);
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    static_cast<BufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Removed from the list and its compute record released before the object is deleted.
    RemoveBufferFromList(buffer);
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles->GetComputeRecord() != nullptr)
    {
        ReleaseComputeRecord(gles->GetComputeRecord());
        if (gles->GetDesc().computeBufferID != 0)
            DeleteComputeBufferID(gles->GetDesc().computeBufferID);
    }
    MIRUX_DELETE(buffer, kMemGfxDevice);
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    // The caps choose between two settings of the same dynamic VBO class.
    if (GetGraphicsCaps().gles.useMappedDynamicVBO)
        return MIRUX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 2, 0x100000, 0x10000);
    return MIRUX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 1, 0, 0);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}

// ---- Frames and presentation ----

void GfxDeviceGLES::BeginFrame()
{
    // The inside-frame flag feeds the built-in parameters, so the transform is marked dirty
    // whenever it changes.
    m_BuiltinParams.insideFrame = true;
    MarkTransformDirty();
    // The back buffer's colour and depth need not survive into a new frame.
    GetFramebuffers().SelectSetup(0, true);
}

void GfxDeviceGLES::EndFrame()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Back-buffer contents are invalidated only when the caps support it, with stencil handled as
    // the caps specify.
    if (caps.gles.hasInvalidateFramebuffer)
        GetFramebuffers().InvalidateBackBuffer(true, caps.gles.separateStencilInvalidate);
    // Every frame: without fences the pool assumes a fixed lag instead, and
    // never advancing it would keep every orphaned buffer in flight for good.
    GetDataBufferPool().AdvanceFrame();
    // No client maintenance point drives a direct device: publish here,
    // where no other thread looks declarations up.
    m_VertexDeclarations.Merge();
    // With flushBeforeTextureUpload set, the flushed flag is cleared at every frame end.
    if (caps.gles.flushBeforeTextureUpload)
        m_FlushedThisFrame = false;
    m_BuiltinParams.insideFrame = false;
    MarkTransformDirty();
}

void GfxDeviceGLES::PresentFramePlatform()
{
    // When the caps ask for it, the back buffer's colour is cleared to opaque black before
    // presenting.
    if (GetGraphicsCaps().gles.clearAlphaBeforePresent)
    {
        FramebufferGLES& framebuffers = GetFramebuffers();
        framebuffers.SelectSetup(0, false);
        framebuffers.ProcessPendingSetup();
        const float opaque[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
        m_Driver.Clear(GL_COLOR_BUFFER_BIT, opaque, 1.0f, 0, true);
    }
    NotifyGLESPresent(m_Stats);
}

bool GfxDeviceGLES::IsValidState()
{
    return IsGLESDeviceStateValid();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    // Resources are reloaded only on a reported reset, but state is always invalidated and the
    // call always reports success.
    bool lost = false;
    QueryGLESDeviceReset(lost);
    if (lost)
        ReloadResources();
    InvalidateState();
    return true;
}

void GfxDeviceGLES::Flush()
{
    m_Driver.Submit(0);
}

void GfxDeviceGLES::FinishRendering()
{
    m_Driver.Submit(1);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    ActivateMainGLESContext();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Pending work is submitted only while the device state is valid; the context is then released
    // from this thread.
    if (IsValidState())
        m_Driver.Submit(0);
    ClearCurrentGLESContext();
}

void GfxDeviceGLES::SynchronizeContextState(GLESContextHandle context)
{
    if (m_Contexts == nullptr)
        return;
    // Comparing the context count before and after the switch tells whether this context was just
    // created.
    const size_t known = m_Contexts->GetCount();
    GLESContextState* state = m_Contexts->Switch(m_Driver, context);
    m_RenderState.ResetBindings();
    ResetStateObjects();
    ApplyFrontFace();
    // A context seen before keeps its back buffer and targets; the reset
    // only made GL's bindings unknown.
    if (m_Contexts->GetCount() != known)
        state->framebuffers.Activate();
    else
        state->framebuffers.RebindActive();
    // Mipmaps queued for textures are generated once the new context is current, and the device's
    // stored viewport and scissor are applied to it.
    GeneratePendingMipmaps();
    state->framebuffers.SetViewport(m_Viewport);
    if (m_ScissorEnabled)
        state->framebuffers.SetScissor(m_Scissor);
}

void GfxDeviceGLES::ReloadResources()
{
    // Order matters: pooled buffers are dropped, the dynamic VBO is swapped out atomically,
    // deleted and recreated, shaders reloaded, and contexts rebuilt before the main context is
    // synchronised and state invalidated.
    GetDataBufferPool().ReleaseAll();
    if (DynamicVBO* dynamicVBO = m_DynamicVBO.exchange(nullptr))
        MIRUX_DELETE(dynamicVBO, kMemGfxDevice);
    GetDynamicVBO();
    ReloadShadersUnsupported(kReloadShaders);
    m_Contexts->Rebuild();
    SynchronizeContextState(GLESContextStateMap::kMainContext);
    InvalidateState();
}

int GfxDeviceGLES::GetDefaultRTFormat() const
{
    return GetGraphicsCaps().gles.defaultRTFormat;
}

int GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    // Graphics format 48 is half-float RGBA.
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Returns 2 when that format is renderable, and otherwise the default render target format.
    return (caps.formatUsageFlags[48] & kFormatUsageRender) != 0 ? 2 : GetDefaultRTFormat();
}

void GfxDeviceGLES::GeneratePendingMipmaps()
{
    TextureIdMap* map = GetTextureIdMap();
    for (uint32_t textureID : m_PendingMipmaps)
    {
        // Textures missing from the map or with GL name 0 are skipped, and the pending list is
        // emptied in every case.
        const TextureGLES* texture = map != nullptr ? static_cast<const TextureGLES*>(map->Lookup(int32_t(textureID))) : nullptr;
        if (texture != nullptr && texture->name != 0)
            m_Driver.GenerateMipmaps(texture->name, texture->target);
    }
    m_PendingMipmaps.clear();
}

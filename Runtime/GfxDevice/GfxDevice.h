// The graphics device: the one interface through which rendering code talks
// to the GPU, with the state every implementation shares (transforms and
// built-in shader parameters, stereo, render targets and passes, frame
// statistics, the live buffer list) and the base behaviour of about half of
// its operations. The real back ends derive from GfxThreadableDevice; the
// device client, which records calls for a render thread, derives from
// GfxDevice directly.
//
// Contents:
//   1. lifetime and plug-in brackets     13. render surfaces and targets
//   2. clear and general queries         14. textures
//   3. fixed-function state objects      15. frame
//   4. transforms                        16. immediate mode
//   5. stereo                            17. readback and per-draw hooks
//   6. transform queries                 18. statistics and depth bias
//   7. viewport and scissor              19. debug names, formats, native pointers
//   8. textures, shaders, constants      20. native plug-ins
//   9. buffers and draws                 21. compute
//  10. geometry jobs and fences          22. procedural draws
//  11. dynamic batching, counters        23. stereo targets, VR, uploads, threading
//  12. GPU skinning                      24. dynamic buffer and render passes
//
// Threading: main-thread code talks to GetGfxDevice(); only the thread that
// owns the real device (GetUnderlyingGfxDevice) calls it. Texture and
// compute-buffer ids may be created on any thread.
//
// Misuse is logged as an error and the call is dropped; nothing throws.
//
//   GfxDevice& device = GetGfxDevice();
//   device.SetViewMatrix(view);
//   device.SetProjectionMatrix(projection);
//   device.UpdateViewProjectionMatrix();
//   RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
//   setup.color[0] = colorSurface; setup.colorCount = 1; setup.depth = depthSurface;
//   device.SetRenderTargets(setup);        // the checking entry point
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxGeometryJobs.h"
#include "Runtime/GfxDevice/GfxStereoState.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/IndexFreeList.h"

class DynamicVBO;
class GpuProgram;
class GPUSkinPoseBuffer;
class GpuProgramParameters;
class ImmediateModeState;
struct CreateGpuProgramOutput;
struct SamplerParameter;
struct ValueParameter;
class ShaderPropertySheet;
class VertexDeclaration;
struct GfxDeviceAsyncCommandArg;
struct GfxTextureBinding;
struct VertexChannelLayout;

// Renderer ids.
enum GfxDeviceRenderer
{
    kGfxRendererNone = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

// Default-vertex-buffer kinds of GetDefaultVertexBuffer.
enum DefaultVertexBufferKind
{
    kDefaultVertexColorWhite = 0,
    kDefaultVertexColorTexCoord = 1,
    kDefaultVertexNormalTangent = 2,
    kDefaultVertexBufferKindCount = 3,
};

// The immediate-mode record's current values (the drawing itself belongs to
// the immediate-mode implementation).
struct GfxImmediateState
{
    Vector3f currentNormal;
    Vector3f currentPosition;
    ColorRGBAf currentColor;
    Vector4f currentTexCoords[4];
};

class GfxDevice
{
public:
    explicit GfxDevice(MemLabelIdentifier label);

    // 1. Lifetime and plug-in brackets
    virtual ~GfxDevice();
    virtual void InvalidateState();
    virtual void BeginPluginEvent() { InvalidateState(); }
    virtual void EndPluginEvent() { InvalidateState(); }
    virtual int GetPlatformCapsFlag() { return 0; }
    virtual void SetPlatformCapsValue(uint32_t value);
    virtual void SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = frames; }

    // 2. Clear and general queries
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool invert);
    virtual void InsertBlendBarrier() {}
    virtual int GetJobWorkerCount();
    virtual int GetMaxInstanceCount() { return 128; }

    // 3. Fixed-function state objects
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState&) { return nullptr; }
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState&) { return nullptr; }
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState&) { return nullptr; }
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState&) { return nullptr; }
    virtual void SetBlendState(const DeviceBlendState*) {}
    virtual void SetRasterState(const DeviceRasterState*) {}
    virtual void SetDepthState(const DeviceDepthState*) {}
    virtual void SetStencilState(const DeviceStencilState*, int stencilRef) { m_StencilRef = stencilRef; }
    virtual void SetStencilReference(int stencilRef) { m_StencilRef = stencilRef; }
    virtual void SetSRGBWrite(bool) {}
    virtual bool GetSRGBWrite() { return false; }
    virtual void SetUserFrontFaceInverted(bool inverted) { m_BuiltinParams.userFrontFaceInverted = inverted; }
    virtual void SetForcedCullMode(int cullMode) { m_BuiltinParams.forcedCullMode = cullMode; }
    virtual void SetWireframe(bool) {}
    virtual bool GetWireframe() const { return false; }

    // 4. Transforms
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();

    // 5. Stereo
    virtual void UpdateStereoViewProjection(int eye) { m_Stereo.UpdateStereoViewProjection(eye); }
    virtual void SetStereoMatrix(int eye, int type, const Matrix4x4f& matrix) { m_Stereo.SetStereoMatrix(eye, type, matrix); }
    virtual void GetStereoMatrix(int eye, int type, Matrix4x4f& out) const { m_Stereo.GetStereoMatrix(eye, type, out); }
    virtual void SetStereoViewport(int eye, const GfxViewport& viewport) { m_Stereo.SetStereoViewport(eye, viewport, m_BuiltinParams.stereoTarget); }
    virtual void SetStereoConstants(const Vector4f* constants) { m_Stereo.SetStereoConstants(constants); }
    virtual void LinkStereoConstantBuffers(int, int, int, int) {}
    virtual void SetSinglePassStereo(int mode);
    virtual void SaveStereoConstants() { m_Stereo.SaveStereoConstants(); }
    virtual void RestoreStereoConstants() { m_Stereo.RestoreStereoConstants(); }

    // 6. Transform queries
    virtual const Matrix4x4f& GetWorldViewMatrix() const;
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_BuiltinParams.worldMatrix; }
    virtual const Matrix4x4f& GetViewMatrix() const { return m_BuiltinParams.matrices[kBuiltinMatrixView]; }
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_BuiltinParams.projectionMatrix; }
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const { return m_BuiltinParams.matrices[kBuiltinMatrixProjection]; }
    // Adapts a projection to the back end's depth range and the flip of
    // rendering into textures, in place.
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool usesOpenGLClipSpace, bool invertY) const;
    virtual void SetInvertFrontFace(bool) {}

    // 7. Viewport and scissor
    virtual void SetViewport(const GfxViewport& viewport) { m_Viewport = viewport; }
    virtual GfxViewport GetViewport() const { return m_Viewport; }
    virtual GfxViewport GetCurrentViewport() const { return GetViewport(); }
    virtual void SetScissorRect(const GfxViewport& rect) { m_Scissor = rect; m_ScissorEnabled = true; }
    virtual void DisableScissor() { m_ScissorEnabled = false; }
    virtual bool IsScissorEnabled() const { return m_ScissorEnabled; }
    virtual GfxViewport GetScissorRect() const { return m_Scissor; }

    // 8. Textures, shaders and constants
    virtual void SetTextures(int /*shaderStage*/, int /*count*/, const GfxTextureBinding* /*bindings*/) {}
    virtual void SetExtraTextureBindings(int /*stage*/, int /*count*/, const SamplerParameter* /*records*/) {}
    virtual void SetTextureParams(uint32_t /*textureID*/, const GfxTextureParams& /*params*/) {}
    virtual void SetShaderProperties(const ShaderPropertySheet&) {}
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) { SetShaderProperties(sheet); }
    // Chooses the back end's program class by type; null for type 1, for
    // types this device cannot run and (with a warning) unknown types.
    virtual GpuProgram* CreateGpuProgram(int programType, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& output);
    // Binds one program per stage (null: none) with parameters resolved from
    // the two sheets (either may be null).
    virtual void SetShadersMainThread(GpuProgram* const* /*programs*/, const GpuProgramParameters* const* /*parameters*/,
        const ShaderPropertySheet* /*first*/, const ShaderPropertySheet* /*second*/) {}
    virtual bool IsShaderActive(int /*shaderStage*/) const { return false; }
    virtual void DestroySubProgram(void* /*subProgram*/) {}
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void UpdateConstantBuffer(int /*nameID*/, int /*size*/, const void* /*data*/) {}
    // Appends the partial parameter buffer of what the sheet provides.
    void SetShaderPropertiesShared(const GpuProgramParameters& params, const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer);

    // 9. Buffers and draws
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) = 0;
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint64_t offset, uint64_t size) = 0;
    virtual void* BeginBufferWrite(GfxBuffer*, uint64_t /*offset*/, uint64_t /*size*/) { return nullptr; }
    virtual void EndBufferWrite(GfxBuffer*, uint64_t /*bytesWritten*/) {}
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout&) { return nullptr; }
    virtual void DrawBuffers(GfxBuffer* /*indexBuffer*/, GfxBuffer* const* /*vertexBuffers*/, const int* /*strides*/, int /*vertexStreamCount*/,
        const DrawBuffersRange* /*ranges*/, int /*rangeCount*/, VertexDeclaration* /*declaration*/) {}
    virtual void DrawBuffersIndirect(GfxBuffer* /*indexBuffer*/, GfxBuffer* const* /*vertexBuffers*/, const int* /*strides*/, int /*vertexStreamCount*/,
        VertexDeclaration* /*declaration*/, uint32_t /*topology*/, int32_t /*argumentBufferID*/, uint32_t /*argumentOffset*/) {}

    // 10. Geometry jobs and job fences (GfxGeometryJobs.h)
    // Maps each description's ranges and runs `job` with its output record.
    virtual void ScheduleGeometryJobs(JobFunc* job, const GeometryJobDesc* jobs, int count);
    // Carves one chunk of the dynamic buffer into the jobs' pieces and runs
    // `job` for each index with `jobs` as user data, then `combine`; the
    // chunk is committed when a later wait finds the jobs done.
    virtual void ScheduleDynamicVBOGeometryJobs(JobForEachFunc* job, JobFunc* combine, GeometryJobCompletionFunc* completion,
        DynamicVBOGeometryJobDesc* jobs, int count, uint32_t topology, DynamicVBOChunkHandle* handle);
    // An id that is not handed out does nothing.
    virtual void WaitForGeometryJob(uint32_t fenceID);
    virtual void EndGeometryJobFrame();
    // Asynchronous jobs that read the device's resources: each fence added is
    // waited for by the next WaitAsyncJobs, which then (with the player
    // setting "graphicsJobs" on) finishes the graphics jobs.
    void AddPendingJobFence(const JobFence& fence);
    virtual void WaitAsyncJobs();

    // 11. Dynamic batching, counters and shared-data release
    virtual void BeginDynamicBatching(uint32_t /*channels*/, int /*stride*/, int /*maxVertices*/, int /*maxIndices*/, uint32_t /*topology*/) {}
    virtual void DynamicBatchMesh(const Matrix4x4f&, const void* /*vertices*/, int /*firstVertex*/, int /*vertexCount*/, const void* /*indices*/, int /*firstIndex*/, int /*indexCount*/) {}
    virtual void EndDynamicBatching(int /*transformType*/) {}
    virtual void CountSetPassCall() { m_Stats.GetCounters().setPassCalls++; }
    virtual void ReleaseSharedMeshData(void* /*data*/) {}
    // Drops one reference of a SharedTextureData the caller handed to an
    // upload; the last reference frees it.
    virtual void ReleaseSharedTextureData(void* data);
    virtual void ReleaseAsyncCommandArg(GfxDeviceAsyncCommandArg* /*arg*/) {}

    // 12. GPU skinning
    virtual GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() { return nullptr; }
    virtual void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer*) {}
    virtual void UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, const Matrix4x4f* /*bones*/, int /*boneCount*/) {}
    // Skins vertexCount vertices of the source stream with the skin data
    // (weights and indices) and the pose into the destination; channels:
    // bit 0 position, bit 1 normal, bit 7 tangent. Jobs wait for a flush.
    virtual void SkinOnGPU(GfxBuffer* /*source*/, int /*sourceStride*/, GfxBuffer* /*skinData*/, GPUSkinPoseBuffer* /*pose*/, GfxBuffer* /*destination*/,
        int /*vertexCount*/, int /*bonesPerVertex*/, uint32_t /*channels*/, bool /*flush*/) {}
    virtual void SkinOnGPUCompute(const void*, int) {}
    virtual void UpdateSkinBonePoses(void*, int, const Matrix4x4f*) {}

    // 13. Render surfaces and targets
    virtual RenderSurfaceHandle CreateRenderColorSurface(uint32_t textureID, int width, int height, int samples, int depth, int dimension, int format, uint32_t createFlags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(uint32_t textureID, int width, int height, int samples, int dimension, int depthFormat, uint32_t createFlags);
    virtual void DestroyRenderSurface(RenderSurfaceHandle& handle);
    virtual void ResolveColorSurface(RenderSurfaceHandle /*source*/, RenderSurfaceHandle /*destination*/) {}
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle /*color*/, RenderSurfaceHandle /*depth*/) {}
    virtual void DiscardContents(RenderSurfaceHandle) {}
    virtual void ClearActiveSurfaceFlags() {}
    virtual void ClearSurfaceFlag(RenderSurfaceHandle, uint32_t) {}
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual int GetActiveRenderTargets(RenderSurfaceHandle* outColor, RenderSurfaceHandle& outDepth) const;
    virtual int GetActiveRenderTargetWidth() const;
    virtual int GetActiveRenderTargetHeight() const;
    virtual bool IsActiveRenderTargetBackBuffer() const;
    virtual RenderSurfaceHandle GetBackBufferColorSurface() { return m_BackBufferColor; }
    virtual RenderSurfaceHandle GetBackBufferDepthSurface() { return m_BackBufferDepth; }
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    virtual size_t RenderSurfaceStructSize() const { return sizeof(RenderSurfaceBase); }
    virtual RenderSurfaceBase* AllocRenderSurface(bool colorSurface);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) = 0;
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) = 0;
    virtual void HintColorSurface(RenderSurfaceHandle) {}
    virtual void HintDepthSurface(RenderSurfaceHandle) {}
    virtual void HintSurfaceRegion(RenderSurfaceHandle, const GfxViewport&) {}
    virtual void HintSurfaceListRegion(const RenderSurfaceHandle*, int, const GfxViewport&) {}
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void RebindRenderSurfaceTextureID(RenderSurfaceBase*, uint32_t /*previousTextureID*/) {}

    // 14. Textures
    virtual bool IsRenderTextureSizeSupported(int a, int b) const;
    virtual void SetRenderSurfacePlatformOption(RenderSurfaceHandle, int) {}
    virtual uint32_t CreateTextureID();
    virtual void DeleteTextureID(uint32_t) {}
    virtual void UpdateExternalTexture(uint32_t textureID, void* nativeTexture);
    virtual void UnregisterExternalTexture(uint32_t textureID);
    virtual void UploadTexture2D(uint32_t /*textureID*/, int /*dimension*/, const uint8_t* /*data*/, int /*dataSize*/, int /*width*/, int /*height*/, int /*format*/, int /*mipCount*/, uint32_t /*uploadFlags*/, int /*colorSpace*/) {}
    virtual void UploadTextureSubData2D(uint32_t, const uint8_t*, int, int, int, int, int, int, int, int) {}
    virtual void UploadTextureCube(uint32_t, const uint8_t*, int, int, int, int, uint32_t, int) {}
    virtual void UploadTexture3D(uint32_t, const uint8_t*, int, int, int, int, int, int, uint32_t) {}
    virtual void DeleteTexture(uint32_t) {}
    virtual void UploadTexture2DArray(uint32_t, const uint8_t*, int, int, int, int, int, int, uint32_t, int) {}
    virtual void UploadTextureCubeArray(uint32_t, const uint8_t*, int, int, int, int, int, uint32_t, int) {}
    virtual void GenerateMips(RenderSurfaceHandle) {}
    virtual void CopyTexture(uint32_t /*source*/, uint32_t /*destination*/) {}
    virtual void CopyTextureElement(uint32_t, int, int, uint32_t, int, int) {}
    virtual void CopyTextureRegion(uint32_t, int, int, int, int, int, int, uint32_t, int, int, int, int) {}
    virtual void CreateSizedTexture2D(uint32_t, int, int, int, int& outWidth, int& outHeight) { outWidth = 1; outHeight = 1; }
    // One tile of a texture made by CreateSizedTexture2D; dataSize bytes at data.
    virtual void UploadSizedTexture2D(uint32_t /*textureID*/, int /*tileX*/, int /*tileY*/, int /*mipLevel*/, const uint8_t* /*data*/, int /*dataSize*/, uint32_t /*value*/) {}

    // 15. Frame
    virtual bool IsReadyToRender() const { return true; }
    virtual void FinishGraphicsJobs() {}
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFramePlatform() = 0;
    virtual void PresentFrame(int /*presentInterval*/) { PresentFramePlatform(); }
    virtual void NewDynamicVBOFrame(uint32_t frame);
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return true; }
    virtual void NotifyMainThreadFrame() {}
    virtual void Flush() {}
    virtual void FinishRendering() {}
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t) {}
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // 16. Immediate mode
    // Sets the position and emits the current vertex into the open primitive.
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z) { m_Immediate.currentNormal = Vector3f(x, y, z); }
    virtual void ImmediateColor(float r, float g, float b, float a) { m_Immediate.currentColor = ColorRGBAf(r, g, b, a); }
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    // Channel mask -1: all seven channels. Vertices go into chunks of the
    // dynamic vertex buffer, drawn at ImmediateEnd or every 768 vertices.
    virtual void ImmediateBegin(uint32_t topology, int32_t channelMask);
    virtual void ImmediateEnd();

    // 17. Readback and per-draw hooks
    virtual bool CaptureScreenshot(int, int, int, int, uint8_t*) { return false; }
    virtual bool ReadbackImage(void* /*image*/, int, int, int, int, int, int) { return false; }
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) {}
    virtual void BeforeDrawCall() {}
    virtual void SetupStereoDrawConstants() {}
    virtual void SynchronizeContextState() {}

    // 18. Statistics and depth bias
    virtual void ResetFrameStats() { m_Stats.ResetFrame(); }
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveStats() { m_SavedStats.CopyFrameFrom(m_Stats); }
    virtual void RestoreStats() { m_Stats.CopyFrameFrom(m_SavedStats); }
    virtual void SynchronizeStats() {}
    virtual void SetDepthBias(float bias, float slopeBias);
    virtual void GetDepthBias(float& bias, float& slopeBias) const;

    // 19. Debug names, default formats and native pointers
    virtual void SetTextureName(uint32_t, const char*) {}
    virtual void SetRenderSurfaceName(RenderSurfaceHandle, const char*) {}
    virtual void SetBufferName(GfxBuffer*, const char*) {}
    virtual void SetGpuProgramName(GpuProgram*, const char*) {}
    virtual void SetObjectDebugName(void*, const char*) {}
    virtual void MarkDynamicBatchDraw() {}
    virtual void NotifyComputeDispatch() {}
    virtual void ReloadResources() {}
    virtual int GetDefaultRTFormat() const { return 0; }
    virtual int GetDefaultHDRRTFormat() const { return 2; }
    virtual void* GetNativeGfxDevice() { return nullptr; }
    virtual void* GetNativeTexturePointer(uint32_t) { return nullptr; }
    virtual void* GetNativeVertexBufferPointer(GfxBuffer*) { return nullptr; }
    virtual void* GetNativeIndexBufferPointer(GfxBuffer*) { return nullptr; }
    virtual void* GetNativeRenderBufferPointer(RenderSurfaceHandle) { return nullptr; }
    virtual RenderSurfaceBase* ResolveRenderSurfaceHandle(RenderSurfaceHandle handle) { return handle; }

    // 20. Native plug-ins (NativePluginEvents.cpp): each callback runs
    // between BeginPluginEvent and EndPluginEvent; a null callback does nothing.
    virtual void InvokePluginCallback(void (*callback)(int), int eventId);
    virtual void InvokePluginEventCallback(void (*callback)(int, void*), int eventId, void* data);
    virtual void InvokePluginTextureUpdateCallback(void*, int, uint32_t, void*) {}
    // Every loaded plug-in's device-event function, with this device's native device and renderer.
    virtual void NotifyPluginsOfDeviceEvent(int event);
    // callback is a void (*)(int eventId, void* state).
    virtual void InvokePluginCallbackWithState(void* callback, int eventId, void* state);

    // 21. Compute
    virtual int32_t CreateComputeBufferID();
    virtual void DeleteComputeBufferID(int32_t) {}
    // size 0: the whole buffer.
    virtual void UpdateComputeBuffer(int32_t /*id*/, const void* /*data*/, uint64_t /*size*/, uint64_t /*offset*/) {}
    // Copies size bytes from offset into destination; false when nothing was read.
    virtual bool MapComputeBuffer(int32_t /*id*/, void* /*destination*/, uint64_t /*size*/, uint64_t /*offset*/) { return false; }
    virtual void SetComputeBufferCounterValue(int32_t, uint32_t) {}
    virtual void CopyComputeBuffer(int32_t /*source*/, int32_t /*destination*/, uint64_t /*destinationOffset*/) {}
    virtual void SetRandomWriteTargetTexture(int, uint32_t) {}
    virtual void SetRandomWriteTargetBuffer(int, int32_t) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasRandomWriteTargets() const { return false; }
    virtual void* CreateComputeProgram(const uint8_t* /*source*/, size_t /*size*/) { return nullptr; }
    virtual void DestroyComputeProgram(void*& /*program*/) {}
    virtual void ResolveComputeProgramResources(void*, void*) {}
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* /*sizes*/, int32_t* ids)
    {
        for (int i = 0; i < count; ++i)
            ids[i] = 0;
    }
    virtual void DestroyComputeConstantBuffers(int, int32_t*) {}
    // The parameter's location, type and shape; byteSize / 4 values.
    virtual void SetComputeUniform(void* /*program*/, const ValueParameter& /*param*/, int /*byteSize*/, const void* /*data*/) {}
    // For each buffer with a binding: its dirty bit set uploads sizes[i]
    // bytes from data + offsets[i]; then it is bound at bindings[i].
    virtual void SetComputeBuffers(int /*count*/, const int32_t* /*ids*/, uint32_t /*dirtyMask*/, const uint8_t* /*data*/, const uint32_t* /*sizes*/,
        const uint32_t* /*offsets*/, const int32_t* /*bindings*/) {}
    virtual void SetComputeResources(const GfxComputeResources&) {}
    virtual void PrepareComputeDispatch(void*) {}
    virtual void DispatchComputeProgram(void*, int, int, int) {}
    virtual void DispatchComputeProgramIndirect(void* /*program*/, int32_t /*argumentBufferID*/, uint32_t /*offset*/) {}

    // 22. Procedural draws
    virtual void DrawNullGeometry(uint32_t, int, int) {}
    virtual void DrawNullGeometryIndirect(uint32_t /*topology*/, int32_t /*argumentBufferID*/, uint32_t /*offset*/) {}
    // 16-bit indices from firstIndex.
    virtual void DrawProcedural(uint32_t /*topology*/, GfxBuffer* /*indexBuffer*/, int /*indexCount*/, int /*instanceCount*/, int /*firstIndex*/) {}
    virtual void DrawProceduralIndirect(uint32_t /*topology*/, GfxBuffer* /*indexBuffer*/, int32_t /*argumentBufferID*/, uint32_t /*offset*/) {}

    // 23. Stereo targets and VR, displays, uploads, threading
    virtual void SetStereoActiveEye(int) {}
    virtual void FinishStereoEye() {}
    virtual void SetStereoTarget(int target);
    virtual void ForwardToVRDevice(int, void*) {}
    virtual bool IsOperational() const { return true; }
    virtual void* GetDeviceUserPointer() { return nullptr; }
    virtual uint64_t QueryPlatformValue(int) { return 0; }
    virtual void SetActiveDisplay(int) {}
    // One pass of the asynchronous upload manager on this device; the request
    // of the synchronous form is an AsyncUploadRequest (AsyncUploadManager.h).
    virtual void AsyncResourceUpload(int timeSliceMilliseconds, int bufferSizeMegabytes, uint32_t stopTextureID);
    virtual void SyncAsyncResourceUpload(uint32_t stopTextureID, void* request, bool expectedFlag, int bufferSizeMegabytes);
    virtual bool IsThreadedRendering() const { return false; }
    virtual bool SkipGraphicsJobsSync() const { return true; }
    virtual void SaveBuiltinParamState(BuiltinShaderParamValues& out) const { out = m_BuiltinParams; }
    virtual void RestoreBuiltinParamState(const BuiltinShaderParamValues& in) { m_BuiltinParams = in; }
    virtual void CopyBuiltinParamStateFrom(const GfxDevice& other);
    virtual void ExecuteAsyncJobs(int, void (*)(GfxDeviceAsyncCommandArg*, void*), GfxDeviceAsyncCommandArg**, void*, void*) {}
    virtual void** CreateProxyHandle() { return nullptr; }
    virtual void SetProxyHandleTarget(void** slot, void* target, int /*value*/) { *slot = target; }
    virtual void ReleaseProxyHandle(void** slot) { *slot = nullptr; }

    // 24. Dynamic buffer and render passes
    virtual DynamicVBO* CreateDynamicVBO() { return nullptr; }
    virtual void SetRenderTargetsImpl(const RenderTargetSetup& setup) = 0;
    // The base emulates passes: one SetRenderTargets and at most one Clear per
    // sub-pass, input attachments bound as textures.
    virtual void BeginRenderPassImpl(const RenderPassSetup& setup);
    virtual void NextSubPassImpl();
    virtual void EndRenderPassImpl() {}

    // Checking entry points: callers use these, never the Impl operations.
    void SetRenderTargets(const RenderTargetSetup& setup);
    void BeginRenderPass(const RenderPassSetup& setup);
    void NextSubPass();
    void EndRenderPass();
    // A new surface of the source's kind and description under another texture id.
    RenderSurfaceHandle AliasRenderSurface(uint32_t newTextureID, RenderSurfaceHandle source);

    DynamicVBO* GetDynamicVBO();
    // The dynamic buffer when one was made; never makes one.
    DynamicVBO* PeekDynamicVBO() const { return m_DynamicVBO.load(std::memory_order_acquire); }

    // Where renderers take geometry-job fence ids.
    IndexFreeList& GetGeometryJobFenceIDs() { return m_GeometryJobFenceIDs; }
    GfxGeometryJobState& GetGeometryJobState() { return m_GeometryJobs; }
    // The executing device's halves of the geometry-job operations, which a
    // client calls on its real device: scheduling (`proxies`: the buffers
    // are a client's ThreadedBuffer stand-ins), finishing one record (its
    // buffers ended) and finishing every record and the pending chunk.
    void ScheduleGeometryJobsOnDevice(JobFunc* job, const GeometryJobDesc* jobs, int count, bool proxies);
    void FinishGeometryJob(uint32_t index);
    void FinishGeometryJobRecords();
    // Set while a render thread drives this device: the pending chunk is
    // then shared with the other thread's waits.
    void SetGeometryJobsThreaded(bool threaded) { m_GeometryJobs.threaded = threaded; }
    void AddBufferToList(GfxBuffer* buffer);
    void RemoveBufferFromList(GfxBuffer* buffer);
    // Number of live buffers (walks the list).
    size_t GetLiveBufferCount() const;
    // The device-owned buffer of a default channel kind for at least that
    // many vertices, and its element stride.
    GfxBuffer* GetDefaultVertexBuffer(int kind, int vertexCount, int& outStride);
    void SetStereoEyeIndex(int eye);
    int GetSinglePassStereo() const { return m_BuiltinParams.singlePassStereo; }

    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParams; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParams; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }
    GfxStereoState& GetStereoState() { return m_Stereo; }
    const GfxImmediateState& GetImmediateState() const { return m_Immediate; }

    int GetRenderer() const { return m_Renderer; }
    void SetRenderer(int renderer) { m_Renderer = renderer; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int GetDefaultDepthFormat() const { return m_DefaultDepthFormat; }
    int GetStencilReference() const { return m_StencilRef; }
    uint32_t GetTransformChangedBits() const { return m_TransformChanged; }
    void ClearTransformChangedBits() { m_TransformChanged = 0; }
    bool IsRecording() const { return m_IsRecording; }
    bool IsThreadable() const { return m_IsThreadable; }
    bool IsInsideRenderPass() const { return m_CurrentSubPass != -1; }
    int GetCurrentSubPass() const { return m_CurrentSubPass; }
    bool IsInsideFrame() const { return m_BuiltinParams.insideFrame; }
    int GetActiveCubemapFace() const { return m_BuiltinParams.activeCubemapFace; }
    int GetActiveMipLevel() const { return m_BuiltinParams.activeMipLevel; }
    int GetActiveDepthSlice() const { return m_BuiltinParams.activeDepthSlice; }
    const FastPropertyName& GetFramebufferFetchName(int index) const { return m_FramebufferFetchNames[index]; }

    // Resolved actions of one sub-pass of the current render pass.
    struct SubPassActions
    {
        int32_t colorLoad[kMaxSupportedRenderTargets];
        int32_t colorStore[kMaxSupportedRenderTargets];
        int32_t depthLoad;
        int32_t depthStore;
    };

protected:
    // Releases the immediate-mode record and the default vertex buffers; run
    // by the destructors of the devices before this one's.
    void ReleaseCommonResources();

    GfxStereoState m_Stereo;
    MemLabelIdentifier m_MemLabel;
    BuiltinShaderParamValues m_BuiltinParams;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_IsRecording;
    bool m_IsThreadable;
    GfxBuffer* m_DefaultVertexBuffers[kDefaultVertexBufferKindCount];
    int m_DefaultVertexBufferCounts[kDefaultVertexBufferKindCount];
    int32_t m_StencilRef;
    uint32_t m_TransformChanged;
    int32_t m_Renderer;
    int32_t m_MaxBufferedFrames;
    int32_t m_DefaultDepthFormat;
    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;
    GfxImmediateState m_Immediate;
    ImmediateModeState* m_ImmediateMode;
    GfxGeometryJobState m_GeometryJobs;
    IndexFreeList m_GeometryJobFenceIDs;
    int32_t m_CurrentSubPass;
    std::vector<RenderSubPass> m_SubPasses;
    dynamic_array<RenderPassAttachment> m_Attachments;
    int32_t m_DepthAttachmentIndex;
    dynamic_array<SubPassActions> m_SubPassActions;
    std::atomic<DynamicVBO*> m_DynamicVBO;
    GfxListNode* m_LiveBuffers;
    FastPropertyName m_FramebufferFetchNames[kMaxFramebufferFetchInputs];
    GfxViewport m_Viewport;
    GfxViewport m_Scissor;
    bool m_ScissorEnabled;
};

// The real back ends' base: a device a render thread may drive.
class GfxThreadableDevice : public GfxDevice
{
public:
    explicit GfxThreadableDevice(MemLabelIdentifier label) : GfxDevice(label) {}

    // Only the client may bind shaders from the main thread.
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*, const ShaderPropertySheet*, const ShaderPropertySheet*) override;

    // 0 when a client wraps the device, 1 when the render thread starts.
    virtual void OnAttachToClient(int) {}
    virtual void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* parameterBuffers) = 0;
};

// Resource reload of a device that cannot reload everything itself: 4
// reloads the textures, 2 shaders (which only logs that it cannot), 1
// recreates the render textures. Reloading goes through the reload hook the
// texture and render-texture code installs; without it those flags do nothing.
enum : uint32_t
{
    kReloadRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4,
};
void ReloadShadersUnsupported(uint32_t flags);
typedef void (*GfxResourceReloadHook)(uint32_t flags);
void SetGfxResourceReloadHook(GfxResourceReloadHook hook);

// Where the emulated passes bind input attachments: the global shader
// properties, which belong to the shader system. Null until it installs
// its setter; then inputs are not bound.
typedef void (*GlobalShaderTextureSetter)(const FastPropertyName& name, uint32_t textureID, int dimension);
void SetGlobalShaderTextureSetter(GlobalShaderTextureSetter setter);
GlobalShaderTextureSetter GetGlobalShaderTextureSetter();

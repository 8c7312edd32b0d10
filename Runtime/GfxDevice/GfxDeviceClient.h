// The device main-thread code talks to when the real device does not run
// direct. Every operation either goes straight to the real device
// (translating the client's handles into the real objects) or is recorded as
// a command into a stream that the render-thread worker plays on the real
// device. The client keeps what callers read back (matrices, viewport,
// scissor, active targets, flags, statistics) and hands out handles for
// objects created later on the render thread; it blocks only for calls whose
// result the caller needs at once (program creation, read-backs, sized
// textures, compute maps, ownership changes, frame pacing, CPU fences).
//
// Which path: "serializing" (commands are recorded) decides most calls;
// draws, geometry jobs, skinning, fences and ownership follow "threaded";
// texture uploads and copies record when either is set.
//
// Threading: one calling thread (the main thread); the only state shared
// with the worker is the stream's published positions, the worker's
// semaphores, its CPU-fence counter and its statistics copy under its lock.
//
//   GfxDevice* device = CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded);
//   device->BeginFrame(); ... draws ...; device->EndFrame(); device->PresentFrame(-1);
#pragma once

#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

class GfxDeviceWorker;
class ThreadedDisplayList;

// The client's render-surface record; the real device's surface hangs in it.
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* realSurface;
    int32_t extraValue;
    // 0 none, 1 cleared, 2 drawn into, 3 left bound with content
    int32_t contentState;
};
static_assert(sizeof(ClientRenderSurface) == 48, "client render-surface record");

// A client state record: the descriptor first, then the real state.
template<class Desc, class Real>
struct ClientStateRecord
{
    Desc desc;
    const Real* realState;
};
typedef ClientStateRecord<GfxBlendState, DeviceBlendState> ClientBlendState;
typedef ClientStateRecord<GfxDepthState, DeviceDepthState> ClientDepthState;
typedef ClientStateRecord<GfxStencilState, DeviceStencilState> ClientStencilState;
typedef ClientStateRecord<GfxRasterState, DeviceRasterState> ClientRasterState;

// A compute-program holder: the real program, filled at once or by the worker.
struct ClientComputeProgram
{
    void* realProgram;
};

// A constant-buffer holder of the compute path.
struct ClientConstantBuffer
{
    int64_t handle;
    int32_t size;
};

// What a queue (the render-thread ring or the display-list buffer) carries
// besides its bytes.
struct ClientQueueRecord
{
    ClientQueueRecord() : stream(nullptr), recordingInvalid(false), shadersSet(false), stencilRef(0) { ClearStages(); }
    void ClearStages()
    {
        for (bool& stage : stagePrograms)
            stage = false;
    }

    ThreadedStreamBuffer* stream;
    GpuProgramPatchLists patches;
    bool recordingInvalid;
    bool shadersSet;
    bool stagePrograms[6];
    int32_t stencilRef;
};

class GfxDeviceClient : public GfxDevice
{
public:
    GfxDeviceClient(MemLabelIdentifier label, uint32_t createFlags, uint32_t queueSize);
    ~GfxDeviceClient() override;

    // Installs the real device (right after construction).
    void SetRealDevice(GfxDevice* realDevice);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    // Starts the render thread of a threaded client.
    void StartRenderThread();

    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serializing; }
    ThreadedStreamBuffer* GetCurrentQueue() const { return m_CurrentQueue; }
    ClientQueueRecord& GetCurrentQueueRecord() { return *m_CurrentRecord; }

    // Publishes what was written to the current queue and wakes the worker.
    void SubmitCommands();
    // Appends bulk data: by reference, streamed in chunks (more than half a
    // ring) or inline.
    void WriteBufferData(const void* data, uint64_t size, bool byReference);

    // Display lists: commands recorded between the two become a list that
    // plays them again (null and false when they cannot be replayed).
    virtual bool BeginRecording();
    virtual bool EndRecording(ThreadedDisplayList** outList);

    // Recording helpers, also used by the proxies that write commands.
    void WriteCommand(uint32_t id);
    template<class T> void Write(const T& value);
    void WritePointer(const void* pointer);
    void WriteUInt64(uint64_t value);
    void WriteBool(bool value) { Write<uint32_t>(value ? 1u : 0u); }
    void WriteBytes(const void* data, size_t size);
    // 8-aligned room for a record of `size` bytes.
    void* WriteRecord8(size_t size);

    // 1. Lifetime and plug-in brackets
    void InvalidateState() override;
    void BeginPluginEvent() override {}
    void EndPluginEvent() override {}
    int GetPlatformCapsFlag() override;
    void SetMaxBufferedFrames(int frames) override;

    // 2. Clear and general queries
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void InsertBlendBarrier() override;
    int GetJobWorkerCount() override;
    int GetMaxInstanceCount() override;

    // 3. Fixed-function state objects
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilReference(int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserFrontFaceInverted(bool inverted) override;
    void SetForcedCullMode(int cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override { return m_Wireframe; }

    // 4. Transforms and 5. stereo
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void UpdateStereoViewProjection(int eye) override;
    void SetStereoMatrix(int eye, int type, const Matrix4x4f& matrix) override;
    void SetStereoViewport(int eye, const GfxViewport& viewport) override;
    void SetStereoConstants(const Vector4f* constants) override;
    void LinkStereoConstantBuffers(int left, int right, int target, int size) override;
    void SetSinglePassStereo(int mode) override;
    void SaveStereoConstants() override;
    void RestoreStereoConstants() override;
    void SetInvertFrontFace(bool invert) override;

    // 7. Viewport and scissor
    void SetViewport(const GfxViewport& viewport) override;
    GfxViewport GetViewport() const override { return m_ClientViewport; }
    void SetScissorRect(const GfxViewport& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    GfxViewport GetScissorRect() const override { return m_ClientScissor; }

    // 8. Textures, shaders and constants
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* bindings) override;
    void SetExtraTextureBindings(int stage, int count, const SamplerParameter* records) override;
    void SetTextureParams(uint32_t textureID, const GfxTextureParams& params) override;
    void SetShaderProperties(const ShaderPropertySheet& sheet) override;
    GpuProgram* CreateGpuProgram(int programType, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet* first, const ShaderPropertySheet* second) override;
    bool IsShaderActive(int shaderStage) const override;
    void DestroySubProgram(void* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int nameID, int size, const void* data) override;

    // 9. Buffers and draws
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint64_t offset, uint64_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexStreamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexStreamCount,
        VertexDeclaration* declaration, uint32_t topology, int32_t argumentBufferID, uint32_t argumentOffset) override;

    // 10. Geometry jobs: threaded, the render thread schedules and finishes
    // them; fence ids are the client's and return to its list at once. The
    // dynamic-buffer jobs' descriptions travel by address: the caller keeps
    // them until the frame's end, and draws their chunk with sub-ranges.
    void ScheduleGeometryJobs(JobFunc* job, const GeometryJobDesc* jobs, int count) override;
    void ScheduleDynamicVBOGeometryJobs(JobForEachFunc* job, JobFunc* combine, GeometryJobCompletionFunc* completion,
        DynamicVBOGeometryJobDesc* jobs, int count, uint32_t topology, DynamicVBOChunkHandle* handle) override;
    void WaitForGeometryJob(uint32_t fenceID) override;
    void EndGeometryJobFrame() override;

    // 11. Counters and shared-data release
    void CountSetPassCall() override;
    void ReleaseSharedMeshData(void* data) override;
    void ReleaseSharedTextureData(void* data) override;
    void ReleaseAsyncCommandArg(GfxDeviceAsyncCommandArg* arg) override;

    // 11. Dynamic batching: the meshes' bytes travel by value.
    void BeginDynamicBatching(uint32_t channels, int stride, int maxVertices, int maxIndices, uint32_t topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertices, int firstVertex, int vertexCount, const void* indices, int firstIndex,
        int indexCount) override;
    void EndDynamicBatching(int transformType) override;

    // 12. GPU skinning
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skinData, GPUSkinPoseBuffer* pose, GfxBuffer* destination, int vertexCount,
        int bonesPerVertex, uint32_t channels, bool flush) override;
    void UpdateSkinBonePoses(void* target, int boneCount, const Matrix4x4f* bones) override;

    // 13. Render surfaces and targets
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle surface) override;
    void ClearActiveSurfaceFlags() override;
    void ClearSurfaceFlag(RenderSurfaceHandle surface, uint32_t flag) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    int GetActiveRenderTargetWidth() const override;
    int GetActiveRenderTargetHeight() const override;
    bool IsActiveRenderTargetBackBuffer() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t RenderSurfaceStructSize() const override { return sizeof(ClientRenderSurface); }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void RebindRenderSurfaceTextureID(RenderSurfaceBase* surface, uint32_t previousTextureID) override;
    void SetRenderSurfacePlatformOption(RenderSurfaceHandle surface, int value) override;
    void GenerateMips(RenderSurfaceHandle surface) override;
    void HintColorSurface(RenderSurfaceHandle surface) override;
    void HintDepthSurface(RenderSurfaceHandle surface) override;
    void HintSurfaceRegion(RenderSurfaceHandle surface, const GfxViewport& region) override;
    void HintSurfaceListRegion(const RenderSurfaceHandle* surfaces, int count, const GfxViewport& region) override;

    // 14. Textures
    bool IsRenderTextureSizeSupported(int a, int b) const override;
    void UpdateExternalTexture(uint32_t textureID, void* nativeTexture) override;
    void UnregisterExternalTexture(uint32_t textureID) override;
    void UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format, int colorSpace) override;
    void DeleteTexture(uint32_t textureID) override;
    void UploadTextureCube(uint32_t textureID, const uint8_t* data, int dataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
        uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureCubeArray(uint32_t textureID, const uint8_t* data, int dataSize, int size, int cubes, int format, int mipCount, uint32_t uploadFlags,
        int colorSpace) override;
    void CopyTexture(uint32_t source, uint32_t destination) override;
    void CopyTextureElement(uint32_t source, int sourceElement, int sourceMip, uint32_t destination, int destinationElement, int destinationMip) override;
    void CopyTextureRegion(uint32_t source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height, uint32_t destination,
        int destinationElement, int destinationMip, int destinationX, int destinationY) override;
    void CreateSizedTexture2D(uint32_t textureID, int width, int height, int format, int& outWidth, int& outHeight) override;
    void UploadSizedTexture2D(uint32_t textureID, int tileX, int tileY, int mipLevel, const uint8_t* data, int dataSize, uint32_t value) override;

    // 15. Frame
    bool IsReadyToRender() const override;
    void FinishGraphicsJobs() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFramePlatform() override { PresentFrame(-1); }
    void PresentFrame(int presentInterval) override;
    void NewDynamicVBOFrame(uint32_t frame) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void NotifyMainThreadFrame() override;
    void Flush() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    // 16. Immediate mode
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(uint32_t topology, int32_t channelMask) override;
    void ImmediateEnd() override;

    // 17. Readback and per-draw hooks
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* destination) override;
    bool ReadbackImage(void* image, int x, int y, int width, int height, int destinationX, int destinationY) override;
    void SynchronizeContextState() override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    void BeforeDrawCall() override;

    // 18. Statistics and depth bias
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SynchronizeStats() override;
    void SetDepthBias(float bias, float slopeBias) override;

    // 19. Names, formats and native pointers
    void SetTextureName(uint32_t textureID, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void ReloadResources() override {}
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(uint32_t textureID) override;
    RenderSurfaceBase* ResolveRenderSurfaceHandle(RenderSurfaceHandle handle) override;

    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    // The object is a compute-program holder of CreateComputeProgram.
    void SetObjectDebugName(void* computeProgram, const char* name) override;

    // 20. Native plug-ins
    void NotifyPluginsOfDeviceEvent(int event) override;
    void InvokePluginCallback(void (*callback)(int), int eventId) override;
    void InvokePluginEventCallback(void (*callback)(int, void*), int eventId, void* data) override;
    void InvokePluginTextureUpdateCallback(void* callback, int eventId, uint32_t textureID, void* data) override;
    void InvokePluginCallbackWithState(void* callback, int eventId, void* state) override;

    // 21. Compute (random-write targets)
    void SetRandomWriteTargetTexture(int index, uint32_t textureID) override;
    void SetRandomWriteTargetBuffer(int index, int32_t bufferID) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    void UpdateComputeBuffer(int32_t id, const void* data, uint64_t size, uint64_t offset) override;
    bool MapComputeBuffer(int32_t id, void* destination, uint64_t size, uint64_t offset) override;
    void* CreateComputeProgram(const uint8_t* source, size_t size) override;
    void DestroyComputeProgram(void*& program) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, int32_t* ids) override;
    void SetComputeBuffers(int count, const int32_t* ids, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
        const uint32_t* offsets, const int32_t* bindings) override;
    void DispatchComputeProgram(void* program, int x, int y, int z) override;
    void SetComputeBufferCounterValue(int32_t id, uint32_t value) override;
    void CopyComputeBuffer(int32_t source, int32_t destination, uint64_t destinationOffset) override;
    void ResolveComputeProgramResources(void* program, void* resources) override;
    void DestroyComputeConstantBuffers(int count, int32_t* ids) override;
    void PrepareComputeDispatch(void* program) override;
    void SetComputeResources(const GfxComputeResources& resources) override;
    void DispatchComputeProgramIndirect(void* program, int32_t argumentBufferID, uint32_t offset) override;

    // 22. Procedural draws
    void DrawNullGeometry(uint32_t topology, int vertexCount, int instanceCount) override;
    void DrawProcedural(uint32_t topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex) override;
    void DrawNullGeometryIndirect(uint32_t topology, int32_t argumentBufferID, uint32_t offset) override;
    void DrawProceduralIndirect(uint32_t topology, GfxBuffer* indexBuffer, int32_t argumentBufferID, uint32_t offset) override;

    // 23. Stereo targets, displays, threading
    void SetStereoActiveEye(int eye) override;
    void FinishStereoEye() override;
    void SetStereoTarget(int target) override;
    bool IsOperational() const override;
    void* GetDeviceUserPointer() override { return m_DeviceUserValue; }
    void SetActiveDisplay(int display) override;
    void AsyncResourceUpload(int timeSliceMilliseconds, int bufferSizeMegabytes, uint32_t stopTextureID) override;
    void SyncAsyncResourceUpload(uint32_t textureID, void* data, bool flag, int value) override;
    bool IsThreadedRendering() const override { return m_Threaded; }
    bool SkipGraphicsJobsSync() const override;
    void CopyBuiltinParamStateFrom(const GfxDevice& other) override;

    // 24. Dynamic buffer and render targets
    DynamicVBO* CreateDynamicVBO() override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    // Without native passes the base emulation runs on the client.
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;

    // Tests only, on an idle client: the last fence handed out and the
    // worker's counter both become `value`.
    void SetCPUFencesForTests(uint32_t value);

    // The process-wide main-thread wait time of the ring, in host ticks.
    static uint64_t GetMainThreadWaitTicks();

private:
    template<class Record, class Desc>
    Record* FindOrCreateState(std::map<std::vector<uint8_t>, Record*>& map, const Desc& desc, uint32_t command);
    // A block the reader takes in place must fit half the ring; false (with
    // the error) drops the call before any of it is written.
    bool FitsInline(uint64_t size, const char* operation) const;
    // Marks the recording and checks an upload's data against its size.
    bool RecordsUpload(const uint8_t* data, int64_t dataSize, const char* operation);
    bool CheckRenderPassCounts(const RenderPassSetup& setup);
    // A name record: the object, the name's length and its characters.
    void WriteNamed(uint32_t command, const void* object, const char* name);
    // Waits on one of the worker's semaphores unless the worker has stopped.
    void WaitForWorker(PlatformSemaphore& semaphore);
    void MarkActiveSurfaces(int state, bool colors, bool depth);
    RenderSurfaceBase* RealSurface(RenderSurfaceHandle handle) const;
    void InitClientBackBuffers();

    uint32_t m_CreateFlags;
    GfxDeviceWorker* m_Worker;
    GfxDevice* m_RealDevice;
    bool m_Threaded;
    bool m_Serializing;
    int32_t m_RecordingDepth;
    ThreadedStreamBuffer* m_CurrentQueue;
    ClientQueueRecord m_Records[2];
    ClientQueueRecord* m_CurrentRecord;
    std::map<std::vector<uint8_t>, ClientBlendState*> m_BlendStates;
    std::map<std::vector<uint8_t>, ClientDepthState*> m_DepthStates;
    std::map<std::vector<uint8_t>, ClientStencilState*> m_StencilStates;
    std::map<std::vector<uint8_t>, ClientRasterState*> m_RasterStates;
    GfxViewport m_ClientViewport;
    GfxViewport m_ClientScissor;
    int32_t m_ScissorState;
    ClientRenderSurface* m_ActiveColor[kMaxSupportedRenderTargets];
    ClientRenderSurface* m_ActiveDepth;
    int32_t m_ActiveTargetCount;
    bool m_RandomWriteTargetsBound;
    int32_t m_OwnershipDepth;
    uint32_t m_LastCPUFence;
    void* m_DeviceUserValue;
    int32_t m_PresentCount;
    bool m_PresentPending;
    bool m_Wireframe;
    bool m_SRGBWrite;
    ClientRenderSurface m_ClientBackBufferColor;
    ClientRenderSurface m_ClientBackBufferDepth;
    // Parameter preparation happens here, never in ring space sized from an estimate.
    dynamic_array<uint8_t> m_ParameterScratch[6];
    // The open dynamic batch's vertex stride, and where a mesh's bytes are gathered.
    int32_t m_BatchStride;
    dynamic_array<uint8_t> m_BatchScratch;
};

// Wraps a real device in a client (the factory CreateClientGfxDevice uses by default).
GfxDevice* CreateGfxDeviceClient(GfxDevice& realDevice, int renderer, uint32_t flags, uint32_t commandBufferSize);

template<class T>
inline void GfxDeviceClient::Write(const T& value)
{
    m_CurrentQueue->WriteValueType<T>(value);
}

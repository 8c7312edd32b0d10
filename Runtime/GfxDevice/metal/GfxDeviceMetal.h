// The Metal graphics device: the GfxDevice interface over the Metal-style
// layer (Platform/Metal). It keeps the current render targets and opens a
// render pass only when something must be drawn or cleared, turns the
// engine's load and store actions and clears into attachment actions, and
// commits one command buffer per frame under a limit of four frames in
// flight, presenting the shell's drawable on it.
//
// Threading: every operation runs on the thread that owns the device (the
// render thread behind a threaded client); AcquireThreadOwnership and
// ReleaseThreadOwnership move the layer's context between threads.
// Completion handlers run where the layer completes command buffers and only
// record the last completed frame and return a frame token.
//
// A Clear before anything was drawn in a pass clears through the pass's load
// actions; inside an open pass it draws a quad (MetalClearShader).
//
//   GfxDevice* device = CreateGfxDeviceMetal();   // null without a shell device
//   device->BeginFrame();
//   device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
//   device->EndFrame();
//   device->PresentFrame(-1);
//
// Contents: creation, construction, per-family operations and ownership
// (GfxDeviceMetal.cpp); targets, passes, encoders, command buffers, present,
// viewport and scissor (GfxDeviceMetalPasses.cpp).
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Metal/MetalRenderPass.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrameSemaphore.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"

class GpuProgramMetal;
class MetalClearShader;
class MetalConstantRing;
class MetalFinalBlit;
class MetalStateCache;
class MetalTextureBinder;
class MTLBlitCommandEncoder;
class MTLBuffer;
class MTLCommandBuffer;
class MTLComputePipelineState;
class MTLRenderPipelineState;
class VertexDeclarationCacheMetal;
struct MetalComputeProgram;
struct MetalPipelineKey;
class MTLCommandQueue;
class MTLComputeCommandEncoder;
class MTLDevice;
class MTLRenderCommandEncoder;

class GfxDeviceMetal : public GfxThreadableDevice, public MetalBufferHost
{
public:
    // Wait modes of CommitCommandBuffer.
    enum CommitWait
    {
        kCommitNoWait = 0,
        kCommitWaitScheduled = 1,
        kCommitWaitCompleted = 2,
    };

    GfxDeviceMetal();
    ~GfxDeviceMetal() override;

    // Lifetime
    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;

    // sRGB, winding, cull and fill
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserFrontFaceInverted(bool inverted) override;
    void SetForcedCullMode(int cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetInvertFrontFace(bool invert) override;

    // Viewport and scissor (GfxDeviceMetalPasses.cpp)
    void SetViewport(const GfxViewport& viewport) override;
    GfxViewport GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const GfxViewport& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    GfxViewport GetScissorRect() const override { return m_Scissor; }

    // Buffers
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint64_t offset, uint64_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // Chunks in the shared scratch ring.
    DynamicVBO* CreateDynamicVBO() override;

    // Textures
    void UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
        uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, int dataSize, int mip, int x, int y, int width, int height, int format,
        int colorSpace) override;
    void UploadTextureCube(uint32_t textureID, const uint8_t* data, int dataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
        uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureCubeArray(uint32_t textureID, const uint8_t* data, int dataSize, int size, int cubes, int format, int mipCount, uint32_t uploadFlags,
        int colorSpace) override;
    void SetTextureParams(uint32_t textureID, const GfxTextureParams& params) override;
    void DeleteTexture(uint32_t textureID) override;
    void UpdateExternalTexture(uint32_t textureID, void* nativeTexture) override;
    void UnregisterExternalTexture(uint32_t textureID) override;
    void* GetNativeTexturePointer(uint32_t textureID) override;

    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* parameterBuffers) override;

    // Render surfaces and targets (GfxDeviceMetalPasses.cpp)
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle texture) override;
    void DiscardContents(RenderSurfaceHandle surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t RenderSurfaceStructSize() const override;
    static size_t RenderSurfaceStructSize(bool colorSurface);
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void RebindRenderSurfaceTextureID(RenderSurfaceBase* surface, uint32_t previousTextureID) override;
    void SetRenderSurfacePlatformOption(RenderSurfaceHandle surface, int value) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;

    // Frame
    bool IsReadyToRender() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFramePlatform() override;
    bool IsValidState() override { return true; }
    void Flush() override;
    // Commits the frame's work and returns once it has run.
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    void SetDepthBias(float bias, float slopeBias) override;

    // Defaults and native pointers
    void ReloadResources() override {}
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override { return 2; }
    void* GetNativeGfxDevice() override;
    uint64_t QueryPlatformValue(int) override { return 0; }
    void SetActiveDisplay(int) override {}
    void OnAttachToClient(int) override {}

    // The four operations of this device's own; nothing answers them here.
    virtual void* GetMetalOperation0() { return nullptr; }
    virtual void* GetMetalOperation1() { return nullptr; }
    virtual void* GetMetalOperation2() { return nullptr; }
    virtual void* GetMetalOperation3() { return nullptr; }

    // MetalBufferHost, and the other internal operations of the pass code.
    MetalScratchPageQueue& GetDeferredScratchPages() override { return m_DeferredScratchPages; }
    MetalComputeBufferTable& GetComputeBuffers() override { return m_ComputeBuffers; }
    bool HasOpenRenderEncoder() const override { return m_RenderEncoder != nullptr; }
    void EndCurrentRenderPass(bool keepTargets) override;
    void CommitCommandBuffer(int waitMode) override;
    void EnsureCommandBuffer() override;
    void EnsureRenderPass();
    MetalScratchBuffer& GetScratchBuffer() { return *m_ScratchBuffer; }
    void BeginRenderEncoder(const MTLRenderPassDescriptor& descriptor);
    void EndRenderEncoder();
    void EndComputeEncoder();
    // Autoreleased; the caller ends it right after its work.
    MTLBlitCommandEncoder* NewBlitEncoder();

    MTLCommandBuffer* GetCurrentCommandBuffer() const { return m_CommandBuffer; }
    MTLRenderCommandEncoder* GetRenderEncoder() const { return m_RenderEncoder; }
    const MTLRenderPassDescriptor& GetCurrentPassDescriptor() const { return m_PassDescriptor; }
    bool IsRenderPassOpen() const;
    bool IsDisplayPass() const { return m_DisplayPass; }
    const RenderTargetSetup& GetCurrentTargets() const;
    // The viewport and scissor as sent to the encoder (back buffers flipped).
    GfxViewport GetCurrentViewport() const override { return m_CurrentViewport; }
    const GfxViewport& GetCurrentScissor() const { return m_CurrentScissor; }
    uint64_t GetFragmentRemap() const { return m_FragmentRemap; }
    bool IsRasterStateDirty() const { return m_RasterDirty; }
    bool IsDepthStencilStateDirty() const { return m_DepthStencilDirty; }
    MetalFrameSemaphore& GetFrameSemaphore();
    // Drawables are fetched when a pass opens on the back buffer, unless suppressed.
    void SetSuppressDrawableFetch(bool suppress) { m_SuppressDrawableFetch = suppress; }

    static constexpr uint64_t kFragmentRemapPlaceholder = 0x0123456701234567ull;

    // ---- State objects, programs, constants, draws, compute and readback ----
    // (GfxDeviceMetalDraw.cpp, GfxDeviceMetalCompute.cpp, GfxDeviceMetalReadback.cpp)
    DeviceBlendState* CreateBlendState(const GfxBlendState& description) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& description) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& description) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& description) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    bool IsShaderActive(int shaderStage) const override;
    void SetShaderProperties(const ShaderPropertySheet& sheet) override;
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* bindings) override;
    void BeforeDrawCall() override;
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexStreamCount, const DrawBuffersRange* ranges,
        int rangeCount, VertexDeclaration* declaration) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexStreamCount,
        VertexDeclaration* declaration, uint32_t topology, int32_t argumentBufferID, uint32_t argumentOffset) override;
    void DrawNullGeometry(uint32_t topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(uint32_t topology, int32_t argumentBufferID, uint32_t offset) override;
    void DrawProcedural(uint32_t topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex) override;
    void DrawProceduralIndirect(uint32_t topology, GfxBuffer* indexBuffer, int32_t argumentBufferID, uint32_t offset) override;
    void* CreateComputeProgram(const uint8_t* source, size_t size) override;
    void DestroyComputeProgram(void*& program) override;
    void SetComputeBuffers(int count, const int32_t* ids, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
        const int32_t* bindings) override;
    void SetComputeResources(const GfxComputeResources& resources) override;
    void PrepareComputeDispatch(void* program) override;
    void DispatchComputeProgram(void* program, int x, int y, int z) override;
    void DispatchComputeProgramIndirect(void* program, int32_t argumentBufferID, uint32_t offset) override;
    void UpdateComputeBuffer(int32_t id, const void* data, uint64_t size, uint64_t offset) override;
    bool MapComputeBuffer(int32_t id, void* destination, uint64_t size, uint64_t offset) override;
    void SetComputeBufferCounterValue(int32_t id, uint32_t value) override;
    void CopyComputeBuffer(int32_t source, int32_t destination, uint64_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, uint32_t textureID) override;
    void SetRandomWriteTargetBuffer(int index, int32_t bufferID) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override { return m_RandomWriteHighest != -1; }
    void GenerateMips(RenderSurfaceHandle surface) override;
    void CopyTexture(uint32_t source, uint32_t destination) override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* destination) override;
    bool ReadbackImage(void* image, int x, int y, int width, int height, int destinationX, int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle target, RenderSurfaceHandle unused, int x, int y, int width, int height) override;
    // The load actions of colour target 0 and the depth target become load.
    void KeepTargetContents();

    // Finds or builds the draw's pipeline and applies the dynamic state; false: skip the draw.
    bool PrepareMetalDraw(VertexDeclaration* declaration, const int* strides, int streamCount, uint32_t channelMask, MetalPipelineKey& key);
    MetalStateCache& GetStateCache() { return *m_StateCache; }
    MetalConstantRing& GetConstantRing() { return *m_Constants; }
    MetalTextureBinder& GetTextureBinder() { return *m_TextureBinder; }
    MTLComputeCommandEncoder* GetComputeEncoder() const { return m_ComputeEncoder; }
    const GfxStencilState* GetCurrentStencilState() const { return m_StencilState; }
    // The vertex buffer slot of stream 0 for the bound vertex program.
    uint32_t GetFirstVertexBufferSlot() const;

private:
    struct StageState
    {
        GpuProgramMetal* program;
        const GpuProgramParameters* parameters;
    };
    friend class MetalClearShader;
    void ApplyStageParameters(int stage, const uint8_t* buffer, size_t size);
    void BindStageConstantBuffers(bool devicefilled);
    void WriteBuiltinMatrix(int binding, const Matrix4x4f& matrix);
    void SetDrawCallInfo(uint32_t baseInstance, uint32_t instanceCount);
    void BindRandomWriteTargets();
    void SetRandomWriteTarget(int index, uint32_t textureID, int32_t bufferID);
    void BindBufferAt(int stage, MTLBuffer* buffer, size_t offset, size_t slot);
    BufferMetal* FindComputeBuffer(int32_t id);
    void DrawRanges(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount, const DrawBuffersRange* ranges,
        int rangeCount, const MetalPipelineKey& key, int instanceMultiplier);
    void ReleaseDrawResources();

    MetalStateCache* m_StateCache;
    VertexDeclarationCacheMetal* m_VertexDeclarations;
    MetalConstantRing* m_Constants;
    MetalTextureBinder* m_TextureBinder;
    MetalClearShader* m_ClearShader;
    MetalFinalBlit* m_CopyBlit;
    const GfxBlendState* m_BlendState;
    const GfxRasterState* m_RasterState;
    const GfxDepthState* m_DepthState;
    const GfxStencilState* m_StencilState;
    MTLRenderPipelineState* m_LastPipeline;
    MTLComputePipelineState* m_LastComputePipeline;
    MetalComputeProgram* m_ComputeProgram;
    int32_t m_FormatSetIndex;
    StageState m_Stages[6];
    MTLBuffer* m_DefaultStream;
    uint32_t m_RandomWriteTextures[8];
    int32_t m_RandomWriteBuffers[8];
    int32_t m_RandomWriteHighest;

private:
    void InstallRenderTargets(const RenderTargetSetup& setup, const float* clearColors, float clearDepth, uint32_t clearStencil);
    void BeginMetalRenderPass(uint32_t clearFlags, const ColorRGBAf& clearColor, uint32_t clearStencil, float clearDepth);
    void ApplyViewportAndScissor();
    GfxViewport WholeTarget() const;
    GfxViewport FlipForBackBuffer(const GfxViewport& rect) const;

    // Command state
    MTLCommandBuffer* m_CommandBuffer;          // retained while current
    MTLRenderCommandEncoder* m_RenderEncoder;   // retained while open
    MTLComputeCommandEncoder* m_ComputeEncoder;
    bool m_DisplayPass;
    MTLRenderPassDescriptor m_PassDescriptor;

    // Small state
    bool m_RasterDirty;
    bool m_DepthStencilDirty;
    bool m_SRGBWrite;
    bool m_Wireframe;
    bool m_InvertFrontFace;
    bool m_SuppressDrawableFetch;
    GfxViewport m_CurrentViewport;
    GfxViewport m_CurrentScissor;
    uint64_t m_FragmentRemap;
    int32_t m_DefaultDepthResolveFormat;

    // Transient GPU memory and what waits for the GPU before it is released.
    MetalComputeBufferTable m_ComputeBuffers;
    MetalScratchPageQueue m_DeferredScratchPages;
    MetalScratchBuffer* m_ScratchBuffer;
};

// Makes the device, or null (nothing made) when the shell has no Metal device.
GfxDevice* CreateGfxDeviceMetal();
// The active Metal device, or null.
GfxDeviceMetal* GetActiveGfxDeviceMetal();
// The device's current command buffer, on which the shell presents its drawable.
MTLCommandBuffer* GetCurrentMetalCommandBuffer();

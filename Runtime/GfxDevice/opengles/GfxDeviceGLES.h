// The OpenGL ES graphics device: the GfxDevice interface over the GL driver
// (entry points, capability probe, state cache), one framebuffer state per GL
// context, pooled buffers and the built-in constant buffers. It renders into
// the shell's display buffers on the main display's context and hands each
// finished frame to the shell to present.
//
// Threading: the thread whose context is current (the main thread here);
// AcquireThreadOwnership and ReleaseThreadOwnership move the context. The
// texture-id map it reads is guarded by its own lock.
//
// Limits: compute, indirect draws, random-write targets and memory barriers
// need OpenGL ES 3.1; readbacks write 8-bit images (RGBA32, ARGB32,
// BGRA32, RGB24); formats without a decoder leave their texture empty.
//
//   GfxDeviceGLES* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
//   if (device == nullptr) ... no main display or context
//   device->BeginFrame();
//   device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
//   device->EndFrame();
//   device->PresentFrame(-1);                 // the shell presents
//
// Contents: creation, Init, frames, presentation, buffers, context switches
// and ownership (GfxDeviceGLES.cpp); state objects, viewport, scissor and the
// clear (GfxDeviceGLESState.cpp); built-in constant buffers and stereo
// (GfxDeviceGLESStereo.cpp); render targets and surface storage
// (GfxDeviceGLESTargets.cpp); textures, copies, resolves, grabs and readback
// (GfxDeviceGLESTextures.cpp); draws (GfxDeviceGLESDraw.cpp); compute,
// compute buffers and barriers (GfxDeviceGLESCompute.cpp); GPU skinning
// through transform feedback (TransformFeedbackSkinning.cpp).
#pragma once

#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESContextState.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/GfxDevice/opengles/GLESRenderState.h"
#include "Runtime/GfxDevice/opengles/GLESStateObjects.h"
#include "Runtime/GfxDevice/opengles/MemoryBarrierGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationCacheGLES.h"

// Bytes of one stereo constant block: eight matrix pairs, two positions and
// two eye scale-offsets.
enum { kStereoBlockSize = 1088 };

class GlslGpuProgramGLES;
class TransformFeedbackSkinning;
struct BufferBinding;

// A compute program: the GL program name, owned.
struct ComputeProgramGLES
{
    GLuint program;
};

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // The device's start, in order: the shell's main display and context,
    // the driver, the main context's state, the report line, the render
    // state, the built-in constant buffers and the plug-ins' initialise
    // event. False, with nothing of the driver started, when the shell has
    // no main display or context.
    virtual bool Init(int level);

    // Lifetime and plug-in brackets
    void InvalidateState() override;
    void BeginPluginEvent() override;
    void EndPluginEvent() override;
    int GetPlatformCapsFlag() override;

    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    // The clear itself, with full write masks forced for what it clears;
    // the forced states stay current until the next state call.
    void ClearWithForcedMasks(bool color, bool depth, bool stencil, const float colorValue[4], float depthValue, int stencilValue);

    // Fixed-function state (GfxDeviceGLESState.cpp)
    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilReference(int stencilRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetForcedCullMode(int cullMode) override;
    void SetUserFrontFaceInverted(bool inverted) override;
    void SetInvertFrontFace(bool inverted) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetViewport(const GfxViewport& viewport) override;
    void SetScissorRect(const GfxViewport& rect) override;
    void DisableScissor() override;

    // Built-in constant buffers and stereo (GfxDeviceGLESStereo.cpp)
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetStereoMatrix(int eye, int type, const Matrix4x4f& matrix) override;
    void SetStereoViewport(int eye, const GfxViewport& viewport) override;
    // Two per-eye scissor rectangles (x, y, width, height each).
    void SetStereoConstants(const Vector4f* rects) override;
    void LinkStereoConstantBuffers(int leftNameID, int rightNameID, int targetNameID, int size) override;
    // The eye mask of single-pass draws: bit 0 left, bit 1 right.
    void SetSinglePassStereo(int mask) override;
    void SaveStereoConstants() override;
    void RestoreStereoConstants() override;
    void SetStereoTarget(int target) override;
    void SetStereoActiveEye(int eye) override;
    void FinishStereoEye() override;
    void SetupStereoDrawConstants() override;
    // Multi-pass stereo: the other eye's viewport, scissor and buffers.
    void SwitchStereoEye();

    int GetCurrentEye() const { return m_CurrentEye; }
    int GetStereoEyeMask() const { return m_StereoEyeMask; }
    bool AreMatricesDirty() const { return m_MatricesDirty; }
    const float* GetStereoBlock(int block) const { return m_StereoBlocks[block]; }

    const GLESBlendState* GetCurrentBlendState() const { return m_CurrentBlend; }
    const GLESDepthState* GetCurrentDepthState() const { return m_CurrentDepth; }
    const GLESStencilState* GetCurrentStencilState() const { return m_CurrentStencil; }
    const GLESRasterState* GetCurrentRasterState() const { return m_CurrentRaster; }
    const GLESStateObjects& GetStateObjects() const { return m_States; }
    void SetInvertProjectionMatrix(bool) override {}
    void InsertBlendBarrier() override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }

    // Shaders and constants
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* parameterBuffers) override;
    bool IsShaderActive(int shaderStage) const override;
    void UpdateConstantBuffer(int nameID, int size, const void* data) override;
    // A buffer of the program's buffer section bound at its binding point.
    void BindComputeBufferForProgram(const BufferBinding& binding, int32_t handle);

    // Buffers
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    // With initial data: the buffer's whole contents.
    GfxBuffer* CreateBufferWithData(const GfxBufferDesc& desc, const void* data);
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint64_t offset, uint64_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    DynamicVBO* CreateDynamicVBO() override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;

    // Draws (GfxDeviceGLESDraw.cpp)
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexStreamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration) override;
    void BeforeDrawCall() override;
    void DrawNullGeometry(uint32_t topology, int vertexCount, int instanceCount) override;
    // The sheet's values go into the bound program's partial buffer.
    void SetShaderProperties(const ShaderPropertySheet& sheet) override;
    // Eight slots, each a texture id or a compute-buffer id.
    void SetRandomWriteTargetTexture(int index, uint32_t textureID) override;
    void SetRandomWriteTargetBuffer(int index, int32_t bufferID) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override { return m_HighestRandomWrite != -1; }
    // Indirect and procedural draws exist from OpenGL ES 3.1 on; the
    // argument buffers are compute buffers named by id.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexStreamCount,
        VertexDeclaration* declaration, uint32_t topology, int32_t argumentBufferID, uint32_t argumentOffset) override;
    void DrawNullGeometryIndirect(uint32_t topology, int32_t argumentBufferID, uint32_t offset) override;
    void DrawProcedural(uint32_t topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex) override;
    void DrawProceduralIndirect(uint32_t topology, GfxBuffer* indexBuffer, int32_t argumentBufferID, uint32_t offset) override;

    // GPU skinning through transform feedback (GfxDeviceGLES.cpp). Pose
    // buffers exist only where hasGPUSkinningPoseBuffers is set.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* pose) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* pose, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skinData, GPUSkinPoseBuffer* pose, GfxBuffer* destination, int vertexCount,
        int bonesPerVertex, uint32_t channels, bool flush) override;
    TransformFeedbackSkinning& GetSkinning() { return *m_Skinning; }

    // Compute, compute buffers and barriers (GfxDeviceGLESCompute.cpp)
    void UpdateComputeBuffer(int32_t id, const void* data, uint64_t size, uint64_t offset) override;
    bool MapComputeBuffer(int32_t id, void* destination, uint64_t size, uint64_t offset) override;
    void SetComputeBufferCounterValue(int32_t id, uint32_t value) override;
    void CopyComputeBuffer(int32_t source, int32_t destination, uint64_t destinationOffset) override;
    void* CreateComputeProgram(const uint8_t* source, size_t size) override;
    void DestroyComputeProgram(void*& program) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, int32_t* ids) override;
    void DestroyComputeConstantBuffers(int count, int32_t* ids) override;
    void SetComputeUniform(void* program, const ValueParameter& param, int byteSize, const void* data) override;
    void SetComputeBuffers(int count, const int32_t* ids, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
        const int32_t* bindings) override;
    void SetComputeResources(const GfxComputeResources& resources) override;
    void DispatchComputeProgram(void* program, int x, int y, int z) override;
    void DispatchComputeProgramIndirect(void* program, int32_t argumentBufferID, uint32_t offset) override;
    // The GL name of a compute buffer's storage; 0 when unknown.
    GLuint GetComputeBufferName(int32_t id) const;
    const ComputeBufferGLES* FindComputeBuffer(int32_t id) const;
    // Binds a compute buffer: at its binding point, as a buffer texture or
    // image, with its counter moved into the shared counter buffer; owes
    // the barriers its reads need and records its write.
    void BindComputeBuffer(int32_t id, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool read, bool write);
    // A texture as a read-write image; sRGB ones through a linear view.
    void BindImageTexture(int binding, uint32_t textureID);
    MemoryBarrierStateGLES& GetBarriers() { return m_Barriers; }
    const ComputeBufferGLES* GetSharedCounterOwner(int slot) const { return m_CounterOwners[slot]; }
    GLuint GetSharedCounterBufferName() const;

    // Render surfaces and targets
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    // The current context's back buffer: its framebuffer state's records.
    RenderSurfaceHandle GetBackBufferColorSurface() override;
    RenderSurfaceHandle GetBackBufferDepthSurface() override;
    size_t RenderSurfaceStructSize() const override { return sizeof(RenderSurfaceGLES); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;

    void RebindRenderSurfaceTextureID(RenderSurfaceBase* surface, uint32_t previousTextureID) override;
    void DiscardContents(RenderSurfaceHandle surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* destination) override;
    // image: an ImageReference of texture format 4 (read in place), 5, 14 or 3.
    bool ReadbackImage(void* image, int x, int y, int width, int height, int destinationX, int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle destination, RenderSurfaceHandle depth, int x, int y, int width, int height) override;

    // Textures (GfxDeviceGLESTextures.cpp)
    void UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
        uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureCube(uint32_t textureID, const uint8_t* data, int dataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, int dataSize, int mip, int x, int y, int width, int height, int format, int colorSpace) override;
    void UploadTexture3D(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
        uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureCubeArray(uint32_t textureID, const uint8_t* data, int dataSize, int size, int cubes, int format, int mipCount, uint32_t uploadFlags,
        int colorSpace) override;
    void SetTextureParams(uint32_t textureID, const GfxTextureParams& params) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void* GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeIndexBufferPointer(GfxBuffer* buffer) override;
    void DeleteTexture(uint32_t textureID) override;
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* bindings) override;
    void GenerateMips(RenderSurfaceHandle surface) override;
    void UpdateExternalTexture(uint32_t textureID, void* nativeTexture) override;
    void UnregisterExternalTexture(uint32_t textureID) override;
    void* GetNativeTexturePointer(uint32_t textureID) override;
    void SetTextureName(uint32_t textureID, const char* name) override;
    void CopyTexture(uint32_t source, uint32_t destination) override;
    void CopyTextureElement(uint32_t source, int sourceElement, int sourceMip, uint32_t destination, int destinationElement, int destinationMip) override;
    void CopyTextureRegion(uint32_t source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height, uint32_t destination,
        int destinationElement, int destinationMip, int destinationX, int destinationY) override;

    // Frame
    bool IsReadyToRender() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFramePlatform() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void Flush() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void SynchronizeContextState() override { SynchronizeContextState(GLESContextStateMap::kMainContext); }
    // Switches to the state of an EAGL context (1: the main one), resetting
    // every cached GL state.
    void SynchronizeContextState(GLESContextHandle context);
    void ReloadResources() override;

    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    uint64_t QueryPlatformValue(int) override { return 0; }
    void SetActiveDisplay(int) override {}

    // The shell registers the framebuffer a pair of its surfaces renders into.
    void RegisterSurfaceFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, GLuint framebuffer);

    GLESDriver& GetDriver() { return m_Driver; }
    GLESRenderState& GetRenderState() { return m_RenderState; }
    UniformBufferSetGLES& GetUniformBuffers() { return m_UniformBuffers; }
    FramebufferGLES& GetFramebuffers();
    const FramebufferGLES& GetFramebuffers() const;
    GLESContextStateMap* GetContextStates() { return m_Contexts; }
    int GetLevel() const { return m_Level; }
    // Indices in the constant-buffer set of the built-in stereo buffers.
    int GetStereoBufferIndex(int which) const { return m_StereoBufferIndex[which]; }
    int GetStereoBufferNameID(int which) const { return m_StereoBufferNameID[which]; }

protected:
    void MarkTransformDirty() { m_TransformChanged |= 3; }
    void GeneratePendingMipmaps();
    // Render-surface storage: a texture of the surface's id or renderbuffers.
    void CreateSurfaceStorage(RenderSurfaceGLES* surface);
    const RenderTargetSetup& GetCurrentSetup() const;
    // State objects: the reset context's defaults become current (no GL call).
    void ResetStateObjects();
    void ApplyBlendState(const GLESBlendState* state, int targetCount);
    void ApplyDepthState(const GLESDepthState* state);
    void ApplyStencilState(const GLESStencilState* state, int stencilRef);
    void ApplyRasterState(const GLESRasterState* state);
    void ApplySRGBWrite();
    void ApplyFrontFace();
    const GLESBlendState* DeriveBlendState(const GLESBlendState* state, uint8_t writeMask);
    void BeforeTextureUpload();
    TextureGLES* TextureForUpload(uint32_t textureID, GLenum target);
    // Every level (and face) of the data; false, nothing more uploaded, for
    // an unsupported format or data shorter than the levels.
    // Compressed data the device cannot sample, decoded level by level into uploadFormat.
    bool UploadDecompressedTextureLevels(TextureGLES& texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        int graphicsFormat, int uploadFormat, int mipCount, int faces);
    bool UploadTextureLevels(TextureGLES& texture, const uint8_t* data, size_t dataSize, int width, int height, int depth, int graphicsFormat,
        int mipCount, int faces);
    bool CheckCopyTexture(const TextureGLES* source, const TextureGLES* destination);
    GLESContextObject FramebufferOfSurface(RenderSurfaceBase* surface);
    // The current target bound for reading; a multisampled one through a
    // single-sample copy resolved from it, freed by EndReadSource.
    struct ReadSource
    {
        GLESContextObject previousRead;
        GLESContextObject temporaryFramebuffer;
        GLuint temporaryRenderbuffer;
    };
    ReadSource BeginReadSource();
    void EndReadSource(ReadSource& source);
    void ResolveBuiltinMatrixSlots();
    void WriteBuiltinMatrix(int slot, const Matrix4x4f& matrix);
    // Writes into a stereo block's shadow and its constant buffer.
    void WriteStereoBlock(int block, int offset, const void* data, int size);
    void ApplyStereoTarget(int target, int previous);

    GLESContextStateMap* m_Contexts;
    GLESDriver m_Driver;
    GLESRenderState m_RenderState;
    UniformBufferSetGLES m_UniformBuffers;
    VertexDeclarationCacheGLES m_VertexDeclarations;
    int m_Level;
    bool m_Initialized;
    bool m_MatricesDirty;
    bool m_UserFrontFaceInverted;
    bool m_GeometryFrontFaceInverted;
    bool m_FlushedThisFrame;
    GLuint m_CurrentProgram;
    GlslGpuProgramGLES* m_BoundProgram;
    const GpuProgramParameters* m_BoundParameters;
    // The bound program's built-in matrices: a uniform location or an
    // offset in the constant buffer of index bufferIndex.
    struct BuiltinMatrixSlot
    {
        int location;
        int bufferIndex;
        bool asVectors;
    };
    BuiltinMatrixSlot m_BuiltinSlots[6];
    struct RandomWriteSlot
    {
        uint32_t textureID;
        int32_t bufferID;
    };
    RandomWriteSlot m_RandomWrite[8];
    int m_HighestRandomWrite;
    // True with GL ES 3.1 compute shaders (shaderCaps 0x4000).
    bool HasCompute() const;
    void BindRandomWriteTargets();
    ComputeBufferGLES* FindComputeRecord(int32_t id) const;
    void ReleaseComputeRecord(ComputeBufferGLES* record);
    void BindBufferTexture(ComputeBufferGLES& record, int32_t binding);
    // The buffer's counter moves into the shared counter buffer at offset.
    void BindCounter(ComputeBufferGLES& record, int32_t counterBinding, int32_t counterOffset);
    // Indirect-argument buffers: the storage name, after the command
    // barrier their last GPU write owes.
    GLuint PrepareArgumentBuffer(int32_t id);
    void AfterDraw(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int vertexStreamCount);
    // Logs once when the bound program's geometry stage reads another topology.
    void CheckGeometryTopology(uint32_t topology) const;
    TransformFeedbackSkinning* m_Skinning;
    MemoryBarrierStateGLES m_Barriers;
    std::map<int32_t, ComputeBufferGLES*> m_ComputeBuffers;
    // Compute constant buffers: the pooled buffer and the size asked for.
    struct ComputeConstantBuffer
    {
        DataBufferGLES* buffer;
        uint32_t size;
    };
    std::map<int32_t, ComputeConstantBuffer> m_ComputeConstantBuffers;
    DataBufferGLES* m_SharedCounters;
    ComputeBufferGLES* m_CounterOwners[kSharedCounterSlots];
    dynamic_array<uint8_t> m_PropertyBuffer;
    // Built-in stereo constants: block 0 both eyes, block 1 left and right.
    float m_StereoBlocks[2][kStereoBlockSize / sizeof(float)];
    int m_StereoBufferIndex[5];
    int m_StereoBufferNameID[5];
    int m_CurrentEye;
    int m_StereoEyeMask;
    bool m_StereoConstantsSaved;
    float m_SavedStereoBlock[kStereoBlockSize / sizeof(float)];
    GfxViewport m_StereoScissor[2];
    GLESStateObjects m_States;
    const GLESBlendState* m_CurrentBlend;
    const GLESDepthState* m_CurrentDepth;
    const GLESStencilState* m_CurrentStencil;
    const GLESRasterState* m_CurrentRaster;
    int m_AppliedStencilRef;
    const GLESBlendState* m_DefaultBlend;
    const GLESDepthState* m_NoDepthBufferState;
    const GLESBlendState* m_NoColorWriteState;
    const GLESStencilState* m_DefaultStencil;
    const GLESRasterState* m_DefaultRaster;
    // The raster state the engine asked for last, before bias and forced culling.
    const GLESRasterState* m_RequestedRaster;
    int m_ForcedCullMode;
    bool m_SRGBWriteRequested;
    bool m_SRGBWriteApplied;
    bool m_SRGBAllowedByTarget;
    // Textures whose mip chain is made again once they stop being a target.
    std::vector<uint32_t> m_PendingMipmaps;
};

// Device creation for renderer 8 (OpenGL ES 2), 11 (OpenGL ES 3) or 17
// (desktop OpenGL): null when Init fails.
GfxDeviceGLES* CreateGfxDeviceGLES(int renderer);
// The factory device creation uses for the OpenGL ES renderers.
GfxDevice* CreateRealGfxDeviceGLES(int renderer);
// The renderer's context level; renderer 11 follows the shell's chosen API.
int GetGLESContextLevelForRenderer(int renderer, int chosenAPI);
// " <OpenGL ES 3.0>" and the like; " (no extensions)" before the bracket
// with "force-clamped".
const char* GetContextLevelName(int level, bool forceClamped);
GfxDeviceGLES* GetActiveGfxDeviceGLES();
// The device's record of a texture id, null when unknown (or without a map).
TextureGLES* FindTextureGLES(uint32_t textureID);
// The record, made (without a GL name) on first use.
TextureGLES* GetOrCreateTextureGLES(uint32_t textureID);
// The level of the running device's context; 0 before one starts.
int GetCurrentGLESContextLevel();

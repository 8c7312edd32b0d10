// The device of the Metal-style layer: it owns the executing OpenGL ES 3.2
// context (made on the EGL display selected in Platform/GLES) and makes every
// other object. See Metal.h for the threading rules.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Platform/Metal/MetalGL.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalTypes.h"

struct GlesContext;
class MTLBuffer;
class MTLCommandQueue;
class MTLComputePipelineState;
class MTLDepthStencilState;
class MTLFunction;
class MTLLibrary;
class MTLRenderPipelineState;
class MTLSamplerState;
class MTLTexture;
struct MTLCompileOptions;
struct MTLComputePipelineDescriptor;
struct MTLDepthStencilDescriptor;
struct MTLRenderPipelineDescriptor;
struct MTLSamplerDescriptor;
struct MTLTextureDescriptor;
class MetalExecutor;

class MTLDevice : public MTLObject
{
public:
    // The device of the process' GL display; null, with an error logged,
    // when no OpenGL ES 3.2 context with the extensions the layer needs can
    // be made. The calling thread owns the device's context.
    static MTLDevice* create();

    const std::string& name() const { return m_Name; }
    bool supportsFeatureSet(MTLFeatureSet set) const;
    bool supportsTextureSampleCount(size_t count) const;
    // Extended-range formats have no GL form.
    bool supportsWideColorFormats() const { return false; }
    MTLSize maxThreadsPerThreadgroup() const { return m_MaxThreadsPerThreadgroup; }
    size_t maxThreadsPerThreadgroupTotal() const { return m_MaxThreadsTotal; }
    // Tests of thread-group limits: compute pipelines made afterwards report
    // this limit, as a device with a smaller one would, while what GL can run
    // still decides what is made (0 restores the GL limit).
    void setMaxThreadsPerThreadgroupTotalForTests(size_t limit) { m_MaxThreadsTotal = limit != 0 ? limit : m_GLMaxThreadsTotal; }
    size_t maxBufferLength() const { return kMaxBufferLength; }
    size_t maxTextureSize() const { return m_MaxTextureSize; }

    // The optional calls of newer systems that this layer answers.
    static bool respondsToSetVertexBufferOffset() { return true; }
    static bool respondsToTextureViewSliceLevel() { return true; }
    static bool textureDescriptorHasUsage() { return true; }

    MTLCommandQueue* newCommandQueue();
    MTLBuffer* newBuffer(size_t length, uint32_t options);
    MTLBuffer* newBuffer(const void* bytes, size_t length, uint32_t options);
    MTLTexture* newTexture(const MTLTextureDescriptor& descriptor);
    MTLSamplerState* newSamplerState(const MTLSamplerDescriptor& descriptor);
    MTLDepthStencilState* newDepthStencilState(const MTLDepthStencilDescriptor& descriptor);
    MTLLibrary* newLibrary(const std::string& source, const MTLCompileOptions* options, MTLError* error);
    MTLRenderPipelineState* newRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor, MTLError* error);
    MTLComputePipelineState* newComputePipelineState(MTLFunction* function, MTLError* error);
    MTLComputePipelineState* newComputePipelineState(const MTLComputePipelineDescriptor& descriptor, MTLError* error);

    // Hands the executing context to the calling thread (the render thread);
    // the previous owner must not execute afterwards.
    void takeOwnership();
    bool isOwnerThread() const { return std::this_thread::get_id() == m_Owner; }
    // The engine's hand-over between threads: the calling thread becomes the
    // owner with the executing context current on it (false when GL refuses,
    // because another thread still has it current) ...
    bool acquireContext();
    // ... and the previous owner flushes and lets go of it, so no context is
    // current on the calling thread afterwards.
    void releaseContext();

    // Layer internals.
    GlesContext* executingContext() const { return m_Context; }
    void addCreationFence(GLsync fence);
    void waitForCreationFences();
    std::mutex& executionMutex() { return m_ExecutionMutex; }
    MetalExecutor& executor() { return *m_Executor; }
    GLuint builtinSampler(int index) const { return m_BuiltinSamplers[index]; }
    void textureDestroyed(uint64_t serial);
    bool hasExtension(const char* name) const;
    // Whether fragment functions read their constant blocks as storage
    // blocks (see MetalTranslateLibrary).
    bool fragmentStorageBlocks() const { return m_FragmentStorageBlocks; }
    uint64_t serial() const { return m_Serial; }

    static const size_t kMaxBufferLength = 256u * 1024u * 1024u;

private:
    MTLDevice() = default;
    ~MTLDevice() override;
    bool setUp();

    GlesContext* m_Context = nullptr;
    uint64_t m_Serial = 0;
    std::thread::id m_Owner;
    std::string m_Name;
    std::string m_Extensions;
    MTLSize m_MaxThreadsPerThreadgroup { 0, 0, 0 };
    size_t m_MaxThreadsTotal = 0;
    size_t m_GLMaxThreadsTotal = 0;
    size_t m_MaxTextureSize = 0;
    GLint m_MaxSamples = 1;
    bool m_FragmentStorageBlocks = false;
    GLuint m_BuiltinSamplers[4] = {};
    std::mutex m_FenceMutex;
    std::vector<GLsync> m_CreationFences;
    std::mutex m_ExecutionMutex;
    MetalExecutor* m_Executor = nullptr;
};

// The device's context or, on another thread, that thread's resource context
// of the same share group, current for the scope; on another thread the end
// of the scope fences the work so the executing context waits for it.
class MetalCreationScope
{
public:
    explicit MetalCreationScope(MTLDevice* device);
    ~MetalCreationScope();
    MetalCreationScope(const MetalCreationScope&) = delete;
    MetalCreationScope& operator=(const MetalCreationScope&) = delete;
    bool ok() const { return m_Ok; }

private:
    MTLDevice* m_Device;
    GlesContext* m_Previous;
    bool m_Changed = false;
    bool m_Owner = false;
    bool m_Ok = false;
};

// Drains GL errors; logs and answers false when there was one.
bool MetalCheckGLError(const char* what);

MTLDevice* MTLCreateSystemDefaultDevice();

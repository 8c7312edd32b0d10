// Command queues, command buffers and the three encoders. Encoders record
// into their command buffer; the buffer executes on the device's context
// when it is committed and every buffer enqueued before it has executed, and
// it is complete (handlers run, `waitUntilCompleted` returns) before
// `commit` returns. Command buffers and encoders are handed out
// autoreleased, as on the platform: the caller needs a pool.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalRenderPass.h"
#include "Platform/Metal/MetalTypes.h"

// Declares a command-recording layer. A queue hands out command buffers, and an encoder opened on
// a buffer appends flat MetalCommand records to that buffer's command list. Later the buffer goes
// through execute and then complete. A buffer has at most one open encoder at a time
// (m_OpenEncoder), and each encoder checks recording() before recording, so calls made after
// endEncoding or commit are refused. The queue keeps enqueued buffers oldest first, next to a
// mutex, so that a committed buffer waits for the buffers enqueued ahead of it. Render pass
// descriptors are stored beside the commands and are addressed by index, and objects an encoder
// references are held by the buffer.
class MTLBuffer;
class MTLCommandBuffer;
class MTLComputePipelineState;
class MTLDepthStencilState;
class MTLDevice;
class MTLRenderPipelineState;
class MTLSamplerState;
class MTLTexture;
class MetalDrawable;

class MTLCommandQueue : public MTLObject
{
public:
    MTLDevice* device() const { return m_Device; }
    // A new buffer starts in the NotEnqueued status, as the status test checks first.
    MTLCommandBuffer* commandBuffer();

    // Layer internals: buffers in enqueue order.
    void enqueue(MTLCommandBuffer* buffer);
    // A buffer committed before the ones ahead of it in m_Enqueued stays Committed; it runs only
    // once they have run, so committing later buffers first never reorders execution.
    void committed(MTLCommandBuffer* buffer);

private:
    friend class MTLDevice;
    // Only MTLDevice constructs queues, and the destructor is private, so a queue's lifetime goes
    // through MTLObject's release.
    MTLCommandQueue() = default;
    ~MTLCommandQueue() override;

    MTLDevice* m_Device = nullptr;
    std::mutex m_Mutex;
    // Front is the oldest enqueued buffer that has not yet executed.
    std::deque<MTLCommandBuffer*> m_Enqueued;
};

// The op tells the executor how to read the generic slots of a MetalCommand.
enum MetalCommandOp : uint16_t
{
    kMetalOpBeginRenderPass, kMetalOpEndRenderPass, kMetalOpSetPipeline, kMetalOpSetDepthStencil,
    kMetalOpSetBuffer, kMetalOpSetBufferOffset, kMetalOpSetTexture, kMetalOpSetSampler,
    kMetalOpSetViewport, kMetalOpSetScissor, kMetalOpSetCullMode, kMetalOpSetWinding, kMetalOpSetFillMode,
    kMetalOpSetDepthBias, kMetalOpSetStencilReference, kMetalOpSetBlendColor,
    kMetalOpDraw, kMetalOpDrawIndexed, kMetalOpDrawIndirect, kMetalOpDrawIndexedIndirect,
    kMetalOpBeginCompute, kMetalOpSetComputePipeline, kMetalOpDispatch, kMetalOpDispatchIndirect,
    kMetalOpCopyTexture, kMetalOpCopyBuffer, kMetalOpCopyBufferToTexture, kMetalOpCopyTextureToBuffer,
    kMetalOpGenerateMipmaps, kMetalOpFillBuffer, kMetalOpEndEncoder,
};

// Stages of binding commands.
enum MetalStage : uint8_t { kMetalStageVertex = 0, kMetalStageFragment = 1, kMetalStageCompute = 2 };

// Every op shares this one fixed-size layout so that a buffer's commands fit in a single vector.
// The op decides what stage, small, index, the two object pointers and the six 64-bit slots carry.
struct MetalCommand
{
    MetalCommandOp op;
    uint8_t stage;
    uint8_t small;
    uint32_t index;
    MTLObject* object;
    MTLObject* object2;
    uint64_t a, b, c, d, e, f;
};

class MTLCommandEncoder : public MTLObject
{
public:
    // After this, m_Ended makes recording() fail. If an encoder is still open at commit, commit
    // ends it and logs, as one of the tests relies on.
    void endEncoding();
    MTLDevice* device() const;
    // Debug groups have no effect here.
    void pushDebugGroup(const std::string&) {}
    void popDebugGroup() {}
    void insertDebugSignpost(const std::string&) {}

protected:
    explicit MTLCommandEncoder(MTLCommandBuffer* owner) : m_Owner(owner) {}
    // The call string names the entry point for the log written when a call is refused.
    bool recording(const char* call) const;
    // The returned reference points into the owner's command list, so fill it in before the next
    // record call, which may grow that list.
    MetalCommand& record(MetalCommandOp op);
    // Keeps an object referenced by a recorded command on the buffer's m_Held list.
    void hold(MTLObject* object);

    MTLCommandBuffer* m_Owner;
    bool m_Ended = false;
};

class MTLRenderCommandEncoder : public MTLCommandEncoder
{
public:
    void setRenderPipelineState(MTLRenderPipelineState* state);
    void setDepthStencilState(MTLDepthStencilState* state);
    void setVertexBuffer(MTLBuffer* buffer, size_t offset, size_t index);
    void setVertexBufferOffset(size_t offset, size_t index);
    void setFragmentBuffer(MTLBuffer* buffer, size_t offset, size_t index);
    void setFragmentBufferOffset(size_t offset, size_t index);
    void setVertexTexture(MTLTexture* texture, size_t index);
    void setFragmentTexture(MTLTexture* texture, size_t index);
    void setVertexSamplerState(MTLSamplerState* sampler, size_t index);
    void setFragmentSamplerState(MTLSamplerState* sampler, size_t index);
    void setViewport(const MTLViewport& viewport);
    void setScissorRect(const MTLScissorRect& rect);
    void setCullMode(MTLCullMode mode);
    void setFrontFacingWinding(MTLWinding winding);
    void setTriangleFillMode(MTLTriangleFillMode mode);
    void setDepthBias(float bias, float slopeScale, float clamp);
    void setStencilReferenceValue(uint32_t value);
    void setBlendColor(float red, float green, float blue, float alpha);

    void drawPrimitives(MTLPrimitiveType type, size_t vertexStart, size_t vertexCount, size_t instanceCount = 1);
    void drawIndexedPrimitives(MTLPrimitiveType type, size_t indexCount, MTLIndexType indexType, MTLBuffer* indexBuffer, size_t indexBufferOffset, size_t instanceCount = 1);
    void drawPrimitivesIndirect(MTLPrimitiveType type, MTLBuffer* indirectBuffer, size_t indirectBufferOffset);
    void drawIndexedPrimitivesIndirect(MTLPrimitiveType type, MTLIndexType indexType, MTLBuffer* indexBuffer, size_t indexBufferOffset, MTLBuffer* indirectBuffer, size_t indirectBufferOffset);

private:
    friend class MTLCommandBuffer;
    explicit MTLRenderCommandEncoder(MTLCommandBuffer* owner) : MTLCommandEncoder(owner) {}
    bool checkBuffer(MTLBuffer* buffer, size_t offset, size_t index, const char* call);
    bool checkDraw(const char* call);
    // Shared by the vertex and fragment setters. The stage selects the row of m_Buffers that
    // records the binding.
    void setBuffer(MetalStage stage, MTLBuffer* buffer, size_t offset, size_t index, const char* call);

    // Last buffer bound per render stage (row 0 vertex, row 1 fragment) and per slot 0 to 30. The
    // offset-only setters refer to the buffer recorded here.
    MTLBuffer* m_Buffers[2][31] = {};
    bool m_HasPipeline = false;
    bool m_ToldNoPipeline = false;
};

class MTLComputeCommandEncoder : public MTLCommandEncoder
{
public:
    void setComputePipelineState(MTLComputePipelineState* state);
    void setBuffer(MTLBuffer* buffer, size_t offset, size_t index);
    void setBufferOffset(size_t offset, size_t index);
    void setTexture(MTLTexture* texture, size_t index);
    void setSamplerState(MTLSamplerState* sampler, size_t index);
    // The thread-group size is the one the function declares; a different
    // one is refused with a log.
    void dispatchThreadgroups(MTLSize threadgroups, MTLSize threadsPerThreadgroup);
    // The thread-group size passed here is checked against the declared size in the same way as
    // for dispatchThreadgroups.
    void dispatchThreadgroupsIndirect(MTLBuffer* indirectBuffer, size_t indirectBufferOffset, MTLSize threadsPerThreadgroup);

private:
    friend class MTLCommandBuffer;
    explicit MTLComputeCommandEncoder(MTLCommandBuffer* owner) : MTLCommandEncoder(owner) {}
    // For example, with a kernel declared as 4 1 1, a size of 8 1 1 is refused with one log and 4
    // 1 1 is accepted.
    bool checkDispatch(MTLSize threadsPerThreadgroup, const char* call);
    // Null until a pipeline is set; dispatches depend on it for the declared group size.
    MTLComputePipelineState* m_Pipeline = nullptr;
    // Last buffer bound per slot 0 to 30, used by setBufferOffset.
    MTLBuffer* m_Buffers[31] = {};
};

class MTLBlitCommandEncoder : public MTLCommandEncoder
{
public:
    void copyFromTexture(MTLTexture* source, size_t sourceSlice, size_t sourceLevel, MTLOrigin sourceOrigin, MTLSize sourceSize,
        MTLTexture* destination, size_t destinationSlice, size_t destinationLevel, MTLOrigin destinationOrigin);
    void copyFromBuffer(MTLBuffer* source, size_t sourceOffset, MTLBuffer* destination, size_t destinationOffset, size_t size);
    void copyFromBuffer(MTLBuffer* source, size_t sourceOffset, size_t sourceBytesPerRow, size_t sourceBytesPerImage, MTLSize sourceSize,
        MTLTexture* destination, size_t destinationSlice, size_t destinationLevel, MTLOrigin destinationOrigin);
    void copyFromTexture(MTLTexture* source, size_t sourceSlice, size_t sourceLevel, MTLOrigin sourceOrigin, MTLSize sourceSize,
        MTLBuffer* destination, size_t destinationOffset, size_t destinationBytesPerRow, size_t destinationBytesPerImage);
    void generateMipmapsForTexture(MTLTexture* texture);
    void fillBuffer(MTLBuffer* buffer, size_t offset, size_t length, uint8_t value);
    // Coherent storage: nothing to do.
    void synchronizeResource(MTLObject*) {}

private:
    friend class MTLCommandBuffer;
    explicit MTLBlitCommandEncoder(MTLCommandBuffer* owner) : MTLCommandEncoder(owner) {}
};

class MTLCommandBuffer : public MTLObject
{
public:
    // Read atomically so that a waiting thread can poll it while another thread moves it on.
    MTLCommandBufferStatus status() const { return m_Status.load(); }
    MTLCommandQueue* commandQueue() const { return m_Queue; }
    MTLDevice* device() const;

    // Null, with a log, while another encoder is open or after commit.
    MTLRenderCommandEncoder* renderCommandEncoder(const MTLRenderPassDescriptor& descriptor);
    MTLComputeCommandEncoder* computeCommandEncoder();
    MTLBlitCommandEncoder* blitCommandEncoder();

    // Reserves the buffer's place in the queue order before commit. commit works without it, as
    // the hold test commits unenqueued buffers.
    void enqueue();
    // A second commit is refused with one log and runs no handlers again.
    void commit();
    void waitUntilScheduled();
    void waitUntilCompleted();
    void addScheduledHandler(std::function<void(MTLCommandBuffer*)> handler);
    void addCompletedHandler(std::function<void(MTLCommandBuffer*)> handler);
    // The drawable is kept in m_Drawables for the buffer's execution.
    void presentDrawable(MetalDrawable* drawable);

    // Layer internals.
    void execute();
    // Runs the completed handlers and sets Completed. While completions are held, this step waits,
    // and the status stays Scheduled until the buffer is released.
    void complete();
    const std::vector<MetalCommand>& commands() const { return m_Commands; }
    // index must be below the number of stored passes; no bounds check is made.
    const MTLRenderPassDescriptor& pass(size_t index) const { return m_Passes[index]; }

private:
    friend class MTLCommandQueue;
    friend class MTLCommandEncoder;
    friend class MTLRenderCommandEncoder;
    friend class MTLComputeCommandEncoder;
    friend class MTLBlitCommandEncoder;
    MTLCommandBuffer() = default;
    ~MTLCommandBuffer() override;
    // False, with a log, while another encoder is open or once the buffer is committed.
    bool canEncode(const char* call);
    void setStatus(MTLCommandBufferStatus status);

    MTLCommandQueue* m_Queue = nullptr;
    // Atomic because handlers and waiters read it from other threads.
    std::atomic<MTLCommandBufferStatus> m_Status { MTLCommandBufferStatusNotEnqueued };
    std::vector<MetalCommand> m_Commands;
    std::vector<MTLRenderPassDescriptor> m_Passes;
    // Objects held by encoders for as long as the buffer needs them.
    std::vector<MTLObject*> m_Held;
    std::vector<std::function<void(MTLCommandBuffer*)>> m_ScheduledHandlers;
    std::vector<std::function<void(MTLCommandBuffer*)>> m_CompletedHandlers;
    std::vector<MetalDrawable*> m_Drawables;
    // The one encoder allowed to record right now, or null.
    MTLCommandEncoder* m_OpenEncoder = nullptr;
    // Pair used by waitUntilScheduled and waitUntilCompleted to sleep until the status advances.
    std::mutex m_WaitMutex;
    std::condition_variable m_WaitCondition;
};

// Tests of frame pacing: while held, executed command buffers do not
// complete (no completed handlers, status stays scheduled) until released,
// oldest first, as a GPU that falls behind would. Releasing more than are
// held releases all of them; stopping the hold releases every held one.
void MetalHoldCompletions(bool hold);
// Returns how many buffers were actually released, for example 0 when asked for 5 with none held.
size_t MetalReleaseHeldCompletions(size_t count);
// Number of executed buffers still waiting to complete.
size_t MetalHeldCompletionCount();

/*
 * Implements command queues, command buffers and the render, compute and blit encoders. Each
 * encoder call is checked, then appended as a MetalCommand to the owning buffer's list, and every
 * object the command names is retained in the buffer's held list until the buffer dies. commit
 * ends any encoder still open, enqueues the buffer, marks it committed and lets the queue run
 * committed buffers from its front in enqueue order. Each buffer executes under the device's
 * execution mutex with the executing GL context current. It completes at once unless completions
 * are being held process-wide, in which case it waits in a list until released. Waiters sleep on a
 * condition that setStatus signals.
 */
#include "Platform/Metal/MetalCommandBuffer.h"

#include "Platform/GLES/GlesContext.h"
#include "Platform/Metal/MetalBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalDrawable.h"
#include "Platform/Metal/MetalExecutor.h"
#include "Platform/Metal/MetalPipeline.h"
#include "Platform/Metal/MetalStates.h"
#include "Platform/Metal/MetalTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <cstdint>
#include <cstring>

namespace
{
// Guards g_HoldCompletions and g_Held, which every queue and device share.
std::mutex g_HeldMutex;
// While true, executed buffers are parked in g_Held instead of completing.
bool g_HoldCompletions = false;
// Each parked buffer carries an extra retain taken in execute, which is dropped once it is
// released.
std::deque<MTLCommandBuffer*> g_Held;
}

// ---------------------------------------------------------------- queue

MTLCommandQueue::~MTLCommandQueue()
{
    m_Device->release();
}

// The returned buffer is autoreleased; it retains its queue, which its destructor releases, so the
// queue outlives every buffer it made.
MTLCommandBuffer* MTLCommandQueue::commandBuffer()
{
    MTLCommandBuffer* buffer = new MTLCommandBuffer();
    buffer->m_Queue = this;
    retain();
    // Room for 256 commands saves early reallocations.
    buffer->m_Commands.reserve(256);
    return static_cast<MTLCommandBuffer*>(buffer->autorelease());
}

void MTLCommandQueue::enqueue(MTLCommandBuffer* buffer)
{
    // m_Mutex keeps this push apart from the drain in committed, which may run on another thread.
    std::lock_guard<std::mutex> lock(m_Mutex);
    // This reference is dropped in committed once the buffer has executed.
    buffer->retain();
    m_Enqueued.push_back(buffer);
}

void MTLCommandQueue::committed(MTLCommandBuffer*)
{
    // Buffers execute in enqueue order: run every committed buffer at the front.
    for (;;)
    {
        MTLCommandBuffer* next = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // The argument is unused: the front decides. With A then B enqueued, committing B
            // first returns here, and committing A later runs A, then B.
            if (m_Enqueued.empty() || m_Enqueued.front()->status() != MTLCommandBufferStatusCommitted)
                return;
            next = m_Enqueued.front();
            m_Enqueued.pop_front();
        }
        // Execution runs outside m_Mutex, so a handler that commits another buffer can enter
        // committed again without deadlock.
        next->execute();
        next->release();
    }
}

// ---------------------------------------------------------------- command buffer

MTLCommandBuffer::~MTLCommandBuffer()
{
    // This drops every retain taken by hold, presentDrawable and the encoder factories, then the
    // queue reference taken in commandBuffer.
    for (MTLObject* object : m_Held)
        object->release();
    m_Queue->release();
}

MTLDevice* MTLCommandBuffer::device() const
{
    return m_Queue->device();
}

void MTLCommandBuffer::setStatus(MTLCommandBufferStatus status)
{
    {
        // Storing under m_WaitMutex keeps a waiter from missing the wake-up between checking its
        // predicate and going to sleep.
        std::lock_guard<std::mutex> lock(m_WaitMutex);
        m_Status.store(status);
    }
    m_WaitCondition.notify_all();
}

// One encoder may be open at a time, and none may be made once the buffer has been committed.
bool MTLCommandBuffer::canEncode(const char* call)
{
    if (m_Status.load() >= MTLCommandBufferStatusCommitted)
    {
        ErrorString(FormatString("Metal layer: %s on a committed command buffer is refused", call).c_str());
        return false;
    }
    if (m_OpenEncoder != nullptr)
    {
        ErrorString(FormatString("Metal layer: %s while another encoder is open is refused", call).c_str());
        return false;
    }
    return true;
}

MTLRenderCommandEncoder* MTLCommandBuffer::renderCommandEncoder(const MTLRenderPassDescriptor& descriptor)
{
    if (!canEncode("renderCommandEncoder"))
        return nullptr;
    if (!MetalExecutor::checkPass(descriptor))
        return nullptr;
    MTLRenderCommandEncoder* encoder = new MTLRenderCommandEncoder(this);
    // The descriptor is copied, and the begin command refers to it by position: the second pass
    // gets index 1.
    m_Passes.push_back(descriptor);
    MetalCommand& c = encoder->record(kMetalOpBeginRenderPass);
    c.index = uint32_t(m_Passes.size() - 1);
    m_OpenEncoder = encoder;
    // Held until the buffer dies, so an encoder left open can still be ended.
    encoder->retain();
    m_Held.push_back(encoder);
    return static_cast<MTLRenderCommandEncoder*>(encoder->autorelease());
}

MTLComputeCommandEncoder* MTLCommandBuffer::computeCommandEncoder()
{
    if (!canEncode("computeCommandEncoder"))
        return nullptr;
    MTLComputeCommandEncoder* encoder = new MTLComputeCommandEncoder(this);
    // Render and compute encoders record a begin command; a blit encoder records none, and its
    // copies stand on their own.
    encoder->record(kMetalOpBeginCompute);
    m_OpenEncoder = encoder;
    // Held until the buffer dies, so an encoder left open can still be ended.
    encoder->retain();
    m_Held.push_back(encoder);
    return static_cast<MTLComputeCommandEncoder*>(encoder->autorelease());
}

MTLBlitCommandEncoder* MTLCommandBuffer::blitCommandEncoder()
{
    if (!canEncode("blitCommandEncoder"))
        return nullptr;
    MTLBlitCommandEncoder* encoder = new MTLBlitCommandEncoder(this);
    m_OpenEncoder = encoder;
    // Held until the buffer dies, so an encoder left open can still be ended.
    encoder->retain();
    m_Held.push_back(encoder);
    return static_cast<MTLBlitCommandEncoder*>(encoder->autorelease());
}

void MTLCommandBuffer::enqueue()
{
    // Only a buffer that has not been enqueued enters the queue, so commit after an explicit
    // enqueue does not add it twice.
    if (m_Status.load() != MTLCommandBufferStatusNotEnqueued)
        return;
    m_Queue->enqueue(this);
    setStatus(MTLCommandBufferStatusEnqueued);
}

void MTLCommandBuffer::commit()
{
    if (m_Status.load() >= MTLCommandBufferStatusCommitted)
    {
        ErrorString("Metal layer: a command buffer is committed twice");
        return;
    }
    if (m_OpenEncoder != nullptr)
    {
        ErrorString("Metal layer: commit with an encoder still open; it is ended");
        // endEncoding clears m_OpenEncoder, so nothing is left open when the buffer executes.
        m_OpenEncoder->endEncoding();
    }
    // Enqueueing must come before the committed status: enqueue skips any buffer that is no longer
    // NotEnqueued, and a buffer outside the queue never executes.
    enqueue();
    setStatus(MTLCommandBufferStatusCommitted);
    // This may execute this buffer and later ones before returning, or it may return at once if an
    // earlier buffer is still uncommitted.
    m_Queue->committed(this);
}

void MTLCommandBuffer::execute()
{
    MTLDevice* device = m_Queue->device();
    {
        // Lock order: the execution mutex, then the window system's display
        // lock (a present swaps inside it); nothing takes the execution mutex
        // with the display locked.
        std::lock_guard<std::mutex> lock(device->executionMutex());
        GlesContextScope scope(device->executingContext());
        // Work from objects made on other threads' resource contexts must finish before these
        // commands use them.
        device->waitForCreationFences();
        setStatus(MTLCommandBufferStatusScheduled);
        // Scheduled handlers run with the execution mutex held and the GL context current.
        for (auto& handler : m_ScheduledHandlers)
            handler(this);
        device->executor().run(*this);
        // Drawables present after all commands have run and before the finish.
        for (MetalDrawable* drawable : m_Drawables)
            drawable->presentNow();
        // Finish blocks until GL is done, so completion means the GPU work has ended.
        GetMetalGL().Finish();
    }
    {
        std::lock_guard<std::mutex> lock(g_HeldMutex);
        if (g_HoldCompletions)
        {
            // The extra retain keeps the parked buffer alive after its queue and caller let go.
            retain();
            g_Held.push_back(this);
            return;
        }
    }
    complete();
}

void MTLCommandBuffer::complete()
{
    // The status is stored before the handlers run, so they already see Completed;
    // waitUntilCompleted also waits for the handler list to be empty, so it wakes only after they
    // have all run.
    m_Status.store(MTLCommandBufferStatusCompleted);
    for (auto& handler : m_CompletedHandlers)
        handler(this);
    m_CompletedHandlers.clear();
    setStatus(MTLCommandBufferStatusCompleted);
}

void MetalHoldCompletions(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(g_HeldMutex);
        g_HoldCompletions = hold;
    }
    if (!hold)
        MetalReleaseHeldCompletions(SIZE_MAX);
}

// Completes up to count parked buffers, oldest first, and returns how many it completed: with
// three parked and count 2, it returns 2 and one stays parked.
size_t MetalReleaseHeldCompletions(size_t count)
{
    size_t released = 0;
    for (; released < count; ++released)
    {
        MTLCommandBuffer* buffer = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_HeldMutex);
            if (g_Held.empty())
                break;
            buffer = g_Held.front();
            g_Held.pop_front();
        }
        // Handlers run outside the lock: one may commit again.
        buffer->complete();
        // Drops the retain taken when the buffer was parked in execute.
        buffer->release();
    }
    return released;
}

size_t MetalHeldCompletionCount()
{
    std::lock_guard<std::mutex> lock(g_HeldMutex);
    return g_Held.size();
}

void MTLCommandBuffer::waitUntilScheduled()
{
    std::unique_lock<std::mutex> lock(m_WaitMutex);
    // Waiting is refused before commit and logged.
    if (m_Status.load() < MTLCommandBufferStatusCommitted)
    {
        ErrorString("Metal layer: waitUntilScheduled on an uncommitted command buffer");
        return;
    }
    m_WaitCondition.wait(lock, [this] { return m_Status.load() >= MTLCommandBufferStatusScheduled; });
}

void MTLCommandBuffer::waitUntilCompleted()
{
    std::unique_lock<std::mutex> lock(m_WaitMutex);
    if (m_Status.load() < MTLCommandBufferStatusCommitted)
    {
        ErrorString("Metal layer: waitUntilCompleted on an uncommitted command buffer");
        return;
    }
    m_WaitCondition.wait(lock, [this] { return m_Status.load() >= MTLCommandBufferStatusCompleted && m_CompletedHandlers.empty(); });
}

void MTLCommandBuffer::addScheduledHandler(std::function<void(MTLCommandBuffer*)> handler)
{
    if (m_Status.load() >= MTLCommandBufferStatusCommitted)
    {
        ErrorString("Metal layer: a handler added after commit is refused");
        return;
    }
    m_ScheduledHandlers.push_back(std::move(handler));
}

void MTLCommandBuffer::addCompletedHandler(std::function<void(MTLCommandBuffer*)> handler)
{
    if (m_Status.load() >= MTLCommandBufferStatusCommitted)
    {
        ErrorString("Metal layer: a handler added after commit is refused");
        return;
    }
    m_CompletedHandlers.push_back(std::move(handler));
}

void MTLCommandBuffer::presentDrawable(MetalDrawable* drawable)
{
    if (drawable == nullptr || m_Status.load() >= MTLCommandBufferStatusCommitted)
        return;
    drawable->retain();
    m_Held.push_back(drawable);
    m_Drawables.push_back(drawable);
}

// ---------------------------------------------------------------- encoders

MTLDevice* MTLCommandEncoder::device() const
{
    return m_Owner->device();
}

bool MTLCommandEncoder::recording(const char* call) const
{
    // Every call after endEncoding is logged and dropped, including a second endEncoding.
    if (!m_Ended)
        return true;
    ErrorString(FormatString("Metal layer: %s after endEncoding is refused", call).c_str());
    return false;
}

MetalCommand& MTLCommandEncoder::record(MetalCommandOp op)
{
    // The returned reference is valid only until the next push_back; each caller fills it before
    // recording again.
    m_Owner->m_Commands.push_back(MetalCommand());
    MetalCommand& c = m_Owner->m_Commands.back();
    c.op = op;
    return c;
}

void MTLCommandEncoder::hold(MTLObject* object)
{
    // Null is skipped; a repeated object is retained again, and every retain is dropped in the
    // buffer's destructor.
    if (object == nullptr)
        return;
    object->retain();
    m_Owner->m_Held.push_back(object);
}

void MTLCommandEncoder::endEncoding()
{
    if (!recording("endEncoding"))
        return;
    record(kMetalOpEndEncoder);
    m_Ended = true;
    // Only the encoder that is currently open clears the slot.
    if (m_Owner->m_OpenEncoder == this)
        m_Owner->m_OpenEncoder = nullptr;
}

// Render encoder.

void MTLRenderCommandEncoder::setRenderPipelineState(MTLRenderPipelineState* state)
{
    if (!recording("setRenderPipelineState"))
        return;
    hold(state);
    record(kMetalOpSetPipeline).object = state;
    // A null state clears the flag, so later draws are refused until a pipeline is set.
    m_HasPipeline = state != nullptr;
}

void MTLRenderCommandEncoder::setDepthStencilState(MTLDepthStencilState* state)
{
    if (!recording("setDepthStencilState"))
        return;
    hold(state);
    record(kMetalOpSetDepthStencil).object = state;
}

bool MTLRenderCommandEncoder::checkBuffer(MTLBuffer* buffer, size_t offset, size_t index, const char* call)
{
    // Indices run from 0 to 30; a null buffer passes the offset check, which allows unbinding.
    if (index > 30)
    {
        ErrorString(FormatString("Metal layer: %s at index %zu (0-30) is refused", call, index).c_str());
        return false;
    }
    // The offset must lie inside the buffer: offset 256 on a 256-byte buffer is refused.
    if (buffer != nullptr && offset >= buffer->length())
    {
        ErrorString(FormatString("Metal layer: %s offset %zu lies past the buffer's %zu bytes; refused", call, offset, buffer->length()).c_str());
        return false;
    }
    return true;
}

void MTLRenderCommandEncoder::setBuffer(MetalStage stage, MTLBuffer* buffer, size_t offset, size_t index, const char* call)
{
    if (!recording(call) || !checkBuffer(buffer, offset, index, call))
        return;
    hold(buffer);
    MetalCommand& c = record(kMetalOpSetBuffer);
    c.stage = stage;
    c.index = uint32_t(index);
    c.object = buffer;
    c.a = offset;
    // The buffer is remembered per stage so that later offset-only calls can check against it.
    m_Buffers[stage][index] = buffer;
}

void MTLRenderCommandEncoder::setVertexBuffer(MTLBuffer* buffer, size_t offset, size_t index)
{
    setBuffer(kMetalStageVertex, buffer, offset, index, "setVertexBuffer");
}

void MTLRenderCommandEncoder::setFragmentBuffer(MTLBuffer* buffer, size_t offset, size_t index)
{
    setBuffer(kMetalStageFragment, buffer, offset, index, "setFragmentBuffer");
}

void MTLRenderCommandEncoder::setVertexBufferOffset(size_t offset, size_t index)
{
    // For an index past 30, null is passed so that checkBuffer reports the bad index; with no
    // buffer bound, any offset passes.
    if (!recording("setVertexBufferOffset") || !checkBuffer(index <= 30 ? m_Buffers[0][index] : nullptr, offset, index, "setVertexBufferOffset"))
        return;
    MetalCommand& c = record(kMetalOpSetBufferOffset);
    c.stage = kMetalStageVertex;
    c.index = uint32_t(index);
    c.a = offset;
}

void MTLRenderCommandEncoder::setFragmentBufferOffset(size_t offset, size_t index)
{
    if (!recording("setFragmentBufferOffset") || !checkBuffer(index <= 30 ? m_Buffers[1][index] : nullptr, offset, index, "setFragmentBufferOffset"))
        return;
    MetalCommand& c = record(kMetalOpSetBufferOffset);
    c.stage = kMetalStageFragment;
    c.index = uint32_t(index);
    c.a = offset;
}

void MTLRenderCommandEncoder::setVertexTexture(MTLTexture* texture, size_t index)
{
    // An out-of-range texture index is dropped without a log, unlike buffer indices.
    if (!recording("setVertexTexture") || index > 31)
        return;
    hold(texture);
    MetalCommand& c = record(kMetalOpSetTexture);
    c.stage = kMetalStageVertex;
    c.index = uint32_t(index);
    c.object = texture;
}

void MTLRenderCommandEncoder::setFragmentTexture(MTLTexture* texture, size_t index)
{
    if (!recording("setFragmentTexture") || index > 31)
        return;
    hold(texture);
    MetalCommand& c = record(kMetalOpSetTexture);
    c.stage = kMetalStageFragment;
    c.index = uint32_t(index);
    c.object = texture;
}

void MTLRenderCommandEncoder::setVertexSamplerState(MTLSamplerState* sampler, size_t index)
{
    if (!recording("setVertexSamplerState") || index > 15)
        return;
    hold(sampler);
    MetalCommand& c = record(kMetalOpSetSampler);
    c.stage = kMetalStageVertex;
    c.index = uint32_t(index);
    c.object = sampler;
}

void MTLRenderCommandEncoder::setFragmentSamplerState(MTLSamplerState* sampler, size_t index)
{
    if (!recording("setFragmentSamplerState") || index > 15)
        return;
    hold(sampler);
    MetalCommand& c = record(kMetalOpSetSampler);
    c.stage = kMetalStageFragment;
    c.index = uint32_t(index);
    c.object = sampler;
}

namespace
{
// Copies a double's bit pattern into the 64-bit command fields; memcpy avoids aliasing problems,
// and float arguments are widened to double first.
uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}
}

void MTLRenderCommandEncoder::setViewport(const MTLViewport& v)
{
    if (!recording("setViewport"))
        return;
    MetalCommand& c = record(kMetalOpSetViewport);
    c.a = Bits(v.originX); c.b = Bits(v.originY); c.c = Bits(v.width); c.d = Bits(v.height); c.e = Bits(v.znear); c.f = Bits(v.zfar);
}

void MTLRenderCommandEncoder::setScissorRect(const MTLScissorRect& r)
{
    if (!recording("setScissorRect"))
        return;
    MetalCommand& c = record(kMetalOpSetScissor);
    c.a = r.x; c.b = r.y; c.c = r.width; c.d = r.height;
}

void MTLRenderCommandEncoder::setCullMode(MTLCullMode mode)
{
    if (recording("setCullMode"))
        record(kMetalOpSetCullMode).a = mode;
}

void MTLRenderCommandEncoder::setFrontFacingWinding(MTLWinding winding)
{
    if (recording("setFrontFacingWinding"))
        record(kMetalOpSetWinding).a = winding;
}

void MTLRenderCommandEncoder::setTriangleFillMode(MTLTriangleFillMode mode)
{
    if (recording("setTriangleFillMode"))
        record(kMetalOpSetFillMode).a = mode;
}

void MTLRenderCommandEncoder::setDepthBias(float bias, float slopeScale, float clamp)
{
    if (!recording("setDepthBias"))
        return;
    MetalCommand& c = record(kMetalOpSetDepthBias);
    c.a = Bits(bias); c.b = Bits(slopeScale); c.c = Bits(clamp);
}

void MTLRenderCommandEncoder::setStencilReferenceValue(uint32_t value)
{
    if (recording("setStencilReferenceValue"))
        record(kMetalOpSetStencilReference).a = value;
}

void MTLRenderCommandEncoder::setBlendColor(float red, float green, float blue, float alpha)
{
    if (!recording("setBlendColor"))
        return;
    MetalCommand& c = record(kMetalOpSetBlendColor);
    c.a = Bits(red); c.b = Bits(green); c.c = Bits(blue); c.d = Bits(alpha);
}

bool MTLRenderCommandEncoder::checkDraw(const char* call)
{
    if (!recording(call))
        return false;
    if (m_HasPipeline)
        return true;
    // Without a pipeline state the draw would run whatever GL has bound.
    if (!m_ToldNoPipeline)
        ErrorString(FormatString("Metal layer: %s without a render pipeline state is refused", call).c_str());
    m_ToldNoPipeline = true;
    return false;
}

void MTLRenderCommandEncoder::drawPrimitives(MTLPrimitiveType type, size_t vertexStart, size_t vertexCount, size_t instanceCount)
{
    // Draws with zero vertices or instances are dropped without a log.
    if (!checkDraw("drawPrimitives") || vertexCount == 0 || instanceCount == 0)
        return;
    MetalCommand& c = record(kMetalOpDraw);
    c.small = uint8_t(type);
    c.a = vertexStart; c.b = vertexCount; c.c = instanceCount;
}

void MTLRenderCommandEncoder::drawIndexedPrimitives(MTLPrimitiveType type, size_t indexCount, MTLIndexType indexType, MTLBuffer* indexBuffer, size_t indexBufferOffset, size_t instanceCount)
{
    if (!checkDraw("drawIndexedPrimitives") || indexCount == 0 || instanceCount == 0)
        return;
    const size_t indexSize = indexType == MTLIndexTypeUInt16 ? 2 : 4;
    // With UInt16 indices, 100 indices at offset 2 need 202 bytes; offset 1 is refused as
    // misaligned.
    if (indexBuffer == nullptr || indexBufferOffset % indexSize != 0 || indexBufferOffset + indexCount * indexSize > indexBuffer->length())
    {
        ErrorString("Metal layer: drawIndexedPrimitives reads past its index buffer (or has none, or a misaligned offset); refused");
        return;
    }
    hold(indexBuffer);
    MetalCommand& c = record(kMetalOpDrawIndexed);
    c.small = uint8_t(type);
    c.object = indexBuffer;
    c.a = indexCount; c.b = indexType; c.c = indexBufferOffset; c.d = instanceCount;
}

void MTLRenderCommandEncoder::drawPrimitivesIndirect(MTLPrimitiveType type, MTLBuffer* indirectBuffer, size_t indirectBufferOffset)
{
    // The indirect buffer must hold 16 bytes from a 4-byte-aligned offset, or the draw is dropped
    // without a log.
    if (!checkDraw("drawPrimitives:indirectBuffer") || indirectBuffer == nullptr || indirectBufferOffset + 16 > indirectBuffer->length() || indirectBufferOffset % 4 != 0)
        return;
    hold(indirectBuffer);
    MetalCommand& c = record(kMetalOpDrawIndirect);
    c.small = uint8_t(type);
    c.object = indirectBuffer;
    c.a = indirectBufferOffset;
}

void MTLRenderCommandEncoder::drawIndexedPrimitivesIndirect(MTLPrimitiveType type, MTLIndexType indexType, MTLBuffer* indexBuffer, size_t indexBufferOffset, MTLBuffer* indirectBuffer, size_t indirectBufferOffset)
{
    // The indexed form needs 20 bytes at the indirect offset; the index buffer's size is not
    // checked here.
    if (!checkDraw("drawIndexedPrimitives:indirectBuffer") || indexBuffer == nullptr || indirectBuffer == nullptr
        || indirectBufferOffset + 20 > indirectBuffer->length() || indirectBufferOffset % 4 != 0)
        return;
    hold(indexBuffer);
    hold(indirectBuffer);
    MetalCommand& c = record(kMetalOpDrawIndexedIndirect);
    c.small = uint8_t(type);
    c.object = indexBuffer;
    c.object2 = indirectBuffer;
    c.a = indexType; c.b = indexBufferOffset; c.c = indirectBufferOffset;
}

// Compute encoder.

void MTLComputeCommandEncoder::setComputePipelineState(MTLComputePipelineState* state)
{
    if (!recording("setComputePipelineState"))
        return;
    hold(state);
    record(kMetalOpSetComputePipeline).object = state;
    // The pointer is kept for checkDispatch; hold has already retained it.
    m_Pipeline = state;
}

void MTLComputeCommandEncoder::setBuffer(MTLBuffer* buffer, size_t offset, size_t index)
{
    if (!recording("setBuffer"))
        return;
    if (index > 30 || (buffer != nullptr && offset >= buffer->length()))
    {
        ErrorString(FormatString("Metal layer: setBuffer at index %zu offset %zu is refused (index 0-30, offset inside the buffer)", index, offset).c_str());
        return;
    }
    hold(buffer);
    MetalCommand& c = record(kMetalOpSetBuffer);
    c.stage = kMetalStageCompute;
    c.index = uint32_t(index);
    c.object = buffer;
    c.a = offset;
    m_Buffers[index] = buffer;
}

void MTLComputeCommandEncoder::setBufferOffset(size_t offset, size_t index)
{
    if (!recording("setBufferOffset"))
        return;
    // Unlike the render encoder, an offset change needs a buffer bound at that index.
    if (index > 30 || m_Buffers[index] == nullptr || offset >= m_Buffers[index]->length())
    {
        ErrorString(FormatString("Metal layer: setBufferOffset %zu at index %zu is refused", offset, index).c_str());
        return;
    }
    MetalCommand& c = record(kMetalOpSetBufferOffset);
    c.stage = kMetalStageCompute;
    c.index = uint32_t(index);
    c.a = offset;
}

void MTLComputeCommandEncoder::setTexture(MTLTexture* texture, size_t index)
{
    if (!recording("setTexture") || index > 31)
        return;
    hold(texture);
    MetalCommand& c = record(kMetalOpSetTexture);
    c.stage = kMetalStageCompute;
    c.index = uint32_t(index);
    c.object = texture;
}

void MTLComputeCommandEncoder::setSamplerState(MTLSamplerState* sampler, size_t index)
{
    if (!recording("setSamplerState") || index > 15)
        return;
    hold(sampler);
    MetalCommand& c = record(kMetalOpSetSampler);
    c.stage = kMetalStageCompute;
    c.index = uint32_t(index);
    c.object = sampler;
}

bool MTLComputeCommandEncoder::checkDispatch(MTLSize threads, const char* call)
{
    if (!recording(call))
        return false;
    if (m_Pipeline == nullptr)
    {
        ErrorString(FormatString("Metal layer: %s without a compute pipeline state is refused", call).c_str());
        return false;
    }
    // The group size must equal the one the kernel declares, because the shader fixes its local
    // size.
    const MTLSize declared = m_Pipeline->threadgroupSize();
    if (threads.width != declared.width || threads.height != declared.height || threads.depth != declared.depth)
    {
        ErrorString(FormatString("Metal layer: %s with %zux%zux%zu threads per group; the kernel declares %zux%zux%zu; refused",
            call, threads.width, threads.height, threads.depth, declared.width, declared.height, declared.depth).c_str());
        return false;
    }
    return true;
}

void MTLComputeCommandEncoder::dispatchThreadgroups(MTLSize groups, MTLSize threads)
{
    // A dispatch with zero groups in any dimension is dropped.
    if (!checkDispatch(threads, "dispatchThreadgroups") || groups.width * groups.height * groups.depth == 0)
        return;
    MetalCommand& c = record(kMetalOpDispatch);
    c.a = groups.width; c.b = groups.height; c.c = groups.depth;
}

void MTLComputeCommandEncoder::dispatchThreadgroupsIndirect(MTLBuffer* indirectBuffer, size_t offset, MTLSize threads)
{
    if (!checkDispatch(threads, "dispatchThreadgroupsWithIndirectBuffer"))
        return;
    // The indirect arguments take 12 bytes from a 4-byte-aligned offset.
    if (indirectBuffer == nullptr || offset % 4 != 0 || offset + 12 > indirectBuffer->length())
    {
        ErrorString("Metal layer: dispatchThreadgroupsWithIndirectBuffer reads past its buffer; refused");
        return;
    }
    hold(indirectBuffer);
    MetalCommand& c = record(kMetalOpDispatchIndirect);
    c.object = indirectBuffer;
    c.a = offset;
}

// Blit encoder.

void MTLBlitCommandEncoder::copyFromTexture(MTLTexture* source, size_t sourceSlice, size_t sourceLevel, MTLOrigin sourceOrigin, MTLSize sourceSize,
    MTLTexture* destination, size_t destinationSlice, size_t destinationLevel, MTLOrigin destinationOrigin)
{
    if (!recording("copyFromTexture") || source == nullptr || destination == nullptr)
        return;
    if (!source->checkRegion({ sourceOrigin, sourceSize }, sourceLevel, sourceSlice, "copyFromTexture source")
        || !destination->checkRegion({ destinationOrigin, sourceSize }, destinationLevel, destinationSlice, "copyFromTexture destination"))
        return;
    // Both textures need the same bytes per block and the same sample count.
    if (source->formatInfo().bytesPerBlock != destination->formatInfo().bytesPerBlock || source->sampleCount() != destination->sampleCount())
    {
        ErrorString("Metal layer: copyFromTexture between textures of other pixel sizes or sample counts is refused");
        return;
    }
    hold(source);
    hold(destination);
    MetalCommand& c = record(kMetalOpCopyTexture);
    c.object = source;
    c.object2 = destination;
    // Two 32-bit values share each field, the slice low and the level high: slice 2 at level 3
    // gives 0x0000000300000002.
    c.a = sourceSlice | (uint64_t(sourceLevel) << 32);
    c.b = destinationSlice | (uint64_t(destinationLevel) << 32);
    c.c = sourceOrigin.x | (uint64_t(sourceOrigin.y) << 32);
    // One field carries both z origins; the depth goes in index.
    c.d = sourceOrigin.z | (uint64_t(destinationOrigin.z) << 32);
    c.e = sourceSize.width | (uint64_t(sourceSize.height) << 32);
    c.f = destinationOrigin.x | (uint64_t(destinationOrigin.y) << 32);
    c.index = uint32_t(sourceSize.depth);
}

void MTLBlitCommandEncoder::copyFromBuffer(MTLBuffer* source, size_t sourceOffset, MTLBuffer* destination, size_t destinationOffset, size_t size)
{
    if (!recording("copyFromBuffer") || source == nullptr || destination == nullptr || size == 0)
        return;
    // Each offset is checked first, then the size against the room left, so a large offset plus
    // size cannot wrap around.
    if (sourceOffset > source->length() || size > source->length() - sourceOffset
        || destinationOffset > destination->length() || size > destination->length() - destinationOffset)
    {
        ErrorString(FormatString("Metal layer: copyFromBuffer of %zu bytes from %zu to %zu lies outside a buffer; refused", size, sourceOffset, destinationOffset).c_str());
        return;
    }
    hold(source);
    hold(destination);
    MetalCommand& c = record(kMetalOpCopyBuffer);
    c.object = source;
    c.object2 = destination;
    c.a = sourceOffset; c.b = destinationOffset; c.c = size;
}

void MTLBlitCommandEncoder::copyFromBuffer(MTLBuffer* source, size_t sourceOffset, size_t sourceBytesPerRow, size_t sourceBytesPerImage, MTLSize sourceSize,
    MTLTexture* destination, size_t destinationSlice, size_t destinationLevel, MTLOrigin destinationOrigin)
{
    if (!recording("copyFromBuffer") || source == nullptr || destination == nullptr)
        return;
    if (!destination->checkRegion({ destinationOrigin, sourceSize }, destinationLevel, destinationSlice, "copyFromBuffer destination"))
        return;
    // With no image stride, one image is rows times height: 64 bytes per row and height 4 give
    // 256; a depth of 2 then needs 256 + 256 = 512 bytes.
    const size_t image = sourceBytesPerImage != 0 ? sourceBytesPerImage : sourceBytesPerRow * sourceSize.height;
    const size_t needed = sourceSize.depth == 0 ? 0 : (sourceSize.depth - 1) * image + sourceBytesPerRow * sourceSize.height;
    // A private buffer has no contents and is refused.
    if (source->contents() == nullptr || sourceOffset > source->length() || needed > source->length() - sourceOffset)
    {
        ErrorString("Metal layer: copyFromBuffer to a texture reads outside its buffer (or from private storage); refused");
        return;
    }
    hold(source);
    hold(destination);
    MetalCommand& c = record(kMetalOpCopyBufferToTexture);
    c.object = source;
    c.object2 = destination;
    c.a = sourceOffset; c.b = sourceBytesPerRow; c.c = image;
    c.d = destinationSlice | (uint64_t(destinationLevel) << 32);
    c.e = destinationOrigin.x | (uint64_t(destinationOrigin.y) << 32);
    c.f = sourceSize.width | (uint64_t(sourceSize.height) << 32);
    c.index = uint32_t(destinationOrigin.z);
    // The depth is stored in a single byte.
    c.small = uint8_t(sourceSize.depth);
}

void MTLBlitCommandEncoder::copyFromTexture(MTLTexture* source, size_t sourceSlice, size_t sourceLevel, MTLOrigin sourceOrigin, MTLSize sourceSize,
    MTLBuffer* destination, size_t destinationOffset, size_t destinationBytesPerRow, size_t destinationBytesPerImage)
{
    if (!recording("copyFromTexture") || source == nullptr || destination == nullptr)
        return;
    if (!source->checkRegion({ sourceOrigin, sourceSize }, sourceLevel, sourceSlice, "copyFromTexture source"))
        return;
    // The stride and size checks match those of the buffer-to-texture copy, applied to the
    // destination buffer.
    const size_t image = destinationBytesPerImage != 0 ? destinationBytesPerImage : destinationBytesPerRow * sourceSize.height;
    const size_t needed = sourceSize.depth == 0 ? 0 : (sourceSize.depth - 1) * image + destinationBytesPerRow * sourceSize.height;
    if (destination->contents() == nullptr || destinationOffset > destination->length() || needed > destination->length() - destinationOffset)
    {
        ErrorString("Metal layer: copyFromTexture to a buffer writes outside it (or into private storage); refused");
        return;
    }
    hold(source);
    hold(destination);
    MetalCommand& c = record(kMetalOpCopyTextureToBuffer);
    c.object = source;
    c.object2 = destination;
    c.a = destinationOffset; c.b = destinationBytesPerRow; c.c = image;
    c.d = sourceSlice | (uint64_t(sourceLevel) << 32);
    c.e = sourceOrigin.x | (uint64_t(sourceOrigin.y) << 32);
    c.f = sourceSize.width | (uint64_t(sourceSize.height) << 32);
    c.index = uint32_t(sourceOrigin.z);
    c.small = uint8_t(sourceSize.depth);
}

void MTLBlitCommandEncoder::generateMipmapsForTexture(MTLTexture* texture)
{
    if (!recording("generateMipmapsForTexture") || texture == nullptr)
        return;
    hold(texture);
    record(kMetalOpGenerateMipmaps).object = texture;
}

void MTLBlitCommandEncoder::fillBuffer(MTLBuffer* buffer, size_t offset, size_t length, uint8_t value)
{
    if (!recording("fillBuffer") || buffer == nullptr)
        return;
    // Checking the offset first keeps offset plus length from wrapping; a zero length is still
    // recorded.
    if (offset > buffer->length() || length > buffer->length() - offset)
    {
        ErrorString("Metal layer: fillBuffer outside the buffer is refused");
        return;
    }
    hold(buffer);
    MetalCommand& c = record(kMetalOpFillBuffer);
    c.object = buffer;
    c.a = offset; c.b = length; c.c = value;
}

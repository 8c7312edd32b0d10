/*
 * Builds each buffer's storage from a scratch ring whose page is the buffer's size, or, for a
 * wrapper, from a slice handed in through WrapSlice. BeginWrite hands out a CPU pointer. For a
 * buffer that moves on write whose slice is in a frame not yet completed, it first swaps in a
 * fresh slice that carries the old bytes. EndWrite and Update stamp the slice with the current
 * frame, and that stamp decides whether the next write moves. WaitFor has the host commit its open
 * command buffer when the recorded one is not yet committed, then blocks until it completes.
 * Compute buffers enter themselves in the host's table by id and leave it on destruction.
 */
#include "Runtime/GfxDevice/metal/BufferMetal.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalBuffer.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Marks m_WriteOffset and m_WriteSize as holding no write in progress.
const uint64_t kNoWrite = ~uint64_t(0);
// The counter's four bytes, padded so the data starts where the layer may
// bind storage (OpenGL ES refuses storage offsets off its 16-byte alignment).
const uint32_t kComputeCounterBytes = 16;
// The alignment asked of the ring for buffers with counter bytes in front, so the data after those
// 16 bytes stays 16-byte aligned.
const uint32_t kComputeAlignment = 16;
// Ring pages are 32-bit lengths.
const uint64_t kLargestBuffer = 0x80000000u;
}

BufferMetal::BufferMetal(MetalBufferHost& host, const GfxBufferDesc& desc, const void* data, bool isWrapper)
    : GfxBuffer(desc), m_Host(host), m_Label(kMemGfxDevice), m_OwnsStorage(!isWrapper)
{
    // desc.size is left as given; this local grows by the counter bytes and is what the ring is
    // sized to.
    uint64_t size = desc.size;
    if (size == 0)
    {
        ConsolePrint("Metal: buffer with 0 size was requested\n");
        size = 1;
    }
    // The counter bits (0x30) lie inside the compute bits (0x7c), so every buffer with a counter
    // is also a compute buffer.
    m_HasCounter = (desc.target & kBufferMetalCounterTargets) != 0;
    const bool compute = (desc.target & kBufferMetalComputeTargets) != 0;
    // Wrappers never move, having no ring to take a fresh slice from; owned buffers move when they
    // have any usage flag or a compute target.
    m_MovesOnWrite = m_OwnsStorage && (desc.usage != 0 || compute);
    if (compute)
    {
        m_CounterOffset = kComputeCounterBytes;
        size += kComputeCounterBytes;
    }
    // Checked after the counter bytes are added, so the message reports the largest size a caller
    // may ask for, e.g. 0x80000000 - 16 for a compute buffer. On refusal the buffer has neither
    // ring nor slice.
    if (size > kLargestBuffer)
    {
        ErrorString(FormatString("Metal: a buffer of %llu bytes was requested; buffers hold at most %llu", (unsigned long long)desc.size,
            (unsigned long long)(kLargestBuffer - m_CounterOffset)).c_str());
        return;
    }

    if (m_OwnsStorage)
    {
        // Moving buffers take a fresh slice on each write while the GPU may still read, so their
        // ring gets pageLimit 16 and minimumKept 4, against 1 and 1 for static buffers.
        const uint32_t pageLimit = m_MovesOnWrite ? 16 : 1;
        const uint32_t minimumKept = m_MovesOnWrite ? 4 : 1;
        m_Ring = MIRUX_NEW(MetalScratchBuffer, kMemGfxDevice)(compute ? kMetalScratchComputeBuffer : kMetalScratchBuffer, uint32_t(size),
            pageLimit, minimumKept, &m_Host.GetDeferredScratchPages());
        // A moving buffer given data skips this: Update's BeginWrite finds no slice buffer and
        // allocates one then.
        if (data == nullptr || !m_MovesOnWrite)
            m_Ring->Allocate(uint32_t(size), &m_Slice, m_CounterOffset != 0 ? kComputeAlignment : 1);
    }

    if (compute)
    {
        // ApplyLabel does nothing when no slice was allocated.
        m_Label = FormatString("Compute_%d", desc.computeBufferID).c_str();
        ApplyLabel();
        if (m_Slice.contents != nullptr)
            std::memset(m_Slice.contents + m_Slice.offset, 0, m_Slice.size);
        // std::map::insert leaves an existing entry for the same id in place, so the first buffer
        // registered under an id keeps it.
        m_Host.GetComputeBuffers().insert(MetalComputeBufferTable::value_type(desc.computeBufferID, this));
    }
    // A zero-size buffer's one byte is not read from the caller's data.
    else if (data != nullptr && desc.size != 0)
        Update(data, size);
}

// Ignored for owned buffers. The new buffer is retained before the old slice is released, so
// wrapping the same slice again does not drop its last reference.
void BufferMetal::WrapSlice(const MetalBufferSlice& slice)
{
    if (m_OwnsStorage)
        return;
    MTLRetain(slice.buffer);
    ReleaseMetalBufferSlice(m_Slice);
    m_Slice = slice;
}

BufferMetal::~BufferMetal()
{
    ReleaseMetalBufferSlice(m_Slice);
    m_WriteOffset = m_WriteSize = kNoWrite;
    m_Reallocated = false;
    MTLRelease(m_LastWriter);
    MTLRelease(m_LastCounterUser);
    m_LastWriter = m_LastCounterUser = nullptr;
    if (m_Ring != nullptr)
        MIRUX_DELETE(m_Ring, kMemGfxDevice);
    m_Ring = nullptr;
    // The entry is erased only when it points at this buffer, since a later buffer with the same
    // id never got one.
    if ((m_Desc.target & kBufferMetalComputeTargets) != 0)
    {
        MetalComputeBufferTable& table = m_Host.GetComputeBuffers();
        MetalComputeBufferTable::iterator found = table.find(m_Desc.computeBufferID);
        if (found != table.end() && found->second == this)
            table.erase(found);
    }
}

uint64_t BufferMetal::WritableSize() const
{
    // For an owned buffer the ring's default page is the whole storage, counter bytes included; a
    // wrapper may write its whole slice.
    return m_Ring != nullptr ? m_Ring->GetDefaultPageSize() : m_Slice.size;
}

void* BufferMetal::BeginWrite(uint64_t offset, uint64_t size)
{
    const uint64_t limit = WritableSize();
    // Compared by subtraction so offset + size cannot wrap: with a limit of 32, offset 16 and size
    // 17 fail because 17 > 16, and the largest uint64_t offset fails the first test.
    if (offset > limit || size > limit - offset)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return nullptr;
    }
    if (size == 0)
        size = limit - offset;

    // A move happens when there is no storage yet or the slice's frame has not completed; static
    // buffers and wrappers are written in place even while in use.
    if (m_MovesOnWrite && m_Ring != nullptr && (m_Slice.buffer == nullptr || !IsMetalFrameCompleted(m_Slice.frame)))
    {
        m_Ring->UpdateFrameStatistics();
        MetalBufferSlice fresh {};
        // On failure the old slice stays in place and the write is refused.
        if (m_Ring->Allocate(m_Ring->GetDefaultPageSize(), &fresh, m_CounterOffset != 0 ? kComputeAlignment : 1) == nullptr)
            return nullptr;
        // The write may cover only part of the buffer: the rest keeps its bytes.
        if (m_Slice.contents != nullptr)
            std::memcpy(fresh.contents + fresh.offset, m_Slice.contents + m_Slice.offset, std::min(fresh.size, m_Slice.size));
        // The old slice is released only after its bytes have been copied.
        ReleaseMetalBufferSlice(m_Slice);
        m_Slice = fresh;
        // Stays true until EndWrite or Update, so callers can tell the storage moved during this
        // write.
        m_Reallocated = true;
        ApplyLabel();
    }
    if (m_Slice.contents == nullptr)
        return nullptr;
    m_WriteOffset = offset;
    m_WriteSize = size;
    return m_Slice.contents + m_Slice.offset + offset;
}

void BufferMetal::Update(const void* data, uint64_t size)
{
    // Wrappers, and buffers whose size was refused, have no ring and ignore Update.
    if (data == nullptr || m_Ring == nullptr)
        return;
    if (size == 0)
        size = m_Ring->GetDefaultPageSize();
    void* destination = BeginWrite(0, size);
    if (destination == nullptr)
        return;
    std::memcpy(destination, data, size_t(size));
    // The stamp makes a moving buffer move again on each write until this frame completes.
    m_Slice.frame = GetMetalCurrentFrame();
    m_WriteOffset = m_WriteSize = kNoWrite;
    m_Reallocated = false;
}

void BufferMetal::EndWrite(uint64_t)
{
    // The bytes-written argument is not used; the whole slice counts as read from the current
    // frame on.
    m_Slice.frame = GetMetalCurrentFrame();
    m_WriteOffset = m_WriteSize = kNoWrite;
    m_Reallocated = false;
}

void BufferMetal::SetLastWriter(MTLCommandBuffer* commandBuffer)
{
    // Retaining before releasing keeps the command buffer alive when the one already recorded is
    // passed again.
    MTLRetain(commandBuffer);
    MTLRelease(m_LastWriter);
    m_LastWriter = commandBuffer;
}

void BufferMetal::SetLastCounterUser(MTLCommandBuffer* commandBuffer)
{
    MTLRetain(commandBuffer);
    MTLRelease(m_LastCounterUser);
    m_LastCounterUser = commandBuffer;
}

void BufferMetal::WaitForLastWriter()
{
    WaitFor(m_LastWriter);
}

void BufferMetal::WaitForLastCounterUser()
{
    WaitFor(m_LastCounterUser);
}

void BufferMetal::EndPassAndCommit(int waitMode)
{
    if (m_Host.HasOpenRenderEncoder())
        m_Host.EndCurrentRenderPass(true);
    m_Host.CommitCommandBuffer(waitMode);
    // A fresh command buffer is opened so the device can keep recording.
    m_Host.EnsureCommandBuffer();
}

void BufferMetal::WaitFor(MTLCommandBuffer*& commandBuffer)
{
    if (commandBuffer == nullptr)
        return;
    // Work still in the device's open command buffer must be committed
    // before anything can wait for it.
    if (commandBuffer->status() < MTLCommandBufferStatusCommitted)
    {
        // Cleared first because the commit below also submits this buffer's pending work, so no
        // second commit is needed; the wait test records only EndPass(keep), Commit(0), Ensure.
        m_PendingInCurrent = false;
        EndPassAndCommit(0);
    }
    if (commandBuffer->status() <= MTLCommandBufferStatusScheduled)
        commandBuffer->waitUntilCompleted();
    // Reached when the recorded buffer was already committed but this buffer still has work in the
    // open command buffer; that one is committed and waited on until completed (mode 2).
    if (m_PendingInCurrent)
    {
        EndPassAndCommit(2);
        m_PendingInCurrent = false;
    }
    // The reference taken by SetLastWriter or SetLastCounterUser is dropped, so a second wait does
    // nothing.
    MTLRelease(commandBuffer);
    commandBuffer = nullptr;
}

void BufferMetal::SetName(const char* name)
{
    // A null name empties the label, and ApplyLabel skips an empty label, so the storage keeps its
    // old label.
    m_Label = name != nullptr ? name : "";
    ApplyLabel();
}

void BufferMetal::ApplyLabel()
{
    if (m_Slice.buffer == nullptr || m_Label.empty())
        return;
    m_Slice.buffer->setLabel(m_Label.c_str());
}

#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/ThreadedVertexDeclaration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : m_Client(client)
    , m_VertexScratch(kMemGfxThread)
    , m_IndexScratch(kMemGfxThread)
    , m_ActualVertices(0)
    , m_ActualIndices(0)
    , m_Stride(0)
    , m_Topology(0)
    , m_ReservedVertices(0)
    , m_ReservedIndices(0)
    , m_ChunkValid(false)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO()
{
    // Scratch is still held here only when GetChunk ran without a following ReleaseChunk.
    FreeScratch();
}

DynamicVBO* ThreadedDynamicVBO::RealVBO() const
{
    // Null when the client has no real device; forwarding calls then do nothing and GetChunk
    // fails.
    GfxDevice* real = m_Client.GetRealDevice();
    return real != nullptr ? real->GetDynamicVBO() : nullptr;
}

void ThreadedDynamicVBO::FreeScratch()
{
    m_VertexScratch.clear_dealloc();
    m_IndexScratch.clear_dealloc();
}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, uint32_t topology, DynamicVBOChunkHandle* handle)
{
    if (!m_Client.IsSerializing())
    {
        DynamicVBO* real = RealVBO();
        return real != nullptr && real->GetChunk(stride, maxVertices, maxIndices, topology, handle);
    }
    // Stride and topology are kept for the record ReleaseChunk writes. The reservations restart at
    // zero, so a failed or partial request leaves nothing to clamp to.
    m_Stride = stride;
    m_Topology = topology;
    CreateChunkHandle(*handle);
    m_ReservedVertices = 0;
    m_ReservedIndices = 0;
    bool ok = true;
    if (maxVertices != 0)
    {
        // The byte size is computed in 64 bits and refused above 0xFFFFFFFF, so a huge stride
        // times count fails instead of wrapping. For example, stride 12 with 4 vertices gives 48
        // bytes.
        const uint64_t bytes = uint64_t(stride) * maxVertices;
        if (bytes <= 0xFFFFFFFFu)
            m_VertexScratch.resize_uninitialized(size_t(bytes));
        // Success also requires that the array really reached the requested size.
        ok = bytes <= 0xFFFFFFFFu && m_VertexScratch.size() == bytes;
        if (ok)
        {
            handle->vbPtr = m_VertexScratch.data();
            m_ReservedVertices = maxVertices;
        }
    }
    if (ok && maxIndices != 0)
    {
        m_IndexScratch.resize_uninitialized(maxIndices);
        ok = m_IndexScratch.size() == maxIndices;
        if (ok)
        {
            handle->ibPtr = m_IndexScratch.data();
            m_ReservedIndices = maxIndices;
        }
    }
    // On any failure, no scratch pointer is left in the handle and both reservations are zero. A
    // later ReleaseChunk then clamps everything to 0 and sends nothing.
    if (!ok)
    {
        handle->vbPtr = nullptr;
        handle->ibPtr = nullptr;
        m_ReservedVertices = m_ReservedIndices = 0;
    }
    m_ChunkValid = ok;
    return ok;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicVBO* real = RealVBO())
            real->ReleaseChunk(handle, actualVertices, actualIndices);
        return;
    }
    // The scratch was sized for the reservation: sending more would read past it.
    m_ActualVertices = std::min(actualVertices, m_ReservedVertices);
    m_ActualIndices = std::min(actualIndices, m_ReservedIndices);
    m_ChunkValid = false;
    // Nothing is queued when no vertices were released, or when indices were reserved but none
    // were released. For example, reserved 4/6 and released 4/0 sends nothing. The zeroed counts
    // also make a following whole-chunk DrawChunk queue nothing.
    if (m_ActualVertices == 0 || (m_ActualIndices == 0 && m_ReservedIndices != 0))
    {
        m_ActualVertices = 0;
        m_ActualIndices = 0;
        FreeScratch();
        return;
    }

    // The command id, the fixed record, then the vertex bytes and the index bytes go onto the
    // current queue in that order.
    m_Client.WriteCommand(kGfxCmdDynamicVBOChunk);
    DynamicVBOChunkRecord* record = static_cast<DynamicVBOChunkRecord*>(m_Client.WriteRecord8(sizeof(DynamicVBOChunkRecord)));
    if (record != nullptr)
    {
        record->stride = m_Stride;
        record->vertexCount = m_ActualVertices;
        record->indexCount = m_ActualIndices;
        record->topology = m_Topology;
        record->handle = handle;
    }
    ThreadedStreamBuffer& queue = *m_Client.GetCurrentQueue();
    // The bytes are written as streaming data in pieces of kGfxCmdStreamChunkSize, so a chunk
    // bigger than the ring still passes. With reserved 4/6 and released 4000/60000, the clamp
    // makes this 48 vertex bytes, then 12 index bytes.
    queue.WriteStreamingData(m_VertexScratch.data(), size_t(m_Stride) * m_ActualVertices, 4, kGfxCmdStreamChunkSize);
    if (m_ActualIndices != 0)
        queue.WriteStreamingData(m_IndexScratch.data(), size_t(m_ActualIndices) * 2, 4, kGfxCmdStreamChunkSize);
    m_Client.SubmitCommands();
    // The scratch is freed after every submitted chunk, so each GetChunk allocates anew.
    FreeScratch();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t suppliedChannels,
    VertexDeclaration* declaration, const DynamicVBOSubRange* ranges, int rangeCount)
{
    if (!m_Client.IsSerializing())
    {
        GfxDevice* realDevice = m_Client.GetRealDevice();
        DynamicVBO* real = RealVBO();
        if (real != nullptr)
            real->DrawChunk(handle, requestedChannels, suppliedChannels, ResolveThreadedVertexDeclaration(declaration, *realDevice), ranges, rangeCount);
        return;
    }
    m_Client.BeforeDrawCall();
    // A null range list or a non-positive count means the whole chunk, which depends on the counts
    // kept by the last release. Otherwise only the first range's vertex count decides whether
    // anything is drawn.
    const bool whole = ranges == nullptr || rangeCount <= 0;
    if (whole ? m_ActualVertices == 0 : ranges[0].vertexCount == 0)
        return;
    const ThreadedStreamBuffer& queue = *m_Client.GetCurrentQueue();
    const uint64_t rangeBytes = whole ? 0 : sizeof(DynamicVBOSubRange) * uint64_t(rangeCount);
    // On a fixed-size queue, a range list larger than half the capacity is refused with an error;
    // a growable queue takes any size. For example, a 64 KiB ring allows up to 32 KiB of ranges.
    if (queue.GetMode() != ThreadedStreamBuffer::kModeGrowable && rangeBytes > queue.GetCapacity() / 2)
    {
        ErrorString("DrawChunk: too many ranges for the command stream; the draw is dropped.");
        return;
    }

    m_Client.WriteCommand(kGfxCmdDynamicVBODraw);
    DynamicVBODrawRecord* record = static_cast<DynamicVBODrawRecord*>(m_Client.WriteRecord8(sizeof(DynamicVBODrawRecord)));
    if (record != nullptr)
    {
        record->requestedChannels = requestedChannels;
        record->suppliedChannels = suppliedChannels;
        record->declaration = uint64_t(reinterpret_cast<uintptr_t>(declaration));
        record->handle = handle;
        record->rangeCount = whole ? 0 : rangeCount;
    }
    // The ranges follow the record directly; a record rangeCount of 0 means none follow.
    if (!whole)
        m_Client.WriteBytes(ranges, sizeof(DynamicVBOSubRange) * size_t(rangeCount));
    m_Client.SubmitCommands();
}

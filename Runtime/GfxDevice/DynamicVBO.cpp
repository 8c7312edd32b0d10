/*
 * Runs the per-frame chunk protocol. GetChunk numbers a chunk and opens writes through the back
 * end's BeginVertexWrite and BeginIndexWrite. ReleaseChunk clamps the counts, turns emulated quads
 * into triangle indices and calls EndWrite. DrawChunk turns byte subranges into vertex-counted
 * ranges for DrawChunkRanges. A handle stays valid only while its frame matches the current frame
 * of the counter pair that numbered it. GenericDynamicVBO keeps chunk records per frame parity,
 * plus one list for the render thread, and puts the bytes in device buffers, either one per chunk
 * or packed behind write offsets that EndWrite advances.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <algorithm>
#include <atomic>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxGeometryJobs.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
// One chunk counter and one frame counter. Both are atomic, so threads that share a pair can
// number chunks at once without repeating a number.
struct ChunkNumbering
{
    std::atomic<uint32_t> chunk{ 0 };
    std::atomic<uint32_t> frame{ 0 };
};
ChunkNumbering s_MainThreadNumbering;
ChunkNumbering s_RenderThreadNumbering;

// Bit 31 of a handle's frame tells which pair numbered it, so frames of the two pairs are compared
// only on the lower 31 bits.
const uint32_t kRenderThreadFrameBit = 0x80000000u;
const uint32_t kFrameMask = 0x7FFFFFFFu;
// Up to this many draw ranges fit in a stack array in DrawChunk. More are put on the heap.
const int kStackChunkRanges = 62;

// Rounds up to a power of two, e.g. 3000 gives 4096 and 0 gives 1. A value above 0x80000000 is
// returned as it is.
uint32_t ChunkBufferSize(uint32_t value)
{
    uint32_t result = 1;
    while (result < value && result != 0x80000000u)
        result <<= 1;
    return result < value ? value : result;
}
}

DynamicVBO::DynamicVBO()
    : m_Owner(nullptr), m_LastReserve(false), m_RenderThreadNumbering(!CurrentThread::IsMainThread())
{
}

void DynamicVBO::WaitForOwnerJobs()
{
    if (m_Owner != nullptr)
        WaitForChunkFence(m_Owner->GetGeometryJobState(), *m_Owner);
}

// The pending fields are copied under the lock so that SyncFence can wait without holding it.
void DynamicVBO::WaitForChunkFence(GfxGeometryJobState& state, GfxDevice& device)
{
    // The lock guards only the pending record: the sync runs outside it, so
    // a wait on one thread never holds up the other.
    const bool threaded = state.threaded;
    if (threaded)
        state.mutex.Lock();
    // Nothing was issued after the last completion, so there is nothing to sync or commit.
    if (state.issued == state.completed)
    {
        if (threaded)
            state.mutex.Unlock();
        return;
    }
    const uint32_t issue = state.issued;
    JobFence fence = state.pendingFence;
    DynamicVBOChunkHandle handle = state.pendingHandle;
    const uint32_t vertices = state.pendingVertices;
    const uint32_t indices = state.pendingIndices;
    if (threaded)
        state.mutex.Unlock();

    SyncFence(fence);

    if (threaded)
        state.mutex.Lock();
    // Whoever completes the work commits it, so it is committed once.
    const bool completes = state.issued == issue && state.completed != issue;
    if (completes)
    {
        state.completed = issue;
        state.pendingHandle = DynamicVBOChunkHandle();
        state.pendingVertices = state.pendingIndices = 0;
        ClearFence(state.pendingFence);
    }
    if (threaded)
        state.mutex.Unlock();
    if (!completes)
        return;
    // A handle from a past frame is skipped, because its record may already have been cleared by
    // NewFrame.
    DynamicVBO* vbo = device.PeekDynamicVBO();
    if (vbo != nullptr && vbo->IsHandleValid(handle))
        vbo->ReleaseChunk(handle, vertices, indices);
}

uint32_t DynamicVBO::IncrementFrame()
{
    s_MainThreadNumbering.chunk.store(0, std::memory_order_relaxed);
    // fetch_add returns the frame before the increment. Handles numbered in that frame fail
    // IsHandleValid from now on.
    return s_MainThreadNumbering.frame.fetch_add(1, std::memory_order_relaxed);
}

void DynamicVBO::RenderThreadNewFrame(uint32_t frame)
{
    s_RenderThreadNumbering.chunk.store(0, std::memory_order_relaxed);
    s_RenderThreadNumbering.frame.store(frame + 1, std::memory_order_relaxed);
}

bool DynamicVBO::IsHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.chunkNumber == 0xFFFFFFFFu)
        return false;
    const bool renderThread = (handle.frame & kRenderThreadFrameBit) != 0;
    const ChunkNumbering& numbering = renderThread ? s_RenderThreadNumbering : s_MainThreadNumbering;
    // E.g. a main-thread handle made in frame 5 stops matching once IncrementFrame has moved the
    // counter to 6.
    return (handle.frame & kFrameMask) == (numbering.frame.load(std::memory_order_relaxed) & kFrameMask);
}

void DynamicVBO::CreateChunkHandle(DynamicVBOChunkHandle& handle) const
{
    ChunkNumbering& numbering = m_RenderThreadNumbering ? s_RenderThreadNumbering : s_MainThreadNumbering;
    handle.chunkNumber = numbering.chunk.fetch_add(1, std::memory_order_relaxed);
    handle.frame = (numbering.frame.load(std::memory_order_relaxed) & kFrameMask) | (m_RenderThreadNumbering ? kRenderThreadFrameBit : 0);
    handle.vbPtr = nullptr;
    handle.ibPtr = nullptr;
}

bool DynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, uint32_t topology, DynamicVBOChunkHandle* handle)
{
    // Commits any chunk still pending from geometry jobs before a new reservation starts moving
    // the write offsets.
    WaitForOwnerJobs();
    // A handle still valid in this frame keeps its chunk number, so its record is overwritten
    // rather than a new one added.
    if (!IsHandleValid(*handle))
        CreateChunkHandle(*handle);
    DynamicVBOChunk* chunk = GetChunkRecord(*handle, true);
    if (chunk == nullptr)
    {
        m_LastReserve = false;
        return false;
    }
    chunk->hasIndices = indexCount != 0;
    chunk->stride = stride;
    chunk->vertexCount = vertexCount;
    chunk->indexCount = indexCount;
    chunk->topology = int32_t(topology);

    // Indices are 16-bit, two bytes each.
    uint64_t indexBytes = uint64_t(indexCount) * 2;
    // Without native quads the caller writes its indices into scratch memory, and no index buffer
    // space is taken yet. ReleaseChunk writes the triangle indices later.
    if (topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
    {
        m_QuadScratch.resize(indexCount);
        handle->ibPtr = m_QuadScratch.data();
        indexBytes = 0;
    }
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    // Chunk offsets are 32-bit; a reservation beyond that is refused.
    bool ok = vertexBytes <= 0xFFFFFFFFu && indexBytes <= 0xFFFFFFFFu;
    if (ok && vertexBytes != 0)
    {
        handle->vbPtr = BeginVertexWrite(uint32_t(vertexBytes), *handle);
        ok = handle->vbPtr != nullptr;
    }
    if (ok && indexBytes != 0)
    {
        handle->ibPtr = BeginIndexWrite(uint32_t(indexBytes), *handle);
        ok = handle->ibPtr != nullptr;
    }
    if (!ok)
    {
        // EndWrite with zero counts closes any write already begun without moving the offsets. The
        // zero counts in the record then make DrawChunk skip this chunk.
        EndWrite(*handle, 0, 0);
        handle->vbPtr = nullptr;
        handle->ibPtr = nullptr;
        chunk = GetChunkRecord(*handle, false);
        if (chunk != nullptr)
            chunk->vertexCount = chunk->indexCount = 0;
    }
    m_LastReserve = ok;
    return ok;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    DynamicVBOChunk* chunk = GetChunkRecord(handle, false);
    if (chunk == nullptr)
        return;
    // Never more than was reserved: the write pointers covered no more.
    chunk->vertexCount = std::min(actualVertices, chunk->vertexCount);
    chunk->indexCount = std::min(actualIndices, chunk->indexCount);

    if (chunk->topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
    {
        // For indexed quads the corner indices come from scratch; otherwise corners are
        // consecutive vertices. Leftover corners, n modulo 4, are dropped.
        const uint32_t n = chunk->hasIndices ? chunk->indexCount : chunk->vertexCount;
        if (n != 0)
        {
            const uint32_t quads = n / 4;
            // Each quad takes 6 indices of 2 bytes, hence 12 bytes per quad.
            uint16_t* indices = quads != 0 ? BeginIndexWrite(quads * 12, handle) : nullptr;
            // The record is looked up again because BeginIndexWrite may resize the record vector,
            // which would move the earlier pointer.
            chunk = GetChunkRecord(handle, false);
            uint32_t written = 0;
            if (indices != nullptr)
            {
                handle.ibPtr = indices;
                const uint16_t* scratch = m_QuadScratch.data();
                for (uint32_t q = 0; q < quads; ++q)
                {
                    uint16_t a, b, c, d;
                    if (chunk->hasIndices)
                    {
                        a = scratch[q * 4]; b = scratch[q * 4 + 1]; c = scratch[q * 4 + 2]; d = scratch[q * 4 + 3];
                    }
                    else
                    {
                        // E.g. with 4 vertices and no indices, the output is 0, 1, 2, 0, 2, 3 and
                        // indexCount becomes 6.
                        a = uint16_t(q * 4); b = uint16_t(q * 4 + 1); c = uint16_t(q * 4 + 2); d = uint16_t(q * 4 + 3);
                    }
                    uint16_t* out = indices + q * 6;
                    out[0] = a; out[1] = b; out[2] = c; out[3] = a; out[4] = c; out[5] = d;
                }
                written = quads * 6;
            }
            // If the index write failed, indexCount stays 0, and DrawChunk then skips the chunk
            // since it now has indices.
            chunk->indexCount = written;
            chunk->topology = kPrimitiveTriangles;
            chunk->hasIndices = true;
        }
        // Swapping with an empty vector frees the scratch capacity, not just its contents.
        std::vector<uint16_t>().swap(m_QuadScratch);
    }
    EndWrite(handle, chunk->vertexCount, chunk->indexCount);
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t suppliedChannels,
    VertexDeclaration* declaration, const DynamicVBOSubRange* ranges, int rangeCount)
{
    WaitForOwnerJobs();
    const DynamicVBOChunk* chunk = GetChunkRecord(handle, false);
    // Skips chunks that failed or were committed with nothing to draw.
    if (chunk == nullptr || (chunk->hasIndices && chunk->indexCount == 0) || chunk->vertexCount == 0)
        return;
    DynamicVBOSubRange whole = { chunk->stride, 0, chunk->vertexCount, 0, chunk->indexCount };
    if (ranges == nullptr || rangeCount <= 0)
    {
        ranges = &whole;
        rangeCount = 1;
    }
    DrawBuffersRange stackRanges[kStackChunkRanges];
    std::vector<DrawBuffersRange> heapRanges;
    DrawBuffersRange* drawRanges = stackRanges;
    if (rangeCount > kStackChunkRanges)
    {
        heapRanges.resize(size_t(rangeCount));
        drawRanges = heapRanges.data();
    }
    // Ranges give bytes; draws count vertices of the stride they are drawn with.
    const uint32_t stride = ranges[0].stride;
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange range = {};
        range.topology = uint32_t(chunk->topology);
        range.vertexCount = ranges[i].vertexCount;
        // E.g. a stride of 32 and a byte offset of 640 give vertex 20. Every range is measured
        // with the first range's stride.
        const uint32_t firstVertex = stride != 0 ? ranges[i].vertexByteOffset / stride : 0;
        if (chunk->hasIndices)
        {
            range.firstIndexByte = ranges[i].indexByteOffset;
            range.indexCount = ranges[i].indexCount;
            range.baseVertex = firstVertex;
        }
        else
            range.firstVertex = firstVertex;
        drawRanges[i] = range;
    }
    DrawChunkRanges(handle, requestedChannels, suppliedChannels, declaration, drawRanges, rangeCount, stride);
}

// ---- GenericDynamicVBO

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minimumVertexBytes, uint32_t minimumIndexBytes)
    : m_Device(device), m_BufferMode(bufferMode == 2 ? 2 : 1), m_VertexWriteOffset(0), m_IndexWriteOffset(0), m_VertexPosition(-1),
      m_IndexPosition(-1), m_MinimumVertexBytes(minimumVertexBytes), m_MinimumIndexBytes(minimumIndexBytes)
{
    m_VertexBuffers.reserve(8);
    m_IndexBuffers.reserve(8);
    for (std::vector<DynamicVBOChunk>& records : m_Records)
        records.reserve(64);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    for (GfxBuffer* buffer : m_VertexBuffers)
        m_Device.DeleteBuffer(buffer);
    for (GfxBuffer* buffer : m_IndexBuffers)
        m_Device.DeleteBuffer(buffer);
}

DynamicVBOChunk* GenericDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkNumber == 0xFFFFFFFFu)
        return nullptr;
    // Main-thread handles pick a list by the parity of their frame; render-thread handles share
    // list 2.
    std::vector<DynamicVBOChunk>& records = (handle.frame & kRenderThreadFrameBit) != 0 ? m_Records[2] : m_Records[handle.frame & 1];
    // Only reservation grows the list. A lookup of an unknown chunk returns null.
    if (handle.chunkNumber >= records.size())
    {
        if (!create)
            return nullptr;
        records.resize(size_t(handle.chunkNumber) + 1);
    }
    return &records[handle.chunkNumber];
}

void* GenericDynamicVBO::BeginWrite(bool index, uint32_t bytes, DynamicVBOChunk& chunk)
{
    std::vector<GfxBuffer*>& buffers = index ? m_IndexBuffers : m_VertexBuffers;
    uint32_t& offset = index ? m_IndexWriteOffset : m_VertexWriteOffset;
    int& position = index ? m_IndexPosition : m_VertexPosition;
    const uint32_t minimum = index ? m_MinimumIndexBytes : m_MinimumVertexBytes;

    // Mode 1 moves each write to the next buffer slot, starting at byte 0.
    if (m_BufferMode == 1)
    {
        ++position;
        offset = 0;
    }
    else if (position < 0)
    {
        position = 0;
        offset = 0;
    }
    else
    {
        const uint32_t align = index ? 2 : std::max(chunk.stride, 1u);
        // The packed offset is aligned to the vertex stride or to 2 for indices, e.g. offset 100
        // with stride 24 becomes 120. The write moves to the next buffer if it does not fit in the
        // current one.
        offset = (offset + align - 1) / align * align;
        if (size_t(position) < buffers.size() && uint64_t(offset) + bytes > buffers[position]->GetBufferSize())
        {
            ++position;
            offset = 0;
        }
    }

    uint32_t wanted = std::max(bytes, minimum);
    if (m_BufferMode == 2)
        wanted = ChunkBufferSize(wanted);
    GfxBuffer* buffer = size_t(position) < buffers.size() ? buffers[position] : nullptr;
    // A mode 1 buffer is reused only at exactly the wanted size; a mode 2 buffer is reused when it
    // is at least that size. Otherwise it is deleted and created again in the same slot.
    const bool unfit = buffer != nullptr && (m_BufferMode == 1 ? buffer->GetBufferSize() != wanted : buffer->GetBufferSize() < wanted);
    if (buffer == nullptr || unfit)
    {
        if (buffer != nullptr)
            m_Device.DeleteBuffer(buffer);
        GfxBufferDesc desc = {};
        desc.size = wanted;
        desc.target = index ? kGfxBufferTargetIndex : kGfxBufferTargetVertex;
        desc.usage = uint32_t(m_BufferMode);
        desc.callerData[0] = 1;   // internal buffer, stride 0
        buffer = m_Device.CreateBuffer(desc);
        if (size_t(position) < buffers.size())
            buffers[position] = buffer;
        else
            buffers.push_back(buffer);
    }
    if (index)
        chunk.indexBuffer = buffer;
    else
        chunk.vertexBuffer = buffer;
    // The offset is not advanced here. EndWrite moves it once the written count is known, so every
    // Begin*Write must be followed by EndWrite before the next one.
    return buffer != nullptr ? m_Device.BeginBufferWrite(buffer, offset, bytes) : nullptr;
}

void* GenericDynamicVBO::BeginVertexWrite(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* chunk = GetChunkRecord(handle, true);
    return chunk != nullptr ? BeginWrite(false, bytes, *chunk) : nullptr;
}

uint16_t* GenericDynamicVBO::BeginIndexWrite(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* chunk = GetChunkRecord(handle, true);
    return chunk != nullptr ? static_cast<uint16_t*>(BeginWrite(true, bytes, *chunk)) : nullptr;
}

void GenericDynamicVBO::EndWrite(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices)
{
    DynamicVBOChunk* chunk = GetChunkRecord(handle, false);
    if (chunk == nullptr)
        return;
    // The chunk's start is the aligned offset BeginWrite used. The running offsets then move past
    // the bytes committed.
    chunk->vertexByteOffset = m_VertexWriteOffset;
    m_VertexWriteOffset += chunk->stride * vertices;
    chunk->indexByteOffset = m_IndexWriteOffset;
    m_IndexWriteOffset += 2 * indices;
    if (chunk->vertexBuffer != nullptr)
        m_Device.EndBufferWrite(chunk->vertexBuffer, uint64_t(chunk->stride) * vertices);
    if (chunk->indexBuffer != nullptr)
        m_Device.EndBufferWrite(chunk->indexBuffer, uint64_t(indices) * 2);
}

void GenericDynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t, uint32_t, VertexDeclaration* declaration,
    DrawBuffersRange* ranges, int rangeCount, uint32_t stride)
{
    const DynamicVBOChunk* chunk = GetChunkRecord(handle, false);
    if (chunk == nullptr || chunk->vertexBuffer == nullptr)
        return;
    // Chunks start at multiples of their stride.
    const uint32_t chunkVertex = stride != 0 ? chunk->vertexByteOffset / stride : 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& range = ranges[i];
        if (chunk->indexBuffer != nullptr && chunk->hasIndices)
        {
            range.firstIndexByte += chunk->indexByteOffset;
            range.baseVertex = stride != 0 ? chunkVertex + range.baseVertex : 0;
        }
        else
            range.firstVertex = stride != 0 ? chunkVertex + range.firstVertex : 0;
    }
    GfxBuffer* streams[1] = { chunk->vertexBuffer };
    const int strides[1] = { int(stride) };
    m_Device.DrawBuffers(chunk->hasIndices ? chunk->indexBuffer : nullptr, streams, strides, 1, ranges, rangeCount, declaration);
}

void GenericDynamicVBO::NewFrame(uint32_t frame)
{
    RenderThreadNewFrame(frame);
    // Clears the main-thread records of the parity of `frame`, and the render thread's list.
    m_Records[frame & 1].clear();
    m_Records[2].clear();
    // One buffer per chunk starts again from the first; packed buffers
    // start again at the first one's beginning.
    if (m_VertexPosition != -1)
        m_VertexPosition = m_BufferMode == 1 ? -1 : 0;
    if (m_IndexPosition != -1)
        m_IndexPosition = m_BufferMode == 1 ? -1 : 0;
    m_VertexWriteOffset = 0;
    m_IndexWriteOffset = 0;
}

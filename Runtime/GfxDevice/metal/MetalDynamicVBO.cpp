#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"

#include <atomic>
#include <optional>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/Threads/PlatformSemaphore.h"

namespace
{
const uint32_t kNoChunk = 0xFFFFFFFFu;
const uint32_t kRenderThreadFrameBit = 0x80000000u;
const size_t kReservedRecords = 64;

// Even frames, odd frames, chunks numbered by the render thread.
dynamic_array<MetalDynamicVBOChunk> s_Records[3];

dynamic_array<MetalDynamicVBOChunk>& RecordsFor(uint32_t frame)
{
    return s_Records[(frame & kRenderThreadFrameBit) != 0 ? 2 : (frame & 1)];
}

void ReleaseRecords(dynamic_array<MetalDynamicVBOChunk>& records)
{
    for (MetalDynamicVBOChunk& record : records)
    {
        ReleaseMetalBufferSlice(record.vertexSlice);
        ReleaseMetalBufferSlice(record.indexSlice);
    }
    records.clear();
}

// A counter in front of a semaphore: uncontended entries never reach the
// semaphore.
class RecordsLock
{
public:
    RecordsLock() { m_Semaphore.Create(); }
    void Enter()
    {
        if (m_Count.fetch_add(1, std::memory_order_acquire) >= 1)
            m_Semaphore.WaitForSignal();
    }
    void Leave()
    {
        if (m_Count.fetch_sub(1, std::memory_order_release) > 1)
            m_Semaphore.Signal();
    }

private:
    std::atomic<int> m_Count{ 0 };
    PlatformSemaphore m_Semaphore;
};

RecordsLock& GetRecordsLock()
{
    static RecordsLock lock;
    return lock;
}

// Taken only while a render thread renders: then the main thread's device
// reports threaded rendering.
class RecordsScope
{
public:
    RecordsScope()
    {
        const GfxDevice* device = GetGfxDevicePtr();
        m_Locked = device != nullptr && device->IsThreadedRendering();
        if (m_Locked)
            GetRecordsLock().Enter();
    }
    ~RecordsScope()
    {
        if (m_Locked)
            GetRecordsLock().Leave();
    }
    RecordsScope(const RecordsScope&) = delete;
    RecordsScope& operator=(const RecordsScope&) = delete;

private:
    bool m_Locked;
};
}

MetalDynamicVBO::MetalDynamicVBO(GfxDevice& device, MetalBufferHost& host, MetalScratchBuffer& ring)
    : m_Device(device), m_Host(host), m_Ring(ring)
{
    // Chunk frames are compared with the render thread's frame, wherever
    // the buffer was made.
    UseRenderThreadNumbering();
    for (dynamic_array<MetalDynamicVBOChunk>& records : s_Records)
    {
        records.set_memory_label(kMemRenderer);
        records.reserve(kReservedRecords);
    }
}

MetalDynamicVBO::~MetalDynamicVBO()
{
    RecordsScope lock;
    for (dynamic_array<MetalDynamicVBOChunk>& records : s_Records)
    {
        ReleaseRecords(records);
        records.clear_dealloc();
    }
}

DynamicVBOChunk* MetalDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkNumber == kNoChunk)
        return nullptr;
    RecordsScope lock;
    dynamic_array<MetalDynamicVBOChunk>& records = RecordsFor(handle.frame);
    const size_t index = handle.chunkNumber;
    if (index >= records.size())
    {
        // Past the records made so far there is nothing to read.
        if (!create)
            return nullptr;
        const size_t old = records.size();
        // Grows geometrically only once the room is used up; the records are
        // emptied every frame but keep their room.
        records.resize_uninitialized(index + 1);
        if (records.size() != index + 1)
            return nullptr;
        for (size_t i = old; i <= index; ++i)
            new (&records[i]) MetalDynamicVBOChunk();
    }
    return &records[index];
}

void* MetalDynamicVBO::Allocate(uint32_t bytes, const DynamicVBOChunkHandle& handle, bool index)
{
    MetalDynamicVBOChunk* record = static_cast<MetalDynamicVBOChunk*>(GetChunkRecord(handle, false));
    if (record == nullptr)
        return nullptr;
    // Indices start at a multiple of the vertex stride too, and always at
    // an even byte, as 16-bit indices must.
    uint32_t alignment = record->stride;
    if (index)
        alignment = alignment == 0 ? 2 : (alignment % 2 == 0 ? alignment : alignment * 2);
    MetalBufferSlice slice = {};
    void* data = m_Ring.Allocate(bytes, &slice, alignment);
    MetalBufferSlice& kept = index ? record->indexSlice : record->vertexSlice;
    // A chunk reserved again drops the storage it had, not just forgets it.
    ReleaseMetalBufferSlice(kept);
    kept = slice;
    if (data == nullptr)
        return nullptr;
    GfxDeviceStats::Counters& counters = m_Device.GetFrameStats().GetCounters();
    counters.dynamicVBOAllocations += 1;
    counters.dynamicVBOBytes += bytes;
    return slice.contents + slice.offset;
}

void* MetalDynamicVBO::BeginVertexWrite(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    return Allocate(bytes, handle, false);
}

uint16_t* MetalDynamicVBO::BeginIndexWrite(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    return static_cast<uint16_t*>(Allocate(bytes, handle, true));
}

void MetalDynamicVBO::PlaceRanges(const MetalDynamicVBOChunk& chunk, bool indexed, uint32_t stride, DrawBuffersRange* ranges, int rangeCount)
{
    // The ranges count vertices from the chunk's start; the slice starts at
    // a multiple of the stride, so it lies whole vertices into its page.
    const uint32_t sliceVertex = stride != 0 ? chunk.vertexSlice.offset / stride : 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& range = ranges[i];
        if (indexed)
        {
            range.firstIndexByte += chunk.indexSlice.offset;
            range.baseVertex = stride != 0 ? sliceVertex + range.baseVertex : 0;
        }
        else
            range.firstVertex = stride != 0 ? sliceVertex + range.firstVertex : 0;
    }
}

namespace
{
// A draw's wrapper over a chunk's page, from its first byte.
void WrapMetalDynamicVBOPage(std::optional<BufferMetal>& wrapper, MetalBufferHost& host, const MetalBufferSlice& slice, uint32_t target)
{
    MetalBufferSlice page = slice;
    page.size = slice.offset + slice.size;
    page.offset = 0;
    GfxBufferDesc desc = {};
    desc.size = page.size;
    desc.target = target;
    desc.usage = kGfxBufferModeDynamic;
    wrapper.emplace(host, desc, nullptr, true);
    wrapper->WrapSlice(page);
}
}

void MetalDynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t, uint32_t, VertexDeclaration* declaration,
    DrawBuffersRange* ranges, int rangeCount, uint32_t stride)
{
    const MetalDynamicVBOChunk* record = static_cast<const MetalDynamicVBOChunk*>(GetChunkRecord(handle, false));
    if (record == nullptr)
        return;
    const bool indexed = record->hasIndices && record->indexSlice.buffer != nullptr;
    PlaceRanges(*record, indexed, stride, ranges, rangeCount);

    // Stack wrappers over the chunk's pages, from their first byte: the
    // ranges above already count where the chunk starts, and the device binds
    // a buffer at its slice's offset. They hold their own references for the
    // draw and own no ring.
    std::optional<BufferMetal> vertices;
    std::optional<BufferMetal> indices;
    if (record->vertexSlice.buffer != nullptr)
        WrapMetalDynamicVBOPage(vertices, m_Host, record->vertexSlice, kGfxBufferTargetVertex);
    if (indexed)
        WrapMetalDynamicVBOPage(indices, m_Host, record->indexSlice, kGfxBufferTargetIndex);
    GfxBuffer* streams[1] = { vertices ? &*vertices : nullptr };
    const int strides[1] = { int(stride) };
    m_Device.DrawBuffers(indices ? &*indices : nullptr, streams, strides, vertices ? 1 : 0, ranges, rangeCount, declaration);
}

void MetalDynamicVBO::NewFrame(uint32_t frame)
{
    RecordsScope lock;
    RenderThreadNewFrame(frame);
    ReleaseRecords(s_Records[frame & 1]);
    ReleaseRecords(s_Records[2]);
}

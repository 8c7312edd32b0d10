/*
 * Tests of MetalDynamicVBO: PlaceRanges called on its own, and a real VBO that draws through a
 * device recording each DrawBuffers call instead of drawing. The fixture builds a scratch ring
 * whose retired pages go to the recording device's deferred queue. The VBO uses that same device
 * both to draw and to host its wrappers. The tests check where a chunk lands in its page, how the
 * ranges take in that offset, which frame change empties which records, and that record memory
 * stays bounded over many frames.
 */
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"

#include <cstring>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalResourceTestFixture.h"

namespace
{
// Records what each draw was given: the wrappers' slices and the ranges.
class ChunkDrawDevice final : public RecordingGfxDevice, public MetalBufferHost
{
public:
    // One recorded DrawBuffers call; the field order matches the aggregate initializer in
    // DrawBuffers.
    struct Draw
    {
        bool indexed;
        int streamCount;
        // strides[0] when the call had a stream, otherwise 0.
        int stride;
        // Slices come from the BufferMetal wrappers the VBO built, so offset and size show the
        // page the draw was given, not the chunk's own slice.
        MetalBufferSlice vertexSlice;
        MetalBufferSlice indexSlice;
        // Copied, because the ranges the VBO passes are gone once the call returns.
        std::vector<DrawBuffersRange> ranges;
    };

    // Pages the ring retired still wait in m_Deferred; passing true releases them even though no
    // command buffer ever completes here.
    ~ChunkDrawDevice() override { ReleaseCompletedScratchPages(m_Deferred, true); }

    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount, const DrawBuffersRange* ranges,
        int rangeCount, VertexDeclaration*) override
    {
        // Copies everything at once; the slices stay empty unless a matching buffer was passed.
        Draw draw = { indexBuffer != nullptr, streamCount, streamCount != 0 ? strides[0] : 0, {}, {}, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount) };
        if (streamCount != 0 && vertexBuffers[0] != nullptr)
            draw.vertexSlice = static_cast<BufferMetal*>(vertexBuffers[0])->GetSlice();
        if (indexBuffer != nullptr)
            draw.indexSlice = static_cast<BufferMetal*>(indexBuffer)->GetSlice();
        draws.push_back(draw);
    }

    // The recording device acts as the buffer host: the ring retires pages into m_Deferred, and
    // the remaining GPU calls do nothing.
    MetalScratchPageQueue& GetDeferredScratchPages() override { return m_Deferred; }
    MetalComputeBufferTable& GetComputeBuffers() override { return m_ComputeBuffers; }
    bool HasOpenRenderEncoder() const override { return false; }
    void EndCurrentRenderPass(bool) override {}
    void CommitCommandBuffer(int) override {}
    void EnsureCommandBuffer() override {}

    std::vector<Draw> draws;
    MetalScratchPageQueue m_Deferred;
    MetalComputeBufferTable m_ComputeBuffers;
};

class MetalDynamicVBOTest : public MetalResourceTest
{
protected:
    void SetUp() override
    {
        MetalResourceTest::SetUp();
        // The ring's retired pages go to the host's deferred queue, which TearDown and the host's
        // destructor drain.
        m_Ring = new MetalScratchBuffer(kMetalScratchShared, 4096, 16, 4, &m_Host.m_Deferred);
        // The recording device is both the draw target and the wrapper host.
        m_VBO = new MetalDynamicVBO(m_Host, m_Host, *m_Ring);
    }
    void TearDown() override
    {
        // The VBO goes first: its destructor releases slices taken from the ring, so the ring must
        // still exist. The deferred pages are drained after both.
        delete m_VBO;
        delete m_Ring;
        ReleaseCompletedScratchPages(m_Host.m_Deferred, true);
        MetalResourceTest::TearDown();
    }

    ChunkDrawDevice m_Host;
    MetalScratchBuffer* m_Ring = nullptr;
    MetalDynamicVBO* m_VBO = nullptr;
};
}

// With slice offset 48 and stride 24 the slice lies 48 / 24 = 2 vertices into its page, so a
// vertex of 5 becomes 7 and 0 becomes 2.
TEST(MetalDynamicVBOPlaceRanges, TheSliceMovesRangesByWholeVerticesOfTheStride)
{
    struct Case
    {
        const char* name;
        uint32_t sliceOffset;
        uint32_t stride;
        bool indexed;
        uint32_t vertex;     // base vertex (indexed) or first vertex
        uint32_t expected;
    };
    const Case cases[] = {
        { "indexed, base vertex 5", 48, 24, true, 5, 7 },
        { "indexed, base vertex 0", 48, 24, true, 0, 2 },
        { "not indexed, first vertex 5", 48, 24, false, 5, 7 },
        { "not indexed, first vertex 0", 48, 24, false, 0, 2 },
        { "stride 0", 48, 0, true, 5, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MetalDynamicVBOChunk chunk;
        chunk.vertexSlice.offset = c.sliceOffset;
        // Only indexed ranges get the index slice offset, so firstIndexByte 6 becomes 1006 when
        // indexed and stays 6 otherwise.
        chunk.indexSlice.offset = 1000;
        DrawBuffersRange range = {};
        (c.indexed ? range.baseVertex : range.firstVertex) = c.vertex;
        range.firstIndexByte = 6;
        // With stride 0 the vertex is set to 0, yet firstIndexByte is still shifted by the index
        // slice offset.
        MetalDynamicVBO::PlaceRanges(chunk, c.indexed, c.stride, &range, 1);
        EXPECT_EQ(c.expected, c.indexed ? range.baseVertex : range.firstVertex);
        EXPECT_EQ(c.indexed ? 1006u : 6u, range.firstIndexByte);
    }
}

TEST_F(MetalDynamicVBOTest, AChunkAtByte48WithStride24AndBaseVertex5DrawsFromVertex7)
{
    // 48 bytes of the page are taken before the chunk.
    ASSERT_NE(nullptr, m_Ring->Allocate(48, nullptr, 1));
    DynamicVBOChunkHandle handle;
    // The vertices take 8 * 24 = 192 bytes at alignment 24, so they start at byte 48, right after
    // the earlier 48-byte allocation.
    ASSERT_TRUE(m_VBO->GetChunk(24, 8, 6, kPrimitiveTriangles, &handle));
    EXPECT_NE(0u, handle.frame & 0x80000000u);   // numbered by the render thread's frames
    std::memset(handle.vbPtr, 0x5A, 8 * 24);
    const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
    std::memcpy(handle.ibPtr, indices, sizeof(indices));
    m_VBO->ReleaseChunk(handle, 8, 6);

    // The expected values show the base class passing base vertex 5 and first index byte 2 for
    // this sub-range; PlaceRanges then adds 2 vertices and 240 bytes.
    const DynamicVBOSubRange range = { 24, 5 * 24, 3, 2, 3 };
    m_VBO->DrawChunk(handle, 1, 1, nullptr, &range, 1);
    ASSERT_EQ(1u, m_Host.draws.size());
    const ChunkDrawDevice::Draw& draw = m_Host.draws[0];
    EXPECT_TRUE(draw.indexed);
    EXPECT_EQ(1, draw.streamCount);
    EXPECT_EQ(24, draw.stride);
    // The draw gets the page from its first byte and the chunk's place in
    // the ranges, so nothing counts the chunk's offset twice.
    EXPECT_EQ(0u, draw.vertexSlice.offset);
    // The wrapper spans the page from byte 0 to the end of the slice: 48 + 192 = 240.
    EXPECT_EQ(48u + 192u, draw.vertexSlice.size);
    EXPECT_EQ(0x5A, draw.vertexSlice.contents[48]);
    ASSERT_EQ(1u, draw.ranges.size());
    EXPECT_EQ(7u, draw.ranges[0].baseVertex);
    // The indices follow the vertices at a multiple of the stride: byte 240.
    EXPECT_EQ(0u, draw.indexSlice.offset);
    // The 12 index bytes are aligned to the even stride 24, so they start at the next multiple of
    // 24, byte 240; 240 + 2 = 242.
    EXPECT_EQ(242u, draw.ranges[0].firstIndexByte);
    EXPECT_EQ(3u, draw.ranges[0].indexCount);

    const GfxDeviceStats::Counters& counters = m_Host.GetFrameStats().GetCounters();
    // One allocation for the vertices and one for the indices; 192 + 12 bytes in all.
    EXPECT_EQ(2, counters.dynamicVBOAllocations);
    EXPECT_EQ(8u * 24 + 12, counters.dynamicVBOBytes);
}

TEST_F(MetalDynamicVBOTest, RecordsGrowFreshAndAreDroppedAtTheFrameOfTheirParity)
{
    // A render-thread frame (top bit set), so the handle uses the third record array whatever the
    // frame's parity.
    DynamicVBOChunkHandle far;
    far.chunkNumber = 100;
    far.frame = 0x80000000u | 3;
    EXPECT_EQ(nullptr, m_VBO->GetChunkRecord(far, false));
    // Creating chunk 100 builds records 0 through 100 in one step, each default-constructed, so
    // chunk 0 exists too and holds a fresh record.
    DynamicVBOChunk* record = m_VBO->GetChunkRecord(far, true);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(-1, record->topology);
    DynamicVBOChunkHandle first = far;
    first.chunkNumber = 0;
    ASSERT_NE(nullptr, m_VBO->GetChunkRecord(first, false));
    EXPECT_EQ(-1, m_VBO->GetChunkRecord(first, false)->topology);

    // A main-thread handle of an odd frame survives an even frame's change.
    DynamicVBOChunkHandle odd;
    odd.chunkNumber = 2;
    odd.frame = 5;
    ASSERT_NE(nullptr, m_VBO->GetChunkRecord(odd, true));
    // NewFrame(4) empties the even array and the render-thread array, so far is gone while odd,
    // stored in the odd array, stays.
    m_VBO->NewFrame(4);
    EXPECT_EQ(nullptr, m_VBO->GetChunkRecord(far, false));
    EXPECT_NE(nullptr, m_VBO->GetChunkRecord(odd, false));
    // Frame 5 empties the odd array.
    m_VBO->NewFrame(5);
    EXPECT_EQ(nullptr, m_VBO->GetChunkRecord(odd, false));

    // The next chunk draws without indices from its first vertex.
    DynamicVBOChunkHandle handle;
    // No indices: the draw gets no index buffer and a first vertex equal to the slice offset
    // divided by the stride of 16.
    ASSERT_TRUE(m_VBO->GetChunk(16, 3, 0, kPrimitiveTriangles, &handle));
    m_VBO->ReleaseChunk(handle, 3, 0);
    m_VBO->DrawChunk(handle, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(1u, m_Host.draws.size());
    EXPECT_FALSE(m_Host.draws[0].indexed);
    const MetalDynamicVBOChunk* drawn = static_cast<const MetalDynamicVBOChunk*>(m_VBO->GetChunkRecord(handle, false));
    ASSERT_NE(nullptr, drawn);
    EXPECT_EQ(0u, m_Host.draws[0].vertexSlice.offset);
    EXPECT_EQ(drawn->vertexSlice.offset / 16, m_Host.draws[0].ranges[0].firstVertex);
}

// Every handle here carries the render-thread bit, so all 300 chunks of each frame go into the
// same array, which each NewFrame empties.
TEST_F(MetalDynamicVBOTest, ChunkRecordsTakeRoomInProportionToTheChunksOverManyFrames)
{
    // Records are emptied every frame and keep their room, so frame after
    // frame of chunks needs no more room than the busiest frame.
    const BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemRenderer);
    ASSERT_NE(nullptr, allocator);
    const size_t before = allocator->GetAllocatedMemorySize();
    const int kFrames = 20, kChunksPerFrame = 300;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        DynamicVBOChunkHandle handle;
        handle.frame = 0x80000000u | uint32_t(frame);
        for (int chunk = 0; chunk < kChunksPerFrame; ++chunk)
        {
            handle.chunkNumber = uint32_t(chunk);
            ASSERT_NE(nullptr, m_VBO->GetChunkRecord(handle, true)) << "frame " << frame << ", chunk " << chunk;
        }
        m_VBO->NewFrame(uint32_t(frame + 1));
    }
    const size_t grown = allocator->GetAllocatedMemorySize() - before;
    // Twice the busiest frame leaves room for one geometric growth past 300 records.
    EXPECT_LE(grown, 2 * kChunksPerFrame * sizeof(MetalDynamicVBOChunk));
}

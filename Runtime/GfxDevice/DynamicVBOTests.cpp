/*
 * Tests the generic dynamic vertex buffer against a recording device that keeps the offset of each
 * write, the byte count of each commit and a copy of each draw call. It reads the indices back out
 * of the recorded buffer contents. Each test builds a GenericDynamicVBO over the fixture's device
 * and goes through the same cycle: GetChunk reserves space, ReleaseChunk commits it and DrawChunk
 * issues the draw. The test then compares the recorded vectors against hand-worked numbers. SetUp
 * turns native quads off, so quad chunks have to come out as triangle lists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
// Writes land in the recording buffers' contents; draws are recorded.
class ChunkDevice : public RecordingGfxDevice
{
public:
    // One captured DrawBuffers call; only the first vertex stream and its stride are kept.
    struct Draw
    {
        GfxBuffer* indexBuffer;
        GfxBuffer* vertexBuffer;
        int stride;
        std::vector<DrawBuffersRange> ranges;
    };

    // Releasing here deletes the VBO and its buffers while this class's buffer overrides still
    // exist, rather than leaving it to the base destructor.
    ~ChunkDevice() override { ReleaseCommonResources(); }
    using GfxDevice::ReleaseCommonResources;

    // A write that would run past the buffer's contents gets null. Each accepted write's offset is
    // appended in call order, which the packing test compares as a whole.
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override
    {
        RecordingGfxBuffer* recording = static_cast<RecordingGfxBuffer*>(buffer);
        if (offset + size > recording->contents.size())
            return nullptr;
        writes.push_back(offset);
        return recording->contents.data() + offset;
    }
    // One entry per commit, in call order; a chunk with indices ends its vertex write first, then
    // its index write.
    void EndBufferWrite(GfxBuffer*, uint64_t bytes) override { ended.push_back(bytes); }
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int, const DrawBuffersRange* ranges,
        int rangeCount, VertexDeclaration*) override
    {
        draws.push_back(Draw{ indexBuffer, vertexBuffers[0], strides[0], std::vector<DrawBuffersRange>(ranges, ranges + rangeCount) });
    }
    // Counts creations and sleeps 20 ms, so a second thread calling GetDynamicVBO arrives while
    // the first is still inside creation.
    DynamicVBO* CreateDynamicVBO() override
    {
        ++created;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return MIRUX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 1, 0, 0);
    }

    std::vector<uint64_t> writes;
    std::vector<uint64_t> ended;
    std::vector<Draw> draws;
    std::atomic<int> created{ 0 };
};

// Concatenates the 16-bit indices of every range of a draw, read from the index buffer's recorded
// bytes starting at each range's firstIndexByte.
std::vector<uint16_t> Indices(const ChunkDevice::Draw& draw)
{
    const std::vector<uint8_t>& bytes = static_cast<RecordingGfxBuffer*>(draw.indexBuffer)->contents;
    std::vector<uint16_t> indices;
    for (const DrawBuffersRange& range : draw.ranges)
    {
        for (uint32_t i = 0; i < range.indexCount; ++i)
        {
            uint16_t value;
            // memcpy because firstIndexByte need not be 2-byte aligned.
            std::memcpy(&value, bytes.data() + range.firstIndexByte + i * 2, 2);
            indices.push_back(value);
        }
    }
    return indices;
}

class DynamicVBOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CurrentThread::SetMainThread();
        GetGraphicsCaps().Reset();
        // Without native quads the VBO must expand quads into triangles itself.
        GetGraphicsCaps().hasNativeQuads = false;
    }
    // Resets the caps again so the quad setting does not leak into other tests.
    void TearDown() override { GetGraphicsCaps().Reset(); }

    // Reserves, writes nothing of interest, commits and draws one chunk.
    void Chunk(DynamicVBO& vbo, uint32_t stride, uint32_t vertices, uint32_t indices, uint32_t topology, const uint16_t* source = nullptr)
    {
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo.GetChunk(stride, vertices, indices, topology, &handle));
        // Without a source the index bytes are whatever the VBO wrote itself, such as the indices
        // it generates for quads.
        if (source != nullptr)
            std::memcpy(handle.ibPtr, source, indices * 2);
        vbo.ReleaseChunk(handle, vertices, indices);
        vbo.DrawChunk(handle, 1, 1, nullptr, nullptr, 0);
    }

    ChunkDevice m_Device;
};

TEST_F(DynamicVBOTest, QuadsBecomeTwoTrianglesEach)
{
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    // 24 vertices and no indices: six quads, so 36 generated indices.
    Chunk(vbo, 12, 24, 0, kPrimitiveQuads);
    ASSERT_EQ(1u, m_Device.draws.size());
    std::vector<uint16_t> expected;
    for (uint16_t q = 0; q < 6; ++q)
        for (uint16_t i : { 0, 1, 2, 0, 2, 3 })
            expected.push_back(uint16_t(q * 4 + i));
    EXPECT_EQ(expected, Indices(m_Device.draws[0]));
    EXPECT_EQ(uint32_t(kPrimitiveTriangles), m_Device.draws[0].ranges[0].topology);

    // 22 indices: five whole quads, the two left over dropped.
    std::vector<uint16_t> source(22);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint16_t(100 + i);
    // 22 indices give five quads, or 20 indices, which become 30. The last quad is 116..119, and
    // its second triangle 116, 118, 119 ends the list.
    Chunk(vbo, 12, 8, 22, kPrimitiveQuads, source.data());
    ASSERT_EQ(2u, m_Device.draws.size());
    const std::vector<uint16_t> indices = Indices(m_Device.draws[1]);
    ASSERT_EQ(30u, indices.size());
    const std::vector<uint16_t> firstQuad = { 100, 101, 102, 100, 102, 103 };
    EXPECT_EQ(firstQuad, std::vector<uint16_t>(indices.begin(), indices.begin() + 6));
    EXPECT_EQ(119, indices.back());
}

TEST_F(DynamicVBOTest, EmptyAndShortChunksDrawNothing)
{
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    Chunk(vbo, 12, 0, 0, kPrimitiveTriangles);
    // Three quad vertices are less than one quad, so this draws nothing, as the empty chunk does.
    Chunk(vbo, 12, 3, 0, kPrimitiveQuads);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(DynamicVBOTest, CommitsAreClampedToTheReservation)
{
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, &handle));
    // The commit asks for far more than was reserved. It is clamped to 4 × 16 = 64 vertex bytes
    // and 6 × 2 = 12 index bytes, and the draw counts stay 4 and 6.
    vbo.ReleaseChunk(handle, 400, 600);
    EXPECT_EQ(64u, m_Device.ended[0]);
    EXPECT_EQ(12u, m_Device.ended[1]);
    vbo.DrawChunk(handle, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(1u, m_Device.draws.size());
    EXPECT_EQ(4u, m_Device.draws[0].ranges[0].vertexCount);
    EXPECT_EQ(6u, m_Device.draws[0].ranges[0].indexCount);
}

TEST_F(DynamicVBOTest, AnOldFramesHandleIsRenumbered)
{
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &handle));
    vbo.ReleaseChunk(handle, 3, 0);
    EXPECT_TRUE(vbo.IsHandleValid(handle));
    const uint32_t frame = handle.frame;
    // After a new frame the old handle fails validation, and chunk numbering starts again at 0.
    vbo.NewFrame(DynamicVBO::IncrementFrame());
    EXPECT_FALSE(vbo.IsHandleValid(handle));
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &handle));
    EXPECT_EQ(0u, handle.chunkNumber);
    EXPECT_EQ(frame + 1, handle.frame);
}

TEST_F(DynamicVBOTest, PackedChunksMoveToTheNextBufferWhenTheyDoNotFit)
{
    GenericDynamicVBO vbo(m_Device, 2, 1024, 256);
    Chunk(vbo, 16, 40, 0, kPrimitiveTriangles);   // 640 bytes in a 1024-byte buffer
    // 640 rounded up to the next multiple of the new stride 12 is 54 × 12 = 648; 648 + 120 = 768
    // still fits.
    Chunk(vbo, 12, 10, 0, kPrimitiveTriangles);   // offset rounds up to 648, fits
    // 768 + 640 = 1408 exceeds 1024, so this chunk starts at offset 0 of a second buffer.
    Chunk(vbo, 16, 40, 0, kPrimitiveTriangles);   // does not fit behind 768
    ASSERT_EQ(3u, m_Device.draws.size());
    EXPECT_EQ(2u, vbo.GetVertexBufferCount());
    EXPECT_EQ((std::vector<uint64_t>{ 0, 648, 0 }), m_Device.writes);
    EXPECT_EQ(1024u, m_Device.draws[0].vertexBuffer->GetBufferSize());
    EXPECT_EQ(m_Device.draws[0].vertexBuffer, m_Device.draws[1].vertexBuffer);
    EXPECT_NE(m_Device.draws[1].vertexBuffer, m_Device.draws[2].vertexBuffer);
    EXPECT_EQ(54u, m_Device.draws[1].ranges[0].firstVertex);   // 648 / 12
}

TEST_F(DynamicVBOTest, SubRangesBeyondTheStackDrawAlike)
{
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(4, 63 * 3, 0, kPrimitiveTriangles, &handle));
    vbo.ReleaseChunk(handle, 63 * 3, 0);
    std::vector<DynamicVBOSubRange> ranges;
    for (uint32_t i = 0; i < 63; ++i)
        ranges.push_back(DynamicVBOSubRange{ 4, i * 12, 3, 0, 0 });
    // The same ranges drawn once with 62 and once with 63 entries must agree on every shared
    // range.
    vbo.DrawChunk(handle, 1, 1, nullptr, ranges.data(), 62);
    vbo.DrawChunk(handle, 1, 1, nullptr, ranges.data(), 63);
    ASSERT_EQ(2u, m_Device.draws.size());
    EXPECT_EQ(63u, m_Device.draws[1].ranges.size());
    EXPECT_EQ(m_Device.draws[0].ranges[61].firstVertex, m_Device.draws[1].ranges[61].firstVertex);
    // The last range starts at byte 62 × 12 = 744; with stride 4 that is vertex 186.
    EXPECT_EQ(186u, m_Device.draws[1].ranges[62].firstVertex);
}

TEST_F(DynamicVBOTest, TwoThreadsAskingForTheBufferGetOne)
{
    DynamicVBO* seen[2] = {};
    std::thread first([&] { seen[0] = m_Device.GetDynamicVBO(); });
    std::thread second([&] { seen[1] = m_Device.GetDynamicVBO(); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    // The sleep keeps the second thread behind the lock until the first has stored its VBO, so the
    // second thread finds it and does not create another.
    EXPECT_EQ(1, m_Device.created.load());
    // The device's clean-up deletes the chunk buffers while it can.
    Chunk(*seen[0], 12, 3, 3, kPrimitiveTriangles);
    // One chunk with vertices and indices leaves two live buffers.
    EXPECT_EQ(2u, m_Device.GetLiveBufferCount());
    m_Device.ReleaseCommonResources();
    EXPECT_EQ(0u, m_Device.GetLiveBufferCount());
}
}

/*
 * Checks the client's dynamic vertex buffer against a real device that records every draw, in both
 * serialising and forwarding mode. Each test writes a chunk on the main thread, releases and draws
 * it, and calls FinishRendering. It then compares what the real device's draws read with what was
 * written. The cases cover whole and ranged draws, which released counts are sent and how they are
 * cut to the reservation, and a chunk several times larger than the command ring.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
// A device whose dynamic buffer is the generic one over recording buffers,
// and which keeps what every draw would have read.
class DrawRecordingDevice : public RecordingGfxDevice
{
public:
    // Each draw keeps its ranges plus copies of the bytes it would read from the recording
    // buffers.
    struct Draw
    {
        std::vector<uint8_t> vertices;   // the whole vertex stream from the draw's first vertex
        std::vector<uint16_t> indices;   // the indices the draw reads
        std::vector<DrawBuffersRange> ranges;
    };

    DynamicVBO* CreateDynamicVBO() override { return MIRUX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 1, 0, 0); }
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int, const DrawBuffersRange* ranges, int rangeCount,
        VertexDeclaration*) override
    {
        Draw draw;
        draw.ranges.assign(ranges, ranges + rangeCount);
        const std::vector<uint8_t>& vertices = static_cast<RecordingGfxBuffer*>(vertexBuffers[0])->contents;
        // Indexed draws start at the range's base vertex and non-indexed ones at its first vertex.
        // From there everything up to the buffer's end is copied, so a test compares either a
        // prefix or the whole buffer.
        const size_t first = indexBuffer != nullptr ? ranges[0].baseVertex : ranges[0].firstVertex;
        draw.vertices.assign(vertices.begin() + first * size_t(strides[0]), vertices.end());
        if (indexBuffer != nullptr)
        {
            const std::vector<uint8_t>& bytes = static_cast<RecordingGfxBuffer*>(indexBuffer)->contents;
            draw.indices.resize(ranges[0].indexCount);
            // Only the first range's indices are copied, two bytes each, starting at its first
            // index byte.
            std::memcpy(draw.indices.data(), bytes.data() + ranges[0].firstIndexByte, draw.indices.size() * 2);
        }
        draws.push_back(draw);
    }

    std::vector<Draw> draws;
};

struct Fixture
{
    // The default ring of 0x800000 bytes (8 MiB) holds every chunk these tests write; only the
    // oversized-chunk test passes a smaller one.
    explicit Fixture(bool threaded, uint32_t ringSize = 0x800000)
        : client(kMemGfxDevice, threaded ? uint32_t(kGfxCreateThreaded) : 0u, ringSize)
    {
        client.SetRealDevice(&real);
        client.StartRenderThread();
    }
    DynamicVBO& VBO() { return *client.GetDynamicVBO(); }

    // Declared before the client, so the client is built after and destroyed before the device it
    // is given.
    DrawRecordingDevice real;
    GfxDeviceClient client;
};

const uint32_t kStride = 12;

std::vector<uint8_t> Vertices(uint32_t count)
{
    std::vector<uint8_t> bytes(size_t(count) * kStride);
    // Byte i is i*13+5 cut to 8 bits, so neighbouring bytes always differ and a shifted or
    // truncated copy shows up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13 + 5);
    return bytes;
}
}

TEST(ThreadedDynamicVBO, AChunkWrittenOnTheMainThreadIsDrawnByTheRealBufferEitherWay)
{
    for (bool threaded : { true, false })
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarding");
        Fixture fixture(threaded);
        DynamicVBO& vbo = fixture.VBO();
        // Both modes hand out the same client-side buffer type; only its per-call path differs.
        EXPECT_NE(nullptr, dynamic_cast<ThreadedDynamicVBO*>(&vbo));

        const std::vector<uint8_t> vertices = Vertices(4);
        const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(kStride, 4, 6, kPrimitiveTriangles, &chunk));
        ASSERT_NE(nullptr, chunk.vbPtr);
        ASSERT_NE(nullptr, chunk.ibPtr);
        std::memcpy(chunk.vbPtr, vertices.data(), vertices.size());
        std::memcpy(chunk.ibPtr, indices, sizeof(indices));
        vbo.ReleaseChunk(chunk, 4, 6);
        vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        // A second draw of the same chunk with a range of its own.
        const DynamicVBOSubRange range = { kStride, 0, 4, 6, 3 };
        // The test expects this range to reach the real device as 3 indices starting at byte 6,
        // which is the second triangle of the chunk.
        vbo.DrawChunk(chunk, 1, 1, nullptr, &range, 1);
        fixture.client.FinishRendering();

        ASSERT_EQ(2u, fixture.real.draws.size());
        const DrawRecordingDevice::Draw& whole = fixture.real.draws[0];
        // Only the first 48 bytes are compared, since the draw's copy runs to the end of the real
        // buffer.
        EXPECT_EQ(vertices, std::vector<uint8_t>(whole.vertices.begin(), whole.vertices.begin() + vertices.size()));
        EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), whole.indices);
        EXPECT_EQ(kPrimitiveTriangles, whole.ranges[0].topology);
        const DrawBuffersRange& part = fixture.real.draws[1].ranges[0];
        EXPECT_EQ(3u, part.indexCount);
        EXPECT_EQ(6u, part.firstIndexByte);
    }
}

TEST(ThreadedDynamicVBO, ReleasedCountsDecideWhatIsSentAndAreCutToTheReservation)
{
    struct Case
    {
        const char* name;
        uint32_t reservedVertices, reservedIndices;
        uint32_t actualVertices, actualIndices;
        bool sent;
        uint32_t drawnVertices, drawnIndices;
    };
    // Each row reserves space, fills the whole reservation and releases the given counts. It then
    // expects whether anything was queued and which counts the draw sees. The third row is dropped
    // despite its 4 vertices, because indices were reserved but none were released.
    const Case cases[] = {
        { "no vertices", 4, 6, 0, 6, false, 0, 0 },
        { "vertices without indices", 4, 0, 3, 0, true, 3, 0 },
        { "indices written, none released", 4, 6, 4, 0, false, 0, 0 },
        // Claiming more than was reserved must never read past the scratch.
        { "more than reserved", 4, 6, 4000, 60000, true, 4, 6 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture fixture(true);
        ThreadedDynamicVBO& vbo = static_cast<ThreadedDynamicVBO&>(fixture.VBO());
        const std::vector<uint8_t> vertices = Vertices(c.reservedVertices);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(kStride, c.reservedVertices, c.reservedIndices, kPrimitiveTriangles, &chunk));
        std::memcpy(chunk.vbPtr, vertices.data(), vertices.size());
        // Indices are written in reverse (5 down to 0 for six), so they differ from their
        // positions.
        for (uint32_t i = 0; i < c.reservedIndices; ++i)
            chunk.ibPtr[i] = uint16_t(c.reservedIndices - 1 - i);

        ThreadedStreamBuffer& ring = *fixture.client.GetCurrentQueue();
        // A moved write position is the test's evidence that a call queued something.
        const size_t before = ring.GetWritePosition();
        vbo.ReleaseChunk(chunk, c.actualVertices, c.actualIndices);
        EXPECT_EQ(c.sent, ring.GetWritePosition() != before);
        EXPECT_EQ(c.drawnVertices, vbo.GetLastVertexCount());
        EXPECT_EQ(c.drawnIndices, vbo.GetLastIndexCount());

        const size_t beforeDraw = ring.GetWritePosition();
        vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        // A draw is queued only when the release sent a chunk, since a dropped chunk leaves the
        // kept counts at zero.
        EXPECT_EQ(c.sent, ring.GetWritePosition() != beforeDraw);
        fixture.client.FinishRendering();

        ASSERT_EQ(c.sent ? 1u : 0u, fixture.real.draws.size());
        if (!c.sent)
            continue;
        const DrawRecordingDevice::Draw& draw = fixture.real.draws[0];
        EXPECT_EQ(c.drawnVertices, draw.ranges[0].vertexCount);
        EXPECT_EQ(c.drawnIndices, draw.ranges[0].indexCount);
        // The real chunk holds exactly the drawn vertices.
        EXPECT_EQ(std::vector<uint8_t>(vertices.begin(), vertices.begin() + c.drawnVertices * kStride), draw.vertices);
    }
}

TEST(ThreadedDynamicVBO, AChunkLargerThanTheRingPassesInChunks)
{
    Fixture fixture(true, 64 * 1024);
    DynamicVBO& vbo = fixture.VBO();
    const uint32_t count = 20000;   // 240,000 bytes through a 64 KiB ring
    const std::vector<uint8_t> vertices = Vertices(count);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(kStride, count, 0, kPrimitiveTriangles, &chunk));
    std::memcpy(chunk.vbPtr, vertices.data(), vertices.size());
    // No indices were reserved or released, so only the 240,000 vertex bytes stream through the
    // ring, in pieces.
    vbo.ReleaseChunk(chunk, count, 0);
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    fixture.client.FinishRendering();
    ASSERT_EQ(1u, fixture.real.draws.size());
    EXPECT_TRUE(vertices == fixture.real.draws[0].vertices);
    // The worker must also have kept running after the oversized chunk.
    EXPECT_FALSE(fixture.client.GetWorker()->HasFailed());
}

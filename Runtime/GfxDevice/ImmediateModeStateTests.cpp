/*
 * Tests the immediate-mode path, where vertices given between ImmediateBegin and ImmediateEnd are
 * written into a dynamic vertex buffer and drawn in chunks. ImmediateDevice takes the place of a
 * back end and turns each DrawBuffers range into a Draw. A Draw holds the x coordinate of every
 * vertex the range reads and all floats of its first vertex. Emit gives vertex i the x value i, so
 * a Draw's xs show which emitted vertices that chunk covered. The tests cover chunk splitting for
 * strips and lists, a nested Begin, the missing-pass error and the attributes stored with each
 * vertex.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Immediate vertices land in recording buffers; each draw keeps the x
// coordinates of the vertices it reads.
class ImmediateDevice : public RecordingGfxDevice
{
public:
    // Called here rather than left to the base destructor, because virtual calls made from a base
    // destructor would no longer reach this class's overrides.
    ~ImmediateDevice() override { ReleaseCommonResources(); }

    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override
    {
        RecordingGfxBuffer* recording = static_cast<RecordingGfxBuffer*>(buffer);
        // Null when the write would run past the end of the recording buffer's contents. Otherwise
        // it is a pointer straight into them, so DrawBuffers later reads exactly the bytes the
        // immediate path wrote.
        return offset + size > recording->contents.size() ? nullptr : recording->contents.data() + offset;
    }
    void DrawBuffers(GfxBuffer*, GfxBuffer* const* vertexBuffers, const int* strides, int, const DrawBuffersRange* ranges, int rangeCount,
        VertexDeclaration*) override
    {
        // Only stream 0 is read, and vertex v of a range starts at byte (firstVertex + v) *
        // stride. For example, firstVertex 766 with a stride of 88 puts the first read at byte
        // 67408.
        const std::vector<uint8_t>& bytes = static_cast<RecordingGfxBuffer*>(vertexBuffers[0])->contents;
        for (int r = 0; r < rangeCount; ++r)
        {
            std::vector<float> xs;
            for (uint32_t v = 0; v < ranges[r].vertexCount; ++v)
            {
                float x;
                // The first 4 bytes of a vertex are its x position, which Emit set to the vertex's
                // index.
                std::memcpy(&x, bytes.data() + size_t(ranges[r].firstVertex + v) * size_t(strides[0]), 4);
                xs.push_back(x);
            }
            // The whole first vertex, kImmediateVertexSize / 4 floats, is kept for the attribute
            // test.
            std::vector<float> first(kImmediateVertexSize / 4);
            std::memcpy(first.data(), bytes.data() + size_t(ranges[r].firstVertex) * size_t(strides[0]), kImmediateVertexSize);
            draws.push_back(Draw{ ranges[r].topology, xs, first });
        }
    }
    DynamicVBO* CreateDynamicVBO() override { return MIRUX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 1, 0, 0); }
    // Returning false makes ImmediateEnd log the missing-pass error and skip the draw, as
    // EndWithoutAPassLogsAndDrawsNothing checks.
    bool IsShaderActive(int) const override { return shaderActive; }

    // One captured range: its topology, the x of each vertex it read in order, and every float of
    // its first vertex.
    struct Draw
    {
        uint32_t topology;
        std::vector<float> xs;
        std::vector<float> firstVertex;
    };
    std::vector<Draw> draws;
    bool shaderActive = true;
};

// Emits count vertices as one primitive, with vertex i at x = i.
void Emit(ImmediateDevice& device, uint32_t topology, int count)
{
    device.ImmediateBegin(topology, -1);
    for (int i = 0; i < count; ++i)
        device.ImmediateVertex(float(i), 0.0f, 0.0f);
    device.ImmediateEnd();
}

TEST(ImmediateModeTest, StripsStayContinuousAcrossChunks)
{
    for (uint32_t topology : { uint32_t(kPrimitiveTriangleStrip), uint32_t(kPrimitiveLineStrip) })
    {
        SCOPED_TRACE(topology);
        ImmediateDevice device;
        Emit(device, topology, 1000);
        // The first draw ends after 768 vertices, so 1000 vertices come out as two draws.
        ASSERT_EQ(2u, device.draws.size());
        const std::vector<float>& first = device.draws[0].xs;
        const std::vector<float>& second = device.draws[1].xs;
        ASSERT_EQ(768u, first.size());
        // A triangle strip repeats the last two vertices, a line strip the last one.
        const size_t carried = topology == kPrimitiveTriangleStrip ? 2 : 1;
        // Traced for a triangle strip: 1000 - 768 + 2 = 234 vertices, starting at x 766. For a
        // line strip: 233 vertices starting at x 767. Either way no triangle or segment is lost at
        // the seam.
        ASSERT_EQ(1000u - 768u + carried, second.size());
        for (size_t i = 0; i < second.size(); ++i)
            EXPECT_EQ(float(768 - carried + i), second[i]);
    }
}

TEST(ImmediateModeTest, ListsSplitOnWholePrimitivesAndEmptyChunksDrawNothing)
{
    ImmediateDevice device;
    // 768 vertices are 256 whole triangles and fit in one draw.
    Emit(device, kPrimitiveTriangles, 768);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(768u, device.draws[0].xs.size());

    device.draws.clear();
    Emit(device, kPrimitiveTriangles, 2);
    // Two vertices make no whole triangle, so the chunk is empty and DrawBuffers is not called.
    EXPECT_TRUE(device.draws.empty());

    // A second Begin inside an open primitive keeps the first topology.
    device.ImmediateBegin(kPrimitiveLines, -1);
    device.ImmediateBegin(kPrimitivePoints, -1);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateVertex(2, 0, 0);
    device.ImmediateEnd();
    // The two vertices are drawn once, and the draw's topology shows which Begin was kept.
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(uint32_t(kPrimitiveLines), device.draws[0].topology);
}

TEST(ImmediateModeTest, EndWithoutAPassLogsAndDrawsNothing)
{
    ImmediateDevice device;
    device.shaderActive = false;
    LogCapture log;
    Emit(device, kPrimitiveTriangles, 3);
    EXPECT_TRUE(device.draws.empty());
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // One log entry for the one ImmediateEnd, and no vertex reaches DrawBuffers.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("GL.End requires material.SetPass before!", entries[0].message);
}

TEST(ImmediateModeTest, VerticesCarryTheCurrentAttributes)
{
    ImmediateDevice device;
    device.ImmediateBegin(kPrimitivePoints, -1);
    // Colour and texture coordinate are current state copied into the next ImmediateVertex.
    // Texture unit 2 fills the third group of three floats.
    device.ImmediateColor(0.25f, 0.5f, 0.75f, 1.0f);
    device.ImmediateTexCoord(2, 7.0f, 8.0f, 9.0f);
    device.ImmediateVertex(1.0f, 2.0f, 3.0f);
    device.ImmediateEnd();
    ASSERT_EQ(1u, device.draws.size());
    // Position, normal, colour, then four texture coordinates of three floats.
    const std::vector<float> expected = { 1, 2, 3, 0, 0, 0, 0.25f, 0.5f, 0.75f, 1, 0, 0, 0, 0, 0, 0, 7, 8, 9, 0, 0, 0 };
    // The expected vector has 22 floats, which equals kImmediateVertexSize / 4, so a vertex is 88
    // bytes. The normal and texture units 0, 1 and 3 were never set and stay zero.
    EXPECT_EQ(expected, device.draws[0].firstVertex);
}
}

/*
 * Tests for the Metal device's drawing, clears, state and pipeline caching, and compute. A fixture
 * builds a kSize by kSize device, and its helpers draw single triangles of the shared test scene,
 * end a frame and count colours in the presented drawable. The first test renders the scene
 * directly and through a threaded client and compares each frame with a golden. Other tests check
 * that equal state descriptions share handles and that pipelines are made once per key. They also
 * check that clears inside an open pass are drawn, and that compute dispatch, buffer reads and
 * random-write indices respect their bounds.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"
#include "Runtime/GfxDevice/metal/MetalDeviceTestFixture.h"
#include "Runtime/GfxDevice/metal/MetalStateCache.h"
#include "Runtime/GfxDevice/metal/MetalTestScene.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestPng.h"

namespace
{
using namespace GLESTestFrame;

// Channels off by more than 5/255 between a BGRA frame and the golden; the
// frame is written as a PNG for a person to look at.
int CompareWithGolden(const std::vector<uint8_t>& bgra, const char* pngName)
{
    // Returns -1 when the golden cannot be read or the frame is not kSize*kSize BGRA pixels, so
    // EXPECT_EQ(0, ...) fails instead of comparing a short frame. The golden holds 3 bytes per
    // pixel, which is why it is indexed p * 3.
    std::vector<uint8_t> golden;
    if (!ReadFrameGolden(golden) || bgra.size() != size_t(kSize) * kSize * 4)
        return -1;
    std::vector<uint8_t> rgba(bgra.size());
    int mismatches = 0;
    for (size_t p = 0; p < size_t(kSize) * kSize; ++p)
    {
        // BGRA is swizzled to RGB by taking bytes 2, 1, 0: a pixel stored {10, 20, 30, 255}
        // compares as {30, 20, 10}.
        const uint8_t rgb[3] = { bgra[p * 4 + 2], bgra[p * 4 + 1], bgra[p * 4] };
        for (int c = 0; c < 3; ++c)
        {
            rgba[p * 4 + size_t(c)] = rgb[c];
            // Each channel is tested on its own, so one pixel can add up to 3 mismatches; a
            // difference of 5 passes and 6 counts.
            if (std::abs(int(rgb[c]) - int(golden[p * 3 + size_t(c)])) > 5)
                ++mismatches;
        }
        // Alpha is forced opaque so the written PNG shows the colour whatever alpha the drawable
        // held.
        rgba[p * 4 + 3] = 255;
    }
    // The PNG is written even when nothing mismatches, so every run leaves an image to inspect.
    WriteTestPng(pngName, rgba.data(), kSize, kSize);
    return mismatches;
}

class GfxDeviceMetalDrawTest : public MetalDeviceTest
{
protected:
    // The target is sized to match the golden, which CompareWithGolden checks against kSize *
    // kSize.
    GfxDeviceMetalDrawTest() : MetalDeviceTest(kSize, kSize) {}

    // Counts the pixels of the drawable within 5/255 of a colour.
    int CountPixels(uint8_t r, uint8_t g, uint8_t b)
    {
        const std::vector<uint8_t> bgra = m_Shell.ReadPresented();
        int count = 0;
        // Bytes are read in groups of four, and the i + 3 bound stops at the last whole pixel.
        for (size_t i = 0; i + 3 < bgra.size(); i += 4)
            count += (std::abs(bgra[i + 2] - r) <= 5 && std::abs(bgra[i + 1] - g) <= 5 && std::abs(bgra[i] - b) <= 5) ? 1 : 0;
        return count;
    }

    void EndFrame()
    {
        m_Device->EndFrame();
        m_Device->PresentFrame(-1);
        // FinishRendering commits and waits until the GPU has completed, so ReadPresented
        // afterwards sees the finished frame.
        m_Device->FinishRendering();
    }

    // One triangle of the scene's vertices (0: left, 1: middle, 2: right).
    void DrawTriangle(MetalTestScene::Resources& resources, int triangle, int stride = sizeof(Vertex), GfxBuffer* buffer = nullptr)
    {
        // With no buffer given, the draw reads the scene's vertex buffer as its only stream.
        GfxBuffer* streams[1] = { buffer != nullptr ? buffer : resources.vertices };
        const int strides[1] = { stride };
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        // Each triangle owns three consecutive vertices: triangle 2 starts at vertex 6.
        range.firstVertex = uint32_t(3 * triangle);
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, streams, strides, 1, &range, 1, resources.declaration);
    }

};

TEST_F(GfxDeviceMetalDrawTest, TheDrawingFrameMatchesTheOpenGLESGoldenDirectlyAndBehindTheThreadedClient)
{
    for (bool threaded : { false, true })
    {
        // Only the threaded pass makes a client, which wraps m_Device, so both passes end up
        // rendering on the same device and drawable.
        GfxDevice* client = threaded ? CreateGfxDeviceClient(*m_Device, kGfxRendererMetal, kGfxCreateThreaded, 0x100000) : nullptr;
        GfxDevice& device = threaded ? *client : *m_Device;
        MetalTestScene::Programs programs;
        ASSERT_TRUE(programs.Create(device));
        MetalTestScene::Resources resources;
        resources.Create(device);
        device.BeginFrame();
        MetalTestScene::DrawFrame(device, programs, resources);
        device.EndFrame();
        device.PresentFrame(-1);
        device.FinishRendering();
        resources.Destroy(device);
        programs.Destroy(device);
        // The client is deleted before the read-back; the frame has already been finished through
        // it.
        if (client != nullptr)
            MIRUX_DELETE(client, kMemGfxDevice);
        // Each pass writes its own PNG name, so the direct and threaded images can both be
        // inspected.
        const int mismatches = CompareWithGolden(m_Shell.ReadPresented(), threaded ? "MetalDrawFrame-threaded.png" : "MetalDrawFrame-direct.png");
        EXPECT_EQ(0, mismatches) << (threaded ? "behind the threaded client" : "direct");
    }
}

TEST_F(GfxDeviceMetalDrawTest, EqualStateDescriptionsShareOneHandle)
{
    GfxBlendState blend = DefaultBlendDescription();
    GfxDepthState depth = kFrameDepth;
    GfxStencilState stencil = {};
    GfxRasterState raster = NoCulling();
    // Handles are compared as pointers: equal descriptions must return the very same object, even
    // when one comes from a temporary.
    EXPECT_EQ(m_Device->CreateBlendState(blend), m_Device->CreateBlendState(DefaultBlendDescription()));
    EXPECT_EQ(m_Device->CreateDepthState(depth), m_Device->CreateDepthState(kFrameDepth));
    EXPECT_EQ(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(GfxStencilState{}));
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(NoCulling()));
    // Changing target 3 rather than target 0 shows that every blend target is part of the state's
    // identity.
    blend.targets[3].colorWriteMask = 7;
    raster.slopeScaledDepthBias = 1.0f;
    EXPECT_NE(m_Device->CreateBlendState(blend), m_Device->CreateBlendState(DefaultBlendDescription()));
    EXPECT_NE(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(NoCulling()));
}

TEST_F(GfxDeviceMetalDrawTest, AHundredFramesMakeOnePipelinePerKeyAndWholeStridesTellPipelinesApart)
{
    MetalTestScene::Programs programs;
    ASSERT_TRUE(programs.Create(*m_Device));
    MetalTestScene::Resources resources;
    resources.Create(*m_Device);
    size_t afterFirst = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        m_Device->BeginFrame();
        MetalTestScene::DrawFrame(*m_Device, programs, resources);
        EndFrame();
        // The count is taken after the first frame, when every key the scene uses has been met
        // once.
        if (frame == 0)
            afterFirst = m_Device->GetStateCache().GetRenderPipelinesCreated();
    }
    // Opaque and blended triangles, and the immediate lines' own layout.
    EXPECT_EQ(3u, afterFirst);
    // Created counts every pipeline ever built, and Count counts those cached now. Both staying at
    // the first frame's value means the 99 later frames built nothing and dropped nothing.
    EXPECT_EQ(afterFirst, m_Device->GetStateCache().GetRenderPipelinesCreated());
    EXPECT_EQ(afterFirst, m_Device->GetStateCache().GetRenderPipelineCount());

    // Strides 16 and 272 agree in their low eight bits.
    std::vector<uint8_t> wide(272 * 3, 0);
    for (int v = 0; v < 3; ++v)
        std::memcpy(&wide[size_t(v) * 272], &kFrameVertices[v], sizeof(Vertex));
    GfxBufferDesc desc = {};
    desc.size = wide.size();
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* wideBuffer = m_Device->CreateBuffer(desc);
    m_Device->UpdateBuffer(wideBuffer, wide.data(), 0, wide.size());
    m_Device->BeginFrame();
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    m_Device->SetRasterState(m_Device->CreateRasterState(NoCulling()));
    m_Device->SetBlendState(m_Device->CreateBlendState(DefaultBlendDescription()));
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    MetalTestScene::Bind(*m_Device, programs, kFrameTriangleTints[0], resources.white);
    // Both draws use the same programs and states, and only the stream's stride and buffer differ
    // between them.
    DrawTriangle(resources, 0, 16);
    DrawTriangle(resources, 0, 272, wideBuffer);
    EndFrame();
    // Two new pipelines mean stride 16 and stride 272 each got a key of their own; a merged key
    // would give afterFirst + 1.
    EXPECT_EQ(afterFirst + 2, m_Device->GetStateCache().GetRenderPipelinesCreated());
    // The 272-byte stream drew the left triangle where it belongs.
    EXPECT_GT(CountPixels(255, 0, 0), 5000);
    // Resources are released before the fixture tears the device down.
    m_Device->DeleteBuffer(wideBuffer);
    resources.Destroy(*m_Device);
    programs.Destroy(*m_Device);
}

TEST_F(GfxDeviceMetalDrawTest, TheTwoHundredFiftySeventhFormatSetHasAPipelineOfItsOwn)
{
    MetalTestScene::Programs programs;
    ASSERT_TRUE(programs.Create(*m_Device));
    MetalStateCache& cache = m_Device->GetStateCache();
    MetalAttachmentFormatSet set = {};
    set.colorCount = 1;
    set.sampleCount = 1;
    uint32_t first = 0, last = 0;
    for (int i = 0; i < 257; ++i)
    {
        // colorCount is 1, so only the second format, which changes with i, tells the 257 sets
        // apart.
        set.colorFormats[0] = MTLPixelFormatRGBA8Unorm;
        set.colorFormats[1] = uint16_t(1000 + i);   // beyond the count: only tells the sets apart
        const uint32_t index = cache.FindFormatSet(set);
        if (i == 0)
            first = index;
        last = index;
    }
    // Each new set takes the next index, so 257 distinct sets span first to first + 256. With
    // first 0, last is 256, whose low eight bits equal those of 0.
    EXPECT_EQ(first + 256, last);
    MetalPipelineKey key = {};
    key.vertexProgram = static_cast<GpuProgramMetal*>(programs.vertex);
    key.fragmentProgram = static_cast<GpuProgramMetal*>(programs.fragment);
    key.fragmentRemap = kMetalNoRemapKey;
    key.formatSetIndex = first;
    // The two keys differ only in formatSetIndex. With indices that share their low eight bits,
    // distinct pipelines show that the whole index is kept in the key.
    MTLRenderPipelineState* a = cache.GetRenderPipelineState(key);
    key.formatSetIndex = last;
    MTLRenderPipelineState* b = cache.GetRenderPipelineState(key);
    EXPECT_NE(nullptr, a);
    EXPECT_NE(nullptr, b);
    EXPECT_NE(a, b);
    // The fixture's device is fresh, so these two lookups are the only pipelines in the cache.
    EXPECT_EQ(2u, cache.GetRenderPipelineCount());
    programs.Destroy(*m_Device);
    EXPECT_EQ(0u, cache.GetRenderPipelineCount()) << "a destroyed program leaves no pipeline behind";
}

TEST_F(GfxDeviceMetalDrawTest, AClearDrawnInsideAPassKeepsTheDrawsConstantsAndWritesTheRequestedStencil)
{
    MetalTestScene::Programs programs;
    ASSERT_TRUE(programs.Create(*m_Device));
    MetalTestScene::Resources resources;
    resources.Create(*m_Device);
    // Writes and compares all eight stencil bits, on both faces.
    GfxStencilState equal7 = {};
    equal7.enabled = 1;
    equal7.readMask = equal7.writeMask = 0xff;
    equal7.front.func = equal7.back.func = 3;   // equal
    const DeviceStencilState* testEqual = m_Device->CreateStencilState(equal7);

    int greens[2] = {};
    // Stencil 7 matches the later equal-to-7 test and 0 does not, so the second draw passes in the
    // first round only.
    for (uint32_t stencil : { 7u, 0u })
    {
        m_Device->BeginFrame();
        // No pass is open yet, so this clear opens one with load-action clears rather than
        // drawing.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        m_Device->SetRasterState(m_Device->CreateRasterState(NoCulling()));
        m_Device->SetBlendState(m_Device->CreateBlendState(DefaultBlendDescription()));
        m_Device->SetWorldMatrix(Matrix4x4f::identity);
        MetalTestScene::Bind(*m_Device, programs, kFrameTriangleTints[1], resources.white);
        DrawTriangle(resources, 1);
        // The draw has opened the pass, so the next clear goes through the drawn path.
        ASSERT_TRUE(m_Device->IsRenderPassOpen());
        // Stencil only: colour and the green triangle stay.
        m_Device->Clear(kGfxClearStencil, ColorRGBAf(1, 0, 1, 1), 1.0f, stencil);
        EXPECT_TRUE(m_Device->IsRenderPassOpen()) << "the clear is drawn, the pass goes on";
        m_Device->SetStencilState(testEqual, 7);
        // Tint and texture are not bound again, so the green comes only if the drawn clear
        // restored the draw's constants.
        DrawTriangle(resources, 0);   // green again from the kept constants, where stencil is 7
        EndFrame();
        greens[stencil == 7 ? 0 : 1] = CountPixels(0, 255, 0);
        EXPECT_EQ(0, CountPixels(255, 0, 255)) << "the colour was not asked for";
        // The stencil test is switched off so the next round's first draw and clear are not tested
        // against it.
        m_Device->SetStencilState(nullptr, 0);
    }
    // With stencil 7 both triangles are green; with 0 the second fails its test.
    EXPECT_GT(greens[1], 9000);
    EXPECT_GT(greens[0], greens[1] + 3000);

    // A colour clear inside the pass covers what was drawn.
    m_Device->BeginFrame();
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    MetalTestScene::Bind(*m_Device, programs, kFrameTriangleTints[0], resources.white);
    DrawTriangle(resources, 1);
    // The colour clear comes after the draw in the same pass, so it must cover every pixel,
    // including the red triangle.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    EndFrame();
    // Every pixel must be blue: kSize * kSize of them.
    EXPECT_EQ(kSize * kSize, CountPixels(0, 0, 255));
    resources.Destroy(*m_Device);
    programs.Destroy(*m_Device);
}

TEST_F(GfxDeviceMetalDrawTest, ADrawnDepthClearWritesTheRequestedDepth)
{
    MetalTestScene::Programs programs;
    ASSERT_TRUE(programs.Create(*m_Device));
    MetalTestScene::Resources resources;
    resources.Create(*m_Device);
    // The middle triangle lies at z 0.5 (engine depth 0.75): it passes a
    // "less" test against depth cleared to 0.8 and fails against 0.7.
    for (float depth : { 0.8f, 0.7f })
    {
        m_Device->BeginFrame();
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        m_Device->SetRasterState(m_Device->CreateRasterState(NoCulling()));
        m_Device->SetBlendState(m_Device->CreateBlendState(DefaultBlendDescription()));
        m_Device->SetDepthState(m_Device->CreateDepthState(GfxDepthState{ 0, 8 }));
        m_Device->SetWorldMatrix(Matrix4x4f::identity);
        MetalTestScene::Bind(*m_Device, programs, kFrameTriangleTints[0], resources.white);
        // The left triangle is drawn with tint 0, which is not green, so only the middle triangle
        // can add green pixels.
        DrawTriangle(resources, 0);
        // The pass is open, so the depth clear is drawn, and it sets the depth that the next draw
        // tests against.
        m_Device->Clear(kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), depth, 0);
        m_Device->SetDepthState(m_Device->CreateDepthState(kFrameDepth));
        MetalTestScene::Bind(*m_Device, programs, kFrameTriangleTints[1], resources.white);
        DrawTriangle(resources, 1);
        EndFrame();
        // 0.75 splits the two loop values: 0.8 must let the middle triangle through, and 0.7 must
        // block it completely.
        if (depth > 0.75f)
            EXPECT_GT(CountPixels(0, 255, 0), 9000) << depth;
        else
            EXPECT_EQ(0, CountPixels(0, 255, 0)) << depth;
    }
    resources.Destroy(*m_Device);
    programs.Destroy(*m_Device);
}

// ---- Compute ----

const char kFillKernel[] =
    "#pragma kernel computeMain 8 1 1\n"
    "MTL_STORAGE(0) buffer Output { uint values[]; };\n"
    "void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u; }\n";

// The blob is the kernel text without its terminator, followed by the thread-group size as three
// 4-byte values in host byte order. A source of n bytes gives a blob of n + 12 bytes.
std::vector<uint8_t> ComputeBlob(const char* source, uint32_t x, uint32_t y, uint32_t z)
{
    std::vector<uint8_t> blob(source, source + std::strlen(source));
    for (uint32_t v : { x, y, z })
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        blob.insert(blob.end(), p, p + 4);
    }
    return blob;
}

TEST_F(GfxDeviceMetalDrawTest, ADispatchFillsABufferThatMapComputeBufferReadsBack)
{
    const std::vector<uint8_t> blob = ComputeBlob(kFillKernel, 8, 1, 1);
    void* program = m_Device->CreateComputeProgram(blob.data(), blob.size());
    ASSERT_NE(nullptr, program);
    GfxBufferDesc desc = {};
    // 16 uint32 values, 64 bytes: two groups of 8 threads fill the whole buffer.
    desc.size = 16 * 4;
    // The compute target bits are used with the counter bits removed.
    desc.target = kGfxBufferTargetComputeMask & ~kGfxBufferTargetCounterMask;
    desc.computeBufferID = m_Device->CreateComputeBufferID();
    GfxBuffer* buffer = m_Device->CreateBuffer(desc);

    m_Device->BeginFrame();
    m_Device->PrepareComputeDispatch(program);
    const GfxComputeBufferBinding write = { desc.computeBufferID, 0, -1, -1 };
    GfxComputeResources resources = {};
    resources.randomWriteCount = 1;
    resources.randomWrites = &write;
    m_Device->SetComputeResources(resources);
    // 2 groups of 8 make 16 invocations, and invocation i writes i * 3 into values[i].
    m_Device->DispatchComputeProgram(program, 2, 1, 1);
    uint32_t values[16] = {};
    // MapComputeBuffer copies up to size bytes from the given byte offset into the caller's
    // memory.
    ASSERT_TRUE(m_Device->MapComputeBuffer(desc.computeBufferID, values, sizeof(values), 0));
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(i * 3, values[i]) << i;

    // Reads clip at the end, and an offset past it is refused.
    uint32_t tail[4] = {};
    // Only 4 bytes remain after offset 60 of 64, so the 1000-byte request is clipped to
    // values[15], which is 15 * 3 = 45.
    EXPECT_TRUE(m_Device->MapComputeBuffer(desc.computeBufferID, tail, 1000, 60));
    EXPECT_EQ(45u, tail[0]);
    LogCapture log;
    // Offset 65 lies beyond the 64-byte buffer, so nothing is read.
    EXPECT_FALSE(m_Device->MapComputeBuffer(desc.computeBufferID, tail, 4, 65));
    EXPECT_FALSE(m_Device->MapComputeBuffer(desc.computeBufferID + 100, tail, 4, 0)) << "an unknown id does nothing";
    // 8 bytes at offset 60 would reach byte 68, past the 64-byte end, and the expected log message
    // reports it.
    m_Device->UpdateComputeBuffer(desc.computeBufferID, values, 8, 60);
    EXPECT_TRUE(log.HasMessageContaining("outside the buffer"));
    m_Device->UpdateComputeBuffer(desc.computeBufferID + 100, values, 8, 0);
    m_Device->EndFrame();

    m_Device->DeleteBuffer(buffer);
    m_Device->DestroyComputeProgram(program);
    // The expectation only holds if DestroyComputeProgram clears the caller's own pointer.
    EXPECT_EQ(nullptr, program);
}

TEST_F(GfxDeviceMetalDrawTest, ComputeProgramsAboveTheThreadLimitOrCutShortAreRefused)
{
    MTLDevice* layer = m_Shell.GetLayerDevice();
    // The test lowers the device limit to 512 threads per group, so the 32 x 32 kernel with 1024
    // threads exceeds it.
    layer->setMaxThreadsPerThreadgroupTotalForTests(512);
    const char kWide[] =
        "#pragma kernel computeMain 32 32 1\n"
        "MTL_STORAGE(0) buffer Output { uint values[]; };\n"
        "void main() { values[gl_LocalInvocationIndex] = 1u; }\n";
    const std::vector<uint8_t> blob = ComputeBlob(kWide, 32, 32, 1);
    ConsoleCapture console;
    EXPECT_EQ(nullptr, m_Device->CreateComputeProgram(blob.data(), blob.size()));
    // The limit is reset straight after the one creation it is meant for, before any expectation.
    layer->setMaxThreadsPerThreadgroupTotalForTests(0);
    EXPECT_NE(std::string::npos,
        console.Text().find("Metal: Compute shader has 1024 threads in a threadgroup which is more than the supported max of 512 in this device\n"))
        << console.Text();
    LogCapture log;
    // 11 bytes is one less than the 12-byte thread-group size at the end of every blob, so
    // creation must be refused.
    const uint8_t shortBlob[11] = {};
    EXPECT_EQ(nullptr, m_Device->CreateComputeProgram(shortBlob, sizeof(shortBlob)));
    EXPECT_TRUE(log.HasMessageContaining("shorter than its thread-group size"));
}

TEST_F(GfxDeviceMetalDrawTest, RandomWriteIndicesOutsideZeroToSevenAreRefused)
{
    LogCapture log;
    for (int index : { 8, -1 })
    {
        // 0 to 7 is the accepted range, so 8 and -1 fall just outside each end. Two indices times
        // two calls give the 4 log entries.
        m_Device->SetRandomWriteTargetTexture(index, 11);
        m_Device->SetRandomWriteTargetBuffer(index, 1);
    }
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    EXPECT_EQ(4u, log.Entries().size());
    EXPECT_TRUE(log.HasMessageContaining("Random write target index out of bounds"));
    // Index 7, the top of the range, is accepted.
    m_Device->SetRandomWriteTargetBuffer(7, 3);
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
}
}

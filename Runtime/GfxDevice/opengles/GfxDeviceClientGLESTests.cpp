// The OpenGL ES device driven through the device client: the drawing test's
// frame played direct, through a client that forwards each call and through
// one whose render thread plays the recorded commands must be the same bytes.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxGeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/opengles/GLESTestFrame.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLESStateObjects.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/TestPng.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
using namespace GLESTestFrame;

// Plays the drawing test's frame on any device: direct (`client` false,
// shaders bound with prepared parameters) or through a client.
class FramePlayer
{
public:
    // The program is compiled and the vertex declaration fetched once per player, and both are
    // reused by every draw; HasProgram reports whether compilation produced a program and its
    // parameter table.
    FramePlayer(GfxDevice& device, bool client) : m_Device(device), m_Client(client)
    {
        m_Program = m_Device.CreateGpuProgram(4, ProgramSource(), m_Output);
        m_Declaration = m_Device.GetVertexDeclaration(VertexLayout());
    }

    // Buffers and textures are deleted before the program. The parameter table is freed only after
    // FinishRendering, because the client path passes it by pointer to SetShadersMainThread.
    ~FramePlayer()
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device.DeleteBuffer(buffer);
        for (uint32_t texture : m_Textures)
            m_Device.DeleteTexture(texture);
        m_Device.DestroyGpuProgram(m_Program);
        m_Device.FinishRendering();
        delete m_Output.parameters;
    }

    // Both are needed: Bind dereferences m_Output.parameters on every call.
    bool HasProgram() const { return m_Program != nullptr && m_Output.parameters != nullptr; }

    // Only size and target are set, the whole data is uploaded at offset 0, and the buffer is kept
    // for the destructor to delete.
    GfxBuffer* Buffer(uint32_t target, const void* data, size_t size)
    {
        GfxBufferDesc desc = {};
        desc.size = size;
        desc.target = target;
        GfxBuffer* buffer = m_Device.CreateBuffer(desc);
        m_Device.UpdateBuffer(buffer, data, 0, size);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    // The byte count passed is rgba.size(), for example 16 for a 2x2 RGBA32 image; the id is kept
    // for the destructor.
    uint32_t Texture(int width, int height, const std::vector<uint8_t>& rgba)
    {
        const uint32_t id = m_Device.CreateTextureID();
        m_Device.UploadTexture2D(id, kTexDim2D, rgba.data(), int(rgba.size()), width, height, kTextureRGBA32, 1, 0, 0);
        m_Device.SetTextureParams(id, GfxTextureParams{ kTexDim2D, 0, 1, 1, 1, 0, 0.0f, 0, 0, 2 });
        m_Textures.push_back(id);
        return id;
    }

    // Each call builds a fresh sheet with _Tint and _MainTex, and only stage slot 1 of the six
    // carries the program and table. The client path hands over the sheet itself, while the direct
    // path prepares the parameter bytes and calls the threadable entry point, which applies them
    // before the local buffer goes out of scope.
    void Bind(const float tint[4], uint32_t texture)
    {
        ShaderPropertySheet sheet(kMemShader);
        sheet.SetVector(Name("_Tint"), tint, 0);
        sheet.SetTextureById(Name("_MainTex"), texture, kTexDim2D, 0);
        GpuProgram* programs[6] = { nullptr, m_Program, nullptr, nullptr, nullptr, nullptr };
        const GpuProgramParameters* tables[6] = { nullptr, m_Output.parameters, nullptr, nullptr, nullptr, nullptr };
        if (m_Client)
        {
            m_Device.SetShadersMainThread(programs, tables, &sheet, nullptr);
            return;
        }
        dynamic_array<uint8_t> parameters(kMemGfxDevice);
        PrepareGpuProgramParameters(*m_Output.parameters, &sheet, nullptr, parameters, 0, nullptr, nullptr);
        const uint8_t* buffers[6] = { nullptr, parameters.data(), nullptr, nullptr, nullptr, nullptr };
        static_cast<GfxThreadableDevice&>(m_Device).SetShadersThreadable(programs, tables, buffers);
    }

    // The frame, read back through the device.
    std::vector<uint8_t> Play()
    {
            // Every call creates its own buffers and textures, all kept for the destructor, so
            // playing twice creates two sets.
            GfxBuffer* vertexBuffer = Buffer(kGfxBufferTargetVertex, kFrameVertices, sizeof(kFrameVertices));
        GfxBuffer* indexBuffer = Buffer(kGfxBufferTargetIndex, kFrameQuadIndices, sizeof(kFrameQuadIndices));
        const uint32_t white = Texture(1, 1, kWhiteRGBA);
        const uint32_t checker = Texture(2, 2, kCheckerRGBA);

        const DeviceBlendState* opaqueState = m_Device.CreateBlendState(DefaultBlendDescription());
        const DeviceBlendState* alphaState = m_Device.CreateBlendState(AlphaBlend());

        m_Device.BeginFrame();
        m_Device.Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), 1.0f, 0);
        m_Device.SetDepthState(m_Device.CreateDepthState(kFrameDepth));
        m_Device.SetRasterState(m_Device.CreateRasterState(NoCulling()));
        m_Device.SetWorldMatrix(Matrix4x4f::identity);

        GfxBuffer* streams[1] = { vertexBuffer };
        const int strides[1] = { sizeof(Vertex) };
        // Triangle t draws vertices 3t to 3t+2, e.g. t = 2 covers 6 to 8, and only that last
        // triangle is alpha blended.
        for (int t = 0; t < 3; ++t)
        {
            m_Device.SetBlendState(t == 2 ? alphaState : opaqueState);
            Bind(kFrameTriangleTints[t], white);
            DrawBuffersRange range = {};
            range.topology = kPrimitiveTriangles;
            range.firstVertex = uint32_t(3 * t);
            range.vertexCount = 3;
            m_Device.DrawBuffers(nullptr, streams, strides, 1, &range, 1, m_Declaration);
        }
        // The loop left the alpha state set, so the quad is drawn opaque again.
        m_Device.SetBlendState(opaqueState);
        Bind(kFrameQuadTint, checker);
        DrawBuffersRange quad = {};
        quad.topology = kPrimitiveTriangles;
        quad.indexCount = 6;
        quad.baseVertex = kFrameQuadBaseVertex;
        quad.vertexCount = 4;
        m_Device.DrawBuffers(indexBuffer, streams, strides, 1, &quad, 1, m_Declaration);

        Bind(kFrameLineTint, white);
        DrawFrameLines(m_Device);
        m_Device.EndFrame();

        // kSize x kSize RGBA, 4 bytes per pixel, read after EndFrame.
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0);
        EXPECT_TRUE(m_Device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        return pixels;
    }

    GfxDevice& m_Device;
    bool m_Client;
    CreateGpuProgramOutput m_Output;
    GpuProgram* m_Program = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<uint32_t> m_Textures;
};

// An empty result on failure makes the caller's size assertion fail. The player's scope ends so
// its destructor runs before the device is destroyed.
std::vector<uint8_t> PlayDirect(GfxDeviceGLESTestShell& shell)
{
    GfxDeviceGLES* device = shell.CreateDevice();
    EXPECT_NE(nullptr, device) << shell.startText;
    if (device == nullptr)
        return {};
    std::vector<uint8_t> frame;
    {
        FramePlayer player(*device, false);
        EXPECT_TRUE(player.HasProgram());
        frame = player.Play();
    }
    shell.DestroyDevice();
    return frame;
}

// The client wraps the real device, and flags choose the non-threaded or threaded client; the
// client is deleted before the real device is destroyed.
std::vector<uint8_t> PlayThroughClient(GfxDeviceGLESTestShell& shell, uint32_t flags)
{
    GfxDeviceGLES* real = shell.CreateDevice();
    EXPECT_NE(nullptr, real) << shell.startText;
    if (real == nullptr)
        return {};
    GfxDevice* client = CreateGfxDeviceClient(*real, kGfxRendererOpenGLES3x, flags, 0x800000);
    std::vector<uint8_t> frame;
    {
        FramePlayer player(*client, true);
        EXPECT_TRUE(player.HasProgram());
        frame = player.Play();
    }
    MIRUX_DELETE(client, kMemGfxDevice);
    shell.DestroyDevice();
    return frame;
}

// Geometry written on job workers: the frame's three triangles into a mapped
// vertex buffer, its quad and one more triangle into two pieces of one
// dynamic-buffer chunk. The reference frame writes the same on the main thread.
const Vertex kPieceTriangle[] = { { -0.9f, 0.4f, 0.1f, 0.5f, 0.5f }, { -0.4f, 0.4f, 0.1f, 0.5f, 0.5f }, { -0.65f, 0.9f, 0.1f, 0.5f, 0.5f } };
// Three triangles of three vertices, the size of the mapped vertex buffer.
const int kTriangleVertexCount = 9;

// Copies only when the mapped size matches exactly nine vertices; anything else leaves the buffer
// unwritten and shows up as a frame mismatch.
void WriteTriangles(void* data)
{
    const GeometryJobOutput* output = static_cast<GeometryJobOutput*>(data);
    if (output->vertexData != nullptr && output->vertexSize == sizeof(Vertex) * kTriangleVertexCount)
        std::memcpy(output->vertexData, kFrameVertices, output->vertexSize);
}

// Piece 0 copies the quad's four vertices and offsets its indices by userValue. Piece 1 copies the
// extra triangle with indices userValue + i, so userValue 4 gives 4, 5 and 6, the slots just after
// the quad's four vertices.
void WritePiece(void* data, unsigned index)
{
    DynamicVBOGeometryJobDesc& job = static_cast<DynamicVBOGeometryJobDesc*>(data)[index];
    const Vertex* vertices = index == 0 ? kFrameVertices + kFrameQuadBaseVertex : kPieceTriangle;
    if (job.vertexData != nullptr)
        std::memcpy(job.vertexData, vertices, sizeof(Vertex) * job.vertexCount);
    for (uint32_t i = 0; job.indexData != nullptr && i < job.indexCount; ++i)
        job.indexData[i] = uint16_t(job.userValue + (index == 0 ? kFrameQuadIndices[i] : i));
}

// With jobs false the same bytes are written on the main thread, giving the reference frame the
// job paths are compared against.
std::vector<uint8_t> PlayJobFrame(GfxDevice& device, bool client, bool jobs)
{
    FramePlayer player(device, client);
    EXPECT_TRUE(player.HasProgram());
    GfxBufferDesc desc = {};
    desc.size = sizeof(Vertex) * kTriangleVertexCount;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = kGfxBufferModeDynamic;
    GfxBuffer* vertexBuffer = device.CreateBuffer(desc);
    player.m_Buffers.push_back(vertexBuffer);
    const uint32_t white = player.Texture(1, 1, kWhiteRGBA);
    const uint32_t checker = player.Texture(2, 2, kCheckerRGBA);
    const DeviceBlendState* opaqueState = device.CreateBlendState(DefaultBlendDescription());
    const DeviceBlendState* alphaState = device.CreateBlendState(AlphaBlend());
    DynamicVBO& vbo = *device.GetDynamicVBO();

    device.BeginFrame();
    GeometryJobOutput output = {};
    // The pieces ask for 4 vertices and 6 indices with userValue 0, and for 3 and 3 with userValue
    // 4: 7 vertices and 9 indices in one chunk.
    DynamicVBOGeometryJobDesc pieces[2] = { { nullptr, nullptr, 4, 6, sizeof(Vertex), 0 }, { nullptr, nullptr, 3, 3, sizeof(Vertex), 4 } };
    DynamicVBOChunkHandle chunk;
    // The fence is allocated on both paths and waited on before drawing, even when no job uses it.
    const uint32_t fenceID = device.GetGeometryJobFenceIDs().Allocate();
    if (jobs)
    {
        const GeometryJobDesc triangles = { fenceID, &output, vertexBuffer, 0, uint32_t(desc.size), nullptr, 0, 0 };
        device.ScheduleGeometryJobs(WriteTriangles, &triangles, 1);
        device.ScheduleDynamicVBOGeometryJobs(WritePiece, nullptr, nullptr, pieces, 2, kPrimitiveTriangles, &chunk);
    }
    else
    {
        device.UpdateBuffer(vertexBuffer, kFrameVertices, 0, desc.size);
        // GetChunk and ReleaseChunk use the same 7 vertices and 9 indices the two pieces fill.
        EXPECT_TRUE(vbo.GetChunk(sizeof(Vertex), 7, 9, kPrimitiveTriangles, &chunk));
        pieces[0].vertexData = chunk.vbPtr;
        pieces[0].indexData = chunk.ibPtr;
        // The second piece starts after the quad's 4 vertices and 6 indices, matching its
        // userValue of 4.
        pieces[1].vertexData = static_cast<Vertex*>(chunk.vbPtr) + 4;
        pieces[1].indexData = chunk.ibPtr + 6;
        WritePiece(pieces, 0);
        WritePiece(pieces, 1);
        vbo.ReleaseChunk(chunk, 7, 9);
    }
    device.Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), 1.0f, 0);
    device.SetDepthState(device.CreateDepthState(kFrameDepth));
    device.SetRasterState(device.CreateRasterState(NoCulling()));
    device.SetWorldMatrix(Matrix4x4f::identity);

    // The clear and state setup above run while the jobs write; the draws read the buffer only
    // after this wait.
    device.WaitForGeometryJob(fenceID);
    GfxBuffer* streams[1] = { vertexBuffer };
    const int strides[1] = { sizeof(Vertex) };
    for (int t = 0; t < 3; ++t)
    {
        device.SetBlendState(t == 2 ? alphaState : opaqueState);
        player.Bind(kFrameTriangleTints[t], white);
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.firstVertex = uint32_t(3 * t);
        range.vertexCount = 3;
        device.DrawBuffers(nullptr, streams, strides, 1, &range, 1, player.m_Declaration);
    }
    device.SetBlendState(opaqueState);
    player.Bind(kFrameQuadTint, checker);
    // One subrange covers all 7 vertices and 9 indices, so the extra triangle is drawn together
    // with the quad under the quad's tint and checker texture.
    const DynamicVBOSubRange whole = { sizeof(Vertex), 0, 7, 0, 9 };
    vbo.DrawChunk(chunk, 0, 0, player.m_Declaration, &whole, 1);
    // Geometry jobs are closed before the frame ends.
    device.EndGeometryJobFrame();
    device.EndFrame();

    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0);
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
    return pixels;
}

// Frames of different sizes count as fully different: an empty frame against a 4096-byte one
// returns 4096.
size_t CountDifferentBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return a.size() > b.size() ? a.size() : b.size();
    size_t different = 0;
    for (size_t i = 0; i < a.size(); ++i)
        different += a[i] != b[i] ? 1 : 0;
    return different;
}
}

TEST(GfxDeviceClientGLES, TheDrawingFrameThroughEitherClientEqualsTheDirectFrameByteForByte)
{
    GfxDeviceGLESTestShell shell(kSize, kSize);
    const std::vector<uint8_t> direct = PlayDirect(shell);
    // An empty frame means the device or program was missing, and everything below would compare
    // against nothing.
    ASSERT_EQ(size_t(kSize) * kSize * 4, direct.size());
    // Equal frames prove nothing if the direct one is wrong: it is the drawing test's golden.
    std::vector<uint8_t> golden;
    ASSERT_TRUE(ReadFrameGolden(golden));
    const int offGolden = CountFrameGoldenMismatches(direct, golden);
    if (offGolden != 0)
        WriteTestPng("GfxDeviceClient-direct.png", direct.data(), kSize, kSize, true);
    EXPECT_EQ(0, offGolden) << "the direct frame is off the golden; it is in GfxDeviceClient-direct.png";
    struct Case
    {
        const char* name;
        uint32_t flags;
    };
    // The same direct frame is compared with a non-threaded and a threaded client, each on a
    // freshly created device.
    for (const Case& c : { Case{ "non-threaded", 0u }, Case{ "threaded", uint32_t(kGfxCreateThreaded) } })
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> frame = PlayThroughClient(shell, c.flags);
        const size_t different = CountDifferentBytes(direct, frame);
        // On mismatch both frames are written out, so the failing case can be viewed next to the
        // direct one.
        if (different != 0)
        {
            WriteTestPng(std::string("GfxDeviceClient-") + c.name + ".png", frame.data(), kSize, kSize, true);
            WriteTestPng("GfxDeviceClient-direct.png", direct.data(), kSize, kSize, true);
        }
        EXPECT_EQ(0u, different) << "the frames are in GfxDeviceClient-*.png";
    }
}

// A draw recorded into a display list with the material as its per-call sheet should, when called
// again with a changed tint, draw the new tint.
TEST(GfxDeviceClientGLES, ADisplayListCalledWithAChangedPropertyDrawsTheNewValue)
{
    GfxDeviceGLESTestShell shell(kSize, kSize);
    GfxDeviceGLES* real = shell.CreateDevice();
    ASSERT_NE(nullptr, real) << shell.startText;
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(*real, kGfxRendererOpenGLES3x, kGfxCreateThreaded, 0x800000));
    std::vector<uint8_t> red(size_t(kSize) * kSize * 4), green(red.size());
    {
        FramePlayer player(*client, true);
        ASSERT_TRUE(player.HasProgram());
        // Two triangles covering the whole clip square, so the middle pixel is always covered.
        const Vertex quad[] = { { -1, -1, 0, 0, 0 }, { 1, -1, 0, 1, 0 }, { 1, 1, 0, 1, 1 }, { -1, -1, 0, 0, 0 }, { 1, 1, 0, 1, 1 }, { -1, 1, 0, 0, 1 } };
        GfxBuffer* vertices = player.Buffer(kGfxBufferTargetVertex, quad, sizeof(quad));
        const uint32_t white = player.Texture(1, 1, kWhiteRGBA);
        GfxRasterState raster = DefaultRasterDescription();
        raster.cullMode = 0;
        client->SetRasterState(client->CreateRasterState(raster));
        client->SetDepthState(client->CreateDepthState(GfxDepthState{ 0, 8 }));
        client->SetBlendState(client->CreateBlendState(DefaultBlendDescription()));
        client->SetWorldMatrix(Matrix4x4f::identity);

        // The per-call values come from the second sheet: those are the ones patched.
        ShaderPropertySheet material(kMemShader);
        const float redTint[4] = { 1, 0, 0, 1 };
        material.SetVector(Name("_Tint"), redTint, 0);
        material.SetTextureById(Name("_MainTex"), white, kTexDim2D, 0);
        GpuProgram* programs[6] = { nullptr, player.m_Program, nullptr, nullptr, nullptr, nullptr };
        const GpuProgramParameters* tables[6] = { nullptr, player.m_Output.parameters, nullptr, nullptr, nullptr, nullptr };
        GfxBuffer* streams[1] = { vertices };
        const int strides[1] = { sizeof(Vertex) };
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 6;

        client->BeginFrame();
        client->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        ASSERT_TRUE(client->BeginRecording());
        client->SetShadersMainThread(programs, tables, nullptr, &material);
        client->DrawBuffers(nullptr, streams, strides, 1, &range, 1, player.m_Declaration);
        ThreadedDisplayList* list = nullptr;
        ASSERT_TRUE(client->EndRecording(&list));
        ASSERT_NE(nullptr, list);
        // The test expects the recorded draw to have executed, so this capture shows red.
        EXPECT_TRUE(client->CaptureScreenshot(0, 0, kSize, kSize, red.data()));

        const float greenTint[4] = { 0, 1, 0, 1 };
        material.SetVector(Name("_Tint"), greenTint, 0);
        // Calling the list with the same sheet, now holding green, must use the patched value and
        // not the recorded one.
        list->Call(&material);
        EXPECT_TRUE(client->CaptureScreenshot(0, 0, kSize, kSize, green.data()));
        client->EndFrame();
        list->Release();
    }
    MIRUX_DELETE(client, kMemGfxDevice);
    shell.DestroyDevice();
    // Byte offset of the centre pixel: for kSize 64 it is (32 * 64 + 32) * 4 = 8320, with red at
    // that byte and green one byte later.
    const size_t middle = (size_t(kSize / 2) * kSize + kSize / 2) * 4;
    EXPECT_EQ(255, red[middle]);
    EXPECT_EQ(0, red[middle + 1]);
    EXPECT_EQ(0, green[middle]);
    EXPECT_EQ(255, green[middle + 1]);
}

TEST(GfxDeviceClientGLES, AReadbackThroughTheRenderThreadReturnsTheFrameAndASynchronizedContextDrawsItAgain)
{
    GfxDeviceGLESTestShell shell(kSize, kSize);
    GfxDeviceGLES* real = shell.CreateDevice();
    ASSERT_NE(nullptr, real) << shell.startText;
    GfxDevice* client = CreateGfxDeviceClient(*real, kGfxRendererOpenGLES3x, kGfxCreateThreaded, 0x800000);
    std::vector<uint8_t> captured, readBack(size_t(kSize) * kSize * 4, 0), again;
    {
        FramePlayer player(*client, true);
        ASSERT_TRUE(player.HasProgram());
        captured = player.Play();
        ImageReference image(kTextureRGBA32, kSize, kSize, kSize * 4, readBack.data());
        // Reads the same frame back through the render thread into a tightly packed RGBA32 image.
        EXPECT_TRUE(client->ReadbackImage(&image, 0, 0, kSize, kSize, 0, 0));
        // Every cached GL state is dropped; the next frame sets what it needs again.
        client->SynchronizeContextState();
        // Plays the whole frame again after the state sync, which must give the same bytes as the
        // first play.
        again = player.Play();
    }
    MIRUX_DELETE(client, kMemGfxDevice);
    shell.DestroyDevice();
    ASSERT_EQ(size_t(kSize) * kSize * 4, captured.size());
    EXPECT_EQ(0u, CountDifferentBytes(captured, readBack));
    EXPECT_EQ(0u, CountDifferentBytes(captured, again));
}

TEST(GfxDeviceClientGLES, GeometryWrittenByJobsDrawsTheSameFrameDirectAndThroughEitherClient)
{
    // Workers left running would outlive the process's statics.
    struct JobSystem
    {
        // The job system is started in every case, but shut down and destroyed only when this test
        // found no queue.
        JobSystem() : starts(GetJobQueue() == nullptr) { InitializeJobSystem(); }
        ~JobSystem()
        {
            if (!starts)
                return;
            ShutdownJobSystem();
            DestroyJobSystem();
        }
        bool starts;
    } jobSystem;
    GfxDeviceGLESTestShell shell(kSize, kSize);
    std::vector<uint8_t> reference, direct;
    {
        GfxDeviceGLES* device = shell.CreateDevice();
        ASSERT_NE(nullptr, device) << shell.startText;
        // The reference and direct job frames share one device, played one after the other.
        reference = PlayJobFrame(*device, false, false);
        direct = PlayJobFrame(*device, false, true);
        shell.DestroyDevice();
    }
    ASSERT_EQ(size_t(kSize) * kSize * 4, reference.size());
    // The quad's checker and the extra triangle are there, over the clear colour.
    const size_t quad = (size_t(kSize) * 7 / 8 * kSize + kSize * 3 / 4) * 4;
    const size_t piece = (size_t(kSize) * 3 / 4 * kSize + kSize * 9 / 50) * 4;
    // The quad's red byte must differ from 25, the value the test takes for the clear colour, and
    // the extra triangle's red byte must be full.
    EXPECT_NE(25, reference[quad]);
    EXPECT_EQ(255, reference[piece]);
    EXPECT_EQ(0u, CountDifferentBytes(reference, direct));

    struct Case
    {
        const char* name;
        uint32_t flags;
    };
    for (const Case& c : { Case{ "non-threaded", 0u }, Case{ "threaded", uint32_t(kGfxCreateThreaded) } })
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh real device, and the client is deleted before that device is
        // destroyed.
        GfxDeviceGLES* real = shell.CreateDevice();
        ASSERT_NE(nullptr, real) << shell.startText;
        GfxDevice* client = CreateGfxDeviceClient(*real, kGfxRendererOpenGLES3x, c.flags, 0x800000);
        const std::vector<uint8_t> frame = PlayJobFrame(*client, true, true);
        MIRUX_DELETE(client, kMemGfxDevice);
        shell.DestroyDevice();
        const size_t different = CountDifferentBytes(reference, frame);
        // On mismatch the client frame and the reference are written out for inspection.
        if (different != 0)
        {
            WriteTestPng(std::string("GfxDeviceJobs-") + c.name + ".png", frame.data(), kSize, kSize, true);
            WriteTestPng("GfxDeviceJobs-reference.png", reference.data(), kSize, kSize, true);
        }
        EXPECT_EQ(0u, different) << "the frames are in GfxDeviceJobs-*.png";
    }
}

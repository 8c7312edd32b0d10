/*
 * Tests the GL ES device's draw paths through a test shell that owns a kSize-square back buffer.
 * The fixture creates the device and one GLSL program with its parameter table and vertex
 * declaration. It tracks every buffer and texture a test makes so TearDown can free them. Bind
 * prepares a property sheet into a parameter buffer and sets the program on the device before each
 * draw. The tests compare a full frame against a golden, check range refusal, uniform-buffer
 * dirtiness, late property updates and random-write slot bounds.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GLESTestFrame.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLESStateObjects.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestPng.h"

namespace
{
using namespace GLESTestFrame;

std::string DataPath(const char* file)
{
    // The directory comes from the MIRUX_GLES_TEST_DATA_DIR macro, joined with "/".
    return std::string(MIRUX_GLES_TEST_DATA_DIR "/") + file;
}

// Plain-text PPM, rows top-down.
void WritePPM(const std::string& path, const std::vector<uint8_t>& rgbaBottomUp, int width, int height)
{
    std::ofstream out(path);
    out << "P3\n" << width << " " << height << "\n255\n";
    // The input is bottom-up, so rows are written from the last to the first. Each pixel writes
    // RGB and skips alpha, with a 4-byte stride. For example, in a 2-wide image pixel (1, 0)
    // starts at byte 4.
    for (int y = height - 1; y >= 0; --y)
    {
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &rgbaBottomUp[size_t(y * width + x) * 4];
            out << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << (x + 1 < width ? " " : "");
        }
        out << "\n";
    }
}

class GfxDeviceGLESDrawTest : public ::testing::Test
{
protected:
    // A failed ASSERT stops SetUp. If the device was never created, m_Device stays null and
    // TearDown returns early.
    void SetUp() override
    {
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device) << m_Shell.startText;
        // m_Output receives the parameter table, which TearDown deletes.
        m_Program = static_cast<GlslGpuProgramGLES*>(m_Device->CreateGpuProgram(4, ProgramSource(), m_Output));
        ASSERT_TRUE(m_Program != nullptr && m_Program->IsSupported());

        m_Declaration = m_Device->GetVertexDeclaration(VertexLayout());
    }

    // Frees the buffers, then the textures, the program and its parameters, in that order.
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        for (uint32_t texture : m_Textures)
            m_Device->DeleteTexture(texture);
        m_Device->DestroyGpuProgram(m_Program);
        delete m_Output.parameters;
    }

    // Every buffer made is recorded so TearDown can delete it.
    GfxBuffer* Buffer(uint32_t target, const void* data, size_t size)
    {
        GfxBufferDesc desc = {};
        desc.size = size;
        desc.target = target;
        GfxBuffer* buffer = m_Device->CreateBufferWithData(desc, data);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    // Uploads one RGBA32 level and records the ID so TearDown can delete it.
    uint32_t Texture(int width, int height, const std::vector<uint8_t>& rgba)
    {
        const uint32_t id = m_Device->CreateTextureID();
        m_Device->UploadTexture2D(id, kTexDim2D, rgba.data(), int(rgba.size()), width, height, kTextureRGBA32, 1, 0, 0);
        m_Device->SetTextureParams(id, GfxTextureParams{ kTexDim2D, 0, 1, 1, 1, 0, 0.0f, 0, 0, 2 });
        m_Textures.push_back(id);
        return id;
    }

    // Binds the program with the sheet's tint and texture.
    void Bind(const float tint[4], uint32_t texture)
    {
        // The sheet is prepared into m_ParameterBuffer, which must outlive the call. Only index 1
        // of the six-entry arrays is filled, and the rest stay null.
        ShaderPropertySheet sheet(kMemShader);
        sheet.SetVector(Name("_Tint"), tint, 0);
        sheet.SetTextureById(Name("_MainTex"), texture, kTexDim2D, 0);
        m_ParameterBuffer.clear();
        PrepareGpuProgramParameters(*m_Output.parameters, &sheet, nullptr, m_ParameterBuffer, 0, nullptr, nullptr);
        GpuProgram* programs[6] = { nullptr, m_Program, nullptr, nullptr, nullptr, nullptr };
        const GpuProgramParameters* tables[6] = { nullptr, m_Output.parameters, nullptr, nullptr, nullptr, nullptr };
        const uint8_t* buffers[6] = { nullptr, m_ParameterBuffer.data(), nullptr, nullptr, nullptr, nullptr };
        m_Device->SetShadersThreadable(programs, tables, buffers);
    }

    GfxDeviceGLESTestShell m_Shell{ kSize, kSize };
    GfxDeviceGLES* m_Device = nullptr;
    CreateGpuProgramOutput m_Output;
    GlslGpuProgramGLES* m_Program = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<uint32_t> m_Textures;
    dynamic_array<uint8_t> m_ParameterBuffer{ kMemGfxDevice };
};

// Three non-indexed triangles are drawn, the third alpha-blended, then an indexed quad offset by
// kFrameQuadBaseVertex. That gives 4 draw calls and 5 primitives (1 + 1 + 1 + 2). The immediate
// lines add two more draw calls.
TEST_F(GfxDeviceGLESDrawTest, AFrameOfTrianglesATexturedQuadAndImmediateLinesMatchesItsGolden)
{
    GfxBuffer* vertexBuffer = Buffer(kGfxBufferTargetVertex, kFrameVertices, sizeof(kFrameVertices));
    GfxBuffer* indexBuffer = Buffer(kGfxBufferTargetIndex, kFrameQuadIndices, sizeof(kFrameQuadIndices));
    const uint32_t white = Texture(1, 1, kWhiteRGBA);
    const uint32_t checker = Texture(2, 2, kCheckerRGBA);

    const DeviceBlendState* opaqueState = m_Device->CreateBlendState(DefaultBlendDescription());
    const DeviceBlendState* alphaState = m_Device->CreateBlendState(AlphaBlend());

    m_Device->BeginFrame();
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), 1.0f, 0);
    m_Device->SetDepthState(m_Device->CreateDepthState(kFrameDepth));
    m_Device->SetRasterState(m_Device->CreateRasterState(NoCulling()));
    m_Device->SetWorldMatrix(Matrix4x4f::identity);

    GfxBuffer* streams[1] = { vertexBuffer };
    const int strides[1] = { sizeof(Vertex) };
    for (int t = 0; t < 3; ++t)
    {
        m_Device->SetBlendState(t == 2 ? alphaState : opaqueState);
        Bind(kFrameTriangleTints[t], white);
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.firstVertex = uint32_t(3 * t);
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, streams, strides, 1, &range, 1, m_Declaration);
    }
    m_Device->SetBlendState(opaqueState);
    Bind(kFrameQuadTint, checker);
    DrawBuffersRange quad = {};
    quad.topology = kPrimitiveTriangles;
    quad.indexCount = 6;
    quad.baseVertex = kFrameQuadBaseVertex;
    quad.vertexCount = 4;
    m_Device->DrawBuffers(indexBuffer, streams, strides, 1, &quad, 1, m_Declaration);
    EXPECT_EQ(4, m_Device->GetFrameStats().GetCounters().drawCalls);
    EXPECT_EQ(5, m_Device->GetFrameStats().GetCounters().primitives);

    // Immediate-mode lines through the dynamic vertex buffer.
    Bind(kFrameLineTint, white);
    DrawFrameLines(*m_Device);
    EXPECT_EQ(6, m_Device->GetFrameStats().GetCounters().drawCalls);
    m_Device->EndFrame();

    const std::vector<uint8_t> frame = m_Shell.ReadBackBuffer();
    const std::string golden = DataPath("GlesDrawFrame.ppm");
    // Setting MIRUX_REGENERATE_GOLDEN writes this frame as the PPM golden at DataPath.
    if (std::getenv("MIRUX_REGENERATE_GOLDEN") != nullptr)
        WritePPM(golden, frame, kSize, kSize);
    std::vector<uint8_t> expected;
    ASSERT_TRUE(ReadFrameGolden(expected)) << golden;
    const int mismatches = CountFrameGoldenMismatches(frame, expected);
    if (mismatches != 0)
        WriteTestPng("GlesDrawFrame-actual.png", frame.data(), kSize, kSize, true);
    EXPECT_EQ(0, mismatches) << "the frame is in GlesDrawFrame-actual.png";
}

// Each case must log exactly one error and draw nothing, so drawCalls stays 0. In the first case,
// 3 indices take 6 bytes, and starting at byte 2 ends at byte 8.
TEST_F(GfxDeviceGLESDrawTest, RangesOutsideTheBuffersAreRefused)
{
    const Vertex vertices[3] = {};
    const uint16_t indices[3] = { 0, 1, 2 };
    GfxBuffer* vertexBuffer = Buffer(kGfxBufferTargetVertex, vertices, sizeof(vertices));
    GfxBuffer* indexBuffer = Buffer(kGfxBufferTargetIndex, indices, sizeof(indices));
    GfxBuffer* streams[1] = { vertexBuffer };
    const int strides[1] = { sizeof(Vertex) };
    const float tint[4] = { 1, 1, 1, 1 };
    m_Device->BeginFrame();
    Bind(tint, 0);

    const struct
    {
        uint32_t firstIndexByte, indexCount, firstVertex, vertexCount;
        const char* message;
    } cases[] = {
        { 2, 3, 0, 0, "DrawBuffers: indices 1 to 4 lie outside the index buffer" },
        { 0, 0, 1, 3, "DrawBuffers: vertices 1 to 4 lie outside vertex stream 0" },
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = c.firstIndexByte;
        range.indexCount = c.indexCount;
        range.firstVertex = c.firstVertex;
        range.vertexCount = c.vertexCount;
        m_Device->DrawBuffers(indexBuffer, streams, strides, 1, &range, 1, m_Declaration);
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.message, entries[0].message);
    }
    EXPECT_EQ(0, m_Device->GetFrameStats().GetCounters().drawCalls);
    m_Device->EndFrame();
}

// Setting the same view again must not dirty the constant buffer. Changing translation element 14
// from -5 to -6 must dirty it.
TEST_F(GfxDeviceGLESDrawTest, AnUnchangedViewMatrixLeavesTheConstantBufferClean)
{
    Matrix4x4f view;
    view.SetIdentity();
    view.GetPtr()[14] = -5.0f;
    m_Device->BeginFrame();
    m_Device->SetViewMatrix(view);
    const int block = m_Device->GetStereoBufferIndex(0);
    ASSERT_GE(block, 0);
    EXPECT_TRUE(m_Device->GetUniformBuffers().IsDirty(block));
    // BeforeDrawCall is what uploads the shadows and clears the dirty flag.
    m_Device->BeforeDrawCall();   // uploads the dirty shadows
    EXPECT_FALSE(m_Device->GetUniformBuffers().IsDirty(block));
    m_Device->SetViewMatrix(view);
    EXPECT_FALSE(m_Device->GetUniformBuffers().IsDirty(block));
    view.GetPtr()[14] = -6.0f;
    m_Device->SetViewMatrix(view);
    EXPECT_TRUE(m_Device->GetUniformBuffers().IsDirty(block));
    m_Device->EndFrame();
}

// The sheet passed to SetShaderProperties after Bind replaces the red tint with green. The
// triangle spans -1 to 3, which covers all of clip space, so the first pixel must read R 0 and G
// 255.
TEST_F(GfxDeviceGLESDrawTest, PropertiesSetLaterReachTheBoundProgram)
{
    const Vertex vertices[] = { { -1, -1, 0, 0.5f, 0.5f }, { 3, -1, 0, 0.5f, 0.5f }, { -1, 3, 0, 0.5f, 0.5f } };
    GfxBuffer* vertexBuffer = Buffer(kGfxBufferTargetVertex, vertices, sizeof(vertices));
    const uint32_t white = Texture(1, 1, kWhiteRGBA);
    GfxBuffer* streams[1] = { vertexBuffer };
    const int strides[1] = { sizeof(Vertex) };
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;

    GfxRasterState raster = DefaultRasterDescription();
    raster.cullMode = 0;
    m_Device->BeginFrame();
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    const float red[4] = { 1, 0, 0, 1 };
    Bind(red, white);
    ShaderPropertySheet later(kMemShader);
    const float green[4] = { 0, 1, 0, 1 };
    later.SetVector(Name("_Tint"), green, 0);
    m_Device->SetShaderProperties(later);
    m_Device->DrawBuffers(nullptr, streams, strides, 1, &range, 1, m_Declaration);
    m_Device->EndFrame();
    const std::vector<uint8_t> frame = m_Shell.ReadBackBuffer();
    EXPECT_EQ(0, frame[0]);
    EXPECT_EQ(255, frame[1]);
}

// -1, 8 and the smallest int are each refused by both setters, so there are two warnings per index
// and no targets. A valid slot 3 then counts as a target until ClearRandomWriteTargets.
TEST_F(GfxDeviceGLESDrawTest, RandomWriteSlotsOutsideZeroToSevenAreRefused)
{
    for (int index : { -1, 8, -2147483647 - 1 })
    {
        LogCapture log;
        m_Device->SetRandomWriteTargetBuffer(index, 5);
        m_Device->SetRandomWriteTargetTexture(index, 5);
        ASSERT_EQ(2u, log.Entries().size()) << index;
        EXPECT_EQ("Random write target index out of bounds", log.Entries()[0].message);
        EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    }
    m_Device->SetRandomWriteTargetBuffer(3, 5);
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
}
}

// Test support: the drawing tests' frame on the OpenGL ES device. A tinted,
// textured GLSL program, its vertex layout and the frame's scene: three
// overlapping triangles, an indexed textured quad and immediate-mode lines.
// The golden image is of this scene, and the client tests play it again to
// compare against the direct device, so both must read it from here.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLESStateObjects.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace GLESTestFrame
{
const int kSize = 256;
const int kTextureRGBA32 = 4;

const char kProgram[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec3 _glesVertex;\n"
    "in highp vec2 _glesMultiTexCoord0;\n"
    "layout(std140) uniform PerDraw { highp vec4 hlslcc_mtx4x4mirux_ObjectToWorld[4]; };\n"
    "out highp vec2 uv;\n"
    "void main()\n"
    "{\n"
    "    uv = _glesMultiTexCoord0;\n"
    "    gl_Position = hlslcc_mtx4x4mirux_ObjectToWorld[0] * _glesVertex.x + hlslcc_mtx4x4mirux_ObjectToWorld[1] * _glesVertex.y\n"
    "        + hlslcc_mtx4x4mirux_ObjectToWorld[2] * _glesVertex.z + hlslcc_mtx4x4mirux_ObjectToWorld[3];\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "layout(std140) uniform PerMaterial { highp vec4 _Tint; };\n"
    "uniform sampler2D _MainTex;\n"
    "in highp vec2 uv;\n"
    "out highp vec4 color;\n"
    "void main() { color = texture(_MainTex, uv) * _Tint; }\n"
    "#endif\n";

inline dynamic_array<uint8_t> ProgramSource()
{
    dynamic_array<uint8_t> source(kMemShader);
    source.assign(reinterpret_cast<const uint8_t*>(kProgram), reinterpret_cast<const uint8_t*>(kProgram) + std::strlen(kProgram));
    return source;
}

inline FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

struct Vertex
{
    float x, y, z, u, v;
};

// Position in stream 0 at 0, the texture coordinate at 12.
inline VertexChannelLayout VertexLayout()
{
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, 0, 3 };
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{ 0, 12, 0, 2 };
    return layout;
}

const Vertex kFrameVertices[] = {
    // three overlapping triangles at depths 0.2, 0.5 and 0.0
    { -0.9f, -0.9f, 0.2f, 0.5f, 0.5f }, { 0.3f, -0.9f, 0.2f, 0.5f, 0.5f }, { -0.3f, 0.3f, 0.2f, 0.5f, 0.5f },
    { -0.6f, -0.7f, 0.5f, 0.5f, 0.5f }, { 0.6f, -0.7f, 0.5f, 0.5f, 0.5f }, { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f },
    { -0.2f, -0.8f, 0.0f, 0.5f, 0.5f }, { 0.9f, -0.8f, 0.0f, 0.5f, 0.5f }, { 0.4f, 0.1f, 0.0f, 0.5f, 0.5f },
    // a quad in the top right, indexed from vertex 9
    { 0.3f, 0.4f, 0.0f, 0.0f, 0.0f }, { 0.9f, 0.4f, 0.0f, 1.0f, 0.0f }, { 0.9f, 0.9f, 0.0f, 1.0f, 1.0f }, { 0.3f, 0.9f, 0.0f, 0.0f, 1.0f },
};
const uint16_t kFrameQuadIndices[] = { 0, 1, 2, 0, 2, 3 };
const int kFrameQuadBaseVertex = 9;
const std::vector<uint8_t> kWhiteRGBA = { 255, 255, 255, 255 };
const std::vector<uint8_t> kCheckerRGBA = { 255, 255, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 0, 255 };
// The triangles' tints; the last is drawn alpha-blended.
const float kFrameTriangleTints[3][4] = { { 1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, 0, 1, 0.5f } };
const float kFrameQuadTint[4] = { 1, 1, 1, 1 };
const float kFrameLineTint[4] = { 0, 1, 1, 1 };
const GfxDepthState kFrameDepth = { 1, 2 };   // write, less

// Source alpha over one minus source alpha.
inline GfxBlendState AlphaBlend()
{
    GfxBlendState alpha = DefaultBlendDescription();
    alpha.targets[0].srcColor = 5;
    alpha.targets[0].dstColor = 10;
    return alpha;
}

inline GfxRasterState NoCulling()
{
    GfxRasterState raster = DefaultRasterDescription();
    raster.cullMode = 0;
    return raster;
}

// The immediate-mode lines: a zigzag strip along the bottom and a vertical
// line at the left, in the bound program's colour.
inline void DrawFrameLines(GfxDevice& device)
{
    device.ImmediateBegin(kPrimitiveLineStrip, -1);
    for (int i = 0; i <= 8; ++i)
        device.ImmediateVertex(-0.95f + 0.2375f * float(i), (i & 1) ? -0.93f : -0.99f, -0.5f);
    device.ImmediateEnd();
    device.ImmediateBegin(kPrimitiveLines, -1);
    device.ImmediateVertex(-0.97f, -0.8f, -0.5f);
    device.ImmediateVertex(-0.97f, 0.9f, -0.5f);
    device.ImmediateEnd();
}

// The frame's golden image (plain-text PPM, RGB rows from the top) beside
// the tests, found from the source tree; false when it cannot be read.
inline bool ReadFrameGolden(std::vector<uint8_t>& rgbTopDown)
{
    std::ifstream in(std::string(MIRUX_GLES_TEST_DATA_DIR "/") + "GlesDrawFrame.ppm");
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    if (!(in >> magic >> width >> height >> maxValue) || magic != "P3" || maxValue != 255 || width != kSize || height != kSize)
        return false;
    rgbTopDown.resize(size_t(width) * size_t(height) * 3);
    for (uint8_t& value : rgbTopDown)
    {
        int v;
        if (!(in >> v))
            return false;
        value = uint8_t(v);
    }
    return true;
}

// Channels of a read-back frame (RGBA rows from the bottom) off the golden
// by more than 5/255; every channel when the frame has the wrong size.
inline int CountFrameGoldenMismatches(const std::vector<uint8_t>& rgbaBottomUp, const std::vector<uint8_t>& golden)
{
    if (rgbaBottomUp.size() != size_t(kSize) * kSize * 4 || golden.size() != size_t(kSize) * kSize * 3)
        return kSize * kSize * 3;
    int mismatches = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(rgbaBottomUp[size_t((kSize - 1 - y) * kSize + x) * 4 + c]) - int(golden[size_t(y * kSize + x) * 3 + c])) > 5)
                    ++mismatches;
    return mismatches;
}
}

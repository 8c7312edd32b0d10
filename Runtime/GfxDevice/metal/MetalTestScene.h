// Test support: the drawing tests' frame (GLESTestFrame.h) with its program
// written in the Metal layer's dialect, drawn through any GfxDevice: the
// Metal device itself, or a device client in front of it. The vertex stage
// maps the scene's OpenGL clip depth onto the reversed 0..1 depth of Metal,
// as the shader compiler's Metal output does.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GLESTestFrame.h"
#include "Runtime/GfxDevice/opengles/GLESStateObjects.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace MetalTestScene
{
const char kSource[] =
    "#pragma vertex vert\n"
    "MTL_BUFFER(0) uniform PerDraw { highp mat4 mirux_ObjectToWorld; };\n"
    "MTL_ATTRIBUTE(0) in highp vec3 in_POSITION0;\n"
    "MTL_ATTRIBUTE(1) in highp vec2 in_TEXCOORD0;\n"
    "out highp vec2 uv;\n"
    "void main()\n"
    "{\n"
    "    uv = in_TEXCOORD0;\n"
    "    gl_Position = mirux_ObjectToWorld * vec4(in_POSITION0, 1.0);\n"
    "    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);\n"
    "}\n"
    "#pragma fragment frag\n"
    "MTL_BUFFER(0) uniform PerMaterial { highp vec4 _Tint; };\n"
    "MTL_TEXTURE(0, 0) uniform highp sampler2D _MainTex;\n"
    "in highp vec2 uv;\n"
    "MTL_COLOR(0) out highp vec4 color;\n"
    "void main() { color = texture(_MainTex, uv) * _Tint; }\n";

// Program data of types 23 and 24: the source offset, the entry, the source.
inline dynamic_array<uint8_t> Blob(const char* entry, const char* source = kSource)
{
    // The blob is a 4-byte source offset, then the NUL-terminated entry name, then the source. For
    // "vert" the offset is 4 + 4 + 1 = 9.
    const uint32_t offset = uint32_t(4 + std::strlen(entry) + 1);
    // The offset is copied as raw bytes in host byte order.
    std::string bytes(reinterpret_cast<const char*>(&offset), 4);
    bytes.append(entry, std::strlen(entry) + 1);
    // std::string::append stops at the source's NUL, so the blob ends with the source's last
    // character.
    bytes.append(source);
    dynamic_array<uint8_t> blob(kMemShader);
    blob.assign(reinterpret_cast<const uint8_t*>(bytes.data()), reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
    return blob;
}

// The two programs with the parameter tables the shader system would give them.
struct Programs
{
    GpuProgram* vertex = nullptr;
    GpuProgram* fragment = nullptr;
    CreateGpuProgramOutput vertexOutput;
    CreateGpuProgramOutput fragmentOutput;

    // Returns false if the device gives no program or either program is unsupported; the parameter
    // tables are filled only after that check. PerDraw is 64 bytes, one 4x4 float matrix at offset
    // 0, and PerMaterial is 16 bytes, the tint. The texture takes index 0, matching MTL_TEXTURE(0,
    // 0), and each table is finalized after its last parameter.
    bool Create(GfxDevice& device)
    {
        vertex = device.CreateGpuProgram(kShaderGpuProgramMetalVS, Blob("vert"), vertexOutput);
        fragment = device.CreateGpuProgram(kShaderGpuProgramMetalFS, Blob("frag"), fragmentOutput);
        if (vertex == nullptr || fragment == nullptr || !vertex->IsSupported() || !fragment->IsSupported())
            return false;
        GpuProgramParameters& vp = *vertexOutput.parameters;
        const int perDraw = vp.AddConstantBuffer("PerDraw", 64, 0, kConstantBufferOrdinary);
        vp.AddMatrixParam("mirux_ObjectToWorld", 0, 0, 0, 4, 4, perDraw, kValueParamFlagMatrix, nullptr);
        vp.Finalize();
        GpuProgramParameters& fp = *fragmentOutput.parameters;
        const int perMaterial = fp.AddConstantBuffer("PerMaterial", 16, 0, kConstantBufferOrdinary);
        fp.AddVectorParam("_Tint", 0, 0, 0, 4, perMaterial, nullptr);
        fp.AddTextureParam("_MainTex", 0, 0, kTexDim2D, nullptr);
        fp.Finalize();
        return true;
    }

    // Deletes the parameter tables held in the outputs and clears every pointer.
    void Destroy(GfxDevice& device)
    {
        device.DestroyGpuProgram(vertex);
        device.DestroyGpuProgram(fragment);
        delete vertexOutput.parameters;
        delete fragmentOutput.parameters;
        vertex = fragment = nullptr;
        vertexOutput.parameters = fragmentOutput.parameters = nullptr;
    }
};

// Binds both programs with the sheet's tint and texture: threadable
// devices take prepared buffers, a client takes the sheet.
inline void Bind(GfxDevice& device, Programs& programs, const float tint[4], uint32_t texture)
{
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetVector(GLESTestFrame::Name("_Tint"), tint, 0);
    sheet.SetTextureById(GLESTestFrame::Name("_MainTex"), texture, kTexDim2D, 0);
    // Six program slots, of which only slot 1 (vertex) and slot 2 (fragment) are filled. Their
    // tables sit in the same slots.
    GpuProgram* list[6] = { nullptr, programs.vertex, programs.fragment, nullptr, nullptr, nullptr };
    const GpuProgramParameters* tables[6] = { nullptr, programs.vertexOutput.parameters, programs.fragmentOutput.parameters, nullptr, nullptr, nullptr };
    // A device that is not threadable reads the sheet itself during the call.
    if (!device.IsThreadable())
    {
        device.SetShadersMainThread(list, tables, &sheet, nullptr);
        return;
    }
    // Otherwise each table's values are packed from the sheet into its own buffer. These locals
    // stay valid for the SetShadersThreadable call below.
    dynamic_array<uint8_t> buffers[2] = { dynamic_array<uint8_t>(kMemGfxDevice), dynamic_array<uint8_t>(kMemGfxDevice) };
    PrepareGpuProgramParameters(*tables[1], &sheet, nullptr, buffers[0], 0, nullptr, nullptr);
    PrepareGpuProgramParameters(*tables[2], &sheet, nullptr, buffers[1], 0, nullptr, nullptr);
    const uint8_t* data[6] = { nullptr, buffers[0].data(), buffers[1].data(), nullptr, nullptr, nullptr };
    static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(list, tables, data);
}

// What the frame needs besides the programs.
struct Resources
{
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    uint32_t white = 0;
    uint32_t checker = 0;
    VertexDeclaration* declaration = nullptr;

    uint32_t Texture(GfxDevice& device, int width, int height, const std::vector<uint8_t>& rgba)
    {
        const uint32_t id = device.CreateTextureID();
        // Passes the vector's size as the byte count, then sets the texture's sampling parameters.
        device.UploadTexture2D(id, kTexDim2D, rgba.data(), int(rgba.size()), width, height, GLESTestFrame::kTextureRGBA32, 1, 0, 0);
        device.SetTextureParams(id, GfxTextureParams{ kTexDim2D, 0, 1, 1, 1, 0, 0.0f, 0, 0, 2 });
        return id;
    }

    void Create(GfxDevice& device)
    {
        using namespace GLESTestFrame;
        // One descriptor serves both buffers, with only size and target changing. Each buffer is
        // created and then filled from the frame's constant arrays.
        GfxBufferDesc desc = {};
        desc.size = sizeof(kFrameVertices);
        desc.target = kGfxBufferTargetVertex;
        vertices = device.CreateBuffer(desc);
        device.UpdateBuffer(vertices, kFrameVertices, 0, sizeof(kFrameVertices));
        desc.size = sizeof(kFrameQuadIndices);
        desc.target = kGfxBufferTargetIndex;
        indices = device.CreateBuffer(desc);
        device.UpdateBuffer(indices, kFrameQuadIndices, 0, sizeof(kFrameQuadIndices));
        white = Texture(device, 1, 1, kWhiteRGBA);
        checker = Texture(device, 2, 2, kCheckerRGBA);
        declaration = device.GetVertexDeclaration(VertexLayout());
    }

    void Destroy(GfxDevice& device)
    {
        device.DeleteBuffer(vertices);
        device.DeleteBuffer(indices);
        device.DeleteTexture(white);
        device.DeleteTexture(checker);
    }
};

// The frame's draws, between the caller's BeginFrame and EndFrame.
inline void DrawFrame(GfxDevice& device, Programs& programs, Resources& resources)
{
    using namespace GLESTestFrame;
    // Clears color to dark grey, depth to 1 and stencil to 0, then sets the frame's depth state,
    // no culling and an identity world matrix.
    const DeviceBlendState* opaqueState = device.CreateBlendState(DefaultBlendDescription());
    const DeviceBlendState* alphaState = device.CreateBlendState(AlphaBlend());
    device.Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), 1.0f, 0);
    device.SetDepthState(device.CreateDepthState(kFrameDepth));
    device.SetRasterState(device.CreateRasterState(NoCulling()));
    device.SetWorldMatrix(Matrix4x4f::identity);
    GfxBuffer* streams[1] = { resources.vertices };
    const int strides[1] = { sizeof(Vertex) };
    // Draws three triangles of three vertices each, starting at vertices 0, 3 and 6, all with the
    // white texture. Only the third (t == 2) is alpha blended.
    for (int t = 0; t < 3; ++t)
    {
        device.SetBlendState(t == 2 ? alphaState : opaqueState);
        Bind(device, programs, kFrameTriangleTints[t], resources.white);
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.firstVertex = uint32_t(3 * t);
        range.vertexCount = 3;
        device.DrawBuffers(nullptr, streams, strides, 1, &range, 1, resources.declaration);
    }
    // The quad returns to opaque blending and draws six indices over four vertices from the quad
    // base vertex, textured with the checker.
    device.SetBlendState(opaqueState);
    Bind(device, programs, kFrameQuadTint, resources.checker);
    DrawBuffersRange quad = {};
    quad.topology = kPrimitiveTriangles;
    quad.indexCount = 6;
    quad.baseVertex = kFrameQuadBaseVertex;
    quad.vertexCount = 4;
    device.DrawBuffers(resources.indices, streams, strides, 1, &quad, 1, resources.declaration);
    // The lines use the white texture and the line tint.
    Bind(device, programs, kFrameLineTint, resources.white);
    DrawFrameLines(device);
}
}

/*
 * Clears the bound targets by drawing. A built-in vertex and fragment program draw a unit-square
 * quad in the clear colour, at the eye depth that maps to the requested depth, with write masks
 * and stencil replace chosen by the clear flags. Prepare builds the programs and their parameter
 * tables on first use. ClearByDrawing saves the device's states, stage bindings and constant ring,
 * draws, then puts all of them back. Release hands the programs to the device for destruction.
 */
#include "Runtime/GfxDevice/metal/MetalClearShader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/DeviceMatrixScope.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"
#include "Runtime/GfxDevice/opengles/GLESStateObjects.h"

namespace
{
// One source holds both stages, and the entry names pick each program's function. Globals places
// the two matrices at 0 and 64 of a 128-byte buffer, matching the table Prepare builds.
const char kClearSource[] =
    "#pragma vertex mtlClearVertexShader\n"
    "MTL_BUFFER(0) uniform Globals { highp mat4 mirux_ObjectToWorld; highp mat4 mirux_MatrixVP; };\n"
    "MTL_ATTRIBUTE(0) in highp vec4 in_POSITION0;\n"
    "MTL_ATTRIBUTE(1) in mediump vec4 in_COLOR0;\n"
    "out mediump vec4 clearColor;\n"
    "void main()\n"
    "{\n"
    "    clearColor = in_COLOR0;\n"
    "    gl_Position = mirux_MatrixVP * (mirux_ObjectToWorld * in_POSITION0);\n"
    "}\n"
    "#pragma fragment mtlClearFragmentShader\n"
    "in mediump vec4 clearColor;\n"
    "MTL_COLOR(0) out mediump vec4 fragmentColor;\n"
    "void main() { fragmentColor = clearColor; }\n";

const char kClearName[] = "Hidden/InternalClearMetal";
const uint32_t kClearChannels = 5;   // position and colour

enum { kCompareAlways = 8, kStencilReplace = 2 };

// The eye-space z of the quad that lands on an engine depth (0 near, 1 far)
// under the unit projection with planes -1 and 100.
float QuadZForDepth(float depth)
{
    const float clamped = std::max(0.0f, std::min(1.0f, depth));
    // Under the -1 and 100 planes, depth 0 gives z = 1, depth 0.5 gives -49.5 and depth 1 gives
    // -100; inputs outside 0 to 1 are clamped first.
    return -(101.0f * (2.0f * clamped - 1.0f) + 99.0f) * 0.5f;
}
}

MetalClearShader::~MetalClearShader()
{
    // Release must have run; the programs belong to the device.
}

bool MetalClearShader::Prepare()
{
    // The programs already exist, so there is nothing to build.
    if (m_Vertex != nullptr)
        return true;
    if (m_Failed)
        return false;
    m_Vertex = MIRUX_NEW(GpuProgramMetal, kMemGfxDevice)();
    m_Fragment = MIRUX_NEW(GpuProgramMetal, kMemGfxDevice)();
    // The && stops at a failed vertex compile, so the fragment program is then left without a
    // function.
    const bool made = m_Vertex->CreateFromSource(GpuProgramMetal::kStageVertex, kClearSource, sizeof(kClearSource) - 1, "mtlClearVertexShader")
        && m_Fragment->CreateFromSource(GpuProgramMetal::kStageFragment, kClearSource, sizeof(kClearSource) - 1, "mtlClearFragmentShader");
    m_Vertex->SetName(kClearName);
    m_Fragment->SetName(kClearName);
    // The tables are built whether or not the compile worked.
    m_VertexParameters = MIRUX_NEW(GpuProgramParameters, kMemGfxDevice)();
    // Bind point 0, 128 bytes: two 4×4 matrices of 64 bytes each.
    const int globals = m_VertexParameters->AddConstantBuffer("Globals", 128, 0, kConstantBufferOrdinary);
    m_VertexParameters->AddMatrixParam("mirux_ObjectToWorld", 0, 0, 0, 4, 4, globals, kValueParamFlagMatrix, nullptr);
    m_VertexParameters->AddMatrixParam("mirux_MatrixVP", 64, 0, 0, 4, 4, globals, kValueParamFlagMatrix, nullptr);
    m_VertexParameters->Finalize();
    m_FragmentParameters = MIRUX_NEW(GpuProgramParameters, kMemGfxDevice)();
    // The fragment program takes no parameters, but its table is still finalized.
    m_FragmentParameters->Finalize();
    if (!made)
    {
        m_Failed = true;
        return false;
    }
    return true;
}

// Programs go back through the device, while the tables are deleted here. Clearing the pointers
// makes a second Release do nothing and lets Prepare build afresh.
void MetalClearShader::Release(GfxDeviceMetal& device)
{
    if (m_Vertex != nullptr)
        device.DestroyGpuProgram(m_Vertex);
    if (m_Fragment != nullptr)
        device.DestroyGpuProgram(m_Fragment);
    if (m_VertexParameters != nullptr)
        MIRUX_DELETE(m_VertexParameters, kMemGfxDevice);
    if (m_FragmentParameters != nullptr)
        MIRUX_DELETE(m_FragmentParameters, kMemGfxDevice);
    m_Vertex = m_Fragment = nullptr;
    m_VertexParameters = m_FragmentParameters = nullptr;
}

void MetalClearShader::ClearByDrawing(GfxDeviceMetal& device, uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (!Prepare())
        return;
    // What the surrounding draws rely on.
    const GfxBlendState* blend = device.m_BlendState;
    const GfxRasterState* raster = device.m_RasterState;
    const GfxDepthState* depthState = device.m_DepthState;
    const GfxStencilState* stencilState = device.m_StencilState;
    const int stencilRef = device.GetStencilReference();
    const bool wireframe = device.GetWireframe();
    GfxDeviceMetal::StageState stages[6];
    // All six stage bindings are copied out and the live table is zeroed before the clear's
    // programs are bound; the copy goes back after the draw.
    std::memcpy(stages, device.m_Stages, sizeof(stages));
    // Paired with the Restore at the end.
    device.GetConstantRing().Save();
    std::memset(device.m_Stages, 0, sizeof(device.m_Stages));

    dynamic_array<uint8_t> vertexValues(kMemTempAlloc), fragmentValues(kMemTempAlloc);
    // Fills the value buffers the tables describe; they live in temporary memory until this
    // function returns.
    PrepareGpuProgramParameters(*m_VertexParameters, nullptr, nullptr, vertexValues, 0, nullptr, nullptr);
    PrepareGpuProgramParameters(*m_FragmentParameters, nullptr, nullptr, fragmentValues, 0, nullptr, nullptr);
    // Slot 1 takes the vertex program and slot 2 the fragment program; the other four slots are
    // empty.
    GpuProgram* programs[6] = { nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr };
    const GpuProgramParameters* tables[6] = { nullptr, m_VertexParameters, m_FragmentParameters, nullptr, nullptr, nullptr };
    const uint8_t* values[6] = { nullptr, vertexValues.data(), fragmentValues.data(), nullptr, nullptr, nullptr };
    device.SetShadersThreadable(programs, tables, values);

    GfxBlendState blendDescription = DefaultBlendDescription();
    for (GfxBlendTarget& target : blendDescription.targets)
        target.colorWriteMask = (clearFlags & kGfxClearColor) != 0 ? 15 : 0;
    // Compare always, with depth writes only when depth is cleared, so the existing depth never
    // rejects the quad.
    GfxDepthState depthDescription = { uint8_t((clearFlags & kGfxClearDepth) != 0 ? 1 : 0), kCompareAlways };
    GfxStencilState stencilDescription;
    std::memset(&stencilDescription, 0, sizeof(stencilDescription));
    stencilDescription.readMask = stencilDescription.writeMask = 0xff;
    stencilDescription.front.func = stencilDescription.back.func = kCompareAlways;
    // With compare always and replace on pass, each covered pixel's stencil takes the reference
    // passed below, stencil & 0xff.
    if ((clearFlags & kGfxClearStencil) != 0)
    {
        // The requested value, not zero: replaced with it as the reference.
        stencilDescription.enabled = 1;
        stencilDescription.front.pass = stencilDescription.back.pass = kStencilReplace;
    }
    GfxRasterState rasterDescription = DefaultRasterDescription();
    // No culling, so the quad's winding does not matter, and no depth bias, so it lands exactly at
    // the requested depth.
    rasterDescription.cullMode = 0;
    rasterDescription.depthBias = 0;
    rasterDescription.slopeScaledDepthBias = 0.0f;
    device.SetBlendState(device.CreateBlendState(blendDescription));
    device.SetDepthState(device.CreateDepthState(depthDescription));
    device.SetStencilState(device.CreateStencilState(stencilDescription), int(stencil & 0xff));
    device.SetRasterState(device.CreateRasterState(rasterDescription));
    // The quad is filled even when the caller draws in wireframe.
    device.SetWireframe(false);

    {
        DeviceMatrixScope keep(device);
        // These are the planes QuadZForDepth assumes; the quad spans 0 to 1 in x and y.
        SetUnitOrthoProjection(device, -1.0f, 100.0f);
        device.SetWorldMatrix(Matrix4x4f::identity);
        const float z = QuadZForDepth(depth);
        device.ImmediateBegin(kPrimitiveQuads, int32_t(kClearChannels));
        // The colour is given once, before the four vertices.
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        device.ImmediateVertex(0.0f, 0.0f, z);
        device.ImmediateVertex(0.0f, 1.0f, z);
        device.ImmediateVertex(1.0f, 1.0f, z);
        device.ImmediateVertex(1.0f, 0.0f, z);
        device.ImmediateEnd();
    }

    // Wireframe, stages, the four state objects, the stencil reference and the constant ring are
    // restored in that order.
    device.SetWireframe(wireframe);
    std::memcpy(device.m_Stages, stages, sizeof(stages));
    device.SetBlendState(reinterpret_cast<const DeviceBlendState*>(blend));
    device.SetDepthState(reinterpret_cast<const DeviceDepthState*>(depthState));
    device.SetStencilState(reinterpret_cast<const DeviceStencilState*>(stencilState), stencilRef);
    device.SetRasterState(reinterpret_cast<const DeviceRasterState*>(raster));
    device.GetConstantRing().Restore();
}

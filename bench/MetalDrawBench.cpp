// 1,000 small draws per frame (one triangle mesh, a blend-state change every
// 10 draws, the object matrix written per draw) on the Metal device, direct
// and behind the threaded client, and on the OpenGL ES device; beside them
// the anchor: the same frame made with raw layer calls (a pipeline per blend
// state, a constant block and a vertex buffer bound per draw). The frame is
// begun, drawn, presented and waited for; the ratio to the anchor is the
// device's per-draw cost. Goals: the threaded stream adds at most 10% over
// direct, and Metal stays within 1.5 times the OpenGL ES device.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "GlesDrawBenchSupport.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalTestShell.h"
#include "Runtime/GfxDevice/metal/MetalBenchDevice.h"
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"
#include "Runtime/GfxDevice/opengles/GLESStateObjects.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

namespace
{
// The blend state alternates every 10 draws, which gives 100 changes per frame.
const int kDrawsPerFrame = 1000;
const int kSize = 256;

// This one source serves both paths: the raw benchmark compiles it directly, and Blob wraps it for
// the device. PerDraw is 64 bytes (one mat4), and PerMaterial is 16 bytes (one vec4).
const char kSource[] =
    "#pragma vertex vert\n"
    "MTL_BUFFER(0) uniform PerDraw { highp mat4 mirux_ObjectToWorld; };\n"
    "MTL_ATTRIBUTE(0) in highp vec3 in_POSITION0;\n"
    "void main() { gl_Position = mirux_ObjectToWorld * vec4(in_POSITION0, 1.0); }\n"
    "#pragma fragment frag\n"
    "MTL_BUFFER(0) uniform PerMaterial { highp vec4 _Color; };\n"
    "MTL_COLOR(0) out highp vec4 color;\n"
    "void main() { color = _Color; }\n";

// Three vertices of three floats give 36 bytes with a 12-byte stride.
const float kTriangle[9] = { -0.05f, -0.05f, 0, 0.05f, -0.05f, 0, 0, 0.05f, 0 };

// The blob is a 4-byte offset in host byte order, then the entry name with its NUL, then the
// source. The offset points at the source; for "vert" it is 4 + 4 + 1 = 9.
dynamic_array<uint8_t> Blob(const char* entry)
{
    const uint32_t offset = uint32_t(4 + std::strlen(entry) + 1);
    std::string bytes(reinterpret_cast<const char*>(&offset), 4);
    bytes.append(entry, std::strlen(entry) + 1);
    bytes.append(kSource);
    dynamic_array<uint8_t> blob(kMemShader);
    blob.assign(reinterpret_cast<const uint8_t*>(bytes.data()), reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
    return blob;
}

// Copies the default description and changes only target 0's source and destination colour
// factors, giving a second blend state to alternate with.
GfxBlendState AlphaBlend()
{
    GfxBlendState alpha = DefaultBlendDescription();
    alpha.targets[0].srcColor = 5;
    alpha.targets[0].dstColor = 10;
    return alpha;
}

void SetDrawCounters(benchmark::State& state)
{
    // A rate counter, so it reports draws per second: iterations × 1,000 draws divided by the
    // elapsed time.
    state.counters["draws"] = benchmark::Counter(double(state.iterations()) * kDrawsPerFrame, benchmark::Counter::kIsRate);
    // Inverting the rate gives seconds per draw, printed with a base-1000 SI prefix; for example,
    // 1,000 draws in 2 ms show as 2u.
    state.counters["us_per_draw"] = benchmark::Counter(double(state.iterations()) * kDrawsPerFrame,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

void BM_MetalDrawRaw(benchmark::State& state)
{
    GfxDeviceMetalTestShell shell(kSize, kSize);
    if (!shell.HasLayer())
    {
        state.SkipWithError("No Metal layer device");
        return;
    }
    MTLDevice* device = shell.GetLayerDevice();
    MTLError error;
    MTLRef<MTLLibrary> library = MTLRef<MTLLibrary>::adopt(device->newLibrary(kSource, nullptr, &error));
    MTLRef<MTLFunction> vertex = MTLRef<MTLFunction>::adopt(library->newFunction("vert"));
    MTLRef<MTLFunction> fragment = MTLRef<MTLFunction>::adopt(library->newFunction("frag"));
    MTLVertexDescriptor layout;
    layout.attributes[0].format = MTLVertexFormatFloat3;
    // Attribute 0 reads from buffer slot 1 with a 12-byte stride, leaving slot 0 for the constant
    // block declared as MTL_BUFFER(0).
    layout.attributes[0].bufferIndex = 1;
    layout.layouts[1].stride = 12;
    // Pipeline 0 has blending off and pipeline 1 has it on; at this level, changing the blend
    // state means switching pipelines.
    MTLRef<MTLRenderPipelineState> pipelines[2];
    for (int blended = 0; blended < 2; ++blended)
    {
        MTLRenderPipelineDescriptor d;
        d.vertexFunction = vertex.get();
        d.fragmentFunction = fragment.get();
        d.vertexDescriptor = &layout;
        d.colorAttachments[0].pixelFormat = MTLPixelFormatBGRA8Unorm;
        d.colorAttachments[0].blendingEnabled = blended != 0;
        d.colorAttachments[0].sourceRGBBlendFactor = MTLBlendFactorSourceAlpha;
        d.colorAttachments[0].destinationRGBBlendFactor = MTLBlendFactorOneMinusSourceAlpha;
        pipelines[blended] = MTLRef<MTLRenderPipelineState>::adopt(device->newRenderPipelineState(d, &error));
    }
    MTLRef<MTLBuffer> vertices = MTLRef<MTLBuffer>::adopt(device->newBuffer(kTriangle, sizeof(kTriangle), 0));
    // One 64-byte block per draw, as the device's constant ring lays them out.
    MTLRef<MTLBuffer> constants = MTLRef<MTLBuffer>::adopt(device->newBuffer(size_t(kDrawsPerFrame + 1) * 64, 0));
    const float color[4] = { 1, 0.5f, 0.25f, 0.5f };
    // The colour goes into the block after the last per-draw block, at byte offset 1,000 × 64 =
    // 64,000.
    std::memcpy(static_cast<uint8_t*>(constants->contents()) + size_t(kDrawsPerFrame) * 64, color, 16);
    for (auto _ : state)
    {
        // Each frame gets its own autorelease pool, so the drawable and command objects are freed
        // every iteration.
        MTLAutoreleasePool pool;
        MetalDrawable* drawable = shell.GetLayer()->nextDrawable();
        MTLCommandBuffer* commands = shell.GetQueue()->commandBuffer();
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].setTexture(drawable->texture());
        pass.colorAttachments[0].loadAction = MTLLoadActionClear;
        MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
        // The colour is bound once per frame, because every draw uses the same value.
        encoder->setFragmentBuffer(constants.get(), size_t(kDrawsPerFrame) * 64, 0);
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            if (i % 10 == 0)
                encoder->setRenderPipelineState(pipelines[(i / 10) & 1].get());
            // Each draw writes its matrix into its own 64-byte block and binds that offset, so no
            // draw overwrites a block an earlier draw in the frame reads.
            float* matrix = reinterpret_cast<float*>(static_cast<uint8_t*>(constants->contents()) + size_t(i) * 64);
            std::memcpy(matrix, Matrix4x4f::identity.GetPtr(), 64);
            encoder->setVertexBuffer(constants.get(), size_t(i) * 64, 0);
            encoder->setVertexBuffer(vertices.get(), 0, 1);
            encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
        }
        encoder->endEncoding();
        commands->presentDrawable(drawable);
        commands->commit();
        // Waiting for completion puts the GPU's work on the frame into the measured wall-clock
        // time.
        commands->waitUntilCompleted();
    }
    SetDrawCounters(state);
}

void BM_MetalDrawDevice(benchmark::State& state)
{
    // A nonzero argument runs the device behind the threaded client; zero calls it directly.
    MetalBenchDevice bench(kSize, kSize, state.range(0) != 0);
    if (bench.Error() != nullptr)
    {
        state.SkipWithError(bench.Error());
        return;
    }
    GfxDeviceMetal* device = bench.Device();
    GfxDevice* client = bench.Client();
    GfxDevice& target = bench.Target();

    CreateGpuProgramOutput vertexOutput, fragmentOutput;
    // Each program gets the whole source; Blob's entry name picks the vertex or the fragment
    // function.
    GpuProgram* vertex = target.CreateGpuProgram(kShaderGpuProgramMetalVS, Blob("vert"), vertexOutput);
    GpuProgram* fragment = target.CreateGpuProgram(kShaderGpuProgramMetalFS, Blob("frag"), fragmentOutput);
    // The parameter tables are built by hand to match the source's blocks: a 64-byte PerDraw
    // holding the matrix and a 16-byte PerMaterial holding _Color. Each table is finalised once
    // its entries are added.
    const int perDraw = vertexOutput.parameters->AddConstantBuffer("PerDraw", 64, 0, kConstantBufferOrdinary);
    vertexOutput.parameters->AddMatrixParam("mirux_ObjectToWorld", 0, 0, 0, 4, 4, perDraw, kValueParamFlagMatrix, nullptr);
    vertexOutput.parameters->Finalize();
    const int perMaterial = fragmentOutput.parameters->AddConstantBuffer("PerMaterial", 16, 0, kConstantBufferOrdinary);
    fragmentOutput.parameters->AddVectorParam("_Color", 0, 0, 0, 4, perMaterial, nullptr);
    fragmentOutput.parameters->Finalize();
    // Only slots 1 and 2 are filled, one for the vertex program and one for the fragment program;
    // the matching table sits at the same index.
    GpuProgram* programs[6] = { nullptr, vertex, fragment, nullptr, nullptr, nullptr };
    const GpuProgramParameters* tables[6] = { nullptr, vertexOutput.parameters, fragmentOutput.parameters, nullptr, nullptr, nullptr };

    GfxBufferDesc desc = {};
    desc.size = sizeof(kTriangle);
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertices = target.CreateBuffer(desc);
    target.UpdateBuffer(vertices, kTriangle, 0, sizeof(kTriangle));
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, 0, 3 };
    VertexDeclaration* declaration = target.GetVertexDeclaration(layout);
    // Index 0 is the default blend and index 1 is AlphaBlend, alternated the same way as the raw
    // pipelines.
    const DeviceBlendState* blend[2] = { target.CreateBlendState(DefaultBlendDescription()), target.CreateBlendState(AlphaBlend()) };
    GfxRasterState raster = DefaultRasterDescription();
    raster.cullMode = 0;
    const DeviceRasterState* noCulling = target.CreateRasterState(raster);
    const DeviceDepthState* noDepth = target.CreateDepthState(GfxDepthState{ 0, 8 });
    // The client prepares parameters itself; the device takes them prepared.
    dynamic_array<uint8_t> prepared[2] = { dynamic_array<uint8_t>(kMemGfxDevice), dynamic_array<uint8_t>(kMemGfxDevice) };
    PrepareGpuProgramParameters(*tables[1], nullptr, nullptr, prepared[0], 0, nullptr, nullptr);
    PrepareGpuProgramParameters(*tables[2], nullptr, nullptr, prepared[1], 0, nullptr, nullptr);
    // Only the direct branch below passes these prepared buffers.
    const uint8_t* buffers[6] = { nullptr, prepared[0].data(), prepared[1].data(), nullptr, nullptr, nullptr };
    GfxBuffer* streams[1] = { vertices };
    const int strides[1] = { 12 };
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    for (auto _ : state)
    {
        target.BeginFrame();
        target.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        target.SetRasterState(noCulling);
        target.SetDepthState(noDepth);
        target.SetWorldMatrix(Matrix4x4f::identity);
        // When a client exists, shaders go through it and it prepares the parameters itself;
        // otherwise the device gets the prepared buffers.
        if (client != nullptr)
            client->SetShadersMainThread(programs, tables, nullptr, nullptr);
        else
            device->SetShadersThreadable(programs, tables, buffers);
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            if (i % 10 == 0)
                target.SetBlendState(blend[(i / 10) & 1]);
            target.DrawBuffers(nullptr, streams, strides, 1, &range, 1, declaration);
        }
        target.EndFrame();
        target.PresentFrame(-1);
    }
    target.FinishRendering();
    SetDrawCounters(state);
    target.DeleteBuffer(vertices);
    target.DestroyGpuProgram(vertex);
    target.DestroyGpuProgram(fragment);
    // The parameter tables are deleted by this function after the programs are destroyed.
    delete vertexOutput.parameters;
    delete fragmentOutput.parameters;
}

void BM_GlesDrawDevice(benchmark::State& state)
{
    using namespace GlesBench;
    BenchSurface bench;
    BenchShell* shell = nullptr;
    GfxDeviceGLES* device = StartBenchDevice(bench, shell, kSize);
    // When no device comes up, StopBenchDevice is still called with whatever StartBenchDevice left
    // in bench and shell.
    if (device == nullptr)
    {
        state.SkipWithError("No OpenGL ES 3 device");
        StopBenchDevice(bench, shell);
        return;
    }
    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(4, ColorProgramSource(), output);
    GfxBufferDesc desc = {};
    desc.size = sizeof(kTriangle);
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertices = device->CreateBufferWithData(desc, kTriangle);
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, 0, 3 };
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    const DeviceBlendState* blend[2] = { device->CreateBlendState(DefaultBlendDescription()), device->CreateBlendState(AlphaBlend()) };
    GfxRasterState raster = DefaultRasterDescription();
    raster.cullMode = 0;
    const DeviceRasterState* noCulling = device->CreateRasterState(raster);
    dynamic_array<uint8_t> parameters(kMemGfxDevice);
    PrepareGpuProgramParameters(*output.parameters, nullptr, nullptr, parameters, 0, nullptr, nullptr);
    // Only slot 1 is filled; the single GLES program carries the one parameter table.
    GpuProgram* programs[6] = { nullptr, program, nullptr, nullptr, nullptr, nullptr };
    const GpuProgramParameters* tables[6] = { nullptr, output.parameters, nullptr, nullptr, nullptr, nullptr };
    const uint8_t* buffers[6] = { nullptr, parameters.data(), nullptr, nullptr, nullptr, nullptr };
    GfxBuffer* streams[1] = { vertices };
    const int strides[1] = { 12 };
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    for (auto _ : state)
    {
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        device->SetRasterState(noCulling);
        device->SetWorldMatrix(Matrix4x4f::identity);
        device->SetShadersThreadable(programs, tables, buffers);
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            if (i % 10 == 0)
                device->SetBlendState(blend[(i / 10) & 1]);
            device->DrawBuffers(nullptr, streams, strides, 1, &range, 1, declaration);
        }
        device->EndFrame();
        // glFinish waits for the GL work, as waitUntilCompleted does on the raw Metal path; this
        // device path does not call PresentFrame.
        device->GetDriver().gl.glFinish();
    }
    SetDrawCounters(state);
    device->DeleteBuffer(vertices);
    device->DestroyGpuProgram(program);
    delete output.parameters;
    // The device is deleted before StopBenchDevice tears down the surface it was started on.
    MIRUX_DELETE(device, kMemGfxDevice);
    StopBenchDevice(bench, shell);
}
}

// Real time is used so that the measured time includes the waits for the GPU, not just CPU time.
BENCHMARK(BM_MetalDrawRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
// The two arguments run the direct device and the threaded client back to back, so their times can
// be compared.
BENCHMARK(BM_MetalDrawDevice)->ArgName("threaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlesDrawDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

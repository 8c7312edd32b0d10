// 1,000 small draws per frame (one mesh, a blend-state change every 10
// draws) through GfxDeviceGLES, beside the same GL ES call sequence made raw
// on the same program and buffers: the anchor the device's per-draw cost is
// read against. Then blended full-screen quads the same two ways, where the
// fill rate (pixels per second) should be the rasteriser's, not the
// device's; blended, because the rasteriser drops whatever an opaque quad
// covers entirely and would count pixels it never fills.
// Each frame waits for the GPU.
#include <benchmark/benchmark.h>

#include "GlesDrawBenchSupport.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESStateObjects.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

namespace
{
using namespace GlesBench;

// Each timed iteration is one frame of this many draws; the draw counters multiply the iteration
// count by it.
const int kDrawsPerFrame = 1000;
// Each quad covers the whole 256 x 256 surface, 65,536 pixels, so one frame of 50 quads fills
// 3,276,800 pixels.
const int kQuadsPerFrame = 50;
const int kSurfaceSize = 256;

// The device, its program and a one-triangle mesh, on a 256 x 256 surface.
struct DrawBench
{
    BenchSurface bench;
    // Allocated by StartBenchDevice and deleted by StopBenchDevice.
    BenchShell* shell = nullptr;
    GfxDeviceGLES* device = nullptr;
    CreateGpuProgramOutput output;
    GlslGpuProgramGLES* program = nullptr;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* fullScreen = nullptr;
    VertexDeclaration* declaration = nullptr;
    // Index 0 holds the default blend state and index 1 the blended one; the draw frame alternates
    // between them in groups of 10.
    const DeviceBlendState* blend[2] = {};
    const DeviceRasterState* noCulling = nullptr;
    const DeviceDepthState* noDepth = nullptr;
    // The parameter bytes filled in Start, passed to the device as the program's constant buffer.
    dynamic_array<uint8_t> parameters{ kMemGfxDevice };

    // Returns false when the device is missing or the program is unsupported; in both cases the
    // caller must still call Stop, which StartOrSkip does.
    bool Start()
    {
        device = StartBenchDevice(bench, shell, kSurfaceSize);
        if (device == nullptr)
            return false;
        program = static_cast<GlslGpuProgramGLES*>(device->CreateGpuProgram(4, ColorProgramSource(), output));
        // Each vertex is three floats (12 bytes, matching DeviceDraw's stride), and the triangle
        // spans only ±0.05, so every draw fills few pixels and per-draw overhead dominates.
        const float triangle[9] = { -0.05f, -0.05f, 0, 0.05f, -0.05f, 0, 0, 0.05f, 0 };
        GfxBufferDesc desc = {};
        desc.size = sizeof(triangle);
        desc.target = kGfxBufferTargetVertex;
        vertices = device->CreateBufferWithData(desc, triangle);
        // Two triangles spanning clip space from -1 to 1, hence six vertices per full-screen draw.
        const float quad[18] = { -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0 };
        desc.size = sizeof(quad);
        fullScreen = device->CreateBufferWithData(desc, quad);
        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, 0, 3 };
        declaration = device->GetVertexDeclaration(layout);
        // The default description with only the first target's colour factors changed; this
        // becomes blend[1].
        GfxBlendState alpha = DefaultBlendDescription();
        alpha.targets[0].srcColor = 5;
        alpha.targets[0].dstColor = 10;
        blend[0] = device->CreateBlendState(DefaultBlendDescription());
        blend[1] = device->CreateBlendState(alpha);
        GfxRasterState raster = DefaultRasterDescription();
        raster.cullMode = 0;
        noCulling = device->CreateRasterState(raster);
        noDepth = device->CreateDepthState(GfxDepthState{ 0, 8 });
        PrepareGpuProgramParameters(*output.parameters, nullptr, nullptr, parameters, 0, nullptr, nullptr);
        return program != nullptr && program->IsSupported();
    }

    void Stop()
    {
        // When the device is null, Start failed before creating any resources, so only the surface
        // and shell teardown runs.
        if (device != nullptr)
        {
            device->DeleteBuffer(vertices);
            device->DeleteBuffer(fullScreen);
            device->DestroyGpuProgram(program);
            delete output.parameters;
            // The device is deleted before StopBenchDevice, which expects to run after it.
            MIRUX_DELETE(device, kMemGfxDevice);
        }
        StopBenchDevice(bench, shell);
    }
};

// On failure, calls Stop to undo whatever Start managed to set up before skipping.
bool StartOrSkip(DrawBench& draw, benchmark::State& state)
{
    if (draw.Start())
        return true;
    state.SkipWithError("No OpenGL ES 3 device");
    draw.Stop();
    return false;
}

// Starts the device's frame and clears its target, which binds it, so raw
// calls draw into it as well.
void BeginFrame(DrawBench& draw)
{
    draw.device->BeginFrame();
    draw.device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
}

// Takes the GL names of the device's own program and buffer and the _Color location, so the raw
// side draws with the same objects; it then begins the device frame so its target is bound.
RawDraw BeginRawFrame(DrawBench& draw, GfxBuffer* vertices)
{
    const GLESEntryPointTable& gl = draw.device->GetDriver().gl;
    RawDraw raw;
    raw.program = draw.program->GetGLProgram();
    raw.vertices = static_cast<BufferGLES*>(vertices)->GetStorage()->GetName();
    raw.color = gl.glGetUniformLocation(raw.program, "_Color");
    BeginFrame(draw);
    return raw;
}

// One mesh drawn through the device with the bench's program.
struct DeviceDraw
{
    // Indexed by shader stage; only slot 1 is filled, and the others stay null.
    GpuProgram* programs[6] = {};
    const GpuProgramParameters* tables[6] = {};
    const uint8_t* buffers[6] = {};
    GfxBuffer* streams[1] = {};
    int strides[1] = { 12 };
    DrawBuffersRange range = {};

    DeviceDraw(const DrawBench& draw, GfxBuffer* mesh, uint32_t vertexCount)
    {
        programs[1] = draw.program;
        tables[1] = draw.output.parameters;
        buffers[1] = draw.parameters.data();
        streams[0] = mesh;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = vertexCount;
    }
    // Called once per frame, outside the draw loop, in both device benchmarks.
    void SetShaders(GfxDeviceGLES& device) const { device.SetShadersThreadable(programs, tables, buffers); }
    void Draw(GfxDeviceGLES& device, VertexDeclaration* declaration) const
    {
        device.DrawBuffers(nullptr, streams, strides, 1, &range, 1, declaration);
    }
};

void BM_GlesDrawRaw(benchmark::State& state)
{
    DrawBench draw;
    if (!StartOrSkip(draw, state))
        return;
    const GLESEntryPointTable& gl = draw.device->GetDriver().gl;
    // A single frame is begun before timing and ended after it, so every iteration draws into the
    // same frame.
    const RawDraw raw = BeginRawFrame(draw, draw.vertices);
    for (auto _ : state)
        raw.DrawBlendSwitchingFrame(gl, kDrawsPerFrame);
    draw.device->EndFrame();
    // A rate over wall time: 50 iterations give 50,000 draws divided by the elapsed seconds.
    state.counters["draws"] = benchmark::Counter(double(state.iterations()) * kDrawsPerFrame, benchmark::Counter::kIsRate);
    draw.Stop();
}

void BM_GlesDrawDevice(benchmark::State& state)
{
    DrawBench draw;
    if (!StartOrSkip(draw, state))
        return;
    const DeviceDraw mesh(draw, draw.vertices, 3);
    BeginFrame(draw);
    for (auto _ : state)
    {
        mesh.SetShaders(*draw.device);
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            // Draws 0 to 9 use blend[0] and draws 10 to 19 use blend[1], which gives 100 switches
            // a frame, the same pattern the raw side makes with glEnable and glDisable.
            if (i % 10 == 0)
                draw.device->SetBlendState(draw.blend[(i / 10) & 1]);
            mesh.Draw(*draw.device, draw.declaration);
        }
        // Waits for the GPU on every frame through the device's own entry points, as the raw
        // frame's glFinish does.
        draw.device->GetDriver().gl.glFinish();
    }
    draw.device->EndFrame();
    state.counters["draws"] = benchmark::Counter(double(state.iterations()) * kDrawsPerFrame, benchmark::Counter::kIsRate);
    draw.Stop();
}

void SetFillCounters(benchmark::State& state)
{
    state.counters["pixels"] = benchmark::Counter(double(state.iterations()) * kQuadsPerFrame * kSurfaceSize * kSurfaceSize, benchmark::Counter::kIsRate);
}

void BM_GlesFillRaw(benchmark::State& state)
{
    DrawBench draw;
    if (!StartOrSkip(draw, state))
        return;
    const GLESEntryPointTable& gl = draw.device->GetDriver().gl;
    const RawDraw raw = BeginRawFrame(draw, draw.fullScreen);
    for (auto _ : state)
    {
        // The raw fill sets the program, blend, culling and depth on every frame; the device fill
        // sets them once before its loop and times only the draws.
        raw.Bind(gl);
        gl.glEnable(GL_BLEND);
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
        gl.glDisable(GL_CULL_FACE);
        gl.glDisable(GL_DEPTH_TEST);
        for (int i = 0; i < kQuadsPerFrame; ++i)
            gl.glDrawArrays(GL_TRIANGLES, 0, 6);
        gl.glFinish();
    }
    draw.device->EndFrame();
    SetFillCounters(state);
    draw.Stop();
}

void BM_GlesFillDevice(benchmark::State& state)
{
    DrawBench draw;
    if (!StartOrSkip(draw, state))
        return;
    const DeviceDraw quad(draw, draw.fullScreen, 6);
    BeginFrame(draw);
    // The states are set once before timing; each frame then relies on the device keeping them.
    draw.device->SetBlendState(draw.blend[1]);
    draw.device->SetRasterState(draw.noCulling);
    draw.device->SetDepthState(draw.noDepth);
    for (auto _ : state)
    {
        quad.SetShaders(*draw.device);
        for (int i = 0; i < kQuadsPerFrame; ++i)
            quad.Draw(*draw.device, draw.declaration);
        draw.device->GetDriver().gl.glFinish();
    }
    draw.device->EndFrame();
    SetFillCounters(state);
    draw.Stop();
}
}

// Milliseconds and wall time, because every iteration ends by waiting for the GPU.
BENCHMARK(BM_GlesDrawRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlesDrawDevice)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlesFillRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlesFillDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of the device client: the same 1,000-draw frame (one small mesh,
// a blend-state change every 10 draws, a shader binding per frame) direct on
// GfxDeviceGLES, through a client that forwards each call, and through a
// threaded client whose render thread plays the commands (main-thread time
// as the iteration time, and the whole frame up to FinishRendering beside
// it). The raw GL ES draw sequence of the same frame is the anchor. Then
// buffer updates streamed through the 8 MiB ring, with a bare memcpy of the
// same bytes as their anchor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "GlesDrawBenchSupport.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESStateObjects.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

namespace
{
using namespace GlesBench;

const int kDrawsPerFrame = 1000;
const int kSurfaceSize = 256;

enum Path
{
    kPathRaw,
    kPathDirect,
    kPathClient,
    kPathThreaded,
};

// The real device on a 256 x 256 surface and, for the client paths, the
// client in front of it; the frame's objects are made through `device`.
struct ClientBench
{
    BenchSurface bench;
    BenchShell* shell = nullptr;
    GfxDeviceGLES* real = nullptr;
    GfxDevice* device = nullptr;
    CreateGpuProgramOutput output;
    GpuProgram* program = nullptr;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    const DeviceBlendState* blend[2] = {};

    bool Start(Path path)
    {
        real = StartBenchDevice(bench, shell, kSurfaceSize);
        if (real == nullptr)
            return false;
        device = real;
        if (path == kPathClient || path == kPathThreaded)
            device = CreateGfxDeviceClient(*real, kGfxRendererOpenGLES3x, path == kPathThreaded ? uint32_t(kGfxCreateThreaded) : 0u, 0x800000);
        program = device->CreateGpuProgram(4, ColorProgramSource(), output);
        const float triangle[9] = { -0.05f, -0.05f, 0, 0.05f, -0.05f, 0, 0, 0.05f, 0 };
        GfxBufferDesc desc = {};
        desc.size = sizeof(triangle);
        desc.target = kGfxBufferTargetVertex;
        vertices = device->CreateBuffer(desc);
        device->UpdateBuffer(vertices, triangle, 0, sizeof(triangle));
        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, 0, 3 };
        declaration = device->GetVertexDeclaration(layout);
        GfxBlendState alpha = DefaultBlendDescription();
        alpha.targets[0].srcColor = 5;
        alpha.targets[0].dstColor = 10;
        blend[0] = device->CreateBlendState(DefaultBlendDescription());
        blend[1] = device->CreateBlendState(alpha);
        GfxRasterState raster = DefaultRasterDescription();
        raster.cullMode = 0;
        device->SetRasterState(device->CreateRasterState(raster));
        device->SetDepthState(device->CreateDepthState(GfxDepthState{ 0, 8 }));
        device->FinishRendering();
        return program != nullptr && output.parameters != nullptr;
    }

    void Stop()
    {
        if (device != nullptr)
        {
            device->DeleteBuffer(vertices);
            device->DestroyGpuProgram(program);
            device->FinishRendering();
            delete output.parameters;
            if (device != real)
                MIRUX_DELETE(device, kMemGfxDevice);
        }
        if (real != nullptr)
            MIRUX_DELETE(real, kMemGfxDevice);
        StopBenchDevice(bench, shell);
    }

    void Bind(bool client)
    {
        GpuProgram* programs[6] = { nullptr, program, nullptr, nullptr, nullptr, nullptr };
        const GpuProgramParameters* tables[6] = { nullptr, output.parameters, nullptr, nullptr, nullptr, nullptr };
        if (client)
        {
            device->SetShadersMainThread(programs, tables, nullptr, nullptr);
            return;
        }
        dynamic_array<uint8_t> parameters(kMemGfxDevice);
        PrepareGpuProgramParameters(*output.parameters, nullptr, nullptr, parameters, 0, nullptr, nullptr);
        const uint8_t* buffers[6] = { nullptr, parameters.data(), nullptr, nullptr, nullptr, nullptr };
        real->SetShadersThreadable(programs, tables, buffers);
    }

    void Frame(bool client)
    {
        GfxBuffer* streams[1] = { vertices };
        const int strides[1] = { 12 };
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        Bind(client);
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            if (i % 10 == 0)
                device->SetBlendState(blend[(i / 10) & 1]);
            device->DrawBuffers(nullptr, streams, strides, 1, &range, 1, declaration);
        }
        device->EndFrame();
    }
};

void SetDrawCounters(benchmark::State& state)
{
    state.counters["draws"] = benchmark::Counter(double(state.iterations()) * kDrawsPerFrame, benchmark::Counter::kIsRate);
}

// The anchor: the same frame as raw GL ES calls on the device's program and buffer.
void BM_GfxClientFrameRaw(benchmark::State& state)
{
    ClientBench bench;
    if (!bench.Start(kPathRaw))
    {
        state.SkipWithError("No OpenGL ES 3 device");
        bench.Stop();
        return;
    }
    const GLESEntryPointTable& gl = bench.real->GetDriver().gl;
    RawDraw raw;
    raw.program = static_cast<GlslGpuProgramGLES*>(bench.program)->GetGLProgram();
    raw.vertices = static_cast<BufferGLES*>(bench.vertices)->GetStorage()->GetName();
    raw.color = gl.glGetUniformLocation(raw.program, "_Color");
    bench.real->BeginFrame();
    bench.real->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    for (auto _ : state)
        raw.DrawBlendSwitchingFrame(gl, kDrawsPerFrame);
    bench.real->EndFrame();
    SetDrawCounters(state);
    bench.Stop();
}

// Direct and non-threaded client: the iteration is the whole frame.
void BM_GfxClientFrame(benchmark::State& state, Path path)
{
    ClientBench bench;
    if (!bench.Start(path))
    {
        state.SkipWithError("No OpenGL ES 3 device");
        bench.Stop();
        return;
    }
    for (auto _ : state)
    {
        bench.Frame(path != kPathDirect);
        bench.device->FinishRendering();
    }
    SetDrawCounters(state);
    bench.Stop();
}

// Threaded client: the iteration time is the main thread's recording; the
// counter "frame_ms" is the frame up to the render thread's end.
void BM_GfxClientFrameThreaded(benchmark::State& state)
{
    ClientBench bench;
    if (!bench.Start(kPathThreaded))
    {
        state.SkipWithError("No OpenGL ES 3 device");
        bench.Stop();
        return;
    }
    double frameSeconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        bench.Frame(true);
        const auto recorded = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(recorded - start).count());
        bench.device->FinishRendering();
        frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frame_ms"] = benchmark::Counter(frameSeconds * 1e3 / double(state.iterations()));
    // What the render thread drew per frame, as a check that the frames are real.
    bench.device->SynchronizeStats();
    bench.device->FinishRendering();
    bench.device->SynchronizeStats();
    state.counters["drawn_per_frame"] = double(bench.device->GetFrameStats().GetCounters().drawCalls) / double(state.iterations());
    SetDrawCounters(state);
    bench.Stop();
}

// 6 MiB buffer updates through the 8 MiB ring of a threaded client in front
// of a device without a GPU: the chunked stream's throughput.
void BM_GfxClientStreamedUpdate(benchmark::State& state)
{
    const size_t size = size_t(6) << 20;
    RecordingGfxDevice real;
    GfxDeviceClient client(kMemGfxDevice, kGfxCreateThreaded, 0x800000);
    client.SetRealDevice(&real);
    client.StartRenderThread();
    std::vector<uint8_t> data(size, 0x5A);
    GfxBufferDesc desc = {};
    desc.size = size;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* buffer = client.CreateBuffer(desc);
    for (auto _ : state)
    {
        client.UpdateBuffer(buffer, data.data(), 0, size);
        client.FinishRendering();
    }
    client.DeleteBuffer(buffer);
    client.FinishRendering();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The anchor: the same bytes copied once, as the render thread copies them
// into the buffer.
void BM_GfxClientStreamedUpdateMemcpy(benchmark::State& state)
{
    const size_t size = size_t(6) << 20;
    std::vector<uint8_t> data(size, 0x5A);
    std::vector<uint8_t> target(size);
    for (auto _ : state)
    {
        std::memcpy(target.data(), data.data(), size);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
}

BENCHMARK(BM_GfxClientFrameRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GfxClientFrame, Direct, kPathDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GfxClientFrame, NonThreadedClient, kPathClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GfxClientFrameThreaded)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GfxClientStreamedUpdateMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GfxClientStreamedUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

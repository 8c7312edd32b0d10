// An empty frame of the OpenGL ES device, headless: BeginFrame, a clear of
// colour, depth and stencil, EndFrame and PresentFrame, whose present the
// shell serves (the copy of the offscreen target into the presented buffer,
// then the present). Beside it, the same frame made with raw GL calls on the
// same kind of surface: the anchor the device's cost is read against. Every
// frame waits for the GPU, so the rate is the driver's.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Platform/GLES/GlesFunctions.h"
#include "GlesBenchSupport.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
using namespace GlesBench;

void BM_GlesFrameRaw(benchmark::State& state)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    BenchSurface bench;
    if (!IsGlesDisplayAvailable() || !bench.Create(int(state.range(0)), int(state.range(1))))
    {
        state.SkipWithError("No OpenGL ES 3 context");
        return;
    }
    {
        ScopedGLContext scope(bench.surface.context);
        bench.CreateBuffers();
        const GlesFunctions* gl = GetGlesFunctions();
        for (auto _ : state)
        {
            BindGLFramebuffer(0, bench.surface.engineColorBuffer->framebuffer);
            gl->Viewport(0, 0, bench.layer.width, bench.layer.height);
            gl->ClearColor(0.2f, 0.4f, 0.8f, 1.0f);
            gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            PreparePresentGLES(&bench.surface);
            PresentGLES(&bench.surface);
            gl->Finish();
        }
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    bench.Destroy();
}

void BM_GlesFrameDevice(benchmark::State& state)
{
    GlesBench::RunEmptyDeviceFrames(state, int(state.range(0)), int(state.range(1)));
}
}

BENCHMARK(BM_GlesFrameRaw)->Args({ 1280, 720 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlesFrameDevice)->Args({ 1280, 720 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames per second of the OpenGL ES surface, headless: each frame clears the
// engine's colour and depth, then prepares the present and presents; the
// frame waits for the GPU so the rate is the driver's, not the queue's.
// "Copy" renders at the surface size into the offscreen target and copies it
// to the presented buffer; "Resolve" renders into 4x multisampling and
// resolves into the presented buffer.
#include <benchmark/benchmark.h>

#include "Classes/Mirux/GlesHelper.h"
#include "Classes/Mirux/RenderSurface.h"
#include "Platform/GLES/GlesContext.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Platform/GLES/GlesLayer.h"

namespace
{
void GlesSurfaceBenchFrames(benchmark::State& state, bool resolve)
{
    if (!IsGlesDisplayAvailable())
    {
        state.SkipWithError(GetGlesDisplayError());
        return;
    }
    GlesLayer layer;
    layer.width = static_cast<int32_t>(state.range(0));
    layer.height = static_cast<int32_t>(state.range(1));
    MiruxDisplaySurfaceGLES surface = {};
    surface.api = apiOpenGLES3;
    surface.layer = &layer;
    surface.context = CreateSharedContext(nullptr, apiOpenGLES3);
    if (surface.context == nullptr)
    {
        state.SkipWithError("No OpenGL ES 3 context");
        return;
    }
    surface.renderWidth = surface.systemWidth = static_cast<uint32_t>(layer.width);
    surface.renderHeight = surface.systemHeight = static_cast<uint32_t>(layer.height);
    surface.msaaSampleCount = resolve ? 4 : 1;
    surface.useTextureCache = resolve ? 0 : 1;   // forces the offscreen target at the surface size

    ScopedGLContext scope(surface.context);
    InitRenderingGLES(apiOpenGLES3);
    CreateSystemBufferGLES(&surface);
    CreateTargetBuffersGLES(&surface);
    CreateDepthBufferGLES(&surface);
    CreateEngineBuffersGLES(&surface);
    const GlesFunctions* gl = GetGlesFunctions();

    for (auto _ : state)
    {
        BindGLFramebuffer(0, surface.engineColorBuffer->framebuffer);
        gl->Viewport(0, 0, layer.width, layer.height);
        gl->ClearColor(0.2f, 0.4f, 0.8f, 1.0f);
        gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        PreparePresentGLES(&surface);
        PresentGLES(&surface);
        gl->Finish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);

    ReleaseEngineBuffersGLES(&surface);
    DestroyDepthBufferGLES(&surface);
    DestroyTargetBuffersGLES(&surface);
    DestroySystemBufferGLES(&surface);
    SetCurrentGLContext(nullptr);
    DestroyGlesContext(surface.context);
}

void BM_GlesSurfaceCopy(benchmark::State& state)
{
    GlesSurfaceBenchFrames(state, false);
}

void BM_GlesSurfaceResolve(benchmark::State& state)
{
    GlesSurfaceBenchFrames(state, true);
}
}

BENCHMARK(BM_GlesSurfaceCopy)->Args({ 1280, 720 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlesSurfaceResolve)->Args({ 1280, 720 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond)->UseRealTime();

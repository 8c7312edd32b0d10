// An empty frame of the OpenGL ES device, headless: BeginFrame, a clear of
// colour, depth and stencil, EndFrame and PresentFrame, whose present the
// shell serves (the copy of the offscreen target into the presented buffer,
// then the present). Beside it, the same frame made with raw GL calls on the
// same kind of surface: the anchor the device's cost is read against. Every
// frame waits for the GPU, so the rate is the driver's.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Classes/Mirux/GlesHelper.h"
#include "Classes/Mirux/RenderSurface.h"
#include "Platform/GLES/GlesContext.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Platform/GLES/GlesLayer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Interfaces/IApplicationShell.h"

namespace
{
// The shell's part: the surface's context for the device, and the present.
class BenchShell : public IGLESDisplayShell, public IApplicationShell
{
public:
    explicit BenchShell(MiruxDisplaySurfaceGLES& surface) : m_Surface(surface) {}

    GlesContext* GetSharedGLESContext() override { return nullptr; }
    GlesContext* InitMainDisplayGLES() override { return m_Surface.context; }
    GlesContext* GetMainDisplayGLESContext() override { return m_Surface.context; }

    void NotifyGraphicsReady() override {}
    void NotifyPresent(const MiruxFrameStats*) override
    {
        PreparePresentGLES(&m_Surface);
        PresentGLES(&m_Surface);
    }
    void NotifyFramerateChange(int32_t) override {}
    void QuitApplication() override {}
    void DestroyDisplayLink() override {}
    void ReleaseDisplayRenderBuffers() override {}
    int32_t GetSelectedRenderingAPI() override { return 3; }

private:
    MiruxDisplaySurfaceGLES& m_Surface;
};

struct BenchSurface
{
    GlesLayer layer;
    MiruxDisplaySurfaceGLES surface = {};

    bool Create(int width, int height)
    {
        layer.width = width;
        layer.height = height;
        surface.api = apiOpenGLES3;
        surface.layer = &layer;
        surface.context = CreateSharedContext(nullptr, apiOpenGLES3);
        surface.renderWidth = surface.systemWidth = uint32_t(width);
        surface.renderHeight = surface.systemHeight = uint32_t(height);
        surface.msaaSampleCount = 1;
        surface.useTextureCache = 1;   // the offscreen target at the surface size, copied at present
        return surface.context != nullptr;
    }

    void CreateBuffers()
    {
        InitRenderingGLES(apiOpenGLES3);
        CreateSystemBufferGLES(&surface);
        CreateTargetBuffersGLES(&surface);
        CreateDepthBufferGLES(&surface);
        CreateEngineBuffersGLES(&surface);
    }

    void Destroy()
    {
        ReleaseEngineBuffersGLES(&surface);
        DestroyDepthBufferGLES(&surface);
        DestroyTargetBuffersGLES(&surface);
        DestroySystemBufferGLES(&surface);
        SetCurrentGLContext(nullptr);
        DestroyGlesContext(surface.context);
    }
};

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
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    BenchSurface bench;
    if (!IsGlesDisplayAvailable() || !bench.Create(int(state.range(0)), int(state.range(1))))
    {
        state.SkipWithError("No OpenGL ES 3 context");
        return;
    }
    BenchShell shell(bench.surface);
    SetGLESDisplayShell(&shell);
    SetIApplicationShell(&shell);
    CreateTextureIdMap();
    GfxDeviceGLES* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    if (device == nullptr)
    {
        state.SkipWithError("The device did not start");
        return;
    }
    bench.CreateBuffers();
    InstallRenderingSurface(bench.surface.engineColorBuffer, bench.surface.engineDepthBuffer);
    for (auto _ : state)
    {
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.8f, 1.0f), 1.0f, 0);
        device->EndFrame();
        device->PresentFrame(-1);
        device->FinishRendering();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    MIRUX_DELETE(device, kMemGfxDevice);
    bench.Destroy();
    DestroyTextureIdMap();
    SetIApplicationShell(nullptr);
    SetGLESDisplayShell(nullptr);
}
}

BENCHMARK(BM_GlesFrameRaw)->Args({ 1280, 720 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlesFrameDevice)->Args({ 1280, 720 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond)->UseRealTime();

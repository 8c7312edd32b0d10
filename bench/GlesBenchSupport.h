// What the OpenGL ES device benchmarks share: a headless surface of the
// shell's kind (an offscreen target at the surface size, copied into the
// presented buffer at present) and the shell's part the device calls (the
// surface's context, and the present).
#pragma once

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

namespace GlesBench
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

// The device's empty frame at the given size, each one waited for: BeginFrame,
// a clear of colour, depth and stencil, EndFrame, PresentFrame, FinishRendering.
inline void RunEmptyDeviceFrames(benchmark::State& state, int width, int height)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    BenchSurface bench;
    if (!IsGlesDisplayAvailable() || !bench.Create(width, height))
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
    InstallBackBufferSurfacesGLES(bench.surface.engineColorBuffer, bench.surface.engineDepthBuffer);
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

// An empty frame of the Metal device at 1280 × 720, headless: BeginFrame, a
// clear of colour, depth and stencil into the layer's drawable, EndFrame and
// PresentFrame. Run direct on the calling thread and behind the threaded
// client, where the main thread's share is its CPU time (the "CPU" column)
// and the render thread plays the frame. Beside them: the same frame made
// with raw layer calls (the anchor, about 0.45 ms here) and the OpenGL ES
// device's empty frame.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "GlesBenchSupport.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalTestShell.h"
#include "Runtime/GfxDevice/metal/MetalBenchDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
const int kWidth = 1280;
const int kHeight = 720;

void EmptyFrame(GfxDevice& device)
{
    device.BeginFrame();
    device.Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.8f, 1.0f), 1.0f, 0);
    device.EndFrame();
    device.PresentFrame(-1);
}

void BM_MetalFrameRaw(benchmark::State& state)
{
    GfxDeviceMetalTestShell shell(kWidth, kHeight);
    if (!shell.HasLayer())
    {
        state.SkipWithError("No Metal layer device");
        return;
    }
    MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatDepth32Float, kWidth, kHeight, false);
    d.usage = MTLTextureUsageRenderTarget;
    MTLTexture* depth = shell.GetLayerDevice()->newTexture(d);
    d.pixelFormat = MTLPixelFormatStencil8;
    MTLTexture* stencil = shell.GetLayerDevice()->newTexture(d);
    for (auto _ : state)
    {
        MTLAutoreleasePool pool;
        MetalDrawable* drawable = shell.GetLayer()->nextDrawable();
        MTLCommandBuffer* commands = shell.GetQueue()->commandBuffer();
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].setTexture(drawable->texture());
        pass.colorAttachments[0].loadAction = MTLLoadActionClear;
        pass.colorAttachments[0].clearColor = MTLClearColorMake(0.2, 0.4, 0.8, 1.0);
        pass.depthAttachment.setTexture(depth);
        pass.depthAttachment.loadAction = MTLLoadActionClear;
        pass.depthAttachment.storeAction = MTLStoreActionDontCare;
        pass.stencilAttachment.setTexture(stencil);
        pass.stencilAttachment.loadAction = MTLLoadActionClear;
        pass.stencilAttachment.storeAction = MTLStoreActionDontCare;
        commands->renderCommandEncoder(pass)->endEncoding();
        commands->presentDrawable(drawable);
        commands->commit();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    MTLRelease(depth);
    MTLRelease(stencil);
}

void BM_MetalFrameDevice(benchmark::State& state)
{
    MetalBenchDevice bench(kWidth, kHeight, state.range(0) != 0);
    if (bench.Error() != nullptr)
    {
        state.SkipWithError(bench.Error());
        return;
    }
    GfxDevice& target = bench.Target();
    for (auto _ : state)
        EmptyFrame(target);
    target.FinishRendering();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GlesFrameDevice(benchmark::State& state)
{
    GlesBench::RunEmptyDeviceFrames(state, kWidth, kHeight);
}
}

BENCHMARK(BM_MetalFrameRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MetalFrameDevice)->ArgName("threaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlesFrameDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

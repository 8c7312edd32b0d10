// Texture2D::UploadTexture beside what it wraps, in the same run:
// - a readable 1024x1024 RGBA32 with 11 mips onto the headless GL ES device,
//   beside the device's own UploadTexture2D of the same bytes (the texture's
//   part should stay within 1.1x);
// - the restricted non-power-of-two path (1000x1000 with mips, scaled to
//   1024x1024 and padded) onto a recording device, beside the bare bilinear
//   blits of the same levels (within 1.3x).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "GlesBenchSupport.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureMemoryLayout.h"

namespace
{
// Passed as the texture format everywhere. The row strides below separately assume 4 bytes a
// pixel.
const int kUploadBenchRGBA32 = 4;

// A static flag makes registration happen once per process, however many benchmarks call this.
// Every class is registered before InitializeAllTypes runs.
void RegisterUploadBenchClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TypeRegistry& registry = TypeRegistry::Get();
    registry.RegisterNonObjectTypes();
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    Texture::RegisterClass(registry);
    Texture2D::RegisterClass(registry);
    registry.InitializeAllTypes();
}

Texture2D* NewUploadBenchTexture(int size)
{
    // Makes a readable square texture with mips and fills its pixel data with i x 7 wrapping at
    // 256: byte 40 holds 280, stored as 24. Every iteration uploads these same bytes.
    Texture2D* texture = NewObject<Texture2D>(kMemTexture);
    texture->InitTexture(size, size, kUploadBenchRGBA32, Texture2D::kMipmapMask, 1, -1, nullptr);
    texture->SetReadable(true);
    SharedTextureData* data = texture->GetPixelData();
    for (size_t i = 0; i < data->GetDataSize(); ++i)
        data->GetData()[i] = uint8_t(i * 7);
    return texture;
}

// The GL ES device of the bench surface, made current as the main thread's.
struct UploadBenchGles
{
    GlesBench::BenchSurface bench;
    GlesBench::BenchShell* shell = nullptr;
    GfxDeviceGLES* device = nullptr;

    // The steps run in order. The display and application shell are installed, then the texture ID
    // map is made, all before the device is created. Buffers and the rendering surface come after
    // the device exists, and then the device is made current. On the first failure it returns
    // false, leaving partial state for Stop to undo.
    bool Start()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // The surface is only 64x64 because nothing is drawn to it; only textures are uploaded.
        if (!IsGlesDisplayAvailable() || !bench.Create(64, 64))
            return false;
        shell = new GlesBench::BenchShell(bench.surface);
        SetGLESDisplayShell(shell);
        SetIApplicationShell(shell);
        CreateTextureIdMap();
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        if (device == nullptr)
            return false;
        bench.CreateBuffers();
        InstallRenderingSurface(bench.surface.engineColorBuffer, bench.surface.engineDepthBuffer);
        SetGfxDevice(device);
        SetUnderlyingGfxDevice(device);
        Texture::InitializeTextureState();
        return true;
    }
    // Stop tears things down roughly in the reverse order of Start. It also runs after a failed
    // Start, which is why the device is deleted only when it exists.
    void Stop()
    {
        Texture::CleanupTextureState();
        SetGfxDevice(nullptr);
        SetUnderlyingGfxDevice(nullptr);
        if (device != nullptr)
            MIRUX_DELETE(device, kMemGfxDevice);
        bench.Destroy();
        DestroyTextureIdMap();
        SetIApplicationShell(nullptr);
        SetGLESDisplayShell(nullptr);
        delete shell;
    }
};

void BM_TextureUploadTexture2D(benchmark::State& state)
{
    RegisterUploadBenchClasses();
    UploadBenchGles gles;
    if (!gles.Start())
    {
        // Stop still runs here to undo whatever Start set up before it failed.
        state.SkipWithError("No OpenGL ES 3 device");
        gles.Stop();
        return;
    }
    // Sets the global caps' npotSupport to 2 for this run, where the restricted benchmark below
    // sets 1.
    GetGraphicsCaps().npotSupport = 2;
    Texture2D* texture = NewUploadBenchTexture(1024);
    for (auto _ : state)
    {
        texture->UploadTexture();
        // Waits for the device so the upload's driver work falls inside the iteration.
        gles.device->FinishRendering();
    }
    texture->MainThreadCleanup();
    DestroySingleObject(texture);
    gles.Stop();
}

void BM_DeviceUploadTexture2D(benchmark::State& state)
{
    UploadBenchGles gles;
    if (!gles.Start())
    {
        state.SkipWithError("No OpenGL ES 3 device");
        gles.Stop();
        return;
    }
    // Sizes the buffer for the whole 1024 chain, which is uploaded below as 11 levels.
    const uint64_t bytes = CalculateImageMipMapSize(1024, 1024, kUploadBenchRGBA32);
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    pixels.resize_initialized(size_t(bytes), 0x5A);
    // One texture ID is reused, so each iteration replaces that texture's storage instead of
    // adding textures.
    const uint32_t id = gles.device->CreateTextureID();
    for (auto _ : state)
    {
        // 11 levels run from 1024 down to 1.
        gles.device->UploadTexture2D(id, kTexDim2D, pixels.data(), int(bytes), 1024, 1024, kUploadBenchRGBA32, 11, 3, 0);
        gles.device->FinishRendering();
    }
    gles.device->DeleteTexture(id);
    gles.Stop();
}

// This runs on a recording device, with no GL at all. The global npotSupport is saved, set to 1
// and restored at the end, because other benchmarks in the process read the same caps.
void BM_TextureUploadRestrictedNpot(benchmark::State& state)
{
    RegisterUploadBenchClasses();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetUnderlyingGfxDevice(&device);
    Texture::InitializeTextureState();
    GraphicsCaps& caps = GetGraphicsCaps();
    const int previous = caps.npotSupport;
    caps.npotSupport = 1;
    // 1000 is not a power of two, so the upload goes through the scale-and-pad path.
    Texture2D* texture = NewUploadBenchTexture(1000);
    for (auto _ : state)
    {
        texture->UploadTexture();
        // The device keeps every recorded upload, so without clearing these the lists would grow
        // every iteration. Pausing keeps the clearing out of the timing.
        state.PauseTiming();
        device.uploads.clear();   // the recording copies are not the texture's cost
        device.textureParams.clear();
        device.textureNames.clear();
        device.deletedTextures.clear();
        state.ResumeTiming();
    }
    // The texture is cleaned up while the recording device is still installed. Then the caps are
    // restored, and the stack-allocated device is uninstalled before it goes out of scope.
    texture->MainThreadCleanup();
    DestroySingleObject(texture);
    caps.npotSupport = previous;
    Texture::CleanupTextureState();
    SetGfxDevice(nullptr);
    SetUnderlyingGfxDevice(nullptr);
}

// Repeats the restricted path's work by hand: each level of the 1024 chain is a bilinear blit from
// the matching level of the 1000 chain.
void BM_BareBilinearBlitsRestrictedNpot(benchmark::State& state)
{
    const int levels = CalculateMipMapCount3D(1024, 1024, 1);
    dynamic_array<uint8_t> source(kMemTempAlloc), destination(kMemTempAlloc);
    source.resize_initialized(size_t(CalculateImageMipMapSize(1000, 1000, kUploadBenchRGBA32)), 0x33);
    destination.resize_initialized(size_t(CalculateImageMipMapSize(1024, 1024, kUploadBenchRGBA32)), 0);
    const int sourceLevels = CalculateMipMapCount3D(1000, 1000, 1);
    for (auto _ : state)
    {
        for (int level = 0; level < levels; ++level)
        {
            // The 1000 chain can have fewer levels than the 1024 one, so the deepest destination
            // levels reuse its last level.
            const int from = level < sourceLevels ? level : sourceLevels - 1;
            // Example: at level 3 the source is 1000 >> 3 = 125 wide and the destination is 1024
            // >> 3 = 128. The max keeps the deepest levels at 1 pixel.
            const int sw = std::max(1000 >> from, 1), dw = std::max(1024 >> level, 1);
            // Rows are tightly packed at 4 bytes a pixel. Each level starts at its offset within
            // one buffer that holds the whole chain.
            ImageReference in(kUploadBenchRGBA32, sw, sw, sw * 4, source.data() + CalculateMipMapOffset(1000, 1000, kUploadBenchRGBA32, from));
            ImageReference out(kUploadBenchRGBA32, dw, dw, dw * 4, destination.data() + CalculateMipMapOffset(1024, 1024, kUploadBenchRGBA32, level));
            ImageReference::BlitImage(out, in, kImageBlitBilinearScale);
        }
        benchmark::DoNotOptimize(destination.data());
    }
}
}

// The GL benchmarks use wall time, because time spent waiting in FinishRendering may not be CPU
// time of this thread.
BENCHMARK(BM_TextureUploadTexture2D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceUploadTexture2D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureUploadRestrictedNpot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBilinearBlitsRestrictedNpot)->Unit(benchmark::kMillisecond);

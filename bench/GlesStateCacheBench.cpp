// The OpenGL ES state cache beside the raw calls it filters: a redundant
// texture bind, switch and buffer bind through the driver (dropped by the
// cache) against the same raw GL call each time, and a small raw draw as the
// anchor of what a call that reaches the GPU costs.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
bool NoConsole(int, const char*, va_list)
{
    return false;
}

// One context and driver for the whole run.
struct CacheBenchContext
{
    GlesContext* context = nullptr;
    GlesContextScope* scope = nullptr;
    GLESDriver driver;
    GLuint texture = 0;
    GLuint buffer = 0;

    // When no context can be made, the constructor returns early with context still null, and
    // GetCacheBench skips on that.
    CacheBenchContext()
    {
        // Set before any context is created, so it applies to the one made here.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        context = IsGlesDisplayAvailable() ? CreateGlesContext(kGlesAPI3, nullptr) : nullptr;
        if (context == nullptr)
            return;
        // The scope is never deleted, so the context stays current for every benchmark in the run.
        scope = new GlesContextScope(context);
        // The previous callback is saved and restored, so only Init's output goes to NoConsole.
        const ConsoleCallback previous = GetConsoleCallback();
        SetConsoleCallback(&NoConsole);
        driver.Init(kGLESContextLevelES30);
        SetConsoleCallback(previous);
        // Puts the cache in a known state before the first filtered call relies on it.
        driver.ResetState();
        driver.gl.glGenTextures(1, &texture);
        // A 64-byte array buffer; the draw anchor later writes its 24-byte triangle into it.
        buffer = driver.CreateBuffer(kGLESBufferArray, 64, nullptr, GL_STATIC_DRAW);
    }
};

CacheBenchContext* GetCacheBench(benchmark::State& state)
{
    // Created on the first call and never deleted, so all benchmarks share one context and driver;
    // a failed creation is not retried, and every later benchmark skips.
    static CacheBenchContext* bench = new CacheBenchContext();
    if (bench->context == nullptr)
    {
        state.SkipWithError("No OpenGL ES 3 context");
        return nullptr;
    }
    return bench;
}

void BM_FilteredBindTextureUnit(benchmark::State& state)
{
    CacheBenchContext* bench = GetCacheBench(state);
    if (bench == nullptr)
        return;
    // The first bind, made before timing, fills the cache, so every timed bind repeats the cached
    // state.
    bench->driver.BindTextureUnit(3, bench->texture, GL_TEXTURE_2D);
    for (auto _ : state)
        bench->driver.BindTextureUnit(3, bench->texture, GL_TEXTURE_2D);
}
BENCHMARK(BM_FilteredBindTextureUnit);

void BM_RawBindTexture(benchmark::State& state)
{
    CacheBenchContext* bench = GetCacheBench(state);
    if (bench == nullptr)
        return;
    for (auto _ : state)
    {
        // The raw counterpart: select unit 3, then bind, with both calls reaching GL on every
        // iteration.
        bench->driver.gl.glActiveTexture(GL_TEXTURE3);
        bench->driver.gl.glBindTexture(GL_TEXTURE_2D, bench->texture);
    }
}
BENCHMARK(BM_RawBindTexture);

void BM_FilteredEnable(benchmark::State& state)
{
    CacheBenchContext* bench = GetCacheBench(state);
    if (bench == nullptr)
        return;
    // Primes the cache, so every timed Enable is redundant.
    bench->driver.Enable(kGLESCapBlend);
    for (auto _ : state)
        bench->driver.Enable(kGLESCapBlend);
}
BENCHMARK(BM_FilteredEnable);

void BM_RawEnable(benchmark::State& state)
{
    CacheBenchContext* bench = GetCacheBench(state);
    if (bench == nullptr)
        return;
    for (auto _ : state)
        bench->driver.gl.glEnable(GL_BLEND);
}
BENCHMARK(BM_RawEnable);

void BM_FilteredBindBuffer(benchmark::State& state)
{
    CacheBenchContext* bench = GetCacheBench(state);
    if (bench == nullptr)
        return;
    bench->driver.BindBuffer(bench->buffer, kGLESBufferArray);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench->driver.BindBuffer(bench->buffer, kGLESBufferArray));
}
BENCHMARK(BM_FilteredBindBuffer);

void BM_RawBindBuffer(benchmark::State& state)
{
    CacheBenchContext* bench = GetCacheBench(state);
    if (bench == nullptr)
        return;
    for (auto _ : state)
        bench->driver.gl.glBindBuffer(GL_COPY_WRITE_BUFFER, bench->buffer);
}
BENCHMARK(BM_RawBindBuffer);

// Binding a set-up whose framebuffer is cached: the deferred bind with its
// load and store bookkeeping.
void BM_PendingSetupOnACachedFramebuffer(benchmark::State& state)
{
    CacheBenchContext* bench = GetCacheBench(state);
    if (bench == nullptr)
        return;
    FramebufferGLES framebuffers(bench->driver);
    RenderSurfaceGLES color = {};
    color.colorSurface = true;
    color.width = color.height = 64;
    color.samples = 1;
    color.dim = kTexDim2D;
    color.graphicsFormat = 8;
    color.renderbuffer = CreateRenderbufferGLES(bench->driver, 1, 8, 64, 64);
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = &color;
    setup.colorCount = 1;
    // The first set-up and process, run before timing, builds the framebuffer; every timed pass
    // finds it cached.
    framebuffers.SetPendingSetup(setup);
    framebuffers.ProcessPendingSetup();
    for (auto _ : state)
    {
        framebuffers.SetPendingSetup(setup);
        framebuffers.ProcessPendingSetup();
    }
    DeleteRenderbufferGLES(bench->driver, color.renderbuffer);
}
BENCHMARK(BM_PendingSetupOnACachedFramebuffer);

// Anchor: one small draw of a triangle from the bound buffer, no wait.
void BM_AnchorRawDraw(benchmark::State& state)
{
    CacheBenchContext* bench = GetCacheBench(state);
    if (bench == nullptr)
        return;
    GLESDriver& driver = bench->driver;
    const char* vertexSource = "#version 300 es\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char* fragmentSource = "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    // The same two stages as the device-core anchor, built through the driver.
    GLuint vertex = driver.CreateShader(kGLESShaderStageVertex, vertexSource);
    GLuint fragment = driver.CreateShader(kGLESShaderStageFragment, fragmentSource);
    GLuint program = driver.CreateProgram(vertex, fragment);
    driver.LinkProgram(program);
    GLuint renderbuffer = 0;
    driver.gl.glGenRenderbuffers(1, &renderbuffer);
    driver.gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    driver.gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
    // Created and bound through the driver; only the attachment call and the viewport go to GL
    // directly.
    GLESContextObject framebuffer = driver.CreateFramebuffer();
    driver.BindFramebuffer(0, framebuffer);
    driver.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    driver.gl.glViewport(0, 0, 64, 64);
    driver.BindProgram(program);
    const float triangle[6] = { -0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f };
    // Writes the 24-byte triangle into the start of the shared 64-byte buffer.
    driver.BufferSubData(bench->buffer, kGLESBufferArray, 0, sizeof(triangle), triangle);
    driver.SetVertexAttribute(0, bench->buffer, 0, 2, 0, 0);
    int sinceFinish = 0;
    for (auto _ : state)
    {
        driver.gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        // Every 1,024 draws, a paused wait keeps the queue bounded without timing it.
        if (++sinceFinish == 1024)
        {
            state.PauseTiming();
            driver.gl.glFinish();
            state.ResumeTiming();
            sinceFinish = 0;
        }
    }
    // Drains the queue before deleting the objects the draws used; the shared buffer and texture
    // are kept for the other benchmarks.
    driver.gl.glFinish();
    driver.DisableVertexAttribute(0);
    driver.DeleteProgram(program);
    driver.DeleteShader(vertex);
    driver.DeleteShader(fragment);
    driver.DeleteFramebuffer(framebuffer, GLESContextObject{ 0, driver.GetCurrentContext() });
    driver.gl.glDeleteRenderbuffers(1, &renderbuffer);
}
BENCHMARK(BM_AnchorRawDraw);
}

// The device core's hot paths beside their anchor, a small raw OpenGL ES draw
// (one triangle into a 64 x 64 framebuffer, submitted without waiting):
// texture-id lookups under the map's read lock from 1 and 4 threads, a world
// matrix set and the world-view read back, and an emulated two-sub-pass
// render pass on the recording device (its back end does nothing, so the
// time is the core's own).
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// Storage for the map's 256 values; the benchmarks only store and look up these slots' addresses
// and never read their contents.
int s_TextureRecords[256];

// Builds the map on the first call, inserting keys 11 to 266 (i = 0 gives 11, i = 255 gives 266),
// each mapped to its own slot; the map is never deleted, so it lives for the whole run and every
// benchmark thread shares it.
TextureIdMap& BenchTextureMap()
{
    // A function-local static, so the lambda runs once even when several benchmark threads reach
    // it at the same time.
    static TextureIdMap* map = [] {
        TextureIdMap* made = new TextureIdMap();
        for (int i = 0; i < 256; ++i)
            made->Insert(11 + i, &s_TextureRecords[i]);
        return made;
    }();
    return *map;
}

void BM_TextureIdLookupUnderReadLock(benchmark::State& state)
{
    TextureIdMap& map = BenchTextureMap();
    // Each thread starts at a different key: thread 0 at 11, thread 3 at 11 + 3 * 13 = 50. Every
    // start stays inside the inserted range.
    int id = 11 + int(state.thread_index()) * 13;
    for (auto _ : state)
    {
        // The read lock is taken and released on every iteration, so its acquire and release are
        // timed with the lookup; with four threads, the readers share it.
        ReadWriteSpinLock::AutoReadLock shared(map.GetLock());
        benchmark::DoNotOptimize(map.Find(id));
        // Wraps from 266, the last inserted key, back to 11, so every lookup hits an existing
        // entry and the 256 keys are visited in turn.
        id = id == 266 ? 11 : id + 1;
    }
}
// Two runs are registered, one with 1 thread and one with 4; wall-clock time lets contention on
// the shared lock show in the 4-thread run.
BENCHMARK(BM_TextureIdLookupUnderReadLock)->Threads(1)->Threads(4)->UseRealTime();

void BM_SetWorldMatrixAndReadWorldView(benchmark::State& state)
{
    RecordingGfxDevice device;
    Matrix4x4f view;
    // The view is set once, outside the loop, so each iteration times only the world set and the
    // combined read.
    view.SetTranslate(Vector3f(0.0f, 0.0f, -5.0f));
    device.SetViewMatrix(view);
    Matrix4x4f world;
    float x = 0.0f;
    for (auto _ : state)
    {
        // The x translation grows by 1 each iteration, so every SetWorldMatrix call receives a
        // different matrix.
        world.SetTranslate(Vector3f(x, 1.0f, 2.0f));
        device.SetWorldMatrix(world);
        // Reading an element of the world-view result makes the device produce it on every
        // iteration; DoNotOptimize keeps that read from being discarded.
        benchmark::DoNotOptimize(device.GetWorldViewMatrix().m_Data[12]);
        x += 1.0f;
    }
}
BENCHMARK(BM_SetWorldMatrixAndReadWorldView);

// The recording device without the recording: only the core's work remains.
class SilentGfxDevice : public RecordingGfxDevice
{
public:
    void SetRenderTargetsImpl(const RenderTargetSetup&) override {}
    void Clear(uint32_t, const ColorRGBAf&, float, uint32_t) override {}
    // Begin and next-sub-pass skip RecordingGfxDevice and forward to GfxDevice's own
    // implementations, so the core's emulation of sub-passes still runs while every other back-end
    // call does nothing.
    void BeginRenderPassImpl(const RenderPassSetup& setup) override { GfxDevice::BeginRenderPassImpl(setup); }
    void NextSubPassImpl() override { GfxDevice::NextSubPassImpl(); }
    void EndRenderPassImpl() override {}
};

void BM_EmulatedTwoSubPassRenderPass(benchmark::State& state)
{
    SilentGfxDevice device;
    // The three surfaces are created once before timing and destroyed after it, so allocation is
    // not part of the measured pass.
    RenderSurfaceHandle albedo = device.CreateRenderColorSurface(20, 1280, 720, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle lit = device.CreateRenderColorSurface(21, 1280, 720, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, 1280, 720, 1, kTexDim2D, 0, 0);
    RenderPassSetup setup;
    // A single attachment is zero-initialised and reused: each push_back copies its current
    // fields, which gives albedo at index 0, lit at 1 and depth at 2.
    RenderPassAttachment attachment = {};
    attachment.surface = albedo;
    attachment.loadAction = kSurfaceClear;
    setup.attachments.push_back(attachment);
    attachment.surface = lit;
    attachment.loadAction = kSurfaceDontCare;
    setup.attachments.push_back(attachment);
    attachment.surface = depth;
    attachment.loadAction = kSurfaceClear;
    setup.attachments.push_back(attachment);
    // Points at the depth attachment pushed third.
    setup.depthIndex = 2;
    setup.subPasses.resize(2);
    setup.subPasses[0].colors.push_back(0);
    // The second sub-pass writes attachment 1 and reads attachment 0, which the first sub-pass
    // wrote, so the emulation has to hand output from one sub-pass to the next.
    setup.subPasses[1].colors.push_back(1);
    setup.subPasses[1].inputs.push_back(0);
    for (auto _ : state)
    {
        // The full Begin, Next, End sequence runs on each iteration; NextSubPass is only called
        // between Begin and End.
        device.BeginRenderPass(setup);
        device.NextSubPass();
        device.EndRenderPass();
    }
    device.DestroyRenderSurface(albedo);
    device.DestroyRenderSurface(lit);
    device.DestroyRenderSurface(depth);
}
BENCHMARK(BM_EmulatedTwoSubPassRenderPass);

// Creates, sources and compiles one stage and returns its name; the compile status is not queried.
GLuint CompileShader(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Anchor: one small raw draw.
void BM_AnchorRawGlesDraw(benchmark::State& state)
{
    // A context is attempted only when a display exists; both failures end in the same skip.
    GlesContext* context = IsGlesDisplayAvailable() ? CreateGlesContext(kGlesAPI3, nullptr) : nullptr;
    if (context == nullptr)
    {
        state.SkipWithError("No OpenGL ES 3 context");
        return;
    }
    {
        // Makes the context current for the inner block only; the block closes before
        // DestroyGlesContext runs.
        GlesContextScope scope(context);
        GLuint renderbuffer = 0, framebuffer = 0, buffer = 0, vertexArray = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        // A 64 x 64 RGBA8 renderbuffer is the only colour attachment, and the viewport below
        // matches its size.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        glViewport(0, 0, 64, 64);

        const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "#version 300 es\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n");
        const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
        const GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        glUseProgram(program);

        // Clip-space corners (-0.5, -0.5), (0.5, -0.5) and (0, 0.5): two floats each, read tightly
        // packed by attribute 0, which is the shader's location 0.
        const float triangle[6] = { -0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f };
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(triangle), triangle, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

        int sinceFinish = 0;
        for (auto _ : state)
        {
            glDrawArrays(GL_TRIANGLES, 0, 3);
            // Keep the driver's queue bounded without timing a wait per draw.
            if (++sinceFinish == 1024)
            {
                // The wait every 1,024 draws runs with the timer paused, so draw time excludes it.
                state.PauseTiming();
                glFinish();
                state.ResumeTiming();
                sinceFinish = 0;
            }
        }
        // Drains the queue before the objects are deleted, so no queued draw still refers to them.
        glFinish();
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
    }
    DestroyGlesContext(context);
}
BENCHMARK(BM_AnchorRawGlesDraw);
}

// 1,000 small draws per frame through the Metal-style layer (encode, commit,
// complete) beside the same draws issued as raw OpenGL ES calls on a context
// of their own, each frame ending in glFinish.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Platform/Metal/Metal.h"

namespace
{
const int kDraws = 1000;
const size_t kTarget = 64;
// Each block is 256 bytes, so the constant buffer is 1,000 × 256 = 256,000 bytes and draw i reads
// from byte i × 256.
const size_t kBlock = 256;   // one constant block per draw, at the offset alignment
// Two vec4s (color, offset) of 16 bytes each. This matches the eight floats FillBlocks writes and
// the std140 Draw block in both shader sources.
const size_t kBlockBytes = 32;   // what the shaders read of it

const char* kLayerSource =
    "MTL_BUFFER(1) uniform Draw { vec4 color; vec4 offset; } draw;\n"
    "#pragma vertex v\n"
    "MTL_ATTRIBUTE(0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position * 0.05 + draw.offset.xy, 0.5, 1.0); }\n"
    "#pragma fragment f\n"
    "MTL_COLOR(0) out vec4 color;\n"
    "void main() { color = draw.color; }\n";

// Writes eight floats at the start of each 256-byte block and leaves the remaining 224 bytes
// alone. The x offset runs over 32 columns and the y offset over rows of 32 draws.
void FillBlocks(uint8_t* blocks)
{
    for (int i = 0; i < kDraws; ++i)
    {
        float* b = reinterpret_cast<float*>(blocks + i * kBlock);
        // Example, i = 33: color is (5/7, 3/5, 0.5, 1), offset x is 1/16 − 1 = −0.9375 and offset
        // y is 1/16 − 1 = −0.9375. The last draw, i = 999, has offset y 31/16 − 1 = 0.9375.
        const float values[8] = { float(i % 7) / 7.0f, float(i % 5) / 5.0f, 0.5f, 1.0f, float(i % 32) / 16.0f - 1.0f, float(i / 32) / 16.0f - 1.0f, 0, 0 };
        std::memcpy(b, values, sizeof(values));
    }
}

// Three two-float vertices, 8 bytes apart. The shader scales them by 0.05, so each triangle spans
// 0.1 of the 2-unit clip range, about 3.2 pixels of the 64-pixel target.
const float kTriangle[6] = { -1, -1, 1, -1, 0, 1 };

void BM_MetalLayerDraws(benchmark::State& state)
{
    // Set before the device is created so that it applies to the rendering the device sets up.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no device");
        return;
    }
    MTLCommandQueue* queue = device->newCommandQueue();
    MTLError error;
    MTLLibrary* library = device->newLibrary(kLayerSource, nullptr, &error);
    MTLFunction* v = library->newFunction("v");
    MTLFunction* f = library->newFunction("f");
    MTLVertexDescriptor layout;
    // Attribute 0 is two floats at stride 8, which matches kTriangle's layout and the buffer bound
    // at index 0 in the loop.
    layout.attributes[0].format = MTLVertexFormatFloat2;
    layout.layouts[0].stride = 8;
    MTLRenderPipelineDescriptor pd;
    pd.vertexFunction = v;
    pd.fragmentFunction = f;
    pd.vertexDescriptor = &layout;
    // Must match the target texture's format made below.
    pd.colorAttachments[0].pixelFormat = MTLPixelFormatBGRA8Unorm;
    MTLRenderPipelineState* pipeline = device->newRenderPipelineState(pd, &error);
    MTLBuffer* vertices = device->newBuffer(kTriangle, sizeof(kTriangle), 0);
    // Filled once through the CPU pointer before timing and never written again. Each draw only
    // moves its offset into this buffer.
    MTLBuffer* constants = device->newBuffer(kDraws * kBlock, 0);
    FillBlocks(static_cast<uint8_t*>(constants->contents()));
    MTLTexture* target = device->newTexture(MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatBGRA8Unorm, kTarget, kTarget, false));
    MTLRenderPassDescriptor pass;
    pass.colorAttachments[0].setTexture(target);
    // The attachment is cleared at the start of every frame's pass, so the coverage read after the
    // loop sees only the last frame.
    pass.colorAttachments[0].loadAction = MTLLoadActionClear;

    for (auto _ : state)
    {
        MTLAutoreleasePool pool;
        MTLCommandBuffer* commands = queue->commandBuffer();
        MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline);
        encoder->setVertexBuffer(vertices, 0, 0);
        // Both stages read slot 1, and each stage has its own buffer table, so the buffer is bound
        // once per stage. Only the offsets change inside the loop.
        encoder->setVertexBuffer(constants, 0, 1);
        encoder->setFragmentBuffer(constants, 0, 1);
        for (int i = 0; i < kDraws; ++i)
        {
            // Only the offset changes per draw. For example, draw 3 reads bytes 768 to 799.
            encoder->setVertexBufferOffset(size_t(i) * kBlock, 1);
            encoder->setFragmentBufferOffset(size_t(i) * kBlock, 1);
            encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
        }
        encoder->endEncoding();
        commands->commit();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    // kIsRate with kInvert reports seconds per draw rather than draws per second.
    state.counters["draws"] = benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The frame really holds the triangles: pixels that are not the clear colour.
    std::vector<uint8_t> pixels(kTarget * kTarget * 4);
    // The row stride is 64 × 4 = 256 bytes for the BGRA8 target, read from mip level 0.
    target->getBytes(pixels.data(), kTarget * 4, MTLRegionMake2D(0, 0, kTarget, kTarget), 0);
    int drawn = 0;
    // A pixel counts when any of its first three bytes, the colour channels in either BGRA or
    // RGBA, is non-zero. Alpha is ignored, and the count is at most 64 × 64 = 4,096.
    for (size_t i = 0; i < kTarget * kTarget; ++i)
        drawn += pixels[i * 4] != 0 || pixels[i * 4 + 1] != 0 || pixels[i * 4 + 2] != 0;
    state.counters["covered"] = drawn;
    // Releases every object the device made here, in reverse order of creation. The descriptors
    // live on the stack.
    for (MTLObject* o : std::initializer_list<MTLObject*> { target, constants, vertices, pipeline, f, v, library, queue, device })
        o->release();
}

// Returns the compiled shader name for the caller to attach and link.
GLuint Compile(const MetalGL& gl, GLenum stage, const char* text)
{
    GLuint shader = gl.CreateShader(stage);
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    return shader;
}

// perStageBlocks: the vertex and fragment stages read their own block
// binding, as the layer's per-stage buffer tables bind them.
void BM_RawGLESDraws(benchmark::State& state)
{
    // Arg 0 binds one block for both stages. Arg 1 binds a second binding point for the fragment
    // stage, doubling the bind calls per draw.
    const bool perStageBlocks = state.range(0) != 0;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // A context of its own, made current before LoadMetalGL so the loaded entry points belong to
    // it.
    GlesContext* context = CreateGlesContext(kGlesAPI3, nullptr);
    if (context == nullptr || !MakeGlesContextCurrent(context) || !LoadMetalGL())
    {
        state.SkipWithError("no context");
        return;
    }
    const MetalGL& gl = GetMetalGL();
    const GLuint vs = Compile(gl, GL_VERTEX_SHADER,
        "#version 310 es\nlayout(std140, binding = 1) uniform Draw { vec4 color; vec4 offset; } draw;\n"
        "layout(location = 0) in vec2 position;\nvoid main() { gl_Position = vec4(position * 0.05 + draw.offset.xy, 0.5, 1.0); }\n");
    // With per-stage blocks the fragment shader reads binding 2, which the loop binds to the same
    // range as binding 1.
    const GLuint fs = Compile(gl, GL_FRAGMENT_SHADER,
        perStageBlocks ? "#version 310 es\nprecision highp float;\nlayout(std140, binding = 2) uniform DrawF { vec4 color; vec4 offset; } draw;\n"
            "layout(location = 0) out vec4 color;\nvoid main() { color = draw.color; }\n" :
        "#version 310 es\nprecision highp float;\nlayout(std140, binding = 1) uniform Draw { vec4 color; vec4 offset; } draw;\n"
        "layout(location = 0) out vec4 color;\nvoid main() { color = draw.color; }\n");
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.LinkProgram(program);
    GLuint buffers[2], vao = 0, texture = 0, framebuffer = 0;
    gl.GenBuffers(2, buffers);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferStorageEXT(GL_ARRAY_BUFFER, sizeof(kTriangle), kTriangle, 0);
    gl.BindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
    // The same storage flags as the layer's buffers.
    const GLbitfield flags = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT_EXT | GL_MAP_COHERENT_BIT_EXT;
    // Persistent and coherent mapping flags are required at storage time for the MapBufferRange
    // call that follows to use them.
    gl.BufferStorageEXT(GL_UNIFORM_BUFFER, kDraws * kBlock, nullptr, flags | GL_DYNAMIC_STORAGE_BIT_EXT);
    // The mapping stays open for the whole run. It is written once here and only read by draws
    // afterwards.
    FillBlocks(static_cast<uint8_t*>(gl.MapBufferRange(GL_UNIFORM_BUFFER, 0, kDraws * kBlock, flags)));
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.EnableVertexAttribArray(0);
    // Separate format and binding: attribute 0 is two floats read from vertex binding 0 with an
    // 8-byte stride, which matches kTriangle.
    gl.VertexAttribFormat(0, 2, GL_FLOAT, GL_FALSE, 0);
    gl.VertexAttribBinding(0, 0);
    gl.BindVertexBuffer(0, buffers[0], 0, 8);
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // RGBA8 here against BGRA8 in the layer. The coverage check tests all three colour bytes, so
    // channel order does not change the count.
    gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kTarget, kTarget);
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.UseProgram(program);
    // Each vertex's z of 0.5 sits inside both the −1..1 and 0..1 depth ranges, so this changes
    // conventions, not which triangles survive.
    gl.ClipControlEXT(GL_UPPER_LEFT_EXT, GL_ZERO_TO_ONE_EXT);   // the layer's conventions
    gl.Viewport(0, 0, kTarget, kTarget);
    // The layer keeps a scissor over the attachment, as the platform does.
    gl.Enable(GL_SCISSOR_TEST);
    // The scissor covers the whole 64 × 64 target, so it clips nothing but is kept as per-draw
    // state.
    gl.Scissor(0, 0, kTarget, kTarget);
    // Opaque black, so only pixels a triangle wrote have non-zero colour bytes.
    const GLfloat clear[4] = { 0, 0, 0, 1 };
    for (auto _ : state)
    {
        gl.ClearBufferfv(GL_COLOR, 0, clear);
        for (int i = 0; i < kDraws; ++i)
        {
            // Offset i × 256 with size 32 gives each draw exactly its own block, the same offsets
            // the layer's loop sets.
            gl.BindBufferRange(GL_UNIFORM_BUFFER, 1, buffers[1], GLintptr(i) * kBlock, kBlockBytes);
            if (perStageBlocks)
                gl.BindBufferRange(GL_UNIFORM_BUFFER, 2, buffers[1], GLintptr(i) * kBlock, kBlockBytes);
            gl.DrawArraysInstanced(GL_TRIANGLES, 0, 3, 1);
        }
        // Blocks until the frame has executed, so each timed iteration includes the GPU work of
        // all 1,000 draws.
        gl.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    state.counters["draws"] = benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::vector<uint8_t> pixels(kTarget * kTarget * 4);
    // Reads from the framebuffer still bound, which is the texture attachment drawn into.
    gl.ReadPixels(0, 0, kTarget, kTarget, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int drawn = 0;
    for (size_t i = 0; i < kTarget * kTarget; ++i)
        drawn += pixels[i * 4] != 0 || pixels[i * 4 + 1] != 0 || pixels[i * 4 + 2] != 0;
    state.counters["covered"] = drawn;
    gl.DeleteFramebuffers(1, &framebuffer);
    gl.DeleteTextures(1, &texture);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteBuffers(2, buffers);
    gl.DeleteProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    // Releases the current binding before the context is destroyed.
    MakeGlesContextCurrent(nullptr);
    DestroyGlesContext(context);
}
}

// Arg 0 and Arg 1 run the shared-block and per-stage-block variants.
BENCHMARK(BM_RawGLESDraws)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetalLayerDraws)->Unit(benchmark::kMillisecond);

// What the OpenGL ES drawing benchmarks share: the device started on a bench
// surface, a one-colour program, and the raw GL ES side of the 1,000-draw
// frame (one mesh, a blend-state change every 10 draws) they are read against.
#pragma once

#include <cstdlib>
#include <cstring>

#include "GlesBenchSupport.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace GlesBench
{
const char kColorProgram[] =
    "#version 300 es\n"
    "#ifdef VERTEX\nin highp vec3 _glesVertex;\nvoid main() { gl_Position = vec4(_glesVertex, 1.0); }\n#endif\n"
    "#ifdef FRAGMENT\nuniform highp vec4 _Color;\nout highp vec4 c;\nvoid main() { c = _Color; }\n#endif\n";

inline dynamic_array<uint8_t> ColorProgramSource()
{
    dynamic_array<uint8_t> source(kMemShader);
    source.assign(reinterpret_cast<const uint8_t*>(kColorProgram), reinterpret_cast<const uint8_t*>(kColorProgram) + std::strlen(kColorProgram));
    return source;
}

// The device on the software rasteriser, drawing into `bench`'s surface of
// `size` x `size` through `shell`; null where there is no OpenGL ES 3. Undo
// with StopBenchDevice whether or not it succeeded.
inline GfxDeviceGLES* StartBenchDevice(BenchSurface& bench, BenchShell*& shell, int size)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!IsGlesDisplayAvailable() || !bench.Create(size, size))
        return nullptr;
    shell = new BenchShell(bench.surface);
    SetGLESDisplayShell(shell);
    SetIApplicationShell(shell);
    CreateTextureIdMap();
    GfxDeviceGLES* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    if (device == nullptr)
        return nullptr;
    bench.CreateBuffers();
    InstallBackBufferSurfacesGLES(bench.surface.engineColorBuffer, bench.surface.engineDepthBuffer);
    return device;
}

// After the device is deleted.
inline void StopBenchDevice(BenchSurface& bench, BenchShell* shell)
{
    bench.Destroy();
    DestroyTextureIdMap();
    SetIApplicationShell(nullptr);
    SetGLESDisplayShell(nullptr);
    delete shell;
}

// The raw side's program, vertex stream and colour, set as the device sets
// them for its draws.
struct RawDraw
{
    GLuint program;
    GLuint vertices;
    GLint color;

    void Bind(const GLESEntryPointTable& gl) const
    {
        gl.glUseProgram(program);
        gl.glBindBuffer(GL_ARRAY_BUFFER, vertices);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        const float value[4] = { 1, 0.5f, 0.25f, 0.5f };
        gl.glUniform4fv(color, 1, value);
    }

    // `draws` one-triangle draws, blending switched on and off every 10, as
    // the device frame's blend states do; then waits for the GPU.
    void DrawBlendSwitchingFrame(const GLESEntryPointTable& gl, int draws) const
    {
        Bind(gl);
        for (int i = 0; i < draws; ++i)
        {
            if (i % 10 == 0)
            {
                if ((i / 10) & 1)
                {
                    gl.glEnable(GL_BLEND);
                    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
                }
                else
                    gl.glDisable(GL_BLEND);
            }
            gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        gl.glFinish();
    }
};
}

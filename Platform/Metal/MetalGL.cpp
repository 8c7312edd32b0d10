/*
 * Fills the GL entry-point table once per process by looking up every listed function through
 * eglGetProcAddress; later calls return the cached outcome.
 */
#include "Platform/Metal/MetalGL.h"

#include <EGL/egl.h>

#include <mutex>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
MetalGL g_MetalGL;
bool g_MetalGLLoaded = false;
std::once_flag g_MetalGLOnce;

bool LoadAll()
{
    // Loading continues past a missing function, so every absent name is logged before false is
    // returned.
    bool ok = true;
#define METAL_GL_LOAD(type, name) \
    g_MetalGL.name = reinterpret_cast<type>(eglGetProcAddress("gl" #name)); \
    if (g_MetalGL.name == nullptr) { ErrorString("Metal layer: the OpenGL ES driver lacks gl" #name); ok = false; }
    METAL_GL_FUNCTIONS(METAL_GL_LOAD)
#undef METAL_GL_LOAD
    return ok;
}
}

bool LoadMetalGL()
{
    // A failed load is not retried.
    std::call_once(g_MetalGLOnce, [] { g_MetalGLLoaded = LoadAll(); });
    return g_MetalGLLoaded;
}

const MetalGL& GetMetalGL()
{
    return g_MetalGL;
}

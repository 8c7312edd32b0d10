#include "Platform/GLES/GlesContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "Platform/GLES/GlesFunctions.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

struct GlesContext
{
    EGLContext context;
    EGLSurface pbuffer;   // EGL_NO_SURFACE when the driver has surfaceless contexts
    GlesAPI api;
};

namespace
{
struct GlesDisplayState
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    bool surfaceless = false;
    const char* error = "";
};

bool GlesHasExtensionToken(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length)
    {
        const bool startOk = at == list || at[-1] == ' ';
        const bool endOk = at[length] == ' ' || at[length] == '\0';
        if (startOk && endOk)
            return true;
    }
    return false;
}

EGLDisplay GlesOpenDisplay()
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (GlesHasExtensionToken(clientExtensions, "EGL_MESA_platform_surfaceless"))
    {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr)
        {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY)
                return display;
        }
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

GlesDisplayState GlesMakeDisplayState()
{
    GlesDisplayState state;
    EGLDisplay display = GlesOpenDisplay();
    if (display == EGL_NO_DISPLAY)
    {
        state.error = "No EGL display could be opened";
        return state;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
    {
        state.error = "The EGL display could not be initialised";
        return state;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        state.error = "EGL does not offer OpenGL ES";
        return state;
    }
    // Framebuffers are our own, so the config's buffers only matter for the
    // pbuffer stand-in; ES 3 renderable covers both API versions on drivers
    // that have it, ES 2 renderable is the fallback.
    const EGLint renderables[] = { EGL_OPENGL_ES3_BIT, EGL_OPENGL_ES2_BIT };
    const EGLint surfaceTypes[] = { EGL_PBUFFER_BIT, 0 };
    for (EGLint renderable : renderables)
    {
        for (EGLint surfaceType : surfaceTypes)
        {
            const EGLint attributes[] = {
                EGL_RENDERABLE_TYPE, renderable,
                EGL_SURFACE_TYPE, surfaceType,
                EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                EGL_NONE
            };
            EGLConfig config = nullptr;
            EGLint count = 0;
            if (eglChooseConfig(display, attributes, &config, 1, &count) && count > 0)
            {
                state.display = display;
                state.config = config;
                state.surfaceless = GlesHasExtensionToken(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
                return state;
            }
        }
    }
    state.error = "The EGL display offers no OpenGL ES configuration";
    return state;
}

const GlesDisplayState& GlesGetDisplayState()
{
    static const GlesDisplayState state = GlesMakeDisplayState();
    return state;
}

thread_local GlesContext* t_CurrentGlesContext = nullptr;
}

bool IsGlesDisplayAvailable()
{
    return GlesGetDisplayState().display != EGL_NO_DISPLAY;
}

const char* GetGlesDisplayError()
{
    return GlesGetDisplayState().error;
}

GlesContext* CreateGlesContext(GlesAPI api, GlesContext* share)
{
    if (api != kGlesAPI2 && api != kGlesAPI3)
    {
        ErrorString("An OpenGL ES context can only be made for OpenGL ES 2 or 3");
        return nullptr;
    }
    const GlesDisplayState& state = GlesGetDisplayState();
    if (state.display == EGL_NO_DISPLAY)
    {
        ErrorString(state.error);
        return nullptr;
    }
    const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, api == kGlesAPI3 ? 3 : 2, EGL_NONE };
    EGLContext shareContext = share != nullptr ? share->context : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(state.display, state.config, shareContext, attributes);
    if (context == EGL_NO_CONTEXT)
    {
        ErrorString(FormatString("The OpenGL ES %d context could not be created (EGL error 0x%x)", static_cast<int>(api), eglGetError()).c_str());
        return nullptr;
    }
    EGLSurface pbuffer = EGL_NO_SURFACE;
    if (!state.surfaceless)
    {
        const EGLint pbufferAttributes[] = { EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE };
        pbuffer = eglCreatePbufferSurface(state.display, state.config, pbufferAttributes);
        if (pbuffer == EGL_NO_SURFACE)
        {
            eglDestroyContext(state.display, context);
            ErrorString("The driver has neither surfaceless contexts nor pbuffers");
            return nullptr;
        }
    }
    GlesContext* result = MIRUX_NEW(GlesContext, kMemGfxDevice);
    result->context = context;
    result->pbuffer = pbuffer;
    result->api = api;
    return result;
}

void DestroyGlesContext(GlesContext* context)
{
    if (context == nullptr)
        return;
    if (t_CurrentGlesContext == context)
        MakeGlesContextCurrent(nullptr);
    const GlesDisplayState& state = GlesGetDisplayState();
    if (context->pbuffer != EGL_NO_SURFACE)
        eglDestroySurface(state.display, context->pbuffer);
    eglDestroyContext(state.display, context->context);
    MIRUX_DELETE(context, kMemGfxDevice);
}

GlesAPI GetGlesContextAPI(const GlesContext* context)
{
    return context->api;
}

bool MakeGlesContextCurrent(GlesContext* context)
{
    const GlesDisplayState& state = GlesGetDisplayState();
    if (state.display == EGL_NO_DISPLAY)
        return context == nullptr;
    const bool made = context != nullptr
        ? eglMakeCurrent(state.display, context->pbuffer, context->pbuffer, context->context)
        : eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!made)
    {
        ErrorString(FormatString("The OpenGL ES context could not be made current (EGL error 0x%x)", eglGetError()).c_str());
        return false;
    }
    t_CurrentGlesContext = context;
    if (context != nullptr)
        LoadGlesFunctions();
    return true;
}

GlesContext* GetCurrentGlesContext()
{
    return t_CurrentGlesContext;
}

GlesContextScope::GlesContextScope(GlesContext* wanted)
    : m_Previous(GetCurrentGlesContext())
    , m_Changed(false)
{
    if (wanted != m_Previous)
        m_Changed = MakeGlesContextCurrent(wanted);
}

GlesContextScope::~GlesContextScope()
{
    if (m_Changed)
        MakeGlesContextCurrent(m_Previous);
}

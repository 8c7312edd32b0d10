/*
 * Makes OpenGL ES contexts through EGL over a small fixed table of display states, one per native
 * display. Each state is opened, initialised and given one config on its first request, under a
 * mutex, and is then reused until exit. CreateGlesContext makes an EGL context on the selected
 * display's state, or on its share's, plus a 1x1 pbuffer when the display lacks surfaceless
 * contexts; each GlesContext points back at that state. MakeGlesContextCurrent binds a context to
 * its window surface when one is attached, else to its pbuffer or to no surface, and records it in
 * a thread-local pointer. AttachGlesWindow replaces the window surface, holding a current context
 * on its pbuffer meanwhile.
 */
#include "Platform/GLES/GlesContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

#include "Platform/GLES/GlesFunctions.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

// One EGL display and the config its contexts and surfaces are made with.
struct GlesDisplayState
{
    void* nativeDisplay = nullptr;      // null for the headless display
    EGLDisplay display = EGL_NO_DISPLAY;
    // The single config used for every context, pbuffer and window surface made on this display.
    EGLConfig config = nullptr;
    // True when the display has EGL_KHR_surfaceless_context, so contexts on it need no pbuffer.
    bool surfaceless = false;
    // Set as soon as the slot is claimed, whether or not the display opened, so a failing native
    // display keeps its error and is not tried again.
    bool made = false;
    // Why display stayed EGL_NO_DISPLAY; empty when the display was made.
    const char* error = "";
};

namespace
{
// Headless plus a window's display, with room to spare; EGL displays are
// never terminated, as other contexts of the process may still use them.
const int kGlesMaxDisplays = 4;
}

struct GlesContext
{
    // Points into the display table, which is never emptied, so it stays valid for the context's
    // whole life.
    GlesDisplayState* display;
    EGLContext context;
    EGLSurface pbuffer;   // EGL_NO_SURFACE when the driver has surfaceless contexts
    EGLSurface window;    // EGL_NO_SURFACE until a native window is attached
    GlesAPI api;
};

namespace
{
// Matches whole space-separated tokens only; for the name EGL_FOO in the list "EGL_FOO_x EGL_FOO",
// the first hit is rejected because '_' follows it, and the second is accepted because a space
// precedes it and '\0' follows.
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

EGLDisplay GlesOpenHeadlessDisplay()
{
    // The client extension string may be null, which GlesHasExtensionToken treats as having no
    // extensions.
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
    // Used when the surfaceless platform is missing or gives no display.
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// The EGL display over an X11 display: the core call of EGL 1.5 when the
// client library has it, else the extension's.
EGLDisplay GlesOpenX11Display(void* nativeDisplay)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // The core EGL 1.5 entry point is tried first; on failure the extension's entry point is tried
    // next.
    if (GlesHasExtensionToken(clientExtensions, "EGL_KHR_platform_x11"))
    {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(eglGetProcAddress("eglGetPlatformDisplay"));
        if (getPlatformDisplay != nullptr)
        {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_X11_KHR, nativeDisplay, nullptr);
            if (display != EGL_NO_DISPLAY)
                return display;
        }
    }
    if (GlesHasExtensionToken(clientExtensions, "EGL_EXT_platform_x11"))
    {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr)
            return getPlatformDisplay(EGL_PLATFORM_X11_EXT, nativeDisplay, nullptr);
    }
    return EGL_NO_DISPLAY;
}

// On a window's display the config must also make window surfaces, and one
// without alpha matches the 24-bit visual of an ordinary X11 window.
EGLConfig GlesChooseWindowConfig(EGLDisplay display, EGLint renderable)
{
    const EGLint attributes[] = {
        EGL_RENDERABLE_TYPE, renderable,
        EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_PBUFFER_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
        EGL_NONE
    };
    // At most 64 matching configs are examined.
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, configs, 64, &count) || count <= 0)
        return nullptr;
    for (EGLint i = 0; i < count; ++i)
    {
        EGLint red = 0, green = 0, blue = 0, alpha = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        // Keeps the first 8-8-8 config without alpha; for instance a config with 8 alpha bits is
        // passed over.
        if (red == 8 && green == 8 && blue == 8 && alpha == 0)
            return configs[i];
    }
    // eglChooseConfig sorts its result best first, so without an alpha-free config the best match
    // is taken.
    return configs[0];
}

EGLConfig GlesChooseHeadlessConfig(EGLDisplay display, EGLint renderable)
{
    // Framebuffers are our own, so the config's buffers only matter for the
    // pbuffer stand-in.
    const EGLint surfaceTypes[] = { EGL_PBUFFER_BIT, 0 };
    // The second pass, with 0, requires no surface type at all, so any config of the renderable
    // type qualifies.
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
            return config;
    }
    return nullptr;
}

void GlesMakeDisplayState(GlesDisplayState& state)
{
    // A null native display selects the headless path, and with it the headless config below.
    EGLDisplay display = state.nativeDisplay != nullptr ? GlesOpenX11Display(state.nativeDisplay) : GlesOpenHeadlessDisplay();
    if (display == EGL_NO_DISPLAY)
    {
        state.error = state.nativeDisplay != nullptr ? "No EGL display could be opened on the window's X11 display" : "No EGL display could be opened";
        return;
    }
    EGLint major = 0, minor = 0;
    // Nothing is stored on failure, so the state keeps EGL_NO_DISPLAY along with the error.
    if (!eglInitialize(display, &major, &minor))
    {
        state.error = "The EGL display could not be initialised";
        return;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        state.error = "EGL does not offer OpenGL ES";
        return;
    }
    // ES 3 renderable covers both API versions on drivers that have it, ES 2
    // renderable is the fallback.
    const EGLint renderables[] = { EGL_OPENGL_ES3_BIT, EGL_OPENGL_ES2_BIT };
    for (EGLint renderable : renderables)
    {
        EGLConfig config = state.nativeDisplay != nullptr ? GlesChooseWindowConfig(display, renderable) : GlesChooseHeadlessConfig(display, renderable);
        if (config != nullptr)
        {
            // Display and config are stored only together here, so a state whose display is set is
            // complete.
            state.display = display;
            state.config = config;
            state.surfaceless = GlesHasExtensionToken(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
            return;
        }
    }
    state.error = "The EGL display offers no OpenGL ES configuration";
}

std::mutex g_GlesDisplaysMutex;
GlesDisplayState g_GlesDisplays[kGlesMaxDisplays];
void* g_GlesNativeDisplay = nullptr;

// One state per native display, made on first use and kept.
GlesDisplayState& GlesGetDisplayState(void* nativeDisplay)
{
    // Shared answer for too many displays: it has no display, so callers fail and report its
    // error.
    static GlesDisplayState s_TooMany;
    // The lock is held through GlesMakeDisplayState, so two threads asking for one native display
    // get a single state.
    std::lock_guard<std::mutex> lock(g_GlesDisplaysMutex);
    for (GlesDisplayState& state : g_GlesDisplays)
    {
        if (state.made && state.nativeDisplay == nativeDisplay)
            return state;
    }
    // Claims the first free slot; once all four slots are claimed, a new native display gets
    // s_TooMany.
    for (GlesDisplayState& state : g_GlesDisplays)
    {
        if (!state.made)
        {
            state.made = true;
            state.nativeDisplay = nativeDisplay;
            GlesMakeDisplayState(state);
            return state;
        }
    }
    s_TooMany.error = "Too many native displays for OpenGL ES";
    return s_TooMany;
}

GlesDisplayState& GlesGetSelectedDisplayState()
{
    void* nativeDisplay;
    {
        std::lock_guard<std::mutex> lock(g_GlesDisplaysMutex);
        // The value is copied and the lock released before GlesGetDisplayState, which takes the
        // same non-recursive mutex.
        nativeDisplay = g_GlesNativeDisplay;
    }
    return GlesGetDisplayState(nativeDisplay);
}

EGLSurface GlesDrawSurface(const GlesContext* context)
{
    // A window surface, once attached, takes precedence over the pbuffer; without either the
    // result is EGL_NO_SURFACE.
    return context->window != EGL_NO_SURFACE ? context->window : context->pbuffer;
}

// Tracked per thread, since EGL's current context is a per-thread binding.
thread_local GlesContext* t_CurrentGlesContext = nullptr;
}

void SetGlesNativeDisplay(void* nativeDisplay)
{
    std::lock_guard<std::mutex> lock(g_GlesDisplaysMutex);
    g_GlesNativeDisplay = nativeDisplay;
}

void* GetGlesNativeDisplay()
{
    std::lock_guard<std::mutex> lock(g_GlesDisplaysMutex);
    return g_GlesNativeDisplay;
}

bool IsGlesDisplayAvailable()
{
    return GlesGetSelectedDisplayState().display != EGL_NO_DISPLAY;
}

const char* GetGlesDisplayError()
{
    return GlesGetSelectedDisplayState().error;
}

GlesContext* CreateGlesContext(GlesAPI api, GlesContext* share)
{
    // Rejects values cast into GlesAPI that are neither version.
    if (api != kGlesAPI2 && api != kGlesAPI3)
    {
        ErrorString("An OpenGL ES context can only be made for OpenGL ES 2 or 3");
        return nullptr;
    }
    // Contexts sharing objects must live on one EGL display.
    GlesDisplayState& state = share != nullptr ? *share->display : GlesGetSelectedDisplayState();
    if (state.display == EGL_NO_DISPLAY)
    {
        ErrorString(state.error);
        return nullptr;
    }
    // The enum values are the ES major versions themselves, so version 3 asks EGL for a 3.x
    // context.
    const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, api == kGlesAPI3 ? 3 : 2, EGL_NONE };
    EGLContext shareContext = share != nullptr ? share->context : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(state.display, state.config, shareContext, attributes);
    if (context == EGL_NO_CONTEXT)
    {
        ErrorString(FormatString("The OpenGL ES %d context could not be created (EGL error 0x%x)", static_cast<int>(api), eglGetError()).c_str());
        return nullptr;
    }
    EGLSurface pbuffer = EGL_NO_SURFACE;
    // Without surfaceless contexts a context must be made current with some surface, hence the 1x1
    // pbuffer.
    if (!state.surfaceless)
    {
        const EGLint pbufferAttributes[] = { EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE };
        pbuffer = eglCreatePbufferSurface(state.display, state.config, pbufferAttributes);
        if (pbuffer == EGL_NO_SURFACE)
        {
            // The context is destroyed again so that a failed creation leaves nothing behind.
            eglDestroyContext(state.display, context);
            ErrorString("The driver has neither surfaceless contexts nor pbuffers");
            return nullptr;
        }
    }
    GlesContext* result = MIRUX_NEW(GlesContext, kMemGfxDevice);
    // The context borrows the display state and never owns it.
    result->display = &state;
    result->context = context;
    result->pbuffer = pbuffer;
    result->window = EGL_NO_SURFACE;
    result->api = api;
    return result;
}

void DestroyGlesContext(GlesContext* context)
{
    if (context == nullptr)
        return;
    // Released first, so no surface of this context is current while it is destroyed and the
    // thread's pointer does not go on naming freed memory.
    if (t_CurrentGlesContext == context)
        MakeGlesContextCurrent(nullptr);
    const EGLDisplay display = context->display->display;
    if (context->window != EGL_NO_SURFACE)
        eglDestroySurface(display, context->window);
    if (context->pbuffer != EGL_NO_SURFACE)
        eglDestroySurface(display, context->pbuffer);
    eglDestroyContext(display, context->context);
    MIRUX_DELETE(context, kMemGfxDevice);
}

GlesAPI GetGlesContextAPI(const GlesContext* context)
{
    return context->api;
}

bool MakeGlesContextCurrent(GlesContext* context)
{
    // Releasing goes through the display of the context being released;
    // nothing of ours is current when there is none.
    if (context == nullptr && t_CurrentGlesContext == nullptr)
        return true;
    bool made;
    if (context != nullptr)
    {
        const EGLSurface surface = GlesDrawSurface(context);
        // The same surface serves for drawing and reading.
        made = eglMakeCurrent(context->display->display, surface, surface, context->context);
    }
    else
    {
        made = eglMakeCurrent(t_CurrentGlesContext->display->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (!made)
    {
        ErrorString(FormatString("The OpenGL ES context could not be made current (EGL error 0x%x)", eglGetError()).c_str());
        return false;
    }
    // Updated only after EGL accepts, so a refusal leaves the recorded current context unchanged.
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
    // When wanted is already current, nothing changes and the destructor restores nothing;
    // m_Changed also stays false when making it current fails.
    if (wanted != m_Previous)
        m_Changed = MakeGlesContextCurrent(wanted);
}

GlesContextScope::~GlesContextScope()
{
    // m_Previous may be null, in which case wanted is released instead.
    if (m_Changed)
        MakeGlesContextCurrent(m_Previous);
}

void* GetGlesContextNativeDisplay(const GlesContext* context)
{
    return context != nullptr ? context->display->nativeDisplay : nullptr;
}

bool AttachGlesWindow(GlesContext* context, uint64_t nativeWindow)
{
    if (context == nullptr)
        return false;
    const EGLDisplay display = context->display->display;
    // Rebinding is needed only when this thread has the context current.
    const bool current = t_CurrentGlesContext == context;
    if (context->window != EGL_NO_SURFACE)
    {
        // The surface must not be current while it is destroyed.
        if (current)
            eglMakeCurrent(display, context->pbuffer, context->pbuffer, context->context);
        eglDestroySurface(display, context->window);
        context->window = EGL_NO_SURFACE;
    }
    // A zero window only removes the surface; the context then falls back to its pbuffer.
    if (nativeWindow == 0)
        return true;
    if (context->display->nativeDisplay == nullptr)
    {
        ErrorString("A window surface needs an OpenGL ES context made on the window's display");
        return false;
    }
    // The X11 platform takes a pointer to the window's identifier.
    unsigned long window = static_cast<unsigned long>(nativeWindow);
    auto createWindowSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    if (createWindowSurface == nullptr)
    {
        ErrorString("EGL cannot make surfaces for native windows here");
        return false;
    }
    context->window = createWindowSurface(display, context->display->config, &window, nullptr);
    if (context->window == EGL_NO_SURFACE)
    {
        ErrorString(FormatString("The EGL window surface could not be created (EGL error 0x%x)", eglGetError()).c_str());
        return false;
    }
    // A context that is not current picks up the new surface at its next MakeGlesContextCurrent,
    // through GlesDrawSurface.
    if (current && !eglMakeCurrent(display, context->window, context->window, context->context))
    {
        ErrorString(FormatString("The OpenGL ES context could not be made current on its window (EGL error 0x%x)", eglGetError()).c_str());
        // Rebound to the pbuffer first, so the new surface is not current while it is destroyed.
        eglMakeCurrent(display, context->pbuffer, context->pbuffer, context->context);
        eglDestroySurface(display, context->window);
        context->window = EGL_NO_SURFACE;
        return false;
    }
    return true;
}

bool HasGlesWindow(const GlesContext* context)
{
    return context != nullptr && context->window != EGL_NO_SURFACE;
}

bool GetGlesWindowSize(const GlesContext* context, int32_t* width, int32_t* height)
{
    if (!HasGlesWindow(context))
        return false;
    EGLint w = 0, h = 0;
    // On failure the outputs are left untouched.
    if (!eglQuerySurface(context->display->display, context->window, EGL_WIDTH, &w) || !eglQuerySurface(context->display->display, context->window, EGL_HEIGHT, &h))
        return false;
    *width = w;
    *height = h;
    return true;
}

bool SwapGlesWindow(GlesContext* context)
{
    // eglSwapBuffers acts on the calling thread's current context, so the context must be current
    // here.
    if (!HasGlesWindow(context) || t_CurrentGlesContext != context)
        return false;
    if (!eglSwapBuffers(context->display->display, context->window))
    {
        ErrorString(FormatString("The window's frame could not be presented (EGL error 0x%x)", eglGetError()).c_str());
        return false;
    }
    return true;
}

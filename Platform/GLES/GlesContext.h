// OpenGL ES through EGL: the EGL displays of the process, contexts made on them,
// and the scope that makes a context current and restores the previous one.
// Headless (no window): the display comes from the surfaceless platform and a
// context is made current without a surface (a 1x1 pbuffer stands in when the
// driver lacks surfaceless contexts). With a window, the window's X11 display
// is selected first (SetGlesNativeDisplay): contexts are made on its EGL
// display, and a context given the native window (AttachGlesWindow) draws into
// the window's surface, framebuffer 0, whenever it is current.
//
// Threading: contexts are created, destroyed and made current on the thread
// that renders with them (the main thread for the shell). The current context
// is tracked per thread.
//
// Limits: one EGL display per native display (the headless one for none), at
// most four, each kept until the process ends; the native display must stay
// open as long. The GL entry points are loaded once, with the first context
// made current (GlesFunctions.h).
//
//   GlesContext* context = CreateGlesContext(kGlesAPI3, nullptr);
//   if (context != nullptr)
//   {
//       GlesContextScope scope(context);   // previous context back at the end
//       GetGlesFunctions()->ClearColor(0, 0, 0, 1);
//   }
//   DestroyGlesContext(context);
//
//   SetGlesNativeDisplay(x11Display);      // a window: before its first context
//   GlesContext* windowed = CreateGlesContext(kGlesAPI3, nullptr);
//   AttachGlesWindow(windowed, x11Window);
//   ...                                    // draw into framebuffer 0
//   SwapGlesWindow(windowed);
#pragma once

#include <cstdint>

// The OpenGL ES versions a context can be made for; the numbers are the
// rendering API numbers of the shell.
enum GlesAPI
{
    kGlesAPI2 = 2,
    kGlesAPI3 = 3,
};

struct GlesContext;

// The X11 display (a Display*) that contexts made from now on without a share
// live on; null, the start, selects the headless display. Contexts made
// before keep their display.
void SetGlesNativeDisplay(void* nativeDisplay);
void* GetGlesNativeDisplay();

// For the selected native display: true when an EGL display exists or can be made; false (and the reason in
// GetGlesDisplayError) when EGL offers none at all.
bool IsGlesDisplayAvailable();
const char* GetGlesDisplayError();

// A new context for the API sharing objects with `share` (none for null), on
// share's display, else the selected one; null with an error logged when it
// cannot be made.
GlesContext* CreateGlesContext(GlesAPI api, GlesContext* share);
// Nothing for null. A context current on this thread is released first.
void DestroyGlesContext(GlesContext* context);

GlesAPI GetGlesContextAPI(const GlesContext* context);
// The native display the context was made on; null for headless.
void* GetGlesContextNativeDisplay(const GlesContext* context);

// Gives the context a new surface for the X11 window (an XID), replacing any
// earlier one (so a resized window gets a surface of its new size); 0 only
// removes it. False, with an error logged, when the context is headless or
// EGL refuses the window.
bool AttachGlesWindow(GlesContext* context, uint64_t nativeWindow);
bool HasGlesWindow(const GlesContext* context);
// The window surface's size in pixels; false without one.
bool GetGlesWindowSize(const GlesContext* context, int32_t* width, int32_t* height);
// Shows framebuffer 0 in the window; its contents are undefined afterwards.
// False when the context has no window or is not current.
bool SwapGlesWindow(GlesContext* context);

// Makes the context current on this thread (null releases the current one);
// false with an error logged when EGL refuses.
bool MakeGlesContextCurrent(GlesContext* context);
GlesContext* GetCurrentGlesContext();

// Makes `wanted` current for its lifetime when it is not already, and then
// makes the previous context current again.
class GlesContextScope
{
public:
    explicit GlesContextScope(GlesContext* wanted);
    ~GlesContextScope();
    GlesContextScope(const GlesContextScope&) = delete;
    GlesContextScope& operator=(const GlesContextScope&) = delete;

    bool Changed() const { return m_Changed; }

private:
    GlesContext* m_Previous;
    bool m_Changed;
};

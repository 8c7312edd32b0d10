// OpenGL ES through EGL: the process's one EGL display, contexts made on it,
// and the scope that makes a context current and restores the previous one.
// Headless (no window): the display comes from the surfaceless platform and a
// context is made current without a surface (a 1x1 pbuffer stands in when the
// driver lacks surfaceless contexts). Window surfaces are not handled here yet.
//
// Threading: contexts are created, destroyed and made current on the thread
// that renders with them (the main thread for the shell). The current context
// is tracked per thread.
//
// Limits: one EGL display per process, kept until the process ends. The GL
// entry points are loaded once, with the first context made current
// (GlesFunctions.h).
//
//   GlesContext* context = CreateGlesContext(kGlesAPI3, nullptr);
//   if (context != nullptr)
//   {
//       GlesContextScope scope(context);   // previous context back at the end
//       GetGlesFunctions()->ClearColor(0, 0, 0, 1);
//   }
//   DestroyGlesContext(context);
#pragma once

// The OpenGL ES versions a context can be made for; the numbers are the
// rendering API numbers of the shell.
enum GlesAPI
{
    kGlesAPI2 = 2,
    kGlesAPI3 = 3,
};

struct GlesContext;

// True when an EGL display exists or can be made; false (and the reason in
// GetGlesDisplayError) when EGL offers none at all.
bool IsGlesDisplayAvailable();
const char* GetGlesDisplayError();

// A new context for the API sharing objects with `share` (none for null);
// null with an error logged when it cannot be made.
GlesContext* CreateGlesContext(GlesAPI api, GlesContext* share);
// Nothing for null. A context current on this thread is released first.
void DestroyGlesContext(GlesContext* context);

GlesAPI GetGlesContextAPI(const GlesContext* context);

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

/*
 * Fills the process-wide GlesFunctions table once through eglGetProcAddress and publishes it only
 * when every required entry point was found. LoadGlesFunctions runs the fill under std::call_once,
 * so concurrent first callers load it only once and all later calls return the stored outcome; a
 * failed outcome is returned too and never retried. GetGlesFunctions hands out the table only
 * after a successful load, and optional entries stay null when the driver lacks them.
 */
#include "Platform/GLES/GlesFunctions.h"

#include <EGL/egl.h>

#include <mutex>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
GlesFunctions g_GlesFunctions;
// Set once inside call_once and never cleared; GetGlesFunctions tests it.
bool g_GlesFunctionsLoaded = false;
std::once_flag g_GlesFunctionsOnce;

// Stores the looked-up address in slot whatever it is. Only a null required entry logs an error
// and returns false, so an absent optional entry is left null and still counts as success.
template<class Pointer>
bool GlesLoadEntry(Pointer& slot, const char* name, bool required)
{
    slot = reinterpret_cast<Pointer>(eglGetProcAddress(name));
    if (slot == nullptr && required)
    {
        ErrorString(FormatString("The OpenGL ES driver lacks %s", name).c_str());
        return false;
    }
    return true;
}

// Uses &= rather than && so that every lookup still runs after a failure and each missing required
// name gets its own error. The result is false if any required entry is null.
bool GlesLoadAll(GlesFunctions& f)
{
    bool ok = true;
    ok &= GlesLoadEntry(f.GetString, "glGetString", true);
    ok &= GlesLoadEntry(f.GetStringi, "glGetStringi", false);
    ok &= GlesLoadEntry(f.GetIntegerv, "glGetIntegerv", true);
    ok &= GlesLoadEntry(f.GetError, "glGetError", true);
    ok &= GlesLoadEntry(f.GenFramebuffers, "glGenFramebuffers", true);
    ok &= GlesLoadEntry(f.DeleteFramebuffers, "glDeleteFramebuffers", true);
    ok &= GlesLoadEntry(f.BindFramebuffer, "glBindFramebuffer", true);
    ok &= GlesLoadEntry(f.FramebufferRenderbuffer, "glFramebufferRenderbuffer", true);
    ok &= GlesLoadEntry(f.FramebufferTexture2D, "glFramebufferTexture2D", true);
    ok &= GlesLoadEntry(f.CheckFramebufferStatus, "glCheckFramebufferStatus", true);
    ok &= GlesLoadEntry(f.GetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv", true);
    ok &= GlesLoadEntry(f.GenRenderbuffers, "glGenRenderbuffers", true);
    ok &= GlesLoadEntry(f.DeleteRenderbuffers, "glDeleteRenderbuffers", true);
    ok &= GlesLoadEntry(f.BindRenderbuffer, "glBindRenderbuffer", true);
    ok &= GlesLoadEntry(f.RenderbufferStorage, "glRenderbufferStorage", true);
    // The ES 3 core calls are null on a driver that offers only ES 2.
    ok &= GlesLoadEntry(f.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample", false);
    ok &= GlesLoadEntry(f.GetRenderbufferParameteriv, "glGetRenderbufferParameteriv", true);
    ok &= GlesLoadEntry(f.GenTextures, "glGenTextures", true);
    ok &= GlesLoadEntry(f.DeleteTextures, "glDeleteTextures", true);
    ok &= GlesLoadEntry(f.BindTexture, "glBindTexture", true);
    ok &= GlesLoadEntry(f.TexParameteri, "glTexParameteri", true);
    ok &= GlesLoadEntry(f.TexImage2D, "glTexImage2D", true);
    ok &= GlesLoadEntry(f.BlitFramebuffer, "glBlitFramebuffer", false);
    ok &= GlesLoadEntry(f.InvalidateFramebuffer, "glInvalidateFramebuffer", false);
    ok &= GlesLoadEntry(f.ReadPixels, "glReadPixels", true);
    ok &= GlesLoadEntry(f.PixelStorei, "glPixelStorei", true);
    ok &= GlesLoadEntry(f.Viewport, "glViewport", true);
    ok &= GlesLoadEntry(f.ClearColor, "glClearColor", true);
    ok &= GlesLoadEntry(f.Clear, "glClear", true);
    ok &= GlesLoadEntry(f.Flush, "glFlush", true);
    ok &= GlesLoadEntry(f.Finish, "glFinish", true);
    ok &= GlesLoadEntry(f.DiscardFramebufferEXT, "glDiscardFramebufferEXT", false);
    ok &= GlesLoadEntry(f.RenderbufferStorageMultisampleAPPLE, "glRenderbufferStorageMultisampleAPPLE", false);
    ok &= GlesLoadEntry(f.ResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE", false);
    return ok;
}
}

bool LoadGlesFunctions()
{
    // A load that failed is not attempted again, and the flag stays false for the rest of the
    // process.
    std::call_once(g_GlesFunctionsOnce, [] { g_GlesFunctionsLoaded = GlesLoadAll(g_GlesFunctions); });
    return g_GlesFunctionsLoaded;
}

const GlesFunctions* GetGlesFunctions()
{
    return g_GlesFunctionsLoaded ? &g_GlesFunctions : nullptr;
}

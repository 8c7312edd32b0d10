// The OpenGL ES device's hooks into the application shell: the shell's
// contexts (the shared master context and the main display's), the main
// display's rendering set-up, the framebuffers the shell made for its
// display buffers, and the hand-over of a finished frame for presentation.
// The shell publishes its half (IGLESDisplayShell) at launch; until then, or
// when it has no main display, the hooks answer as a missing display does:
// no context, and InitGLESContexts fails so the device does not start.
//
// Threading: the thread that owns the OpenGL ES device (the main thread).
//
//   SetGLESDisplayShell(&shell);              // the shell, at launch
//   if (!InitGLESContexts()) ... no device    // the device's Init, first step
//   ActivateMainGLESContext();                // before the device's GL work
//   NotifyGLESPresent(device.GetFrameStats()); // the device's present
#pragma once

#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"

class GfxDeviceStats;
struct GlesContext;
struct RenderSurfaceBase;

class IGLESDisplayShell
{
public:
    virtual ~IGLESDisplayShell() {}

    // The shell's shared context, or null when it keeps none.
    virtual GlesContext* GetSharedGLESContext() = 0;
    // Initialises the main display's OpenGL ES rendering, making its surface
    // when missing; the surface's context, or null without a main display.
    virtual GlesContext* InitMainDisplayGLES() = 0;
    // The main display surface's context (made first when there is none), or null.
    virtual GlesContext* GetMainDisplayGLESContext() = 0;
};

void SetGLESDisplayShell(IGLESDisplayShell* shell);
IGLESDisplayShell* GetGLESDisplayShell();

// The device's initialisation: captures the master and main contexts, has
// the shell set up the main display and makes its context current. False
// without a shell, a main display or its context.
bool InitGLESContexts();
// Makes the main context current on the calling thread (asking the shell
// again when none was captured); true.
bool ActivateMainGLESContext();
// No context is current on the calling thread afterwards.
void ClearCurrentGLESContext();
GLESContextHandle GetCurrentGLESContext();
GLESContextHandle GetMasterGLESContext();
GlesContext* GetMainGLESContext();
// This platform never loses its context: valid, and never reset.
bool IsGLESDeviceStateValid();
bool QueryGLESDeviceReset(bool& lost);
// Copies the device's frame counters into the shell's statistics record and
// hands it to the shell's present callback, which presents the main display.
void NotifyGLESPresent(const GfxDeviceStats& stats);
// Tells the active OpenGL ES device that a shell surface pair renders into
// that framebuffer of the current context; nothing without a device.
void RegisterGLESSurfaceFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, GLuint framebuffer);
// The OpenGL ES half of the shell's surface installation: the display buffers
// become the active device's back buffer and the current render target. With a
// device on another thread, its ownership is taken for the duration.
void InstallBackBufferSurfacesGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The captured contexts are forgotten (the shell's surfaces are gone).
void ResetGLESContexts();

// The engine's internal blit programs for the shell's copies, one writing
// alpha 1 and one keeping the source's; both turn linear colour into sRGB
// when the engine renders in a linear colour space.
struct GLESBlitPrograms
{
    BlitProgramGLES opaque;
    BlitProgramGLES keepAlpha;
    bool convertToSRGB = false;
};
// Builds the programs with the main context current (once until released)
// and answers the record; a program that fails to build stays 0.
GLESBlitPrograms& PrepareGLESBlitPrograms();
// Deletes the programs (the device's destruction, its context current).
void ReleaseGLESBlitPrograms();

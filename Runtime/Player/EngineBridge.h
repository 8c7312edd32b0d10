// The engine bridge: the plain functions through which the application shell
// drives the engine. The shell never calls the player loop, start-up or
// clean-up itself; it turns its life-cycle events into these calls:
// program entry (boot configuration and command line), launch (engine start
// without graphics), first activation (graphics, first scene), one frame per
// display-link tick, pause and resume with the "OnApplicationPause" message
// (one frame late when the system pauses us), focus, low memory and
// shutdown. It also answers the shell's questions about the player settings.
//
// Start-up failures print "   <text>\n" to standard output and end the
// process with exit code 1. The engine calls back into the shell only
// through IApplicationShell (Runtime/Interfaces/IApplicationShell.h).
//
// Threading: main thread only. The pause calls print a warning when called
// from another thread; MiruxPause then takes effect on the main thread's
// next pass (EngineIsPaused or EngineFrameBegin), the others at once.
//
//   InitRuntimeFromCommandLine(argc, argv);      // program entry
//   EngineStartWithoutGraphics(bundlePath);      // did finish launching
//   EngineStartGraphics();                       // first become-active
//   EngineLoadFirstScene();
//   ... per display-link tick, unless EngineIsPaused():
//   EngineFrameBegin();
//   EngineRunFrame();                            // may shut down on quit
//   ... on resign-active:
//   EngineSetFocus(false); EnginePrepareInactive(); <one frame>; MiruxPause(1);
//   EngineShutdown();                            // will terminate
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Logging/ConsolePrint.h"

// Program entry, before the application object exists: reads
// "<bundle>/Data/boot.config" with the arguments after the program name into
// GetBootConfig() (warning "no boot config - using default values" and the
// arguments alone when it cannot be read), stores the command line and runs
// InitMainThreadAndStatics.
void InitRuntimeFromCommandLine(int argc, const char* const* argv);

// Installs the function through which the engine's console and log output
// is written (null restores standard output). `ignored` is not read.
void SetLogOutputHandler(ConsoleCallback handler, void* ignored);

// At launch: the script runtime, the asset catalog mounted under "res:"
// (until EngineShutdown), PlayerInitEngineNoGraphics on "<bundlePath>/Data",
// the target-frame-rate forwarding to the shell, and the screen's allowed and
// requested orientations. A null path or a failed start exits the process
// with code 1.
void EngineStartWithoutGraphics(const char* bundlePath);
// "<bundlePath>/Data" and "<bundlePath>/Data/Managed" once started; empty before.
core::string GetEngineDataFolder();
core::string GetEngineScriptFolder();
// At first activation: graphics device, blit texture, engine graphics,
// motion sensors and touch table, splash screen. Exits with 1 on failure.
void EngineStartGraphics();
// The first scene, synchronously unless the splash screen shows it.
void EngineLoadFirstScene();

// Each frame before EngineRunFrame: motion and touch input, skipped while
// paused or while the splash screen runs.
void EngineFrameBegin();
// Each frame: one pass of PlayerLoop, the splash hand-over of the first
// scene, and after a quit request the shutdown and the shell's quit.
void EngineRunFrame();

// 1 pauses, 0 resumes; sends "OnApplicationPause" unless a prepare call
// deferred it to the player loop.
void MiruxPause(int pause);
// True when the engine's pause state is 2; on the main thread it first
// carries out a MiruxPause handed over from another thread.
bool EngineIsPaused();
// Defer the pause (or resume) message to the next frame's platform events.
void EnginePrepareInactive();
void EnginePrepareActive();
void EngineSetFocus(bool hasFocus);
void EngineLowMemory();
// Cleans the player up (forced) and has the shell release its display
// buffers. Only once, and only after a successful start; frames after it do
// nothing. The process's statics and heaps stay until the program ends
// (ShutdownMainThreadAndStatics), since the shell's own objects live in them.
void EngineShutdown();

// The build settings' renderers as rendering-API codes (4 Metal, 3 and 2 the
// OpenGL ES generations) of the first `capacity` renderers of the list,
// written to `apis` (other renderers skipped); when none is written, {2}. Answers the count written; a negative capacity or a null
// array with a positive capacity writes nothing and answers 0.
int GetRequestedRenderingAPIs(int capacity, int* apis);
// The API the shell chose (2, 3 or 4); 0 without a shell.
int GetSelectedRenderingAPI();
// Target frame rate capped at 60; 30 by default without VR; the VR
// device's rate with one.
int GetPreferredFrameRate();
// The player settings hold no such flag: rotations animate.
bool GetUseAnimatedAutorotation();
int GetAccelerometerFrequency();
int GetAppInBackgroundBehavior();

// The display list raises this when displays were added or removed; the
// next frame's platform events call the scripts' Display.FireDisplaysUpdated.
void RaiseDisplaysChangedEvent();
// The player loop's platform-events step: calls the display hook once per raise.
void DeliverDisplaysChangedEvent();

// The bridge's reach into services that are modules of their own (touch
// table and motion sensors, stored preferences, the scripts' display
// event). A null entry is skipped. The touch table, the preferences and the
// display event are filled from the start; the motion sensors when their
// module installs them.
struct EngineBridgeHooks
{
    void (*startMotionSensors)();
    void (*updateMotionSensors)();
    void (*resetTouchTable)();
    void (*processTouchFrame)();
    void (*synchronizePreferences)();
    void (*fireDisplaysUpdated)();
};
void SetEngineBridgeHooks(const EngineBridgeHooks& hooks);
// The hooks in force, for a module that fills its own entries only.
const EngineBridgeHooks& GetEngineBridgeHooks();

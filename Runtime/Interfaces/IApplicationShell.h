// What the engine asks of the application shell it runs in: the calls the
// engine makes back into the shell while the graphics device starts, when a
// frame is presented, when the target frame rate changes, when the game
// quits and when the engine shuts down. The shell publishes its object with
// SetIApplicationShell at launch; without a shell (tests, tools) the slot is
// null and every caller tests it.
//
// Threading: main thread only, as the shell's own state is.
//
//   if (IApplicationShell* shell = GetIApplicationShell())
//       shell->NotifyPresent(&stats);
#pragma once

#include <cstdint>

// The engine's frame statistics as it hands them to the shell at present
// time. The shell does not read them; the layout is the one the shell's
// present callback is declared with.
struct MiruxFrameStats
{
    uint64_t counters[9];
    int32_t counts[2];
    uint64_t bytes;
    int32_t batches[3];
    uint64_t vertices;
    int32_t calls[8];
};

class IApplicationShell
{
public:
    virtual ~IApplicationShell() {}

    // The graphics device is starting: the shell initialises rendering for
    // its chosen API and builds the main surface.
    virtual void NotifyGraphicsReady() = 0;
    // The engine finished a frame and asks for it to be shown.
    virtual void NotifyPresent(const MiruxFrameStats* stats) = 0;
    // The scripts' target frame rate changed (0 or less: the default rate).
    virtual void NotifyFramerateChange(int32_t framesPerSecond) = 0;
    // The game asked to quit and the engine has shut down.
    virtual void QuitApplication() = 0;
    // The engine has shut down on its own and wants no more frames.
    virtual void DestroyDisplayLink() = 0;
    // The engine's render buffers of every display are to be released.
    virtual void ReleaseDisplayRenderBuffers() = 0;
    // The rendering API the shell chose at launch (2, 3 or 4; 0 none).
    virtual int32_t GetSelectedRenderingAPI() = 0;
};

IApplicationShell* GetIApplicationShell();
void SetIApplicationShell(IApplicationShell* shell);

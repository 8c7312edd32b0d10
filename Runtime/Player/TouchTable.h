// The engine's buffer between the shell's touches and the scripts' touches.
// The rendering view's touch handlers record every touch into one of 128
// slots as it changes, several times per frame or not at all; once per
// frame, before the player loop, ProcessTouchFrame settles the phases
// (an end that came in the frame the touch began is held back one frame; a
// touch without events is stationary with no delta), publishes a copy of the
// live touches for the script API and the input manager (through
// TouchInputSource, Runtime/Input/TouchInput.h) and frees the slots of
// touches that ended. Finger identifiers are slot indices and are reused.
//
// Positions are screen pixels with the origin at the bottom left
// (ViewPointToScreenPixels over the screen manager's current size); raw
// positions are the view's own points. Touches whose view is ignored (the
// keyboard's toolbar) are never recorded. No allocation per touch.
//
// Threading: main thread only, without locks.
//
//   InstallTouchTable();            // engine start
//   ResetTouchTable();              // graphics start, end of the splash
//   RecordTouches(view, changed, &all);
//   ProcessTouchFrame();            // EngineFrameBegin
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Shell/ShellTouch.h"
#include "Runtime/Input/TouchInput.h"

enum { kTouchTableSlotCount = 128 };

// The view a touch was made in: an identity for the ignored set, and its
// bounds size in points.
struct TouchView
{
    const void* identity;
    float width;
    float height;
};

// Records the changed touches of one event; `all` lists every touch of the
// event (a slot whose touch is missing there is cancelled), null when the
// event does not say.
void RecordTouches(const TouchView& view, const std::vector<ShellTouch>& changed, const std::vector<ShellTouch>* all);
void ProcessTouchFrame();
void ResetTouchTable();
void ShutdownTouchInput();
// Mode 0 ignores the view's touches from now on; any other mode records them again.
void SetTouchViewIgnored(const void* view, int mode);
bool IsTouchPressureSupported();
bool IsMousePresent();

// The shell's precise-stylus-input switch (program entry turns it on).
// The shell's touches carry no precise locations yet, so it is only kept.
void SetPreciseStylusInput(bool enabled);
bool GetPreciseStylusInput();

// The shell's game controllers: ProcessTouchFrame ends with `poll`; the
// controller names of the touch source come from `count` and `describe`
// (one zeroed 128-byte buffer each). Null entries (the default) list none.
struct GameControllerHooks
{
    void (*poll)();
    int (*count)();
    void (*describe)(int index, char* buffer, int size);
};
void SetGameControllerHooks(const GameControllerHooks& hooks);
GameControllerHooks GetGameControllerHooks();

// The frame counter: 1 after a reset, one more with every publish.
uint32_t GetTouchTableFrame();

// The table as the engine's touch source (GetTouchCount, GetTouchRecord),
// and its frame counter as the frame of the acceleration queue
// (Runtime/Input/SensorInput.h), which a reset empties.
void InstallTouchTable();
void RemoveTouchTable();

// x = screen width × point.x / view width; y = screen height × (1 − point.y / view height).
void ViewPointToScreenPixels(float pointX, float pointY, float viewWidth, float viewHeight, int screenWidth, int screenHeight,
    float& pixelX, float& pixelY);

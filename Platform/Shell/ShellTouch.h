// A touch as the shell delivers it to a view: one finger (or the mouse) with
// its location and previous location in points, in the window's space.
// Delivery goes to the key window's topmost subview (ShellDeliverTouches).
#pragma once

#include <vector>

class ShellWindow;

enum ShellTouchPhase
{
    kShellTouchBegan = 0,
    kShellTouchMoved = 1,
    kShellTouchStationary = 2,
    kShellTouchEnded = 3,
    kShellTouchCancelled = 4,
};

struct ShellTouch
{
    int identifier = 0;
    float x = 0.0f;
    float y = 0.0f;
    float previousX = 0.0f;
    float previousY = 0.0f;
    int tapCount = 1;
    ShellTouchPhase phase = kShellTouchBegan;
    // Seconds on the engine clock (GetTimeSinceStartup).
    double timestamp = 0.0;
};

// Hands the touches, all of one phase, to the topmost subview of window when
// the window is the key window and the application is not ignoring
// interaction events. False when nothing received them.
bool ShellDeliverTouches(ShellWindow& window, const std::vector<ShellTouch>& touches);

// What the on-screen keyboard asks of the rest of the program: the rendering
// view it shows its input above, the screen's density, and the engine's
// touch handling (so touches on its bars never reach the game). The
// application controller fills the slot at launch; while it is empty the
// keyboard follows the main screen, takes a density of 0 and registers no
// touch modes.
#pragma once

class ShellView;

class KeyboardHost
{
public:
    virtual ~KeyboardHost() {}

    // The rendering view, or null before it exists.
    virtual ShellView* GetRenderingView() = 0;
    // Dots per inch of the main screen.
    virtual float GetScreenDpi() = 0;
    // Mode 0: the engine ignores touches on the view; 1: it records them;
    // any other mode only removes the view from both sets.
    virtual void SetViewTouchMode(const void* view, int mode) = 0;
};

KeyboardHost* GetKeyboardHost();
void SetKeyboardHost(KeyboardHost* host);

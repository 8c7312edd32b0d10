// The program's window on a desktop: an SDL2 window of a given pixel size on
// X11, whose native handles go to the OpenGL ES layer (EGL draws into the X11
// window; SDL does no OpenGL), and the run-loop event source that turns the
// window's SDL events into the shell's: focus lost and gained become
// will-resign and did-become active, minimised and restored become enter
// background and foreground, closing becomes terminate, typed text and the
// return, backspace and escape keys go to the application's key-event
// handler, and the left mouse button pressed, dragged and released becomes
// touch 0 of the target view.
//
// Threading: main thread only (SDL's video and the run loop live there).
//
// Limits: SDL's video starts once per process, on the first window, and stays
// up until the process ends, so every window and EGL display of the process
// shares one X11 connection; when it cannot start, no window is ever made.
// Only X11 (DISPLAY); the window is not resizable by the user. Its events are
// polled: the run loop learns of them on its next pass (at most about 10 ms).
//
//   std::unique_ptr<SdlWindow> window = SdlWindow::Create(1280, 720, "Mirux");
//   if (window != nullptr)
//   {
//       window->AttachLayer(*display->GetLayer());   // before the first context
//       window->SetTouchTarget(&view);
//       window->AddToRunLoop(ShellRunLoop::Main());
//   }
#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellTouch.h"

struct GlesLayer;
class ShellView;
struct SDL_Window;
union SDL_Event;

class SdlWindow : public ShellEventSource
{
public:
    // A shown window of width x height pixels; null, with an error logged,
    // for a size outside 1..16384 or when SDL's video or the window fails.
    static std::unique_ptr<SdlWindow> Create(int32_t width, int32_t height, const char* title);
    // Leaves the run loop it was added to.
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // The X11 Display* and window XID.
    void* GetNativeDisplay() const { return m_NativeDisplay; }
    uint64_t GetNativeWindow() const { return m_NativeWindow; }
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // Resizes the window; a surface made for it afterwards has the new size.
    // False, with an error logged, for a size outside 1..16384.
    bool SetSize(int32_t width, int32_t height);

    // Gives the layer the window's native handles and selects the window's
    // display for OpenGL ES contexts made from now on.
    void AttachLayer(GlesLayer& layer) const;

    // The view receiving the mouse as touch 0 (null: none). Not owned.
    // A touch in progress ends with no further phase: the new target never
    // saw its begin.
    void SetTouchTarget(ShellView* view)
    {
        if (view != m_TouchTarget)
            m_MouseDown = false;
        m_TouchTarget = view;
    }

    // Adds the window as an event source and sets the loop's display
    // refresh rate to the screen's 60 Hz; removing sets it back to headless.
    void AddToRunLoop(ShellRunLoop& loop);
    void RemoveFromRunLoop();

    // ShellEventSource
    bool HasWaitingInput() override;
    void HandleWaitingInput() override;
    double NextEventTime() override;

    // SDL's identifier of the window, as its events carry it.
    uint32_t GetWindowID() const { return m_WindowID; }

private:
    SdlWindow(SDL_Window* window, void* nativeDisplay, uint64_t nativeWindow);
    // Events of other windows are ignored.
    void HandleEvent(const SDL_Event& event);
    void HandleMouse(ShellTouchPhase phase, int x, int y, int clicks);

    SDL_Window* m_Window;
    uint32_t m_WindowID;
    void* m_NativeDisplay;
    uint64_t m_NativeWindow;
    ShellView* m_TouchTarget = nullptr;
    ShellRunLoop* m_RunLoop = nullptr;
    bool m_MouseDown = false;
    float m_LastX = 0.0f;
    float m_LastY = 0.0f;
    int m_LastTapCount = 1;
};

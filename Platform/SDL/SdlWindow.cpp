/*
 * Creates an SDL2 window on X11, hands its X11 display and window handles to the OpenGL ES layer,
 * and acts as a run-loop event source that polls SDL's queue. That source turns the window's
 * events into shell lifecycle events, key events and single-touch events. Create checks the size,
 * starts SDL's video once per process through a function-local static, makes the window and reads
 * its native handles from SDL's window-manager info. AddToRunLoop and RemoveFromRunLoop keep
 * m_RunLoop in step with the loop's registration and refresh rate, and the destructor leaves the
 * loop before destroying the SDL window. HandleMouse keeps m_MouseDown, the last position and the
 * tap count between events, so moves and ends pair with a begin that was delivered.
 */
#include "Platform/SDL/SdlWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <string>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Platform/SDL/SdlGameControllers.h"
#include "Platform/GLES/GlesLayer.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellApplicationMain.h"
#include "Platform/Shell/ShellView.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Time.h"

namespace
{
// Upper bound for either side in SdlWindowSizeFits: 16384 passes, 16385 is refused.
const int32_t kSdlWindowMaxSize = 16384;
// Offset that NextEventTime adds to the current time, so the run loop comes back to poll about
// every 10 ms.
const double kSdlWindowPollSeconds = 0.01;
// Refresh rate that AddToRunLoop gives the loop; RemoveFromRunLoop sets 0.0 in its place.
const double kSdlWindowRefreshRate = 60.0;

// Outcome of the single attempt to start SDL's video, kept so later calls report it instead of
// trying again.
struct SdlVideoState
{
    bool tried = false;
    bool started = false;
    std::string error;
};

// Started once and never stopped: EGL displays made over SDL's X11
// connection outlive any one window.
bool SdlVideoStart(std::string& error)
{
    // Function-local static: the first call makes the attempt, and every later call returns the
    // same result and error text, so a failed start is never retried.
    static SdlVideoState s_State;
    if (!s_State.tried)
    {
        s_State.tried = true;
        // The shell handles SIGINT and SIGTERM itself; EGL needs X11. An
        // SDL_VIDEODRIVER set in the environment still wins.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
        s_State.started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!s_State.started)
            s_State.error = SDL_GetError();
    }
    error = s_State.error;
    return s_State.started;
}

bool SdlWindowSizeFits(int32_t width, int32_t height)
{
    // Both sides must lie in 1..16384. For example, 0 x 10 or 10 x 16385 logs an error naming both
    // numbers and returns false. Create and SetSize both use this, so they refuse the same sizes
    // before SDL sees them.
    if (width < 1 || height < 1 || width > kSdlWindowMaxSize || height > kSdlWindowMaxSize)
    {
        ErrorString(FormatString("A window of %d x %d pixels cannot be made", static_cast<int>(width), static_cast<int>(height)).c_str());
        return false;
    }
    return true;
}
}

std::unique_ptr<SdlWindow> SdlWindow::Create(int32_t width, int32_t height, const char* title)
{
    if (!SdlWindowSizeFits(width, height))
        return nullptr;
    std::string error;
    // The size is checked first, so a request out of range fails without starting SDL's video.
    if (!SdlVideoStart(error))
    {
        ErrorString(FormatString("No window can be shown: the video system did not start (%s)", error.c_str()).c_str());
        return nullptr;
    }
    // A null title becomes an empty one; the window manager picks the position, and the window is
    // shown at once.
    SDL_Window* window = SDL_CreateWindow(title != nullptr ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    if (window == nullptr)
    {
        ErrorString(FormatString("The window could not be made (%s)", SDL_GetError()).c_str());
        return nullptr;
    }
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs info.version filled with the compiled SDL version before it fills
    // the rest.
    SDL_VERSION(&info.version);
    // The union's x11 members are read only after the subsystem is confirmed as X11. A window of
    // any other kind is destroyed here, because the caller never receives it and so cannot destroy
    // it.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    {
        ErrorString("The window is not an X11 window, which OpenGL ES needs here");
        SDL_DestroyWindow(window);
        return nullptr;
    }
    // The XID is widened to uint64_t so the header needs no X11 types. The constructor is private,
    // so new is used rather than make_unique.
    return std::unique_ptr<SdlWindow>(new SdlWindow(window, info.info.x11.display, static_cast<uint64_t>(info.info.x11.window)));
}

// SDL's window ID is cached once, so each event can be compared against it cheaply.
SdlWindow::SdlWindow(SDL_Window* window, void* nativeDisplay, uint64_t nativeWindow)
    : m_Window(window)
    , m_WindowID(SDL_GetWindowID(window))
    , m_NativeDisplay(nativeDisplay)
    , m_NativeWindow(nativeWindow)
{
}

SdlWindow::~SdlWindow()
{
    // Leaving the loop first means the loop holds no pointer to this source once the SDL window it
    // polls for is gone.
    RemoveFromRunLoop();
    SDL_DestroyWindow(m_Window);
}

int32_t SdlWindow::GetWidth() const
{
    // Asks SDL for the current size, so after SetSize this reflects the new size rather than the
    // one given to Create.
    int width = 0, height = 0;
    SDL_GetWindowSize(m_Window, &width, &height);
    return width;
}

int32_t SdlWindow::GetHeight() const
{
    int width = 0, height = 0;
    SDL_GetWindowSize(m_Window, &width, &height);
    return height;
}

bool SdlWindow::SetSize(int32_t width, int32_t height)
{
    if (!SdlWindowSizeFits(width, height))
        return false;
    SDL_SetWindowSize(m_Window, width, height);
    return true;
}

void SdlWindow::AttachLayer(GlesLayer& layer) const
{
    layer.nativeDisplay = m_NativeDisplay;
    layer.nativeWindow = m_NativeWindow;
    // Besides filling the layer, this selects the display for OpenGL ES contexts made afterwards,
    // so it must come before the context that draws here is created.
    SetGlesNativeDisplay(m_NativeDisplay);
}

void SdlWindow::AddToRunLoop(ShellRunLoop& loop)
{
    // Adding to the same loop again does nothing, and adding to another loop first leaves the
    // current one, so the window is registered with at most one loop.
    if (m_RunLoop == &loop)
        return;
    RemoveFromRunLoop();
    m_RunLoop = &loop;
    loop.AddEventSource(this);
    loop.SetDisplayRefreshRate(kSdlWindowRefreshRate);
}

void SdlWindow::RemoveFromRunLoop()
{
    if (m_RunLoop == nullptr)
        return;
    m_RunLoop->RemoveEventSource(this);
    m_RunLoop->SetDisplayRefreshRate(0.0);
    m_RunLoop = nullptr;
}

bool SdlWindow::HasWaitingInput()
{
    // SDL_PumpEvents moves pending window-system events into SDL's queue; peeking with a null
    // buffer counts them without removing any. The count covers events of every window, not only
    // this one.
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

void SdlWindow::HandleWaitingInput()
{
    // Only what is queued now: events arriving while these are handled wait
    // for the next pass.
    SDL_PumpEvents();
    int waiting = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event event;
    // The count bounds the loop even if events keep arriving, and a failed get ends it early if
    // the queue shrank. Other windows' events are also taken off the queue here, and HandleEvent
    // drops them.
    while (waiting-- > 0 && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        HandleEvent(event);
}

double SdlWindow::NextEventTime()
{
    // Always asks to be polled again 10 ms from now, whatever is queued, because SDL events are
    // noticed only by polling.
    return GetTimeSinceStartup() + kSdlWindowPollSeconds;
}

void SdlWindow::HandleEvent(const SDL_Event& event)
{
    switch (event.type)
    {
        case SDL_WINDOWEVENT:
            if (event.window.windowID != m_WindowID)
                return;
            switch (event.window.event)
            {
                case SDL_WINDOWEVENT_FOCUS_LOST: ShellSendLifecycleEvent(kShellWillResignActive); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: ShellSendLifecycleEvent(kShellDidBecomeActive); break;
                case SDL_WINDOWEVENT_MINIMIZED: ShellSendLifecycleEvent(kShellDidEnterBackground); break;
                case SDL_WINDOWEVENT_RESTORED: ShellSendLifecycleEvent(kShellWillEnterForeground); break;
                case SDL_WINDOWEVENT_CLOSE: ShellSendLifecycleEvent(kShellWillTerminate); break;
                default: break;
            }
            return;
        case SDL_TEXTINPUT:
        {
            if (event.text.windowID != m_WindowID)
                return;
            ShellKeyEvent key;
            // Copies SDL's text buffer and leaves key at its default, which the tests check is
            // kText.
            key.text = event.text.text;
            ShellApplication::Shared().DeliverKeyEvent(key);
            return;
        }
        case SDL_KEYDOWN:
        {
            if (event.key.windowID != m_WindowID)
                return;
            ShellKeyEvent key;
            switch (event.key.keysym.sym)
            {
                case SDLK_RETURN:
                case SDLK_KP_ENTER: key.key = ShellKeyEvent::kReturn; break;
                case SDLK_BACKSPACE: key.key = ShellKeyEvent::kBackspace; break;
                case SDLK_ESCAPE: key.key = ShellKeyEvent::kEscape; break;
                // Any other key produces no key event at all.
                default: return;   // other keys arrive as text, or not at all
            }
            ShellApplication::Shared().DeliverKeyEvent(key);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
            // Only the left button makes touches, and SDL's click count becomes the tap count.
            if (event.button.windowID == m_WindowID && event.button.button == SDL_BUTTON_LEFT)
                HandleMouse(kShellTouchBegan, event.button.x, event.button.y, event.button.clicks);
            return;
        case SDL_MOUSEMOTION:
            // Motion counts only while the left button is held, so plain hovering is ignored.
            // Motion passes 0 clicks, which keeps the press's tap count.
            if (event.motion.windowID == m_WindowID && (event.motion.state & SDL_BUTTON_LMASK) != 0)
                HandleMouse(kShellTouchMoved, event.motion.x, event.motion.y, 0);
            return;
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID == m_WindowID && event.button.button == SDL_BUTTON_LEFT)
                HandleMouse(kShellTouchEnded, event.button.x, event.button.y, event.button.clicks);
            return;
        case SDL_CONTROLLERBUTTONDOWN:
            // Taken here, the pause press would never reach the controller poll.
            if (SdlGameControllers* pads = SdlGameControllers::GetActive())
                pads->HandleEvent(event);
            return;
        default:
            return;
    }
}

void SdlWindow::HandleMouse(ShellTouchPhase phase, int x, int y, int clicks)
{
    // A drag or release whose press began no touch (pressed outside the
    // window, with no target, or while interaction was ignored) is no touch:
    // the view never sees a move or an end without its begin.
    if (phase != kShellTouchBegan && !m_MouseDown)
        return;
    // Checked at every event, so a move or end can still be dropped after its begin was delivered
    // if the target is cleared or interaction becomes ignored.
    const bool deliver = m_TouchTarget != nullptr && !ShellApplication::Shared().IsIgnoringInteractionEvents();
    // The begin alone sets m_MouseDown: an undelivered press leaves it false, so the drag and
    // release that follow return at the check above. An end always clears it.
    if (phase == kShellTouchBegan)
        m_MouseDown = deliver;
    else if (phase == kShellTouchEnded)
        m_MouseDown = false;
    if (!deliver)
        return;

    // SDL gives window pixels; touches are in points.
    const float scale = m_TouchTarget->GetContentScaleFactor() > 0.0f ? m_TouchTarget->GetContentScaleFactor() : 1.0f;
    ShellTouch touch;
    touch.identifier = 0;
    touch.x = static_cast<float>(x) / scale;
    touch.y = static_cast<float>(y) / scale;
    // A begin's previous position is its own position. Later phases take the last delivered one:
    // at scale 2, a move to pixel 14,22 gives 7,11 from 5,10.
    touch.previousX = phase == kShellTouchBegan ? touch.x : m_LastX;
    touch.previousY = phase == kShellTouchBegan ? touch.y : m_LastY;
    if (clicks > 0)
        m_LastTapCount = clicks;
    touch.tapCount = m_LastTapCount;
    touch.phase = phase;
    touch.timestamp = GetTimeSinceStartup();
    m_LastX = touch.x;
    m_LastY = touch.y;

    // Always a one-element list with identifier 0; the phase decides which view method receives
    // it.
    const std::vector<ShellTouch> touches(1, touch);
    if (phase == kShellTouchBegan)
        m_TouchTarget->TouchesBegan(touches);
    else if (phase == kShellTouchMoved)
        m_TouchTarget->TouchesMoved(touches);
    else
        m_TouchTarget->TouchesEnded(touches);
}

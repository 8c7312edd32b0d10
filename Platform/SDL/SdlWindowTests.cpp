/*
 * Tests SdlWindow end to end: each test body runs through InChild and returns the problems it
 * found as text, and an empty string is a pass. WindowSurface builds an OpenGL ES display surface
 * on the window and checks a cleared frame against both the captured screenshot and the pixels
 * read back from the X window. Further tests resize the window, show that a context made without
 * the window's display refuses its layer, and reject sizes out of range or a video system that
 * cannot start. Events pushed onto SDL's queue check the translation into touches, key events and
 * lifecycle calls, including presses that must not start a touch.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Classes/Mirux/GlesHelper.h"
#include "Classes/Mirux/RenderSurface.h"
#include "Classes/Mirux/RenderSurfaceScreenshot.h"
#include "Platform/GLES/GlesContext.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Platform/GLES/GlesLayer.h"
#include "Platform/SDL/SdlWindow.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellApplicationMain.h"
#include "Platform/Shell/ShellView.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ForkedChild.h"
#include "Runtime/Testing/XvfbDisplay.h"
#include "Runtime/Utilities/Format.h"

// Formats as FormatString does and copies the result into a std::string, so it can be concatenated
// and used as a message.
#define SDL_TEST_TEXT(...) std::string(FormatString(__VA_ARGS__).c_str())

namespace
{
// The window's pixel as the X server holds it after the swap: the frame
// really reached the window, not just its back buffer.
bool WindowPixelIs(const SdlWindow& window, int x, int y, const uint8_t rgba[4], std::string& seen)
{
    std::vector<uint32_t> pixel;
    // Reads a 1 x 1 area at x,y from the X window itself; on success, seen holds the value in hex
    // for the failure message.
    if (!ReadXWindowPixels(window.GetNativeDisplay(), window.GetNativeWindow(), x, y, 1, 1, pixel))
    {
        seen = "no image";
        return false;
    }
    seen = SDL_TEST_TEXT("0x%06x", pixel[0]);
    return pixel[0] == PackRGB(rgba);
}

class SdlWindowTest : public XvfbTest
{
protected:
    // Every test runs its body here, and EXPECT_EQ compares the returned text with an empty
    // string, so any problem text fails the test.
    static std::string InChild(const std::function<std::string()>& body) { return RunInForkedChild(body); }
};

// The main surface on a window, as the display manager builds it.
struct WindowSurface
{
    GlesLayer layer;
    MiruxDisplaySurfaceGLES surface = MiruxDisplaySurfaceGLES();

    bool Make(SdlWindow& window)
    {
        // The layer is attached before the context is created, because AttachLayer selects the
        // window's display only for contexts made afterwards; the first test checks that the
        // context landed there.
        window.AttachLayer(layer);
        surface.api = apiOpenGLES3;
        surface.layer = &layer;
        surface.context = CreateSharedContext(nullptr, apiOpenGLES3);
        surface.screenshotAllowed = 1;
        if (surface.context == nullptr)
            return false;
        ScopedGLContext scope(surface.context);
        // Rendering is set up while the new context is current.
        InitRenderingGLES(apiOpenGLES3);
        return true;
    }

    // The layer gets the window's pixel size, and the surface gets that system size plus the
    // engine's render size and sample count. Tests call this again for each case and after a
    // resize.
    void Build(int32_t systemWidth, int32_t systemHeight, uint32_t renderWidth, uint32_t renderHeight, int32_t msaa)
    {
        layer.width = systemWidth;
        layer.height = systemHeight;
        surface.systemWidth = static_cast<uint32_t>(systemWidth);
        surface.systemHeight = static_cast<uint32_t>(systemHeight);
        surface.renderWidth = renderWidth;
        surface.renderHeight = renderHeight;
        surface.msaaSampleCount = msaa;
        CreateSystemBufferGLES(&surface);
        CreateTargetBuffersGLES(&surface);
        CreateDepthBufferGLES(&surface);
        CreateEngineBuffersGLES(&surface);
    }

    // Clears the engine's frame, presents it with a screenshot pending, and
    // reports where the screenshot or the window differ from the colour.
    std::string PresentCheck(SdlWindow& window, const uint8_t rgba[4])
    {
        ChildProblems problems;
        {
            ScopedGLContext scope(surface.context);
            const GlesFunctions* gl = GetGlesFunctions();
            // Clears the engine's own framebuffer rather than the window's, so the colour can
            // reach the window only through PresentGLES.
            BindGLFramebuffer(0, surface.engineColorBuffer->framebuffer);
            gl->Viewport(0, 0, surface.engineColorBuffer->width, surface.engineColorBuffer->height);
            // Colour bytes become fractions of 255; for example, 51 becomes 0.2 and 255 becomes
            // 1.0.
            gl->ClearColor(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
            gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
        // Read before presenting, so the check below sees exactly one more present.
        const uint64_t presents = layer.presentCount;
        // The screenshot is requested before presenting and must be taken during PresentGLES,
        // leaving nothing pending.
        RequestScreenshot();
        PreparePresentGLES(&surface);
        PresentGLES(&surface);
        problems.Expect(!IsScreenshotPending(), "the screenshot stayed pending");
        problems.Expect(layer.presentCount == presents + 1, "the frame was not presented");
        const ScreenshotImage& image = GetCapturedScreenshot();
        problems.Expect(image.width == layer.width && image.height == layer.height,
            SDL_TEST_TEXT("screenshot is %d x %d, the window %d x %d", image.width, image.height, layer.width, layer.height));
        size_t wrong = 0;
        // Walks the screenshot as four bytes per pixel and counts pixels with any channel off. The
        // i + 3 bound keeps a trailing partial pixel out.
        for (size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        {
            if (image.pixels[i] != rgba[0] || image.pixels[i + 1] != rgba[1] || image.pixels[i + 2] != rgba[2] || image.pixels[i + 3] != rgba[3])
                ++wrong;
        }
        // An empty image would count 0 wrong pixels, so emptiness is reported as a problem too.
        problems.Expect(wrong == 0 && !image.pixels.empty(), SDL_TEST_TEXT("%zu screenshot pixels differ from the colour", wrong));
        // Top-left, bottom-right and centre; for a 64 x 48 window these are 0,0, 63,47 and 32,24.
        const int corners[][2] = { { 0, 0 }, { layer.width - 1, layer.height - 1 }, { layer.width / 2, layer.height / 2 } };
        for (const auto& at : corners)
        {
            std::string seen;
            problems.Expect(WindowPixelIs(window, at[0], at[1], rgba, seen), SDL_TEST_TEXT("the window shows %s at %d,%d", seen.c_str(), at[0], at[1]));
        }
        return problems.text;
    }
};

TEST_F(SdlWindowTest, AClearedFrameAppearsInTheWindowAndInItsScreenshot)
{
    // Each case rebuilds the same 64 x 48 surface with a different render size or sample count. It
    // expects the window on framebuffer 0, a separate engine framebuffer, and the colour in both
    // the screenshot and the window.
    EXPECT_EQ("", InChild([]() {
        ChildProblems problems;
        std::unique_ptr<SdlWindow> window = SdlWindow::Create(64, 48, "Mirux test");
        if (window == nullptr)
            return std::string("no window");
        problems.Expect(window->GetWidth() == 64 && window->GetHeight() == 48, "the window has another size");
        WindowSurface main;
        if (!main.Make(*window))
            return std::string("no context on the window's display");
        problems.Expect(GetGlesContextNativeDisplay(main.surface.context) == window->GetNativeDisplay(), "the context is not on the window's display");

        struct Case { const char* name; uint32_t renderWidth, renderHeight; int32_t msaa; uint8_t color[4]; };
        const Case cases[] = {
            { "equal sizes", 64, 48, 0, { 51, 102, 204, 255 } },
            { "smaller render size", 32, 24, 0, { 255, 0, 17, 255 } },
            { "4x multisampling", 64, 48, 4, { 0, 200, 90, 255 } },
        };
        for (const Case& c : cases)
        {
            main.Build(64, 48, c.renderWidth, c.renderHeight, c.msaa);
            // The window surface is the default framebuffer, so its framebuffer and colour
            // renderbuffer names are 0.
            problems.Expect(main.surface.systemFB == 0 && main.surface.systemColorRB == 0, std::string(c.name) + ": the window's framebuffer is not 0");
            problems.Expect(HasSystemBufferGLES(&main.surface), std::string(c.name) + ": the window surface does not count as the system buffer");
            // Even at equal sizes without multisampling, the engine draws into its own
            // framebuffer, never straight into the window.
            problems.Expect(main.surface.engineColorBuffer != nullptr && main.surface.engineColorBuffer->framebuffer != 0, std::string(c.name) + ": the engine draws into the window directly");
            const std::string found = main.PresentCheck(*window, c.color);
            if (!found.empty())
                problems.text += std::string(c.name) + ": " + found;
        }
        return problems.text;
    }));
}

TEST_F(SdlWindowTest, ASurfaceRebuiltAtANewWindowSizeReadsBackRight)
{
    EXPECT_EQ("", InChild([]() {
        ChildProblems problems;
        std::unique_ptr<SdlWindow> window = SdlWindow::Create(64, 48, "Mirux test");
        if (window == nullptr)
            return std::string("no window");
        WindowSurface main;
        if (!main.Make(*window))
            return std::string("no context on the window's display");
        const uint8_t first[4] = { 10, 20, 30, 255 };
        const uint8_t second[4] = { 250, 128, 1, 255 };
        main.Build(64, 48, 64, 48, 0);
        problems.text += main.PresentCheck(*window, first);

        // After SetSize to 96 x 80, the surface is rebuilt, and the context's window surface must
        // report the new size before the second colour is checked.
        problems.Expect(window->SetSize(96, 80), "the window refused a new size");
        main.Build(96, 80, 96, 80, 0);
        int32_t width = 0, height = 0;
        {
            ScopedGLContext scope(main.surface.context);
            problems.Expect(GetGlesWindowSize(main.surface.context, &width, &height) && width == 96 && height == 80,
                SDL_TEST_TEXT("the rebuilt window surface is %d x %d", width, height));
        }
        problems.text += main.PresentCheck(*window, second);

        ConsoleCapture console;
        // 0 lies below the range and 1 << 20, which is 1048576, above it. Both must fail without
        // changing the window, and the log must name the second size.
        problems.Expect(!window->SetSize(0, 80) && !window->SetSize(96, 1 << 20), "a window size out of range was taken");
        problems.Expect(console.Text().find("A window of 96 x 1048576 pixels cannot be made") != std::string::npos, "no error for a size out of range");
        problems.Expect(window->GetWidth() == 96 && window->GetHeight() == 80, "a refused size changed the window");
        return problems.text;
    }));
}

TEST_F(SdlWindowTest, AHeadlessContextCannotTakeAWindow)
{
    EXPECT_EQ("", InChild([]() {
        ChildProblems problems;
        std::unique_ptr<SdlWindow> window = SdlWindow::Create(32, 32, "Mirux test");
        if (window == nullptr)
            return std::string("no window");
        // Made with no share before AttachLayer selects the window's display, so it is not on that
        // display.
        GlesContext* headless = CreateGlesContext(kGlesAPI3, nullptr);
        if (headless == nullptr)
            return std::string("no headless context");
        GlesLayer layer;
        window->AttachLayer(layer);
        problems.Expect(GetGlesNativeDisplay() == window->GetNativeDisplay(), "the window's display was not selected");
        {
            ConsoleCapture console;
            GlesContextScope scope(headless);
            // Attaching the window's layer must fail with an error mentioning another display;
            // afterwards the context has no window and presenting fails.
            problems.Expect(!GlesAttachLayerWindow(headless, &layer), "a headless context took a window surface");
            problems.Expect(console.Text().find("another display") != std::string::npos, "no error naming the display");
            problems.Expect(!HasGlesWindow(headless) && !GlesPresentLayerWindow(headless, &layer), "a headless context presents to a window");
        }
        // Contexts sharing with the headless one stay on its display.
        GlesContext* shared = CreateGlesContext(kGlesAPI3, headless);
        problems.Expect(shared != nullptr && GetGlesContextNativeDisplay(shared) == nullptr, "a shared context left its share's display");
        DestroyGlesContext(shared);
        DestroyGlesContext(headless);
        return problems.text;
    }));
}

TEST_F(SdlWindowTest, SizesOutOfRangeMakeNoWindow)
{
    EXPECT_EQ("", InChild([]() {
        ChildProblems problems;
        ConsoleCapture console;
        // Each pair has one side outside 1..16384: zero, negative, one past the limit, and the
        // int32_t maximum.
        const int32_t sizes[][2] = { { 0, 10 }, { 10, -1 }, { 16385, 10 }, { 10, 2147483647 } };
        for (const auto& size : sizes)
        {
            // Cleared each round, so every size must log its own error.
            console.Clear();
            problems.Expect(SdlWindow::Create(size[0], size[1], "Mirux test") == nullptr, SDL_TEST_TEXT("a %d x %d window was made", size[0], size[1]));
            problems.Expect(console.Text().find("cannot be made") != std::string::npos, SDL_TEST_TEXT("no error for %d x %d", size[0], size[1]));
        }
        return problems.text;
    }));
}

TEST_F(SdlWindowTest, NoWindowWhenTheVideoSystemCannotStart)
{
    EXPECT_EQ("", InChild([]() {
        ChildProblems problems;
        ConsoleCapture console;
        // Set before the first Create in this child, so SDL's video start is attempted with this
        // display. The second Create shows that a failed start is reported again rather than
        // retried into a window.
        setenv("DISPLAY", ":65000", 1);
        std::unique_ptr<SdlWindow> window = SdlWindow::Create(32, 32, "Mirux test");
        std::unique_ptr<SdlWindow> again = SdlWindow::Create(32, 32, "Mirux test");
        problems.Expect(window == nullptr && again == nullptr, "a window without a display server");
        problems.Expect(console.Text().find("No window can be shown: the video system did not start") != std::string::npos, "no error naming the cause");
        return problems.text;
    }));
}

class RecordingView : public ShellView
{
public:
    // A 32 x 24 view that appends every delivered touch in order, whatever its phase.
    RecordingView() : ShellView(32.0f, 24.0f) {}
    void TouchesBegan(const std::vector<ShellTouch>& touches) override { Record(touches); }
    void TouchesMoved(const std::vector<ShellTouch>& touches) override { Record(touches); }
    void TouchesEnded(const std::vector<ShellTouch>& touches) override { Record(touches); }
    void TouchesCancelled(const std::vector<ShellTouch>& touches) override { Record(touches); }

    std::vector<ShellTouch> touches;

private:
    void Record(const std::vector<ShellTouch>& delivered)
    {
        touches.insert(touches.end(), delivered.begin(), delivered.end());
    }
};

// Motion events get the button state; button events get the button and a click count of 1. The
// event then goes onto SDL's queue.
void PushMouse(uint32_t windowID, uint32_t type, int x, int y, uint8_t button, uint32_t state)
{
    SDL_Event event = {};
    event.type = type;
    if (type == SDL_MOUSEMOTION)
    {
        event.motion.windowID = windowID;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.state = state;
    }
    else
    {
        event.button.windowID = windowID;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        event.button.clicks = 1;
    }
    SDL_PushEvent(&event);
}

TEST_F(SdlWindowTest, MouseAndKeysBecomeTouchesAndKeyEvents)
{
    EXPECT_EQ("", InChild([]() {
        ChildProblems problems;
        std::unique_ptr<SdlWindow> window = SdlWindow::Create(64, 48, "Mirux test");
        if (window == nullptr)
            return std::string("no window");
        RecordingView view;
        view.SetContentScaleFactor(2.0f);
        window->SetTouchTarget(&view);
        std::vector<ShellKeyEvent> keys;
        ShellApplication::Shared().SetKeyEventHandler([&keys](const ShellKeyEvent& key) { keys.push_back(key); });
        SDL_PumpEvents();
        // Pumping and then flushing removes events already produced for the new window, so only
        // the pushed ones are handled below.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

        const uint32_t id = window->GetWindowID();
        PushMouse(id, SDL_MOUSEMOTION, 5, 5, 0, 0);                     // hovering: no touch
        PushMouse(id, SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT, 0); // not the left button
        // With the view's scale of 2, this left press at 10,20 becomes the begin at 5,10.
        PushMouse(id, SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_LEFT, 0);
        PushMouse(id, SDL_MOUSEMOTION, 14, 22, 0, SDL_BUTTON_LMASK);
        PushMouse(id + 1, SDL_MOUSEMOTION, 30, 30, 0, SDL_BUTTON_LMASK); // another window
        PushMouse(id, SDL_MOUSEBUTTONUP, 16, 24, SDL_BUTTON_LEFT, 0);
        PushMouse(id, SDL_MOUSEBUTTONUP, 16, 24, SDL_BUTTON_LEFT, 0);    // no press before it

        SDL_Event text = {};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = id;
        SDL_strlcpy(text.text.text, "h\xC3\xA9", sizeof(text.text.text));
        SDL_PushEvent(&text);
        // SDLK_a is not one of the mapped keys, so it gives no event; four key events are
        // expected: the text and three specials.
        const SDL_Keycode specials[] = { SDLK_RETURN, SDLK_BACKSPACE, SDLK_ESCAPE, SDLK_a };
        for (SDL_Keycode code : specials)
        {
            SDL_Event key = {};
            key.type = SDL_KEYDOWN;
            key.key.windowID = id;
            key.key.keysym.sym = code;
            SDL_PushEvent(&key);
        }

        problems.Expect(window->HasWaitingInput(), "pushed events are not waiting");
        // One pass handles everything queued above in push order.
        window->HandleWaitingInput();

        // Only the left press, the held drag in this window and the first release make touches;
        // the second release has no press before it.
        problems.Expect(view.touches.size() == 3, SDL_TEST_TEXT("%zu touches instead of 3", view.touches.size()));
        if (view.touches.size() == 3)
        {
            const ShellTouchPhase phases[] = { kShellTouchBegan, kShellTouchMoved, kShellTouchEnded };
            // Pixels are halved by the scale of 2 (10,20 to 5,10, then 14,22 to 7,11, then 16,24
            // to 8,12), each starting from the previous delivered position.
            const float expected[][4] = { { 5, 10, 5, 10 }, { 7, 11, 5, 10 }, { 8, 12, 7, 11 } };
            for (int i = 0; i < 3; ++i)
            {
                const ShellTouch& t = view.touches[i];
                problems.Expect(t.identifier == 0 && t.phase == phases[i], SDL_TEST_TEXT("touch %d has the wrong identity or phase", i));
                problems.Expect(t.x == expected[i][0] && t.y == expected[i][1] && t.previousX == expected[i][2] && t.previousY == expected[i][3],
                    SDL_TEST_TEXT("touch %d at %g,%g from %g,%g", i, t.x, t.y, t.previousX, t.previousY));
            }
        }
        problems.Expect(keys.size() == 4, SDL_TEST_TEXT("%zu key events instead of 4", keys.size()));
        if (keys.size() == 4)
        {
            problems.Expect(keys[0].key == ShellKeyEvent::kText && keys[0].text == "h\xC3\xA9", "the text arrived wrong");
            problems.Expect(keys[1].key == ShellKeyEvent::kReturn && keys[2].key == ShellKeyEvent::kBackspace && keys[3].key == ShellKeyEvent::kEscape, "the special keys arrived wrong");
        }
        // Clears the handler, which holds the local keys vector by reference.
        ShellApplication::Shared().SetKeyEventHandler(nullptr);
        return problems.text;
    }));
}

// A press that began no touch must not lead to a move or an end of one.
TEST_F(SdlWindowTest, APressThatBeganNoTouchGivesNoMoveOrEnd)
{
    EXPECT_EQ("", InChild([]() {
        ChildProblems problems;
        std::unique_ptr<SdlWindow> window = SdlWindow::Create(64, 48, "Mirux test");
        if (window == nullptr)
            return std::string("no window");
        const uint32_t id = window->GetWindowID();
        struct Case
        {
            const char* name;
            bool ignoreAtPress;
            bool targetAtPress;
        };
        // In the first case the target is set but interaction is ignored at the press; in the
        // second there is no target. Either way the press delivers nothing and leaves the window's
        // m_MouseDown false.
        const Case cases[] = {
            { "pressed while interaction was ignored", true, true },
            { "pressed before the window had a target", false, false },
        };
        for (const Case& c : cases)
        {
            RecordingView view;
            window->SetTouchTarget(c.targetAtPress ? &view : nullptr);
            ShellApplication::Shared().SetIgnoringInteractionEvents(c.ignoreAtPress);
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            PushMouse(id, SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_LEFT, 0);
            window->HandleWaitingInput();
            ShellApplication::Shared().SetIgnoringInteractionEvents(false);
            // Target and interaction are restored before the drag and release, so only the missing
            // begin can stop them.
            window->SetTouchTarget(&view);
            PushMouse(id, SDL_MOUSEMOTION, 14, 22, 0, SDL_BUTTON_LMASK);
            PushMouse(id, SDL_MOUSEBUTTONUP, 16, 24, SDL_BUTTON_LEFT, 0);
            window->HandleWaitingInput();
            problems.Expect(view.touches.empty(), SDL_TEST_TEXT("%s: %zu touches without a begin", c.name, view.touches.size()));

            // The next press is a whole touch again.
            PushMouse(id, SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_LEFT, 0);
            PushMouse(id, SDL_MOUSEBUTTONUP, 10, 20, SDL_BUTTON_LEFT, 0);
            window->HandleWaitingInput();
            // A fresh press and release must give exactly a begin and an end again.
            problems.Expect(view.touches.size() == 2 && view.touches[0].phase == kShellTouchBegan,
                SDL_TEST_TEXT("%s: the next press gave %zu touches", c.name, view.touches.size()));
            // Cleared because each case's view is destroyed at the end of the iteration and must
            // not stay the window's target.
            window->SetTouchTarget(nullptr);
        }
        return problems.text;
    }));
}

class RecordingDelegate : public ShellApplicationDelegate
{
public:
    void DidBecomeActive() override { calls += "active "; }
    void WillResignActive() override { calls += "resign "; }
    void DidEnterBackground() override { calls += "background "; }
    void WillEnterForeground() override { calls += "foreground "; }
    void WillTerminate() override { calls += "terminate "; }

    std::string calls;
};

void PushWindowEvent(uint32_t windowID, uint8_t which)
{
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowID;
    event.window.event = which;
    SDL_PushEvent(&event);
}

TEST_F(SdlWindowTest, WindowEventsDriveTheApplicationLifeCycle)
{
    EXPECT_EQ("", InChild([]() {
        std::unique_ptr<SdlWindow> window = SdlWindow::Create(64, 48, "Mirux test");
        if (window == nullptr)
            return std::string("no window");
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        const uint32_t id = window->GetWindowID();
        // Pushed before the window joins the loop, so they wait in SDL's queue until the main loop
        // polls the window.
        const uint8_t events[] = { SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_CLOSE };
        for (uint8_t which : events)
            PushWindowEvent(id, which);
        // The window must set the loop's refresh rate to 60 Hz on joining.
        window->AddToRunLoop(ShellRunLoop::Main());
        if (ShellRunLoop::Main().GetDisplayRefreshRate() != 60.0)
            return std::string("the window did not set the screen's refresh rate");
        RecordingDelegate delegate;
        // Runs the shell's main loop, which handles the queued events through the window's event
        // source; the test expects status 0.
        const int status = ShellApplicationMain(delegate, ShellLaunchOptions());
        // Destroying the window removes it from the loop, which must put back the headless refresh
        // rate.
        window.reset();
        if (ShellRunLoop::Main().GetDisplayRefreshRate() != ShellRunLoop::kHeadlessDisplayRefreshRate)
            return std::string("the refresh rate stayed after the window went");
        // One call more than events pushed: an active comes before the first queued event's
        // resign, then one call per event in push order.
        const std::string expected = "active resign background foreground active terminate ";
        return status == 0 && delegate.calls == expected ? std::string() : SDL_TEST_TEXT("status %d, calls \"%s\"", status, delegate.calls.c_str());
    }));
}
}

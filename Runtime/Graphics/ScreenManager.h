// The screen manager: the engine's one object that knows the screen: its
// size and refresh rate, the resolution a script asked for, full-screen
// state, orientation and the orientations the device may rotate to, the
// sleep timeout, cursor visibility and locking, dots per inch and whether
// the display is stereoscopic.
//
// ScreenManager is an abstract base: the platform supplies the concrete
// class (GetWidth and GetHeight are abstract), creates one at engine start
// and publishes it with SetScreenManager; it deletes it at clean-up after
// clearing the slot. Script requests are stored here and carried out by the
// player loop's screen step (UpdateResolution, once per frame).
//
// Threading: main thread only.
//
//   ScreenManager* screen = GetScreenManager();
//   if (screen != nullptr)
//   {
//       screen->RequestResolution(640, 480, false, 0);
//       const bool changed = screen->UpdateResolution();   // next frame
//   }
#pragma once

#include <cstdint>
#include <vector>

// The script value type Resolution.
struct Resolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};

struct DisplayRect
{
    float x;
    float y;
    float width;
    float height;
};

// The start-up's four allowed-rotation player settings.
struct AutorotationSettings
{
    bool portrait;
    bool portraitUpsideDown;
    bool landscapeRight;
    bool landscapeLeft;
};

enum ScreenOrientation
{
    kScreenOrientationUnknown = 0,
    kScreenOrientationPortrait = 1,
    kScreenOrientationPortraitUpsideDown = 2,
    kScreenOrientationLandscapeLeft = 3,
    kScreenOrientationLandscapeRight = 4,
    kScreenOrientationAutoRotation = 5,
};

// Bits of the allowed auto-rotation mask: bit (o - 1) for orientation o.
enum AutorotationBits
{
    kAutorotateToPortrait = 1,
    kAutorotateToPortraitUpsideDown = 2,
    kAutorotateToLandscapeLeft = 4,
    kAutorotateToLandscapeRight = 8,
};

class ScreenManager
{
public:
    enum { kNoRequest = -1 };

    ScreenManager();
    virtual ~ScreenManager() {}

    // Stores the four requested values (full screen as 1 or 0).
    virtual void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    // Carries out pending requests: false when there are none; else merges
    // them with the current values, calls SetResolutionImmediate, forgets
    // the requests and answers true whatever that call answered.
    virtual bool UpdateResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate);
    virtual void SetActiveDisplay(int displayIndex);
    // Empties the array.
    virtual void GetResolutions(std::vector<Resolution>& resolutions);
    virtual Resolution QueryCurrentResolution();
    // (GetWidth, GetHeight, refresh rate 0).
    virtual Resolution GetCurrentResolution();
    virtual bool GetCursorVisible();
    virtual void SetCursorVisible(bool visible);
    // 0 not locked.
    virtual int GetCursorLockState();
    virtual void SetCursorLockState(int state);
    virtual int GetSleepTimeout();
    virtual void SetSleepTimeout(int timeout);
    virtual bool GetCursorInsideWindow();
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // Passes the merge of pending and current values to RequestResolution,
    // so that the back buffer is rebuilt; the requests stay.
    virtual void RequestCurrentResolution();
    virtual float GetDPI();
    virtual bool IsFullscreen();
    virtual bool IsStereoscopic();
    virtual void RequestOrientation(int orientation);
    virtual int GetScreenOrientation();
    virtual void SetScreenOrientation(int orientation);
    // Sets (enable) or clears the bits of the allowed auto-rotation mask, then
    // asks the platform to attempt rotation to the device orientation.
    virtual void SetAllowedAutorotation(uint32_t bits, bool enable);

    // Stores the requested full-screen value only.
    void SetFullScreen(bool fullScreen);
    // Storing false also unlocks the cursor.
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // Display 0: (0, 0, GetWidth, GetHeight); another display: its rendering
    // size as the platform's display list reports it.
    DisplayRect GetDisplayRect(int displayIndex);
    // The four allowed-rotation settings, each enabling or clearing its bit.
    void ApplyAutorotationFromPlayerSettings(const AutorotationSettings& settings);
    // The "defaultScreenOrientation" setting 0-3 (portrait, portrait upside
    // down, landscape right, landscape left); other values do nothing.
    void RequestDefaultOrientation(int setting);

    bool IsOrientationAllowed(int orientation) const;
    uint32_t GetAllowedAutorotationMask() const { return m_AllowedAutorotationMask; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }

    // kNoRequest when nothing is pending; full screen is 1 or 0 otherwise.
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    int GetRequestedFullScreen() const { return m_RequestedFullScreen; }
    int GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }

protected:
    // The merge of UpdateResolution and RequestCurrentResolution.
    void MergeRequestWithCurrent(int& width, int& height, bool& fullScreen, int& refreshRate);

    int32_t m_RequestedWidth;
    int32_t m_RequestedHeight;
    int32_t m_RequestedFullScreen;
    int32_t m_RequestedRefreshRate;
    bool m_CursorShown;
    bool m_AllowCursorLock;
    bool m_CursorInsideWindow;
    bool m_FullScreen;
    uint32_t m_AllowedAutorotationMask;
    int32_t m_ScreenOrientation;
    int32_t m_RequestedOrientation;
};

// Null until the platform creates its screen manager.
ScreenManager* GetScreenManager();
void SetScreenManager(ScreenManager* screen);

// Platform hooks, null until the shell installs them: the rendering size of
// a display other than the main one (false when the display is unknown), and
// the view-controller layer's attempt to rotate to the device orientation.
typedef bool (*DisplayRenderingSizeFunction)(int displayIndex, int& width, int& height);
typedef void (*AttemptRotationFunction)();
void SetDisplayRenderingSizeFunction(DisplayRenderingSizeFunction function);
void SetAttemptRotationFunction(AttemptRotationFunction function);

/*
 * Holds the global screen-manager slot, two platform hooks, and the default behaviour of the
 * abstract screen manager. Resolution requests are stored as four fields, with kNoRequest marking
 * a value that was not requested. UpdateResolution merges them with the current state, passes the
 * result to SetResolutionImmediate and clears them, so a request takes effect only when that step
 * runs. Many other virtuals are inert defaults that a platform subclass replaces: visible cursor,
 * no lock, no sleep timeout, zero DPI. Changing the allowed-rotation mask triggers the rotation
 * hook.
 */
#include "Runtime/Graphics/ScreenManager.h"

namespace
{
ScreenManager* s_ScreenManager = nullptr;
DisplayRenderingSizeFunction s_DisplayRenderingSize = nullptr;
AttemptRotationFunction s_AttemptRotation = nullptr;
}

ScreenManager* GetScreenManager()
{
    return s_ScreenManager;
}

void SetScreenManager(ScreenManager* screen)
{
    s_ScreenManager = screen;
}

void SetDisplayRenderingSizeFunction(DisplayRenderingSizeFunction function)
{
    s_DisplayRenderingSize = function;
}

void SetAttemptRotationFunction(AttemptRotationFunction function)
{
    s_AttemptRotation = function;
}

// Every request starts absent, so UpdateResolution does nothing until something is requested. The
// mask starts empty, so no orientation is allowed yet.
ScreenManager::ScreenManager()
    : m_RequestedWidth(kNoRequest)
    , m_RequestedHeight(kNoRequest)
    , m_RequestedFullScreen(kNoRequest)
    , m_RequestedRefreshRate(kNoRequest)
    , m_CursorShown(true)
    , m_AllowCursorLock(true)
    , m_CursorInsideWindow(false)
    , m_FullScreen(false)
    , m_AllowedAutorotationMask(0)
    , m_ScreenOrientation(kScreenOrientationPortrait)
    , m_RequestedOrientation(kScreenOrientationUnknown)
{
}

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    // Stored as 1 or 0, which keeps kNoRequest (-1) distinguishable.
    m_RequestedFullScreen = fullScreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::MergeRequestWithCurrent(int& width, int& height, bool& fullScreen, int& refreshRate)
{
    // Each field falls back on its own. After only SetFullScreen(true) on a 640x480 screen, the
    // merge gives 640x480, full screen, and the current refresh rate (0 by default).
    width = m_RequestedWidth != kNoRequest ? m_RequestedWidth : GetWidth();
    height = m_RequestedHeight != kNoRequest ? m_RequestedHeight : GetHeight();
    fullScreen = m_RequestedFullScreen != kNoRequest ? m_RequestedFullScreen == 1 : IsFullscreen();
    refreshRate = m_RequestedRefreshRate != kNoRequest ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
}

bool ScreenManager::UpdateResolution()
{
    if (m_RequestedWidth == kNoRequest && m_RequestedHeight == kNoRequest &&
        m_RequestedFullScreen == kNoRequest && m_RequestedRefreshRate == kNoRequest)
        return false;

    int width, height, refreshRate;
    bool fullScreen;
    MergeRequestWithCurrent(width, height, fullScreen, refreshRate);
    // The call's result is ignored, and the requests are cleared even when it reports failure.
    SetResolutionImmediate(width, height, fullScreen, refreshRate);
    m_RequestedWidth = kNoRequest;
    m_RequestedHeight = kNoRequest;
    m_RequestedFullScreen = kNoRequest;
    m_RequestedRefreshRate = kNoRequest;
    return true;
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    // The default changes nothing and reports failure.
    return false;
}

void ScreenManager::SetActiveDisplay(int)
{
}

void ScreenManager::GetResolutions(std::vector<Resolution>& resolutions)
{
    resolutions.clear();
}

Resolution ScreenManager::QueryCurrentResolution()
{
    return GetCurrentResolution();
}

Resolution ScreenManager::GetCurrentResolution()
{
    Resolution resolution;
    resolution.width = GetWidth();
    resolution.height = GetHeight();
    // The base class has no source for the rate, so it reports 0.
    resolution.refreshRate = 0;
    return resolution;
}

bool ScreenManager::GetCursorVisible()
{
    return true;
}

void ScreenManager::SetCursorVisible(bool)
{
}

int ScreenManager::GetCursorLockState()
{
    return 0;
}

void ScreenManager::SetCursorLockState(int)
{
}

int ScreenManager::GetSleepTimeout()
{
    return -1;
}

void ScreenManager::SetSleepTimeout(int)
{
}

bool ScreenManager::GetCursorInsideWindow()
{
    return m_CursorInsideWindow;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // A locked cursor stays hidden inside the window; the shown flag survives
    // whatever SetCursorVisible does to it.
    const bool cursorShown = m_CursorShown;
    // A shown cursor is hidden only when the lock state is 1; a hidden cursor stays hidden.
    if (GetCursorVisible())
        SetCursorVisible(GetCursorLockState() != 1);
    else
        SetCursorVisible(false);
    m_CursorShown = cursorShown;
}

void ScreenManager::RequestCurrentResolution()
{
    int width, height, refreshRate;
    bool fullScreen;
    MergeRequestWithCurrent(width, height, fullScreen, refreshRate);
    // Re-requests the merged values, so the next UpdateResolution applies them even if none of
    // them changed.
    RequestResolution(width, height, fullScreen, refreshRate);
}

float ScreenManager::GetDPI()
{
    return 0.0f;
}

bool ScreenManager::IsFullscreen()
{
    return m_FullScreen;
}

bool ScreenManager::IsStereoscopic()
{
    return false;
}

void ScreenManager::RequestOrientation(int orientation)
{
    m_RequestedOrientation = orientation;
}

int ScreenManager::GetScreenOrientation()
{
    return m_ScreenOrientation;
}

void ScreenManager::SetScreenOrientation(int orientation)
{
    m_ScreenOrientation = orientation;
}

void ScreenManager::SetAllowedAutorotation(uint32_t bits, bool enable)
{
    if (enable)
        m_AllowedAutorotationMask |= bits;
    else
        m_AllowedAutorotationMask &= ~bits;
    // The hook runs after every call, including one that leaves the mask as it was.
    if (s_AttemptRotation != nullptr)
        s_AttemptRotation();
}

void ScreenManager::SetFullScreen(bool fullScreen)
{
    // Reaches the display only at the next UpdateResolution; width, height and rate come from the
    // current values unless they were requested.
    m_RequestedFullScreen = fullScreen ? 1 : 0;
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    // Allowing the lock again does not relock the cursor.
    if (!allow)
        SetCursorLockState(0);
}

DisplayRect ScreenManager::GetDisplayRect(int displayIndex)
{
    DisplayRect rect = {0.0f, 0.0f, 0.0f, 0.0f};
    // Display 0 uses this manager's own size. Other displays need the hook and otherwise get a
    // zero rectangle; x and y stay 0 in every case.
    if (displayIndex == 0)
    {
        rect.width = static_cast<float>(GetWidth());
        rect.height = static_cast<float>(GetHeight());
        return rect;
    }
    int width = 0;
    int height = 0;
    // Width and height are used only when the hook returns true.
    if (s_DisplayRenderingSize != nullptr && s_DisplayRenderingSize(displayIndex, width, height))
    {
        rect.width = static_cast<float>(width);
        rect.height = static_cast<float>(height);
    }
    return rect;
}

void ScreenManager::ApplyAutorotationFromPlayerSettings(const AutorotationSettings& settings)
{
    // Each call fires the rotation hook, so applying the settings attempts rotation four times.
    SetAllowedAutorotation(kAutorotateToPortrait, settings.portrait);
    SetAllowedAutorotation(kAutorotateToPortraitUpsideDown, settings.portraitUpsideDown);
    SetAllowedAutorotation(kAutorotateToLandscapeRight, settings.landscapeRight);
    SetAllowedAutorotation(kAutorotateToLandscapeLeft, settings.landscapeLeft);
}

void ScreenManager::RequestDefaultOrientation(int setting)
{
    // Settings 2 and 3 map to landscape right (4) and landscape left (3), not to enum order.
    switch (setting)
    {
        case 0: RequestOrientation(kScreenOrientationPortrait); break;
        case 1: RequestOrientation(kScreenOrientationPortraitUpsideDown); break;
        case 2: RequestOrientation(kScreenOrientationLandscapeRight); break;
        case 3: RequestOrientation(kScreenOrientationLandscapeLeft); break;
        default: break;
    }
}

bool ScreenManager::IsOrientationAllowed(int orientation) const
{
    // Only 1..4 can be allowed: orientation 3 tests bit 2 (value 4, kAutorotateToLandscapeLeft),
    // while unknown (0) and auto-rotation (5) always answer false.
    if (orientation < kScreenOrientationPortrait || orientation > kScreenOrientationLandscapeRight)
        return false;
    return (m_AllowedAutorotationMask & (1u << (orientation - 1))) != 0;
}

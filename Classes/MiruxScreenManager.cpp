/*
 * Keeps the engine's screen state for a shell that owns the real surface. The shell reports its
 * view through UpdateFromView, which corrects the orientation to match the aspect and takes the
 * current size from any stored request. The shell then reads GetRenderingSize and
 * GetOrientationToApply when it rebuilds or rotates. Script requests go to the base class and are
 * also kept in the m_Requested* fields, where FitRequestedSizeTo keeps the requested width and
 * height matching the orientation they will be shown in. An orientation request stays pending
 * until ClearOrientationRequest.
 */
#include "Classes/MiruxScreenManager.h"

#include "Platform/Device/DeviceSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Player/SystemInfo.h"

namespace
{
// The refresh rate reported for every current resolution; the view's real rate is never queried.
const int kScreenRefreshRate = 60;
// The value GetSleepTimeout reports while the idle timer is on; SetSleepTimeout only tells -1
// apart from everything else, so this number is never applied.
const int kIdleTimerSleepTimeout = 15;

bool IsPortrait(int orientation)
{
    return orientation == kScreenOrientationPortrait || orientation == kScreenOrientationPortraitUpsideDown;
}

bool IsLandscape(int orientation)
{
    return orientation == kScreenOrientationLandscapeLeft || orientation == kScreenOrientationLandscapeRight;
}
}

// Swaps the requested width and height when their aspect disagrees with the orientation. Nothing
// happens without a full request (either side <= 0), for square sizes, or for orientations that
// are neither portrait nor landscape, such as unknown or automatic rotation. Example: 1920x1080
// fitted to portrait becomes 1080x1920; fitted to landscape it stays as it is.
void MiruxScreenManager::FitRequestedSizeTo(int orientation)
{
    if (m_RequestedWidthForScreen <= 0 || m_RequestedHeightForScreen <= 0)
        return;
    const bool swap = (IsPortrait(orientation) && m_RequestedHeightForScreen < m_RequestedWidthForScreen)
        || (IsLandscape(orientation) && m_RequestedWidthForScreen < m_RequestedHeightForScreen);
    if (!swap)
        return;
    const int width = m_RequestedWidthForScreen;
    m_RequestedWidthForScreen = m_RequestedHeightForScreen;
    m_RequestedHeightForScreen = width;
}

void MiruxScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    // The base gets the request as well; the copies stored below are kept after the base's
    // per-frame step has handled it.
    ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
    m_RequestedWidthForScreen = width;
    m_RequestedHeightForScreen = height;
    // A pending orientation is preferred because the view has not turned yet; e.g. while portrait
    // with landscape pending, 1080x1920 is stored as 1920x1080.
    FitRequestedSizeTo(m_OrientationRequestPending ? m_RequestedOrientationForScreen : m_CurrentOrientation);
}

// Reports success without resizing anything; the shell resizes its view and reports back through
// UpdateFromView.
bool MiruxScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    return true;
}

Resolution MiruxScreenManager::GetCurrentResolution()
{
    Resolution resolution;
    resolution.width = m_CurrentWidth;
    resolution.height = m_CurrentHeight;
    resolution.refreshRate = kScreenRefreshRate;
    return resolution;
}

int MiruxScreenManager::GetSleepTimeout()
{
    return IsIdleTimerEnabled() ? kIdleTimerSleepTimeout : -1;
}

void MiruxScreenManager::SetSleepTimeout(int timeout)
{
    // Any value other than -1, including 0, turns the timer on.
    SetIdleTimerEnabled(timeout != -1);
}

float MiruxScreenManager::GetDPI()
{
    return GetScreenDPI();
}

void MiruxScreenManager::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    m_RequestedOrientationForScreen = orientation;
    // Requesting any other orientation clears the automatic-rotation flag; ClearOrientationRequest
    // leaves the flag alone.
    m_AutoRotationRequested = orientation == kScreenOrientationAutoRotation;
    m_OrientationRequestPending = true;
    // Automatic rotation (5) is neither portrait nor landscape, so the requested size keeps its
    // shape.
    FitRequestedSizeTo(orientation);
}

void MiruxScreenManager::SetScreenOrientation(int)
{
    // Rotation goes through RequestOrientation and the shell; this only logs and leaves the
    // current orientation unchanged.
    ConsolePrint("%s", "DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

int MiruxScreenManager::UpdateFromView(int viewWidth, int viewHeight, int orientation)
{
    m_ViewWidth = viewWidth;
    m_ViewHeight = viewHeight;
    m_CurrentOrientation = orientation;
    // This shell's views report no orientation until they first rotate (a
    // window never does), so an unknown orientation still takes the view's
    // size; only the orientation stays unknown.
    if (orientation == kScreenOrientationUnknown)
    {
        // Unfitted: with no known orientation, the request keeps the shape it was given.
        m_CurrentWidth = m_RequestedWidthForScreen > 0 ? m_RequestedWidthForScreen : viewWidth;
        m_CurrentHeight = m_RequestedHeightForScreen > 0 ? m_RequestedHeightForScreen : viewHeight;
        return kScreenOrientationUnknown;
    }

    // An orientation that contradicts the aspect is replaced; e.g. 1334x750 reported as portrait
    // (1) becomes landscape left (3). Square views and orientations that already agree pass
    // through.
    if (viewHeight < viewWidth && orientation == kScreenOrientationPortrait)
        m_CurrentOrientation = kScreenOrientationLandscapeLeft;
    else if (viewHeight < viewWidth && orientation == kScreenOrientationPortraitUpsideDown)
        m_CurrentOrientation = kScreenOrientationLandscapeRight;
    else if (viewWidth < viewHeight && orientation == kScreenOrientationLandscapeLeft)
        m_CurrentOrientation = kScreenOrientationPortraitUpsideDown;
    else if (viewWidth < viewHeight && orientation == kScreenOrientationLandscapeRight)
        m_CurrentOrientation = kScreenOrientationPortrait;

    // Fitted to the corrected orientation, so a stored request turns with the view; nothing here
    // ever clears the request.
    FitRequestedSizeTo(m_CurrentOrientation);
    // Without a request the size is the view's; with one, the view's size is ignored.
    m_CurrentWidth = m_RequestedWidthForScreen > 0 ? m_RequestedWidthForScreen : viewWidth;
    m_CurrentHeight = m_RequestedHeightForScreen > 0 ? m_RequestedHeightForScreen : viewHeight;
    return m_CurrentOrientation;
}

void MiruxScreenManager::SetCurrentResolution(int width, int height)
{
    // No camera manager exists to hear of the change.
    m_CurrentWidth = width;
    m_CurrentHeight = height;
}

void MiruxScreenManager::GetRenderingSize(int& width, int& height) const
{
    // Each side falls back on its own, so a request with only one positive side still changes only
    // that side.
    width = m_RequestedWidthForScreen > 0 ? m_RequestedWidthForScreen : m_CurrentWidth;
    height = m_RequestedHeightForScreen > 0 ? m_RequestedHeightForScreen : m_CurrentHeight;
}

int MiruxScreenManager::GetOrientationToApply() const
{
    // Makes the same choice as RequestResolution does when it fits the requested size.
    return m_OrientationRequestPending ? m_RequestedOrientationForScreen : m_CurrentOrientation;
}

void MiruxScreenManager::ClearOrientationRequest()
{
    m_OrientationRequestPending = false;
    // Also resetting the requested orientation to unknown keeps a stale value from being read back
    // after the shell has acted.
    m_RequestedOrientationForScreen = kScreenOrientationUnknown;
}

bool MiruxScreenManager::IsOrientationEnabled(int orientation) const
{
    // Orientation n in 1..4 maps to bit n-1 of the base's allowed-autorotation mask; 0, automatic
    // rotation (5) and any other value are never enabled.
    return orientation >= 1 && orientation <= 4 && (GetAllowedAutorotationMask() & (1u << (orientation - 1))) != 0;
}

void MiruxScreenManager::FlushBeforeRotation()
{
    // Skipped while no graphics device exists.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->Flush();
}

// The engine's screen manager on this platform. The screen belongs to the
// shell: the rendering view decides the size and the shell the orientation,
// and the system idle timer stands for a sleep time-out. The manager keeps
// the engine's view of these values in one state record, which the shell
// updates whenever its view changes (UpdateFromView) and reads when it must
// rotate or rebuild its rendering surface. Script requests (a resolution, an
// orientation) are stored here and carried out by the shell; the engine
// never rotates anything itself.
//
// A requested resolution stays for good: each view report makes the current
// size the requested one, fitted to the orientation (a portrait orientation
// gets width <= height, a landscape one width >= height). An orientation
// request stays pending until the shell has carried it out
// (ClearOrientationRequest); a request for automatic rotation (5) sets the
// automatic-rotation flag, which stays until another orientation is requested.
//
// Threading: main thread only.
//
//   MiruxScreenManager screen;
//   SetScreenManager(&screen);
//   const int corrected = screen.UpdateFromView(1334, 750, 1);   // 3
#pragma once

#include "Runtime/Graphics/ScreenManager.h"

class MiruxScreenManager : public ScreenManager
{
public:
    // The request goes to the base's per-frame step too; the requested size
    // is fitted to the pending requested orientation, else the current one.
    void RequestResolution(int width, int height, bool fullScreen, int refreshRate) override;
    // Called by the base's per-frame step: the shell carries sizes out.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    // (current width, current height, 60).
    Resolution GetCurrentResolution() override;
    // -1 while the system idle timer is disabled, else 15.
    int GetSleepTimeout() override;
    // -1 disables the idle timer; any other value enables it.
    void SetSleepTimeout(int timeout) override;
    int GetWidth() override { return m_CurrentWidth; }
    int GetHeight() override { return m_CurrentHeight; }
    // The device's screen density.
    float GetDPI() override;
    void RequestOrientation(int orientation) override;
    int GetScreenOrientation() override { return m_CurrentOrientation; }
    // Refused: prints "DO NOT CALL ScreenManagerIPhone::SetScreenOrientation".
    void SetScreenOrientation(int orientation) override;

    // The view's pixel size and orientation as the shell reports them; the
    // orientation is corrected to agree with the aspect (0 stays 0). Returns
    // the resulting orientation.
    int UpdateFromView(int viewWidth, int viewHeight, int orientation);
    // From the rendering-surface update.
    void SetCurrentResolution(int width, int height);
    // The requested size where there is one, else the current size.
    void GetRenderingSize(int& width, int& height) const;
    // The pending requested orientation, else the current orientation.
    int GetOrientationToApply() const;
    bool IsOrientationRequestPending() const { return m_OrientationRequestPending; }
    bool IsAutoRotationRequested() const { return m_AutoRotationRequested; }
    // The shell has carried the request out.
    void ClearOrientationRequest();
    // Whether automatic rotation may turn to orientation 1 to 4.
    bool IsOrientationEnabled(int orientation) const;
    // Pending graphics work is done before the interface turns.
    void FlushBeforeRotation();

    int GetViewWidth() const { return m_ViewWidth; }
    int GetViewHeight() const { return m_ViewHeight; }

private:
    void FitRequestedSizeTo(int orientation);

    int m_ViewWidth = 0;
    int m_ViewHeight = 0;
    int m_CurrentWidth = 0;
    int m_CurrentHeight = 0;
    int m_CurrentOrientation = kScreenOrientationUnknown;
    int m_RequestedWidthForScreen = -1;
    int m_RequestedHeightForScreen = -1;
    int m_RequestedOrientationForScreen = kScreenOrientationUnknown;
    bool m_OrientationRequestPending = false;
    bool m_AutoRotationRequested = false;
};

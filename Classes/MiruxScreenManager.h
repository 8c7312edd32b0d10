// The engine's screen manager on this platform: the screen is the rendering
// view, so its size is the view's pixel size the view last reported (or the
// script's requested size when one was pending at that report), and the
// screen orientation follows the view. A script's orientation request
// stays pending until the shell has carried it out between frames
// (ClearOrientationRequest); a request for automatic rotation (5) switches
// the screen to auto-rotation instead of a fixed orientation.
//
// Threading: main thread only.
//
//   MiruxScreenManager screen;
//   SetScreenManager(&screen);
//   const int corrected = screen.UpdateFromView(1280, 720, 1);   // 3
#pragma once

#include "Runtime/Graphics/ScreenManager.h"

class MiruxScreenManager : public ScreenManager
{
public:
    int GetWidth() override { return m_Width; }
    int GetHeight() override { return m_Height; }
    int GetViewWidth() const { return m_ViewWidth; }
    int GetViewHeight() const { return m_ViewHeight; }

    // Stores the view's pixel size and its orientation corrected to agree
    // with the aspect (0 stays 0 and changes nothing); returns the corrected
    // one. The screen's size becomes the requested size where one is pending,
    // else the view's.
    int UpdateFromView(int width, int height, int orientation);

    bool IsAutorotating() const;
    bool OrientationChangeRequested() const { return m_RequestedOrientation != kScreenOrientationUnknown; }
    // The pending fixed orientation, else the screen's orientation.
    int GetRequestedOrientationOrCurrent() const;
    // The request counts as carried out: the screen takes it.
    void ClearOrientationRequest();

private:
    int m_ViewWidth = 0;
    int m_ViewHeight = 0;
    int m_Width = 0;
    int m_Height = 0;
    bool m_Autorotating = false;
};

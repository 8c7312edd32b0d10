// What the view controllers and their host ask of the rest of the program:
// the engine's orientation state and settings, the graphics device, the
// on-screen keyboard (MiruxViewControllerServices), and the rendering view's
// rotation calls (MiruxOrientationView). The application controller fills
// them in; tests give fakes.
#pragma once

#include "Platform/Shell/ShellView.h"

class MiruxViewControllerServices
{
public:
    virtual ~MiruxViewControllerServices() {}

    // The engine's screen orientation is auto-rotation.
    virtual bool IsAutorotating() = 0;
    // The player settings allow auto-rotation to orientation 1 to 4.
    virtual bool IsAutorotationAllowed(int orientation) = 0;
    // A script's pending request, else the current screen orientation.
    virtual int GetRequestedOrientation() = 0;
    virtual bool OrientationChangeRequested() = 0;
    virtual void ClearOrientationRequest() = 0;
    // The player setting "useOSAutorotation".
    virtual bool GetUseOSAutorotation() = 0;
    virtual void FlushGraphicsDevice() = 0;
    // Asks the system to turn to the device orientation now.
    virtual void AttemptRotationToDeviceOrientation() = 0;
    // The on-screen keyboard's bracket around an interface turn.
    virtual void StartReorientation() = 0;
    virtual void FinishReorientation() = 0;
};

// The rendering view as the orientation code sees it.
class MiruxOrientationView : public ShellView
{
public:
    MiruxOrientationView(float width, float height) : ShellView(width, height) {}

    virtual void WillRotateToOrientation(int orientation, int fromOrientation) = 0;
    virtual void DidRotate() = 0;
};

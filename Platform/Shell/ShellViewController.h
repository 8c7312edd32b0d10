// The base view controller of the shell layer: owns nothing, shows a view,
// may present another controller, and receives the appearance, layout and
// rotation calls of the window. The default implementations do nothing;
// subclasses call them as they would a superclass.
#pragma once

#include <cstdint>

class ShellView;
class ShellTransitionCoordinator;

// Bit n for interface orientation n.
enum ShellOrientationMask : uint32_t
{
    kShellOrientationMaskPortrait = 1u << 1,
    kShellOrientationMaskPortraitUpsideDown = 1u << 2,
    kShellOrientationMaskLandscapeRight = 1u << 3,
    kShellOrientationMaskLandscapeLeft = 1u << 4,
    kShellOrientationMaskAll = 30,
};

class ShellViewController
{
public:
    virtual ~ShellViewController() {}

    ShellView* GetView() const { return m_View; }
    void SetView(ShellView* view) { m_View = view; }
    ShellViewController* GetPresentedViewController() const { return m_Presented; }
    void SetPresentedViewController(ShellViewController* controller) { m_Presented = controller; }

    // The application's current interface orientation.
    int GetInterfaceOrientation() const;

    virtual bool ShouldAutorotate() { return true; }
    virtual uint32_t SupportedInterfaceOrientations() { return kShellOrientationMaskAll; }

    virtual void ViewWillLayoutSubviews() {}
    virtual void ViewDidLayoutSubviews() {}
    virtual void ViewWillAppear(bool /*animated*/) {}
    virtual void ViewDidAppear(bool /*animated*/) {}
    virtual void ViewWillDisappear(bool /*animated*/) {}
    virtual void ViewDidDisappear(bool /*animated*/) {}

    // The older rotation calls.
    virtual void WillRotateToInterfaceOrientation(int /*orientation*/, double /*duration*/) {}
    virtual void DidRotateFromInterfaceOrientation(int /*orientation*/) {}
    // The newer one; coordinator may be null.
    virtual void ViewWillTransitionToSize(float /*width*/, float /*height*/, ShellTransitionCoordinator* /*coordinator*/) {}

private:
    ShellView* m_View = nullptr;
    ShellViewController* m_Presented = nullptr;
};

// The root view controllers of the shell. MiruxDefaultViewController
// auto-rotates to the orientations the engine allows; the four locked
// controllers each support one orientation and report it to their host when
// they appear. Every controller posts the view notifications and carries out
// rotations through its host (the application controller's view handling).
//
// Threading: main thread only.
//
//   MiruxViewControllerHost host(services, &window, &view);
//   ShellViewController* root = host.CreateRootViewController();
#pragma once

#include <cstdint>

#include "Platform/Shell/ShellViewController.h"

class MiruxViewControllerHost;
class ShellBundle;

class MiruxViewControllerBase : public ShellViewController
{
public:
    explicit MiruxViewControllerBase(MiruxViewControllerHost& host) : m_Host(host) {}

    bool ShouldAutorotate() override { return true; }
    // All four edges.
    int PreferredScreenEdgesDeferringSystemGestures() const { return 15; }
    // From the main bundle's information, read at the first call and kept
    // for the process.
    bool PrefersStatusBarHidden() const;
    int PreferredStatusBarStyle() const;
    // The readings behind them: hidden unless "UIStatusBarHidden" says
    // otherwise; style 1 (light content) for "UIStatusBarStyleLightContent".
    static bool ReadStatusBarHidden(const ShellBundle& bundle);
    static int ReadStatusBarStyle(const ShellBundle& bundle);

    void ViewWillLayoutSubviews() override;
    void ViewDidLayoutSubviews() override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;

    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;
    // Acts only when the controller supports the orientation the transition
    // leads to; a later completion of the coordinator finishes the turn.
    void ViewWillTransitionToSize(float width, float height, ShellTransitionCoordinator* coordinator) override;

protected:
    MiruxViewControllerHost& m_Host;
};

class MiruxDefaultViewController : public MiruxViewControllerBase
{
public:
    explicit MiruxDefaultViewController(MiruxViewControllerHost& host) : MiruxViewControllerBase(host) {}

    // The orientations the engine allows for auto-rotation; asserts when the
    // engine does not auto-rotate.
    uint32_t SupportedInterfaceOrientations() override;
};

// A controller locked to one orientation.
class MiruxLockedViewController : public MiruxViewControllerBase
{
public:
    MiruxLockedViewController(MiruxViewControllerHost& host, int orientation) : MiruxViewControllerBase(host), m_Orientation(orientation) {}

    int GetLockedOrientation() const { return m_Orientation; }
    uint32_t SupportedInterfaceOrientations() override;
    // Tells the host the interface now has this controller's orientation.
    void ViewWillAppear(bool animated) override;

private:
    int m_Orientation;
};

class MiruxPortraitOnlyViewController : public MiruxLockedViewController
{
public:
    explicit MiruxPortraitOnlyViewController(MiruxViewControllerHost& host) : MiruxLockedViewController(host, 1) {}
};

class MiruxPortraitUpsideDownOnlyViewController : public MiruxLockedViewController
{
public:
    explicit MiruxPortraitUpsideDownOnlyViewController(MiruxViewControllerHost& host) : MiruxLockedViewController(host, 2) {}
};

class MiruxLandscapeRightOnlyViewController : public MiruxLockedViewController
{
public:
    explicit MiruxLandscapeRightOnlyViewController(MiruxViewControllerHost& host) : MiruxLockedViewController(host, 3) {}
};

class MiruxLandscapeLeftOnlyViewController : public MiruxLockedViewController
{
public:
    explicit MiruxLandscapeLeftOnlyViewController(MiruxViewControllerHost& host) : MiruxLockedViewController(host, 4) {}
};

// The view handling of the application controller: it owns the cache of
// root view controllers (index 0 the auto-rotating one, 1 to 4 the locked
// controller of that orientation, each made on first use and kept), chooses
// the root controller, swaps it in the window and carries out the engine's
// orientation requests between frames.
//
// Threading: main thread only. The window, the rendering view and the
// services outlive the host.
//
//   MiruxViewControllerHost host(services, &window, &renderingView);
//   host.SetRootController(host.CreateRootViewController());
//   host.WillStartWithViewController(host.GetRootController());
//   ...
//   host.CheckOrientationRequest();   // each frame
#pragma once

#include <memory>

class ShellView;
class ShellViewController;
class ShellWindow;
class MiruxOrientationView;
class MiruxViewControllerServices;

class MiruxViewControllerHost
{
public:
    MiruxViewControllerHost(MiruxViewControllerServices& services, ShellWindow* window, MiruxOrientationView* miruxView);
    virtual ~MiruxViewControllerHost();

    MiruxViewControllerServices& GetServices() { return m_Services; }
    ShellWindow* GetWindow() const { return m_Window; }
    MiruxOrientationView* GetMiruxView() const { return m_MiruxView; }
    ShellView* GetRootView() const { return m_RootView; }
    ShellViewController* GetRootController() const { return m_RootController; }
    void SetRootController(ShellViewController* controller) { m_RootController = controller; }
    int GetCurrentOrientation() const { return m_CurOrientation; }
    bool IsEngineInitialized() const { return m_EngineInitialized; }
    void SetEngineInitialized(bool initialized) { m_EngineInitialized = initialized; }

    // Factories a subclass may replace; the host owns what they return.
    virtual ShellViewController* CreateMiruxViewControllerDefault();
    // 1 to 4; anything else asserts and gives null.
    virtual ShellViewController* CreateMiruxViewControllerForOrientation(int orientation);

    // The cached locked controller of orientation 1 to 4; 0 or another
    // number asserts and gives null.
    ShellViewController* CreateRootViewControllerForOrientation(int orientation);
    ShellViewController* CreateRootViewController();
    // The window's root followed through what each controller presents.
    ShellViewController* TopMostController() const;

    // Makes the rendering view the root view, shown by the root controller.
    void WillStartWithViewController(ShellViewController* controller);
    virtual void WillTransitionToViewController(ShellViewController* toController, ShellViewController* fromController);
    void TransitionToViewController(ShellViewController* controller);

    void UpdateAppOrientation(int orientation);
    void InterfaceWillChangeOrientationTo(int orientation);
    void InterfaceDidChangeOrientationFrom(int orientation);

    // Carries out a pending orientation request of the engine.
    void CheckOrientationRequest();
    // Forces the interface to orientation 1 to 4 through a locked controller.
    void OrientInterface(int orientation);
    void OrientMirux(int orientation) { OrientInterface(orientation); }

    // Posts a view notification with the root controller as object.
    void PostViewNotification(const char* name);

private:
    enum { kControllerCacheSize = 5 };

    MiruxViewControllerServices& m_Services;
    ShellWindow* m_Window;
    MiruxOrientationView* m_MiruxView;
    ShellView* m_RootView = nullptr;
    ShellViewController* m_RootController = nullptr;
    std::unique_ptr<ShellViewController> m_ViewControllerForOrientation[kControllerCacheSize];
    int m_CurOrientation = 0;
    bool m_EngineInitialized = false;
};

/*
 * Creates and caches the root view controllers: slot 0 holds the auto-rotating controller, and
 * slots 1 to 4 each hold a controller locked to that orientation. All are created lazily and owned
 * through unique_ptr. TransitionToViewController swaps the window's root and moves the root view
 * onto the new controller. Orientation requests from the services are handled in
 * CheckOrientationRequest. The host keeps the current interface orientation in m_CurOrientation
 * and passes every change to the rendering view as a will/did pair.
 */
#include "Classes/UI/MiruxViewControllerHost.h"

#include "Classes/UI/MiruxViewControllerBase.h"
#include "Classes/UI/MiruxViewControllerNotifications.h"
#include "Classes/UI/MiruxViewControllerServices.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Logging/LogAssert.h"

MiruxViewControllerHost::MiruxViewControllerHost(MiruxViewControllerServices& services, ShellWindow* window, MiruxOrientationView* miruxView)
    : m_Services(services)
    , m_Window(window)
    , m_MiruxView(miruxView)
{
}

MiruxViewControllerHost::~MiruxViewControllerHost()
{
    // The window must not keep pointing at a controller we free.
    if (m_Window != nullptr)
    {
        for (const std::unique_ptr<ShellViewController>& controller : m_ViewControllerForOrientation)
        {
            // Only controllers held in the cache are detached; a root set from elsewhere is left
            // in place.
            if (controller && m_Window->GetRootViewController() == controller.get())
                m_Window->SetRootViewController(nullptr);
        }
    }
}

ShellViewController* MiruxViewControllerHost::CreateMiruxViewControllerDefault()
{
    return new MiruxDefaultViewController(*this);
}

ShellViewController* MiruxViewControllerHost::CreateMiruxViewControllerForOrientation(int orientation)
{
    switch (orientation)
    {
        case kInterfaceOrientationPortrait: return new MiruxPortraitOnlyViewController(*this);
        case kInterfaceOrientationPortraitUpsideDown: return new MiruxPortraitUpsideDownOnlyViewController(*this);
        case kInterfaceOrientationLandscapeRight: return new MiruxLandscapeRightOnlyViewController(*this);
        case kInterfaceOrientationLandscapeLeft: return new MiruxLandscapeLeftOnlyViewController(*this);
        default:
            // Any other value asserts and yields null, which callers treat as no controller.
            AssertString("bad UIInterfaceOrientation provided");
            return nullptr;
    }
}

ShellViewController* MiruxViewControllerHost::CreateRootViewControllerForOrientation(int orientation)
{
    // The cache has slots 1 to 4 only: any other number would index past it.
    if (orientation < kInterfaceOrientationPortrait || orientation > kInterfaceOrientationLandscapeLeft)
    {
        AssertString("Bad UIInterfaceOrientation provided");
        return nullptr;
    }
    std::unique_ptr<ShellViewController>& cached = m_ViewControllerForOrientation[orientation];
    // Created once per slot and reused, so repeated requests return the same controller.
    if (!cached)
        cached.reset(CreateMiruxViewControllerForOrientation(orientation));
    return cached.get();
}

ShellViewController* MiruxViewControllerHost::CreateRootViewController()
{
    ShellViewController* controller = nullptr;
    if (m_Services.IsAutorotating())
    {
        std::unique_ptr<ShellViewController>& cached = m_ViewControllerForOrientation[0];
        if (!cached)
            cached.reset(CreateMiruxViewControllerDefault());
        controller = cached.get();
    }
    // Also reached when the engine does not auto-rotate; the requested orientation then selects a
    // locked controller.
    if (controller == nullptr)
        controller = CreateRootViewControllerForOrientation(ClampOrientation(m_Services.GetRequestedOrientation()));

    // Only the first root controller sets the app orientation; later calls leave m_CurOrientation
    // alone.
    if (m_CurOrientation == kInterfaceOrientationUnknown && controller != nullptr)
        UpdateAppOrientation(ClampOrientation(controller->GetInterfaceOrientation()));
    return controller;
}

ShellViewController* MiruxViewControllerHost::TopMostController() const
{
    ShellViewController* controller = m_Window != nullptr ? m_Window->GetRootViewController() : nullptr;
    // Follows the chain of presented controllers down to the deepest one.
    while (controller != nullptr && controller->GetPresentedViewController() != nullptr)
        controller = controller->GetPresentedViewController();
    return controller;
}

void MiruxViewControllerHost::WillStartWithViewController(ShellViewController* /*controller*/)
{
    if (m_MiruxView != nullptr)
    {
        m_MiruxView->SetContentScaleFactor(ShellScreen::Main().GetScale());
        m_MiruxView->SetAutoresizingMask(kShellAutoresizingFlexibleWidth | kShellAutoresizingFlexibleHeight);
    }
    // The root view is recorded even when there is no rendering view, and it is handed to a root
    // controller that already exists.
    m_RootView = m_MiruxView;
    if (m_RootController != nullptr)
        m_RootController->SetView(m_RootView);
}

void MiruxViewControllerHost::WillTransitionToViewController(ShellViewController* /*toController*/, ShellViewController* /*fromController*/)
{
}

void MiruxViewControllerHost::TransitionToViewController(ShellViewController* controller)
{
    WillTransitionToViewController(controller, m_RootController);
    if (m_Window == nullptr)
    {
        AssertString("_window should be inited at this point");
        return;
    }
    // The window stays hidden during the swap, and the old controller releases the view before the
    // new one takes it, so the view is never attached to both.
    m_Window->SetHidden(true);
    if (m_RootController != nullptr)
        m_RootController->SetView(nullptr);
    m_Window->SetRootViewController(nullptr);
    m_Window->SetRootViewController(controller);
    m_RootController = controller;
    if (m_RootController != nullptr)
        m_RootController->SetView(m_RootView);
    m_Window->SetHidden(false);
    m_Window->MakeKeyAndVisible();
    m_Window->LayoutSubviews();
}

void MiruxViewControllerHost::UpdateAppOrientation(int orientation)
{
    m_CurOrientation = orientation;
    if (m_MiruxView != nullptr)
    {
        // Passing Unknown makes the view adopt the orientation directly instead of applying a
        // turn.
        m_MiruxView->WillRotateToOrientation(orientation, kInterfaceOrientationUnknown);
        m_MiruxView->DidRotate();
    }
}

void MiruxViewControllerHost::InterfaceWillChangeOrientationTo(int orientation)
{
    // The old value is kept so the view can compute the turn from it.
    const int oldOrientation = m_CurOrientation;
    m_CurOrientation = orientation;
    if (m_MiruxView != nullptr)
        m_MiruxView->WillRotateToOrientation(orientation, oldOrientation);
}

void MiruxViewControllerHost::InterfaceDidChangeOrientationFrom(int /*orientation*/)
{
    if (m_MiruxView != nullptr)
        m_MiruxView->DidRotate();
}

void MiruxViewControllerHost::CheckOrientationRequest()
{
    // Does nothing unless a change was requested; when one was, both branches end by clearing the
    // request.
    if (!m_Services.OrientationChangeRequested())
        return;
    if (m_Services.IsAutorotating())
    {
        // Switches only when the auto-rotating controller is not already the root; if it is, the
        // request is simply cleared.
        if (!m_ViewControllerForOrientation[0] || m_RootController != m_ViewControllerForOrientation[0].get())
        {
            TransitionToViewController(CreateRootViewController());
            m_Services.AttemptRotationToDeviceOrientation();
        }
    }
    else
    {
        OrientInterface(ClampOrientation(m_Services.GetRequestedOrientation()));
    }
    m_Services.ClearOrientationRequest();
}

void MiruxViewControllerHost::OrientInterface(int orientation)
{
    const bool autorotatingRoot = m_ViewControllerForOrientation[0] && m_RootController == m_ViewControllerForOrientation[0].get();
    // An auto-rotating root is still replaced by the locked controller even when the orientation
    // is unchanged.
    if (orientation == m_CurOrientation && !autorotatingRoot)
        return;
    // Only a locked controller can force an orientation; without one of that
    // number there is nothing to turn to.
    ShellViewController* controller = CreateRootViewControllerForOrientation(orientation);
    if (controller == nullptr)
        return;

    // The graphics device is flushed only once the engine is initialised.
    if (m_EngineInitialized)
        m_Services.FlushGraphicsDevice();
    m_Services.StartReorientation();
    const int oldOrientation = m_CurOrientation;
    // The will step runs before the root swap and the did step after it, so the view's orientation
    // is set before layout and the rebuild check runs after it.
    InterfaceWillChangeOrientationTo(orientation);
    TransitionToViewController(controller);
    InterfaceDidChangeOrientationFrom(oldOrientation);
    ShellApplication::Shared().SetStatusBarOrientation(orientation);
    m_Services.FinishReorientation();
}

void MiruxViewControllerHost::PostViewNotification(const char* name)
{
    ::PostViewNotification(name, m_RootController);
}

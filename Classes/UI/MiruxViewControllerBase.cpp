/*
 * Root view controllers that read the status-bar preferences once from the main bundle's
 * information. Each lifecycle override calls the base class first, then posts its notification
 * through the host. Rotations arrive by two paths: the will/did pair, and a size transition with a
 * coordinator. Each path disables system animations unless the engine uses OS autorotation,
 * brackets the change with StartReorientation and FinishReorientation, and has the host update the
 * view's orientation. The default controller builds its orientation mask from the engine's allowed
 * orientations; a locked controller reports a single orientation.
 */
#include "Classes/UI/MiruxViewControllerBase.h"

#include "Classes/UI/MiruxViewControllerHost.h"
#include "Classes/UI/MiruxViewControllerNotifications.h"
#include "Classes/UI/MiruxViewControllerServices.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellBundle.h"
#include "Platform/Shell/ShellTransitionCoordinator.h"
#include "Platform/Shell/ShellView.h"
#include "Runtime/Logging/LogAssert.h"

bool MiruxViewControllerBase::ReadStatusBarHidden(const ShellBundle& bundle)
{
    // A missing key defaults to hidden.
    return bundle.HasInfo("UIStatusBarHidden") ? bundle.GetInfoBool("UIStatusBarHidden") : true;
}

int MiruxViewControllerBase::ReadStatusBarStyle(const ShellBundle& bundle)
{
    // Any other value, including a missing key, gives 0.
    return bundle.GetInfoString("UIStatusBarStyle") == "UIStatusBarStyleLightContent" ? 1 : 0;
}

bool MiruxViewControllerBase::PrefersStatusBarHidden() const
{
    // A function-local static: the first call on any controller reads the bundle, and every later
    // call returns that value.
    static const bool hidden = ReadStatusBarHidden(ShellBundle::Main());
    return hidden;
}

int MiruxViewControllerBase::PreferredStatusBarStyle() const
{
    static const int style = ReadStatusBarStyle(ShellBundle::Main());
    return style;
}

void MiruxViewControllerBase::ViewWillLayoutSubviews()
{
    ShellViewController::ViewWillLayoutSubviews();
    m_Host.PostViewNotification(kMiruxViewWillLayoutSubviews);
}

void MiruxViewControllerBase::ViewDidLayoutSubviews()
{
    ShellViewController::ViewDidLayoutSubviews();
    m_Host.PostViewNotification(kMiruxViewDidLayoutSubviews);
}

void MiruxViewControllerBase::ViewWillDisappear(bool animated)
{
    ShellViewController::ViewWillDisappear(animated);
    m_Host.PostViewNotification(kMiruxViewWillDisappear);
}

void MiruxViewControllerBase::ViewDidDisappear(bool animated)
{
    ShellViewController::ViewDidDisappear(animated);
    m_Host.PostViewNotification(kMiruxViewDidDisappear);
}

void MiruxViewControllerBase::ViewWillAppear(bool animated)
{
    ShellViewController::ViewWillAppear(animated);
    m_Host.PostViewNotification(kMiruxViewWillAppear);
}

void MiruxViewControllerBase::ViewDidAppear(bool animated)
{
    ShellViewController::ViewDidAppear(animated);
    m_Host.PostViewNotification(kMiruxViewDidAppear);
}

void MiruxViewControllerBase::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    MiruxViewControllerServices& services = m_Host.GetServices();
    // Re-enabled unconditionally at the end of DidRotateFromInterfaceOrientation, whatever its
    // earlier state.
    ShellApplication::Shared().SetAnimationsEnabled(services.GetUseOSAutorotation());
    m_Host.InterfaceWillChangeOrientationTo(orientation);
    services.StartReorientation();
    m_Host.PostViewNotification(kMiruxInterfaceWillChangeOrientation);
    ShellViewController::WillRotateToInterfaceOrientation(orientation, duration);
}

void MiruxViewControllerBase::DidRotateFromInterfaceOrientation(int orientation)
{
    MiruxViewControllerServices& services = m_Host.GetServices();
    // The layout runs first so that a size change it marks on the rendering view is seen by the
    // rotation finish the host triggers next.
    if (GetView() != nullptr)
        GetView()->LayoutSubviews();
    m_Host.InterfaceDidChangeOrientationFrom(orientation);
    services.FinishReorientation();
    ShellApplication::Shared().SetAnimationsEnabled(true);
    m_Host.PostViewNotification(kMiruxInterfaceDidChangeOrientation);
    ShellViewController::DidRotateFromInterfaceOrientation(orientation);
}

void MiruxViewControllerBase::ViewWillTransitionToSize(float width, float height, ShellTransitionCoordinator* coordinator)
{
    const int from = ClampOrientation(GetInterfaceOrientation());
    // Without a coordinator a zero transform is used.
    const AffineTransform target = coordinator != nullptr ? coordinator->GetTargetTransform() : AffineTransform::Zero();
    const int to = OrientationAfterTransform(from, target);
    // When the target orientation is unsupported, only the base class is told.
    if ((SupportedInterfaceOrientations() & OrientationMaskBit(to)) != 0)
    {
        MiruxViewControllerServices& services = m_Host.GetServices();
        ShellApplication::Shared().SetAnimationsEnabled(services.GetUseOSAutorotation());
        services.StartReorientation();
        m_Host.InterfaceWillChangeOrientationTo(to);
        if (coordinator != nullptr)
        {
            MiruxViewControllerHost& host = m_Host;
            // The completion marks the view for layout instead of laying it out, then tells the
            // host and ends the reorientation; without a coordinator these steps do not run here.
            coordinator->AnimateAlongsideTransition(ShellTransitionCoordinator::Block(), [this, &host, from]()
            {
                if (GetView() != nullptr)
                    GetView()->SetNeedsLayout();
                host.InterfaceDidChangeOrientationFrom(from);
                host.GetServices().FinishReorientation();
                ShellApplication::Shared().SetAnimationsEnabled(true);
            });
        }
    }
    ShellViewController::ViewWillTransitionToSize(width, height, coordinator);
}

uint32_t MiruxDefaultViewController::SupportedInterfaceOrientations()
{
    MiruxViewControllerServices& services = m_Host.GetServices();
    // The assertion does not stop the method; the mask is still built.
    if (!services.IsAutorotating())
        AssertString("MiruxDefaultViewController should be used only if mirux is set to autorotate");
    uint32_t mask = 0;
    // Covers orientation values 1 to 4; example: if only portrait (1) and landscape left (4) are
    // allowed, the mask holds those two bits.
    for (int orientation = kInterfaceOrientationPortrait; orientation <= kInterfaceOrientationLandscapeLeft; ++orientation)
    {
        if (services.IsAutorotationAllowed(orientation))
            mask |= OrientationMaskBit(orientation);
    }
    return mask;
}

uint32_t MiruxLockedViewController::SupportedInterfaceOrientations()
{
    return OrientationMaskBit(m_Orientation);
}

void MiruxLockedViewController::ViewWillAppear(bool animated)
{
    // The host is told first, so the appear notification is posted after the orientation is
    // updated.
    m_Host.UpdateAppOrientation(m_Orientation);
    MiruxViewControllerBase::ViewWillAppear(animated);
}

/*
 * Keeps a window's root controller, its stack of subviews (the last one is frontmost) and its
 * hidden and key flags, and sends controllers their will/did appear and disappear pairs only while
 * the window is visible. The interface orientation is not stored here: SetRootViewController and
 * SimulateRotation read and write it on the shared ShellApplication. SimulateRotation hands the
 * root a coordinator on the stack and completes it only after the orientation and sizes have
 * changed.
 */
#include "Platform/Shell/ShellWindow.h"

#include <algorithm>
#include <cmath>

#include "Platform/Shell/AffineTransform.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellTransitionCoordinator.h"
#include "Platform/Shell/ShellView.h"
#include "Platform/Shell/ShellViewController.h"

namespace
{
// The angle the interface of an orientation is turned by, in radians.
double ShellWindowInterfaceAngle(int orientation)
{
    // Portrait (1) and any unknown value give 0; SimulateRotation subtracts the old angle from the
    // new, so 1 to 3 turns by π/2 and 3 to 4 by -π.
    switch (orientation)
    {
        case 2: return M_PI;
        case 3: return M_PI / 2.0;
        case 4: return -M_PI / 2.0;
        default: return 0.0;
    }
}

bool ShellWindowIsLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}
}

void ShellWindow::SetRootViewController(ShellViewController* controller)
{
    // Setting the same controller again sends no calls.
    if (controller == m_RootViewController)
        return;
    if (!m_Hidden)
        Disappear(m_RootViewController);
    m_RootViewController = controller;
    if (controller == nullptr)
        return;

    ShellApplication& application = ShellApplication::Shared();
    const uint32_t supported = controller->SupportedInterfaceOrientations();
    // When the current orientation's bit is unsupported, the lowest-numbered supported orientation
    // in 1 to 4 is chosen, and with none supported the orientation stays. A landscape-left-only
    // mask (bit 4) from portrait picks 4. This runs before Appear, so the new root appears in an
    // orientation it accepts.
    if ((supported & (1u << application.GetStatusBarOrientation())) == 0)
    {
        for (int orientation = 1; orientation <= 4; ++orientation)
        {
            if (supported & (1u << orientation))
            {
                application.SetStatusBarOrientation(orientation);
                break;
            }
        }
    }
    if (!m_Hidden)
        Appear(controller);
}

void ShellWindow::SetHidden(bool hidden)
{
    if (hidden == m_Hidden)
        return;
    m_Hidden = hidden;
    if (hidden)
    {
        // Hiding also drops key status; MakeKeyAndVisible restores both.
        m_Key = false;
        Disappear(m_RootViewController);
    }
    else
    {
        Appear(m_RootViewController);
    }
}

void ShellWindow::MakeKeyAndVisible()
{
    SetHidden(false);
    m_Key = true;
}

void ShellWindow::AddSubview(ShellView* view)
{
    if (view == nullptr || std::find(m_Subviews.begin(), m_Subviews.end(), view) != m_Subviews.end())
        return;
    m_Subviews.push_back(view);
}

void ShellWindow::BringSubviewToFront(ShellView* view)
{
    std::vector<ShellView*>::iterator it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    if (it == m_Subviews.end())
        return;
    m_Subviews.erase(it);
    m_Subviews.push_back(view);
}

void ShellWindow::RemoveSubview(ShellView* view)
{
    std::vector<ShellView*>::iterator it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    if (it != m_Subviews.end())
        m_Subviews.erase(it);
}

void ShellWindow::LayoutSubviews()
{
    ShellViewController* root = m_RootViewController;
    if (root != nullptr)
        root->ViewWillLayoutSubviews();
    if (root != nullptr && root->GetView() != nullptr)
        root->GetView()->LayoutSubviews();
    if (root != nullptr)
        root->ViewDidLayoutSubviews();
}

bool ShellWindow::SimulateRotation(int orientation)
{
    ShellViewController* root = m_RootViewController;
    if (root == nullptr || orientation < 1 || orientation > 4)
        return false;
    ShellApplication& application = ShellApplication::Shared();
    const int from = application.GetStatusBarOrientation();
    if (from == orientation || !root->ShouldAutorotate() || (root->SupportedInterfaceOrientations() & (1u << orientation)) == 0)
        return false;

    // Only a portrait/landscape switch swaps the sides: 320x480 turned to 3 gives 480x320, and 3
    // to 4 keeps 480x320.
    const bool turnsSides = ShellWindowIsLandscape(from) != ShellWindowIsLandscape(orientation);
    const float width = turnsSides ? m_Height : m_Width;
    const float height = turnsSides ? m_Width : m_Height;
    ShellTransitionCoordinator coordinator(AffineTransform::MakeRotation(ShellWindowInterfaceAngle(orientation) - ShellWindowInterfaceAngle(from)));
    // The controller is told before anything changes, so during this call the old orientation and
    // size are still current.
    root->ViewWillTransitionToSize(width, height, &coordinator);

    application.SetStatusBarOrientation(orientation);
    m_Width = width;
    m_Height = height;
    if (root->GetView() != nullptr)
        root->GetView()->SetBounds(width, height);
    // Completions run last, after orientation and sizes are set; the coordinator lives on this
    // stack, so blocks must be registered during ViewWillTransitionToSize.
    coordinator.Complete();
    return true;
}

void ShellWindow::Appear(ShellViewController* controller)
{
    if (controller == nullptr)
        return;
    controller->ViewWillAppear(false);
    controller->ViewDidAppear(false);
}

void ShellWindow::Disappear(ShellViewController* controller)
{
    if (controller == nullptr)
        return;
    controller->ViewWillDisappear(false);
    controller->ViewDidDisappear(false);
}

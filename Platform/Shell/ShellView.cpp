/*
 * Keeps a view's size and pending-layout flag, and routes the shell's touches to the frontmost
 * subview of the key window.
 */
#include "Platform/Shell/ShellView.h"

#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellWindow.h"

void ShellView::SetBounds(float width, float height)
{
    // Only a real size change marks layout; equal bounds leave the flag as it was.
    if (width != m_Width || height != m_Height)
        m_NeedsLayout = true;
    m_Width = width;
    m_Height = height;
}

void ShellView::LayoutIfNeeded()
{
    // The flag is cleared only by the base LayoutSubviews, so an override that never calls it
    // leaves layout pending.
    if (m_NeedsLayout)
        LayoutSubviews();
}

bool ShellDeliverTouches(ShellWindow& window, const std::vector<ShellTouch>& touches)
{
    if (touches.empty() || !window.IsKeyWindow() || window.GetSubviews().empty())
        return false;
    if (ShellApplication::Shared().IsIgnoringInteractionEvents())
        return false;
    ShellView* view = window.GetSubviews().back();
    // The first touch's phase picks the handler for the whole batch, and stationary touches go to
    // TouchesMoved; the last subview is the one that receives them, with no hit-testing by
    // location.
    switch (touches.front().phase)
    {
        case kShellTouchBegan: view->TouchesBegan(touches); break;
        case kShellTouchMoved:
        case kShellTouchStationary: view->TouchesMoved(touches); break;
        case kShellTouchEnded: view->TouchesEnded(touches); break;
        case kShellTouchCancelled: view->TouchesCancelled(touches); break;
    }
    return true;
}

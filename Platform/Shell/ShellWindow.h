// The shell's window: holds the root view controller and the views added to
// it, tells controllers when they appear and disappear, lays them out, and
// stands in for the device turning (SimulateRotation).
#pragma once

#include <vector>

class ShellView;
class ShellViewController;

class ShellWindow
{
public:
    ShellWindow(float width, float height) : m_Width(width), m_Height(height) {}

    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }

    ShellViewController* GetRootViewController() const { return m_RootViewController; }
    // While the window is visible the old root disappears and the new one
    // appears; a locked controller turns the interface to an orientation it
    // supports, as the system would.
    void SetRootViewController(ShellViewController* controller);

    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden);
    bool IsKeyWindow() const { return m_Key; }
    void MakeKeyAndVisible();

    void AddSubview(ShellView* view);
    void BringSubviewToFront(ShellView* view);
    // Does nothing when view is not a subview.
    void RemoveSubview(ShellView* view);
    const std::vector<ShellView*>& GetSubviews() const { return m_Subviews; }

    // The root controller's will/did-layout calls around its view's layout.
    void LayoutSubviews();

    // The device turned to orientation (1 to 4): when the root controller
    // auto-rotates and supports it, the controller gets the size-change call
    // with the rotation, the interface orientation changes, the window and
    // the root view take the turned size and the transition completes.
    // False when nothing turned.
    bool SimulateRotation(int orientation);

private:
    void Appear(ShellViewController* controller);
    void Disappear(ShellViewController* controller);

    float m_Width;
    float m_Height;
    ShellViewController* m_RootViewController = nullptr;
    std::vector<ShellView*> m_Subviews;
    bool m_Hidden = true;
    bool m_Key = false;
};

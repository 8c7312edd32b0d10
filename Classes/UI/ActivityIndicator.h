// The spinning indicator shown over the launch splash until the first scene
// starts loading. Its style is the bundle's "Mirux_LoadingActivityIndicatorStyle"
// (written from the player setting); a missing key means no indicator.
// There is no drawing yet: the indicator is a view holding its style, its
// parent and whether it animates.
//
// Threading: main thread only. At most one indicator exists at a time.
//
//   ShowActivityIndicator(splashView, ReadActivityIndicatorStyle(ShellBundle::Main()));
//   ...
//   HideActivityIndicator();
#pragma once

#include "Platform/Shell/ShellView.h"

class ShellBundle;

class ActivityIndicator : public ShellView
{
public:
    explicit ActivityIndicator(int style);

    // The current indicator, null when none.
    static ActivityIndicator* Instance();

    int GetStyle() const { return m_Style; }
    ShellView* GetParent() const { return _parent; }
    bool IsAnimating() const { return m_Animating; }
    float GetCenterX() const { return m_CenterX; }
    float GetCenterY() const { return m_CenterY; }

    // Remembers the parent, joins it and starts animating.
    void Show(ShellView* parent);
    void StopAnimating() { m_Animating = false; }
    void RemoveFromSuperview() { _parent = nullptr; }
    // Centred in the parent.
    void LayoutSubviews() override;

private:
    int m_Style;
    ShellView* _parent = nullptr;
    bool m_Animating = false;
    float m_CenterX = 0.0f;
    float m_CenterY = 0.0f;
};

// The style from the bundle's information: its integer value, -1 when the
// key is missing.
int ReadActivityIndicatorStyle(const ShellBundle& bundle);

// Creates and shows the indicator over parent when none exists and style is
// 0 or more; a style of -1 or a null parent shows nothing.
void ShowActivityIndicator(ShellView* parent, int style);
// Stops, detaches and forgets the current indicator, if any.
void HideActivityIndicator();

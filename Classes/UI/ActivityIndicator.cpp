/*
 * Keeps at most one ActivityIndicator, owned by a function-local static unique_ptr.
 * ShowActivityIndicator creates it, sets the main screen's scale and shows it over a parent.
 * HideActivityIndicator stops, detaches and destroys it, and Instance exposes it meanwhile. Layout
 * centres it on the parent's size, and ReadActivityIndicatorStyle turns the bundle's info string
 * into the style number.
 */
#include "Classes/UI/ActivityIndicator.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "Platform/Shell/ShellBundle.h"
#include "Platform/Shell/ShellScreen.h"
#include "Runtime/Utilities/StringHelpers.h"

namespace
{
std::unique_ptr<ActivityIndicator>& CurrentActivityIndicator()
{
    static std::unique_ptr<ActivityIndicator> indicator;
    return indicator;
}
}

ActivityIndicator::ActivityIndicator(int style)
    : ShellView(0.0f, 0.0f)
    , m_Style(style)
{
}

ActivityIndicator* ActivityIndicator::Instance()
{
    return CurrentActivityIndicator().get();
}

void ActivityIndicator::Show(ShellView* parent)
{
    _parent = parent;
    SetNeedsLayout();
    m_Animating = true;
}

void ActivityIndicator::LayoutSubviews()
{
    ShellView::LayoutSubviews();
    if (_parent == nullptr)
        return;
    // The centre is half the parent's size in the parent's coordinates: a 320 by 480 parent gives
    // (160, 240).
    m_CenterX = _parent->GetWidth() / 2.0f;
    m_CenterY = _parent->GetHeight() / 2.0f;
}

int ReadActivityIndicatorStyle(const ShellBundle& bundle)
{
    const char* const key = "Mirux_LoadingActivityIndicatorStyle";
    if (!bundle.HasInfo(key))
        return -1;
    // StringToInt saturates at the long range; the style is an int.
    const long value = StringToInt(bundle.GetInfoString(key).c_str());
    // Clamps into int range: 5000000000 becomes INT_MAX. A negative value such as -3 passes
    // through unchanged and then shows no indicator.
    return static_cast<int>(std::min<long>(std::max<long>(value, INT_MIN), INT_MAX));
}

void ShowActivityIndicator(ShellView* parent, int style)
{
    std::unique_ptr<ActivityIndicator>& current = CurrentActivityIndicator();
    // A second show while one exists is ignored and keeps the first indicator's style and parent.
    if (current != nullptr || style < 0 || parent == nullptr)
        return;
    current.reset(new ActivityIndicator(style));
    current->SetContentScaleFactor(ShellScreen::Main().GetScale());
    current->Show(parent);
}

void HideActivityIndicator()
{
    std::unique_ptr<ActivityIndicator>& current = CurrentActivityIndicator();
    if (current == nullptr)
        return;
    current->StopAnimating();
    current->RemoveFromSuperview();
    // Destroyed only after it has been stopped and detached.
    current.reset();
}

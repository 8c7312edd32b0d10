#include "Classes/UI/ActivityIndicator.h"

#include <cctype>
#include <climits>
#include <memory>
#include <string>

#include "Platform/Shell/ShellBundle.h"
#include "Platform/Shell/ShellScreen.h"

namespace
{
std::unique_ptr<ActivityIndicator>& CurrentActivityIndicator()
{
    static std::unique_ptr<ActivityIndicator> indicator;
    return indicator;
}

// The platform's integer reading of a text: leading blanks, an optional
// sign, then digits; 0 when there are none; saturated at the int range.
int ActivityIndicatorParseInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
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
    m_CenterX = _parent->GetWidth() / 2.0f;
    m_CenterY = _parent->GetHeight() / 2.0f;
}

int ReadActivityIndicatorStyle(const ShellBundle& bundle)
{
    const char* const key = "Mirux_LoadingActivityIndicatorStyle";
    if (!bundle.HasInfo(key))
        return -1;
    return ActivityIndicatorParseInteger(bundle.GetInfoString(key));
}

void ShowActivityIndicator(ShellView* parent, int style)
{
    std::unique_ptr<ActivityIndicator>& current = CurrentActivityIndicator();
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
    current.reset();
}

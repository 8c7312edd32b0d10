/*
 * Shows a launch splash over a window until it is hidden, choosing between a launch storyboard and
 * a launch image for the screen and orientation. All state lives in one process-wide
 * SplashProcessState. ShowLaunchSplash stores the platform callbacks and creates the controller,
 * whose Create reads the bundle's settings into the flags, builds the SplashScreen and attaches
 * it. Rotation callbacks then either reload the image of a rotating splash or re-apply a fixed
 * splash's transform, and HideLaunchSplash detaches and destroys both objects.
 */
#include "Classes/UI/SplashScreen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Classes/UI/ActivityIndicator.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Shell/ShellBundle.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellTransitionCoordinator.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Single instance behind GetSplashProcessState; splash and controller are owned here, while window
// is only borrowed and is cleared on hide.
struct SplashProcessState
{
    SplashScreenState flags;
    SplashPlatform platform;
    ShellWindow* window = nullptr;
    std::unique_ptr<SplashScreenController> controller;
    std::unique_ptr<SplashScreen> splash;
};

SplashProcessState& GetSplashProcessState()
{
    static SplashProcessState state;
    return state;
}

int SplashIdiom(const SplashPlatform& platform)
{
    return platform.answersInterfaceIdiom ? platform.interfaceIdiom : kSplashIdiomPhone;
}

bool SplashHasPortraitFlag(const SplashScreenState& flags)
{
    return flags.portrait || flags.portraitUpsideDown;
}

// Matches either side, so a 320x568 screen and a 568x320 one both count as 568.
bool SplashScreenIs(float width, float height, float points)
{
    return width == points || height == points;
}

bool SplashListContains(const std::vector<std::string>& list, const char* name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The bundle keeps text values; a list is its items separated by commas or
// blanks.
std::vector<std::string> SplashSplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::string item;
    for (char c : text)
    {
        if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        }
        else
        {
            item += c;
        }
    }
    if (!item.empty())
        items.push_back(item);
    return items;
}

int SplashPixels(float points, float scale)
{
    return static_cast<int>(points * scale);
}
}

const SplashScreenState& GetSplashScreenState()
{
    return GetSplashProcessState().flags;
}

std::string LaunchOrientationSuffix(int orientation)
{
    const SplashScreenState& flags = GetSplashProcessState().flags;
    if (!flags.splashRotates)
        return std::string();
    const bool portraitFlag = SplashHasPortraitFlag(flags);
    const bool landscapeFlag = flags.landscapeRight || flags.landscapeLeft;
    if ((orientation == 1 || orientation == 2) && portraitFlag)
        return "-Portrait";
    if ((orientation == 3 || orientation == 4) && landscapeFlag)
        return "-Landscape";
    // Orientation 0, or one the bundle does not allow, falls back to portrait if any portrait flag
    // is set.
    return portraitFlag ? "-Portrait" : "-Landscape";
}

std::string LaunchImageCatalogName(int idiom, float width, float height)
{
    // The size names are only for phones; any idiom other than pad or phone gets the plain name.
    if (idiom == kSplashIdiomPad)
        return "LaunchImage~iPad";
    if (idiom != kSplashIdiomPhone)
        return "LaunchImage";
    if (SplashScreenIs(width, height, 568.0f))
        return "LaunchImage~568h";
    if (SplashScreenIs(width, height, 667.0f))
        return "LaunchImage~667h";
    if (SplashScreenIs(width, height, 736.0f))
        return "LaunchImage~736h";
    return "LaunchImage";
}

std::string LaunchImageFileName(int idiom, bool osAtLeast7_0, float width, float height, float scale, const std::string& orientationSuffix)
{
    // Parts join as base, OS, orientation, size, scale: a pad at scale 2 on 7.0 with -Portrait
    // gives LaunchImage-700-Portrait@2x~ipad, and a 320x568 phone at scale 2 gives
    // LaunchImage-700-568h@2x.
    std::string osPart = osAtLeast7_0 ? "-700" : "";
    if (idiom == kSplashIdiomPad)
    {
        const float capped = std::min(scale, 2.0f);
        return "LaunchImage" + osPart + orientationSuffix + (capped > 1.0f ? "@2x" : "") + "~ipad";
    }

    const float capped = std::min(scale, 3.0f);
    std::string scalePart = capped > 2.0f ? "@3x" : (capped > 1.0f ? "@2x" : "");
    std::string sizePart;
    if (SplashScreenIs(width, height, 568.0f))
    {
        sizePart = "-568h";
    }
    else if (SplashScreenIs(width, height, 667.0f))
    {
        // A larger phone in zoomed mode reports a 667-point screen at
        // scale 3 but wants the 667-point phone's double-scale image.
        sizePart = "-667h";
        osPart = "-800";
        // So a 375x667 phone at scale 3 gets LaunchImage-800-667h@2x.
        if (scale > 2.0f)
            scalePart = "@2x";
    }
    else if (SplashScreenIs(width, height, 736.0f))
    {
        sizePart = "-736h";
        osPart = "-800";
    }
    return "LaunchImage" + osPart + orientationSuffix + sizePart + scalePart;
}

SplashScreen* SplashScreen::Instance()
{
    return GetSplashProcessState().splash.get();
}

void SplashScreen::UpdateOrientation(int orientation)
{
    const SplashProcessState& state = GetSplashProcessState();
    const SplashPlatform& platform = state.platform;
    const ShellScreen& screen = ShellScreen::Main();
    const float scale = screen.GetScale();

    // The callback gets the splash size in pixels, converted from points by the screen scale and
    // truncated.
    if (platform.updateScreenFromView)
        platform.updateScreenFromView(SplashPixels(GetWidth(), scale), SplashPixels(GetHeight(), scale), orientation);

    const int idiom = SplashIdiom(platform);
    const char* storyboard = idiom == kSplashIdiomPad ? "LaunchScreen-iPad" : (idiom == kSplashIdiomPhone ? "LaunchScreen-iPhone" : nullptr);
    // A matching storyboard in the bundle wins over any image; it is loaded once and left alone on
    // later rotations, so the function returns before the image lookup.
    if (storyboard != nullptr && state.flags.usesLaunchStoryboard && platform.hasResource && platform.hasResource(storyboard, "nib"))
    {
        if (m_XibView == nullptr && platform.loadNib)
        {
            m_XibView = platform.loadNib(storyboard);
            SetNeedsLayout();
        }
        return;
    }

    const float width = screen.GetWidth();
    const float height = screen.GetHeight();
    std::string image;
    // The catalog is consulted only on 7.0 and later; if its name is missing, a loose PNG named by
    // LaunchImageFileName is tried, and if that is missing too the name stays empty.
    if (platform.osAtLeast7_0 && platform.hasCatalogImage)
    {
        const std::string catalogName = LaunchImageCatalogName(idiom, width, height);
        if (platform.hasCatalogImage(catalogName))
            image = catalogName;
    }
    if (image.empty())
    {
        const std::string fileName = LaunchImageFileName(idiom, platform.osAtLeast7_0, width, height, scale, LaunchOrientationSuffix(orientation));
        if (platform.hasResource && platform.hasResource(fileName, "png"))
            image = fileName;
    }

    // The image view is created on the first call and only renamed after that; a new subview needs
    // a layout pass.
    if (m_ImageView == nullptr)
    {
        m_ImageView.reset(new SplashImageView(image));
        SetNeedsLayout();
    }
    else
    {
        m_ImageView->SetImageName(image);
    }
}

void SplashScreen::LayoutSubviews()
{
    ShellView::LayoutSubviews();
    // A loaded storyboard view takes precedence over the image and fills the splash bounds.
    ShellView* content = m_XibView != nullptr ? m_XibView.get() : m_ImageView.get();
    if (content != nullptr)
        content->SetBounds(GetWidth(), GetHeight());
}

void SplashScreen::FreeSubviews()
{
    m_ImageView.reset();
    m_XibView.reset();
}

SplashScreenController* SplashScreenController::Instance()
{
    return GetSplashProcessState().controller.get();
}

void SplashScreenController::Create(ShellWindow* window)
{
    SplashProcessState& state = GetSplashProcessState();
    if (window == nullptr)
    {
        ErrorString("The launch splash needs a window");
        return;
    }
    SplashScreenState& flags = state.flags;
    // Flags are reset first so a second splash does not inherit the first one's orientation
    // settings.
    flags = SplashScreenState();

    const ShellBundle& bundle = ShellBundle::Main();
    const std::vector<std::string> orientations = SplashSplitList(bundle.GetInfoString("UISupportedInterfaceOrientations"));
    flags.portrait = SplashListContains(orientations, "UIInterfaceOrientationPortrait");
    flags.portraitUpsideDown = SplashListContains(orientations, "UIInterfaceOrientationPortraitUpsideDown");
    flags.landscapeRight = SplashListContains(orientations, "UIInterfaceOrientationLandscapeRight");
    flags.landscapeLeft = SplashListContains(orientations, "UIInterfaceOrientationLandscapeLeft");

    const ShellScreen& screen = ShellScreen::Main();
    const int idiom = SplashIdiom(state.platform);
    const bool phone = idiom == kSplashIdiomPhone;
    // Non-phones rotate; among phones, only one with a 736-point side does.
    flags.splashRotates = !phone || SplashScreenIs(screen.GetWidth(), screen.GetHeight(), 736.0f);
    const char* const storyboardKey = "UILaunchStoryboardName";
    const std::string storyboard = bundle.GetInfoString(storyboardKey);
    // The storyboard counts only on 8.0 and later, and only when its name matches the idiom:
    // LaunchScreen-iPad for non-phones, LaunchScreen-iPhone for phones.
    flags.usesLaunchStoryboard = bundle.HasInfo(storyboardKey) && state.platform.osAtLeast8_0
        && ((!phone && storyboard == "LaunchScreen-iPad") || (phone && storyboard == "LaunchScreen-iPhone"));

    // A storyboard splash with no portrait flag starts fixed at landscape right (3); otherwise the
    // fixed orientation is portrait (1).
    flags.splashFixedOrientation = flags.usesLaunchStoryboard && !SplashHasPortraitFlag(flags) ? 3 : 1;

    state.splash.reset(new SplashScreen(screen.GetWidth(), screen.GetHeight()));
    SplashScreen& splash = *state.splash;
    splash.SetContentScaleFactor(screen.GetScale());

    if (flags.splashRotates)
    {
        splash.SetAutoresizingMask(kShellAutoresizingFlexibleWidth | kShellAutoresizingFlexibleHeight);
    }
    else
    {
        // A fixed splash keeps one family: any portrait flag drops both landscape flags. A
        // storyboard with both landscape sides keeps only right, while one with only left fixes
        // the splash at 4.
        if (SplashHasPortraitFlag(flags))
        {
            flags.landscapeRight = false;
            flags.landscapeLeft = false;
        }
        if (flags.landscapeLeft && flags.usesLaunchStoryboard)
        {
            if (flags.landscapeRight)
                flags.landscapeLeft = false;
            else
                flags.splashFixedOrientation = 4;
        }
    }

    SetView(&splash);
    window->AddSubview(&splash);
    state.window = window;
    window->SetRootViewController(this);
    window->BringSubviewToFront(&splash);

    // The image follows the interface orientation, but a fixed splash is turned to its fixed
    // orientation instead.
    const int orientation = ClampOrientation(GetInterfaceOrientation());
    splash.UpdateOrientation(orientation);
    ApplyOrientationTransform(*this, splash, flags.splashRotates ? orientation : flags.splashFixedOrientation);
}

uint32_t SplashScreenController::SupportedInterfaceOrientations()
{
    const SplashScreenState& flags = GetSplashProcessState().flags;
    uint32_t mask = 0;
    // Built from the flags after Create has trimmed them, so a fixed splash allows only its own
    // family.
    if (flags.portrait)
        mask |= kShellOrientationMaskPortrait;
    if (flags.portraitUpsideDown)
        mask |= kShellOrientationMaskPortraitUpsideDown;
    if (flags.landscapeRight)
        mask |= kShellOrientationMaskLandscapeRight;
    if (flags.landscapeLeft)
        mask |= kShellOrientationMaskLandscapeLeft;
    return mask;
}

void SplashScreenController::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    SplashScreen* splash = SplashScreen::Instance();
    // Only a rotating splash picks a new image before the turn; a fixed one is handled after it.
    if (GetSplashProcessState().flags.splashRotates && splash != nullptr)
        splash->UpdateOrientation(ClampOrientation(orientation));
    ShellViewController::WillRotateToInterfaceOrientation(orientation, duration);
}

void SplashScreenController::DidRotateFromInterfaceOrientation(int orientation)
{
    const SplashScreenState& flags = GetSplashProcessState().flags;
    SplashScreen* splash = SplashScreen::Instance();
    // A fixed splash gets its transform recomputed against the interface orientation it now has.
    if (!flags.splashRotates && splash != nullptr)
        ApplyOrientationTransform(*this, *splash, flags.splashFixedOrientation);
    ShellViewController::DidRotateFromInterfaceOrientation(orientation);
}

void SplashScreenController::ViewWillTransitionToSize(float width, float height, ShellTransitionCoordinator* coordinator)
{
    const int from = ClampOrientation(GetInterfaceOrientation());
    // Without a coordinator, the zero matrix reads as no turn, so the target is the current
    // orientation and nothing asserts.
    const AffineTransform turn = coordinator != nullptr ? coordinator->GetTargetTransform() : AffineTransform::Zero();
    const int target = OrientationAfterTransform(from, turn);
    SplashScreen* splash = SplashScreen::Instance();
    if (GetSplashProcessState().flags.splashRotates && splash != nullptr)
        splash->UpdateOrientation(target);
    if (coordinator != nullptr)
    {
        // The fixed transform is re-applied during the transition; the Instance() check skips it
        // if the splash was hidden or another controller replaced this one meanwhile.
        coordinator->AnimateAlongsideTransition(ShellTransitionCoordinator::Block(), [this]()
        {
            // The splash may be gone by the time the turn completes.
            const SplashScreenState& flags = GetSplashProcessState().flags;
            SplashScreen* current = SplashScreen::Instance();
            if (!flags.splashRotates && current != nullptr && SplashScreenController::Instance() == this)
                ApplyOrientationTransform(*this, *current, flags.splashFixedOrientation);
        });
    }
    ShellViewController::ViewWillTransitionToSize(width, height, coordinator);
}

void ShowLaunchSplash(ShellWindow* window, MiruxViewControllerHost& host, const SplashPlatform& platform)
{
    SplashProcessState& state = GetSplashProcessState();
    // A splash already shown is torn down first, so only one exists at a time; the platform is
    // stored before Create because Create reads it.
    if (state.controller != nullptr)
        HideLaunchSplash();
    state.platform = platform;
    state.controller.reset(new SplashScreenController(host));
    state.controller->Create(window);
}

void HideLaunchSplash()
{
    SplashProcessState& state = GetSplashProcessState();
    if (state.splash != nullptr)
    {
        // Nothing may keep pointing at the splash or its controller once
        // they are destroyed.
        ActivityIndicator* indicator = ActivityIndicator::Instance();
        if (indicator != nullptr && indicator->GetParent() == state.splash.get())
            HideActivityIndicator();
        if (state.window != nullptr)
        {
            state.window->RemoveSubview(state.splash.get());
            // The root controller is cleared only if it is still this splash's controller.
            if (state.window->GetRootViewController() == state.controller.get())
                state.window->SetRootViewController(nullptr);
        }
        state.splash->FreeSubviews();
    }
    state.splash.reset();
    state.controller.reset();
    state.window = nullptr;
}

void ApplyOrientationTransform(ShellViewController& controller, SplashScreen& view, int orientation)
{
    const SplashPlatform& platform = GetSplashProcessState().platform;
    // From 8.0 the transform is relative to the current interface orientation; before that it is
    // the orientation's absolute turn.
    const AffineTransform t = platform.osAtLeast8_0
        ? TransformBetweenOrientations(ClampOrientation(controller.GetInterfaceOrientation()), orientation)
        : TransformForOrientation(orientation);
    // m is the change from the view's current transform to t, read along with the old size before
    // SetTransform replaces them. Rotating the old width and height through m gives the new
    // bounds, so from identity a quarter turn makes 320x568 into 568x320, and a half turn keeps
    // it.
    const AffineTransform m = view.GetTransform().Invert().Concat(t);
    const double w = view.GetWidth();
    const double h = view.GetHeight();
    view.SetTransform(t);
    view.SetBounds(static_cast<float>(std::fabs(w * m.a + h * m.c)), static_cast<float>(std::fabs(w * m.b + h * m.d)));
}

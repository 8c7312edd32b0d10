/*
 * Tests for the launch splash: the launch-image naming functions, showing and hiding the splash,
 * storyboard choice, orientation handling, and the activity indicator shown over it. The fixture
 * builds a window and a view-controller host on stub services, and SplashTestDevice hands out a
 * SplashPlatform whose functions answer from its sets and record every lookup, nib load and screen
 * update. Splash, controller, indicator, main bundle, main screen and status bar orientation are
 * process-wide, so SetUp and TearDown reset each of them. A typical test sets the screen and
 * bundle, calls ShowLaunchSplash, then checks the singletons and the device's records.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Classes/UI/ActivityIndicator.h"
#include "Classes/UI/MiruxViewControllerHost.h"
#include "Classes/UI/MiruxViewControllerServices.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/Shell/Shell.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Stub services: autorotation is always on and allowed, the requested orientation is 1, and
// StartReorientation is counted so a test can prove the splash's own rotation handling bypassed
// the engine controllers' reorientation.
class SplashTestServices : public MiruxViewControllerServices
{
public:
    bool IsAutorotating() override { return true; }
    bool IsAutorotationAllowed(int) override { return true; }
    int GetRequestedOrientation() override { return 1; }
    bool OrientationChangeRequested() override { return false; }
    void ClearOrientationRequest() override {}
    bool GetUseOSAutorotation() override { return false; }
    void FlushGraphicsDevice() override {}
    void AttemptRotationToDeviceOrientation() override {}
    void StartReorientation() override { ++reorientations; }
    void FinishReorientation() override {}

    int reorientations = 0;
};

// Rendering view handed to the host at 320 x 480; its rotation hooks do nothing.
class SplashTestRenderingView : public MiruxOrientationView
{
public:
    SplashTestRenderingView() : MiruxOrientationView(320, 480) {}
    void WillRotateToOrientation(int, int) override {}
    void DidRotate() override {}
};

// A device whose bundle holds the given resources ("name.type") and
// catalog images, recording what the splash looks up and tells the engine.
struct SplashTestDevice
{
    std::set<std::string> resources;
    std::set<std::string> catalog;
    std::vector<std::string> lookups;
    std::vector<std::string> nibsLoaded;
    std::vector<std::vector<int>> screenUpdates;

    // The functions capture this, so the device must outlive the returned platform; as a fixture
    // member it does. Lookups are recorded in call order as "name.type" or "catalog:name". loadNib
    // returns a 1 x 1 view for any name, so whether a storyboard is loaded depends only on the
    // splash's own checks.
    SplashPlatform Platform(int idiom, bool os7 = true, bool os8 = true)
    {
        SplashPlatform platform;
        platform.interfaceIdiom = idiom;
        platform.osAtLeast7_0 = os7;
        platform.osAtLeast8_0 = os8;
        platform.hasResource = [this](const std::string& name, const std::string& type)
        {
            lookups.push_back(name + "." + type);
            return resources.count(name + "." + type) != 0;
        };
        platform.hasCatalogImage = [this](const std::string& name)
        {
            lookups.push_back("catalog:" + name);
            return catalog.count(name) != 0;
        };
        platform.loadNib = [this](const std::string& name)
        {
            nibsLoaded.push_back(name);
            return std::unique_ptr<ShellView>(new ShellView(1, 1));
        };
        platform.updateScreenFromView = [this](int width, int height, int orientation)
        {
            screenUpdates.push_back({width, height, orientation});
        };
        return platform;
    }
};

// These bundle keys are removed before and after each test so that a value set on the shared main
// bundle cannot leak into the next test.
const char* const kSplashTestInfoKeys[] = {"UISupportedInterfaceOrientations", "UILaunchStoryboardName", "Mirux_LoadingActivityIndicatorStyle"};

class SplashScreenTest : public ::testing::Test
{
protected:
    // Members are initialized in declaration order, so window is built before host takes its
    // address.
    SplashScreenTest()
        : window(320, 480)
        , host(services, &window, &renderingView)
    {
    }

    void SetUp() override
    {
        // Status bar orientation 1 is the interface orientation a splash turns to when it is
        // created, unless a test changes it.
        ShellApplication::Shared().SetStatusBarOrientation(1);
        for (const char* key : kSplashTestInfoKeys)
            ShellBundle::Main().RemoveInfo(key);
        window.MakeKeyAndVisible();
    }
    void TearDown() override
    {
        // Both calls are harmless when nothing is shown, so TearDown can run them after any test,
        // including one that already hid everything.
        HideActivityIndicator();
        HideLaunchSplash();
        for (const char* key : kSplashTestInfoKeys)
            ShellBundle::Main().RemoveInfo(key);
        ShellScreen::Main().SetBounds(1280, 720);
        ShellScreen::Main().SetScale(1);
        ShellApplication::Shared().SetStatusBarOrientation(1);
    }

    void Screen(float width, float height, float scale)
    {
        ShellScreen::Main().SetBounds(width, height);
        ShellScreen::Main().SetScale(scale);
    }
    void Orientations(const std::string& list) { ShellBundle::Main().SetInfo("UISupportedInterfaceOrientations", list); }
    // Returns "<no image view>" rather than an empty string so an absent image view is told apart
    // from an image view whose name is empty.
    std::string ImageName() const
    {
        SplashScreen* splash = SplashScreen::Instance();
        return splash != nullptr && splash->GetImageView() != nullptr ? splash->GetImageView()->GetImageName() : "<no image view>";
    }

    SplashTestServices services;
    SplashTestRenderingView renderingView;
    ShellWindow window;
    MiruxViewControllerHost host;
    SplashTestDevice device;
};

// All four orientations, comma-separated, as the bundle's list would hold them.
const char* const kSplashAllOrientations = "UIInterfaceOrientationPortrait,UIInterfaceOrientationPortraitUpsideDown,UIInterfaceOrientationLandscapeRight,UIInterfaceOrientationLandscapeLeft";
}

// Each case traces one path through LaunchImageFileName. For example, 320 x 568 at scale 2 with
// os7 gives "LaunchImage-700-568h@2x", while 568 x 320 without os7 gives "LaunchImage-568h@2x":
// the "-700" part follows the system flag, and a landscape size picks the same size part as its
// portrait. A pad at scale 1 without os7 gets no scale part and only "~ipad" appended.
TEST(LaunchImageNameTest, FileNameByDeviceSizeScaleAndSystem)
{
    struct Case
    {
        int idiom;
        bool os7;
        float width;
        float height;
        float scale;
        const char* orientation;
        const char* expected;
    };
    const Case cases[] = {
        // A zoomed larger phone wants the 667-point phone's double-scale image.
        {kSplashIdiomPhone, true, 375, 667, 3, "", "LaunchImage-800-667h@2x"},
        {kSplashIdiomPhone, true, 375, 667, 2, "", "LaunchImage-800-667h@2x"},
        {kSplashIdiomPhone, false, 667, 375, 2, "", "LaunchImage-800-667h@2x"},
        {kSplashIdiomPhone, true, 414, 736, 3, "-Portrait", "LaunchImage-800-Portrait-736h@3x"},
        {kSplashIdiomPhone, false, 414, 736, 4, "", "LaunchImage-800-736h@3x"},
        {kSplashIdiomPhone, true, 320, 568, 2, "", "LaunchImage-700-568h@2x"},
        {kSplashIdiomPhone, false, 568, 320, 2, "", "LaunchImage-568h@2x"},
        {kSplashIdiomPhone, false, 320, 480, 1, "", "LaunchImage"},
        {kSplashIdiomPhone, true, 320, 480, 2, "", "LaunchImage-700@2x"},
        {kSplashIdiomPad, true, 1024, 768, 2, "-Landscape", "LaunchImage-700-Landscape@2x~ipad"},
        {kSplashIdiomPad, false, 768, 1024, 1, "-Portrait", "LaunchImage-Portrait~ipad"},
        // The pad's scale part stops at double; size parts are a phone's.
        {kSplashIdiomPad, true, 736, 414, 3, "", "LaunchImage-700@2x~ipad"},
        {kSplashIdiomTV, true, 1920, 1080, 1, "-Landscape", "LaunchImage-700-Landscape"},
    };
    // The expected name is streamed into the failure message to identify the case.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, LaunchImageFileName(c.idiom, c.os7, c.width, c.height, c.scale, c.orientation)) << c.expected;
}

// Catalog names depend on idiom and screen length: a pad is always "~iPad", a TV or a 480-point
// phone gets the bare name, and 568 x 320 maps to "~568h" just as 320 x 568 would.
TEST(LaunchImageNameTest, CatalogNameByDeviceAndSize)
{
    EXPECT_EQ("LaunchImage~iPad", LaunchImageCatalogName(kSplashIdiomPad, 768, 1024));
    EXPECT_EQ("LaunchImage", LaunchImageCatalogName(kSplashIdiomTV, 1920, 1080));
    EXPECT_EQ("LaunchImage~568h", LaunchImageCatalogName(kSplashIdiomPhone, 568, 320));
    EXPECT_EQ("LaunchImage~667h", LaunchImageCatalogName(kSplashIdiomPhone, 375, 667));
    EXPECT_EQ("LaunchImage~736h", LaunchImageCatalogName(kSplashIdiomPhone, 414, 736));
    EXPECT_EQ("LaunchImage", LaunchImageCatalogName(kSplashIdiomPhone, 320, 480));
}

// 414 x 736 at scale 3 with Portrait and LandscapeLeft listed: the splash rotates and picks the
// portrait 736h file after the catalog misses.
TEST_F(SplashScreenTest, RotatingPhoneChoosesOrientedImageAndTellsTheEngineItsPixels)
{
    Screen(414, 736, 3);
    Orientations("UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft");
    device.resources.insert("LaunchImage-800-Portrait-736h@3x.png");
    ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPhone));

    EXPECT_TRUE(GetSplashScreenState().splashRotates);
    EXPECT_EQ("LaunchImage-800-Portrait-736h@3x", ImageName());
    // The asset catalog is asked first.
    ASSERT_EQ(2u, device.lookups.size());
    EXPECT_EQ("catalog:LaunchImage~736h", device.lookups[0]);
    ASSERT_EQ(1u, device.screenUpdates.size());
    // The engine is told pixels: 414 * 3 = 1242 and 736 * 3 = 2208, in orientation 1.
    EXPECT_EQ((std::vector<int>{1242, 2208, 1}), device.screenUpdates[0]);
    EXPECT_EQ(uint32_t(kShellAutoresizingFlexibleWidth | kShellAutoresizingFlexibleHeight), SplashScreen::Instance()->GetAutoresizingMask());
    EXPECT_EQ(3.0f, SplashScreen::Instance()->GetContentScaleFactor());
}

// Status bar orientation 3 makes the pad start in landscape; a simulated rotation to portrait must
// choose the portrait file again and tell the engine once.
TEST_F(SplashScreenTest, PadInLandscapeUsesLandscapeImageAndFollowsRotation)
{
    Screen(1024, 768, 2);
    Orientations(kSplashAllOrientations);
    ShellApplication::Shared().SetStatusBarOrientation(3);
    device.resources.insert("LaunchImage-700-Landscape@2x~ipad.png");
    device.resources.insert("LaunchImage-700-Portrait@2x~ipad.png");
    ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPad));
    EXPECT_EQ("LaunchImage-700-Landscape@2x~ipad", ImageName());

    // Cleared so that only updates caused by the rotation are counted.
    device.screenUpdates.clear();
    ASSERT_TRUE(window.SimulateRotation(1));
    EXPECT_EQ("LaunchImage-700-Portrait@2x~ipad", ImageName());
    ASSERT_EQ(1u, device.screenUpdates.size());
    EXPECT_EQ(1, device.screenUpdates[0][2]);
    // The splash's own handler runs, not the engine controllers' rotation work.
    EXPECT_EQ(0, services.reorientations);
}

// Three runs: the catalog image wins over a matching bundle file; without the 7.0 flag only the
// bundle file is asked for; with neither present the image view exists but its name is empty.
TEST_F(SplashScreenTest, CatalogImageWinsAndMissingPicturesLeaveAnEmptyImageView)
{
    Screen(375, 667, 2);
    device.catalog.insert("LaunchImage~667h");
    device.resources.insert("LaunchImage-800-667h@2x.png");
    ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPhone));
    EXPECT_EQ("LaunchImage~667h", ImageName());
    // Each show starts from a hidden splash so the lookups of one run are not mixed with the next.
    HideLaunchSplash();

    // Before 7.0 there is no catalog to ask.
    device.lookups.clear();
    ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPhone, false, false));
    EXPECT_EQ("LaunchImage-800-667h@2x", ImageName());
    EXPECT_EQ((std::vector<std::string>{"LaunchImage-800-667h@2x.png"}), device.lookups);
    HideLaunchSplash();

    device.catalog.clear();
    device.resources.clear();
    ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPhone));
    EXPECT_EQ("", ImageName());
}

// A storyboard is used only when its name is exactly "LaunchScreen-iPhone" on a phone or
// "LaunchScreen-iPad" on other idioms, with the 8.0 flag. A TV with the pad's name sets
// usesLaunchStoryboard yet loads no nib and falls back to the image view.
TEST_F(SplashScreenTest, StoryboardIsUsedOnlyUnderItsExactNameOnTheRightSystem)
{
    struct Case
    {
        int idiom;
        bool os8;
        const char* storyboard;
        bool usesStoryboard;
    };
    const Case cases[] = {
        {kSplashIdiomPhone, true, "LaunchScreen-iPhone", true},
        {kSplashIdiomPad, true, "LaunchScreen-iPad", true},
        {kSplashIdiomPhone, true, "LaunchScreen", false},
        {kSplashIdiomPhone, true, "LaunchScreen-iPad", false},
        {kSplashIdiomPhone, false, "LaunchScreen-iPhone", false},
        // Other non-phone devices accept the pad's name but have no storyboard to load.
        {kSplashIdiomTV, true, "LaunchScreen-iPad", true},
    };
    Orientations("UIInterfaceOrientationPortrait");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.storyboard);
        ShellBundle::Main().SetInfo("UILaunchStoryboardName", c.storyboard);
        // Only the named storyboard's nib exists in the bundle for this case.
        device.resources = {std::string(c.storyboard) + ".nib"};
        device.nibsLoaded.clear();
        ShowLaunchSplash(&window, host, device.Platform(c.idiom, true, c.os8));
        EXPECT_EQ(c.usesStoryboard, GetSplashScreenState().usesLaunchStoryboard);
        // Exactly one of the storyboard view and the image view exists, depending on whether a nib
        // was loaded.
        const bool loaded = c.usesStoryboard && c.idiom != kSplashIdiomTV;
        EXPECT_EQ(loaded ? 1u : 0u, device.nibsLoaded.size());
        EXPECT_EQ(loaded, SplashScreen::Instance()->GetXibView() != nullptr);
        EXPECT_EQ(!loaded, SplashScreen::Instance()->GetImageView() != nullptr);
        HideLaunchSplash();
    }
}

// A further UpdateOrientation must not load the storyboard again, and layout must stretch the
// storyboard view to the splash's new 200 x 100 bounds.
TEST_F(SplashScreenTest, StoryboardViewIsLoadedOnceAndLaidOutToTheSplash)
{
    Screen(320, 480, 2);
    ShellBundle::Main().SetInfo("UILaunchStoryboardName", "LaunchScreen-iPhone");
    device.resources.insert("LaunchScreen-iPhone.nib");
    ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPhone));
    SplashScreen* splash = SplashScreen::Instance();
    splash->UpdateOrientation(1);
    EXPECT_EQ(1u, device.nibsLoaded.size());

    splash->SetBounds(200, 100);
    splash->LayoutIfNeeded();
    EXPECT_EQ(200.0f, splash->GetXibView()->GetWidth());
    EXPECT_EQ(100.0f, splash->GetXibView()->GetHeight());
}

// On a 320 x 568 phone none of these splashes rotates. With a storyboard, Right plus Left narrows
// to LandscapeRight and fixes orientation 3, Left alone fixes 4, and all four narrow to the two
// portraits with fixed 1. Without a storyboard, Left alone is still supported but the fixed
// orientation stays 1.
TEST_F(SplashScreenTest, FixedPhoneSplashNarrowsItsOrientations)
{
    struct Case
    {
        const char* orientations;
        bool storyboard;
        uint32_t supported;
        int fixedOrientation;
    };
    const Case cases[] = {
        {"UIInterfaceOrientationLandscapeRight UIInterfaceOrientationLandscapeLeft", true, kShellOrientationMaskLandscapeRight, 3},
        {"UIInterfaceOrientationLandscapeLeft", true, kShellOrientationMaskLandscapeLeft, 4},
        {"UIInterfaceOrientationLandscapeLeft", false, kShellOrientationMaskLandscapeLeft, 1},
        {kSplashAllOrientations, true, kShellOrientationMaskPortrait | kShellOrientationMaskPortraitUpsideDown, 1},
    };
    Screen(320, 568, 2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orientations);
        // The loop reuses the main bundle, so the storyboard key is set or removed explicitly for
        // every case.
        if (c.storyboard)
            ShellBundle::Main().SetInfo("UILaunchStoryboardName", "LaunchScreen-iPhone");
        else
            ShellBundle::Main().RemoveInfo("UILaunchStoryboardName");
        Orientations(c.orientations);
        ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPhone));
        EXPECT_FALSE(GetSplashScreenState().splashRotates);
        EXPECT_EQ(c.supported, SplashScreenController::Instance()->SupportedInterfaceOrientations());
        EXPECT_EQ(c.fixedOrientation, GetSplashScreenState().splashFixedOrientation);
        HideLaunchSplash();
    }
}

// With only the portraits listed, the interface may turn upside down while the splash keeps its
// picture and size.
TEST_F(SplashScreenTest, FixedSplashTurnsBackAfterTheInterfaceTurns)
{
    Screen(320, 480, 2);
    Orientations("UIInterfaceOrientationPortrait UIInterfaceOrientationPortraitUpsideDown");
    device.resources.insert("LaunchImage-700@2x.png");
    ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPhone));
    device.screenUpdates.clear();

    ASSERT_TRUE(window.SimulateRotation(2));
    // The picture is not chosen again; the splash is turned a half turn
    // back to portrait once the interface stands upside down.
    EXPECT_TRUE(device.screenUpdates.empty());
    const AffineTransform& t = SplashScreen::Instance()->GetTransform();
    // a = d = -1 is a half turn, which cancels the interface's upside-down turn.
    EXPECT_NEAR(-1.0, t.a, 1e-9);
    EXPECT_NEAR(-1.0, t.d, 1e-9);
    EXPECT_EQ(320.0f, SplashScreen::Instance()->GetWidth());
    EXPECT_EQ(480.0f, SplashScreen::Instance()->GetHeight());
}

// Orientation 3 against an interface in 1 is a quarter turn: a becomes 0, b becomes plus or minus
// 1, and width and height swap from 320 x 480 to 480 x 320.
TEST_F(SplashScreenTest, OrientationTransformKeepsTheOnScreenExtent)
{
    Screen(320, 480, 1);
    ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPhone));
    SplashScreenController& controller = *SplashScreenController::Instance();
    SplashScreen& splash = *SplashScreen::Instance();

    ApplyOrientationTransform(controller, splash, 3);
    EXPECT_NEAR(0.0, splash.GetTransform().a, 1e-9);
    // Only the magnitude of b is checked, not the direction of the turn.
    EXPECT_NEAR(1.0, std::fabs(splash.GetTransform().b), 1e-9);
    EXPECT_FLOAT_EQ(480.0f, splash.GetWidth());
    EXPECT_FLOAT_EQ(320.0f, splash.GetHeight());

    // The same turn again changes nothing; turning back restores the size.
    ApplyOrientationTransform(controller, splash, 3);
    EXPECT_FLOAT_EQ(480.0f, splash.GetWidth());
    ApplyOrientationTransform(controller, splash, 1);
    EXPECT_FLOAT_EQ(320.0f, splash.GetWidth());
    EXPECT_FLOAT_EQ(480.0f, splash.GetHeight());
    EXPECT_NEAR(1.0, splash.GetTransform().a, 1e-9);
}

// The splash must be the controller's view, the controller the window's root, and the splash the
// window's topmost subview; hiding must undo all of it.
TEST_F(SplashScreenTest, ShowThenHideLeavesNothingBehind)
{
    Screen(320, 480, 2);
    ShellBundle::Main().SetInfo("Mirux_LoadingActivityIndicatorStyle", "2");
    ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPhone));
    SplashScreen* splash = SplashScreen::Instance();
    SplashScreenController* controller = SplashScreenController::Instance();
    ASSERT_NE(nullptr, splash);
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(splash, controller->GetView());
    EXPECT_EQ(controller, window.GetRootViewController());
    ASSERT_FALSE(window.GetSubviews().empty());
    EXPECT_EQ(splash, window.GetSubviews().back());

    // The style comes from the bundle key set above, parsed by ReadActivityIndicatorStyle.
    ShowActivityIndicator(splash, ReadActivityIndicatorStyle(ShellBundle::Main()));
    ASSERT_NE(nullptr, ActivityIndicator::Instance());
    EXPECT_EQ(splash, ActivityIndicator::Instance()->GetParent());

    // Hiding the indicator alone must leave the splash shown.
    HideActivityIndicator();
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());
    EXPECT_NE(nullptr, SplashScreen::Instance());
    HideLaunchSplash();
    EXPECT_EQ(nullptr, SplashScreen::Instance());
    EXPECT_EQ(nullptr, SplashScreenController::Instance());
    EXPECT_TRUE(window.GetSubviews().empty());
    EXPECT_EQ(nullptr, window.GetRootViewController());
    // A second hide with nothing shown must be harmless.
    HideLaunchSplash();
}

// An indicator parented to the splash is taken down by HideLaunchSplash itself.
TEST_F(SplashScreenTest, HidingTheSplashTakesAnIndicatorOnItAlong)
{
    ShowLaunchSplash(&window, host, device.Platform(kSplashIdiomPhone));
    ShowActivityIndicator(SplashScreen::Instance(), 0);
    HideLaunchSplash();
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());
}

// A null window logs exactly one error with this message and creates neither splash nor
// controller, and the following hide still leaves no controller.
TEST_F(SplashScreenTest, NoWindowShowsNoSplash)
{
    LogCapture capture;
    ShowLaunchSplash(nullptr, host, device.Platform(kSplashIdiomPhone));
    EXPECT_EQ(nullptr, SplashScreen::Instance());
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("The launch splash needs a window", capture.Entries()[0].message);
    HideLaunchSplash();
    EXPECT_EQ(nullptr, SplashScreenController::Instance());
}

// Parsing cases: a missing key gives -1, leading blanks are skipped, "+3x" stops at the first
// non-digit and gives 3, "abc" gives 0, and an overflowing number is clamped to INT_MAX. A local
// bundle keeps the main bundle untouched.
TEST(ActivityIndicatorTest, StyleFollowsTheBundleSetting)
{
    struct Case
    {
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {nullptr, -1}, {"0", 0}, {"2", 2}, {"  1", 1}, {"-1", -1}, {"+3x", 3}, {"abc", 0}, {"99999999999999999999", INT_MAX},
    };
    ShellBundle bundle;
    for (const Case& c : cases)
    {
        if (c.value != nullptr)
            bundle.SetInfo("Mirux_LoadingActivityIndicatorStyle", c.value);
        else
            bundle.RemoveInfo("Mirux_LoadingActivityIndicatorStyle");
        EXPECT_EQ(c.expected, ReadActivityIndicatorStyle(bundle)) << (c.value ? c.value : "missing");
    }
}

// Style -1 or a null parent shows nothing. The screen scale is read when the indicator is shown,
// so it keeps 2 after the screen returns to 1. After layout it sits at the centre of its 300 x 200
// parent, 150 by 100.
TEST(ActivityIndicatorTest, ShownCentredWithItsStyleOnlyForAStyle)
{
    ShellView parent(300, 200);
    ShowActivityIndicator(&parent, -1);
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());
    ShowActivityIndicator(nullptr, 1);
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());

    ShellScreen::Main().SetScale(2);
    ShowActivityIndicator(&parent, 1);
    ShellScreen::Main().SetScale(1);
    ActivityIndicator* indicator = ActivityIndicator::Instance();
    ASSERT_NE(nullptr, indicator);
    EXPECT_EQ(1, indicator->GetStyle());
    EXPECT_TRUE(indicator->IsAnimating());
    EXPECT_EQ(2.0f, indicator->GetContentScaleFactor());
    indicator->LayoutIfNeeded();
    EXPECT_EQ(150.0f, indicator->GetCenterX());
    EXPECT_EQ(100.0f, indicator->GetCenterY());

    // A second request keeps the indicator already shown.
    ShowActivityIndicator(&parent, 0);
    EXPECT_EQ(indicator, ActivityIndicator::Instance());
    EXPECT_EQ(1, indicator->GetStyle());
    HideActivityIndicator();
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());
    HideActivityIndicator();
}

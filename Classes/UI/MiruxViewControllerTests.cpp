/*
 * Tests the root view controllers and their host against fakes of the engine services and the
 * rendering view, all of which write to one shared call log so that order across them can be
 * checked. The fixture builds a host over the fakes and can run the launch sequence, after which
 * it clears the log. The tests cover the controller cache and its orientation masks, bad
 * orientation numbers, the choice of the first root, the rotation paths and their bracketing by
 * the keyboard calls, forced orientations and pending engine requests, and the listener
 * notifications. The shell's status bar orientation and animation switch are shared state, so each
 * test begins and ends with them reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/UI/MiruxViewControllerBase.h"
#include "Classes/UI/MiruxViewControllerHost.h"
#include "Classes/UI/MiruxViewControllerNotifications.h"
#include "Classes/UI/MiruxViewControllerServices.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Shell/Shell.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
typedef std::vector<std::string> CallLog;

// One log for the engine, the keyboard and the rendering view, so that the
// order across them shows.
class FakeViewServices : public MiruxViewControllerServices
{
public:
    explicit FakeViewServices(CallLog& log) : m_Log(log) {}

    bool IsAutorotating() override { return autorotating; }
    // Bit n allows orientation n: for example (1<<1)|(1<<3)|(1<<4) = 26 allows 1, 3 and 4.
    bool IsAutorotationAllowed(int orientation) override { return (allowedMask & (1u << orientation)) != 0; }
    int GetRequestedOrientation() override { return requestedOrientation; }
    bool OrientationChangeRequested() override { return requestPending; }
    // Clearing is logged so a test can see that a request was consumed, and at which point in the
    // order.
    void ClearOrientationRequest() override { requestPending = false; m_Log.push_back("clearRequest"); }
    bool GetUseOSAutorotation() override { return useOSAutorotation; }
    void FlushGraphicsDevice() override { m_Log.push_back("flush"); }
    void AttemptRotationToDeviceOrientation() override { m_Log.push_back("attemptRotation"); }
    void StartReorientation() override { m_Log.push_back("startReorientation"); }
    void FinishReorientation() override { m_Log.push_back("finishReorientation"); }

    bool autorotating = false;
    uint32_t allowedMask = 0;
    int requestedOrientation = 1;
    bool requestPending = false;
    bool useOSAutorotation = false;

private:
    CallLog& m_Log;
};

class FakeRenderingView : public MiruxOrientationView
{
public:
    explicit FakeRenderingView(CallLog& log) : MiruxOrientationView(320, 480), m_Log(log) {}

    void WillRotateToOrientation(int orientation, int fromOrientation) override
    {
        m_Log.push_back("viewWillRotate " + std::to_string(orientation) + " from " + std::to_string(fromOrientation));
    }
    void DidRotate() override { m_Log.push_back("viewDidRotate"); }
    // The entry is added after the base layout, so "layout" in the log marks a layout that has
    // really run.
    void LayoutSubviews() override
    {
        ShellView::LayoutSubviews();
        m_Log.push_back("layout");
    }

private:
    CallLog& m_Log;
};

// Keeps the name and the object of each notification heard, so tests can check that the object is
// the root controller.
class NotificationRecorder : public MiruxViewControllerListener
{
public:
    void ViewWillAppear(ShellViewController* controller) override { Heard("willAppear", controller); }
    void ViewDidAppear(ShellViewController* controller) override { Heard("didAppear", controller); }
    void ViewWillDisappear(ShellViewController* controller) override { Heard("willDisappear", controller); }
    void InterfaceWillChangeOrientation(ShellViewController* controller) override { Heard("interfaceWillChange", controller); }
    void InterfaceDidChangeOrientation(ShellViewController* controller) override { Heard("interfaceDidChange", controller); }

    void Heard(const char* what, ShellViewController* controller)
    {
        names.push_back(what);
        objects.push_back(controller);
    }

    CallLog names;
    std::vector<ShellViewController*> objects;
};

class MiruxViewControllerTest : public ::testing::Test
{
protected:
    // The order of the members matters: the log is built before the fakes that hold a reference to
    // it, and the host is built after the services, the view and the window it points to.
    MiruxViewControllerTest()
        : services(log)
        , view(log)
        , window(320, 480)
        , host(services, &window, &view)
    {
    }

    void SetUp() override
    {
        ShellApplication::Shared().SetStatusBarOrientation(1);
        ShellApplication::Shared().SetAnimationsEnabled(true);
    }
    void TearDown() override
    {
        // The recorder is registered with the shared default centre, so it is taken off before the
        // fixture and the recorder are destroyed.
        RemoveViewControllerListener(&recorder);
        ShellApplication::Shared().SetStatusBarOrientation(1);
        ShellApplication::Shared().SetAnimationsEnabled(true);
    }

    // As launch does: choose the root, give it the rendering view, show it.
    void StartWithRoot()
    {
        // The launch order: the root is chosen, then given the rendering view, then shown by the
        // window, which makes it appear.
        host.SetRootController(host.CreateRootViewController());
        host.WillStartWithViewController(host.GetRootController());
        window.AddSubview(host.GetRootView());
        window.SetRootViewController(host.GetRootController());
        window.MakeKeyAndVisible();
        log.clear();
    }

    CallLog log;
    FakeViewServices services;
    FakeRenderingView view;
    ShellWindow window;
    MiruxViewControllerHost host;
    NotificationRecorder recorder;
};

// Counts only assert entries whose message matches exactly; the two factories use messages that
// differ in capitalisation, so each is counted on its own.
int CountAsserts(const LogCapture& capture, const std::string& message)
{
    int count = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
        count += (entry.type == kLogTypeAssert && entry.message == message) ? 1 : 0;
    return count;
}
}

TEST_F(MiruxViewControllerTest, LockedControllersSupportTheirOrientationAndReportItWhenTheyAppear)
{
    // Each mask is 1 shifted by the orientation: orientation 3 gives 1 << 3 = 8.
    const struct { int orientation; uint32_t mask; } cases[] = {{1, 2}, {2, 4}, {3, 8}, {4, 16}};
    for (const auto& c : cases)
    {
        ShellViewController* controller = host.CreateRootViewControllerForOrientation(c.orientation);
        ASSERT_NE(nullptr, controller);
        EXPECT_EQ(c.mask, controller->SupportedInterfaceOrientations());
        EXPECT_EQ(c.orientation, static_cast<MiruxLockedViewController*>(controller)->GetLockedOrientation());
        EXPECT_EQ(controller, host.CreateRootViewControllerForOrientation(c.orientation)) << "cached";

        log.clear();
        // Appearing turns the view from 0, the host's starting orientation, to the locked one and
        // makes that orientation current.
        controller->ViewWillAppear(false);
        EXPECT_EQ(c.orientation, host.GetCurrentOrientation());
        EXPECT_EQ((CallLog{"viewWillRotate " + std::to_string(c.orientation) + " from 0", "viewDidRotate"}), log);
    }
}

TEST_F(MiruxViewControllerTest, BadOrientationNumbersAssertAndGiveNoController)
{
    LogCapture capture;
    // Three bad numbers give three asserts from the root factory; the orientation factory then
    // asserts once, with its own message.
    for (int orientation : {0, -1, 5})
        EXPECT_EQ(nullptr, host.CreateRootViewControllerForOrientation(orientation)) << orientation;
    EXPECT_EQ(3, CountAsserts(capture, "Bad UIInterfaceOrientation provided"));
    EXPECT_EQ(nullptr, host.CreateMiruxViewControllerForOrientation(0));
    EXPECT_EQ(1, CountAsserts(capture, "bad UIInterfaceOrientation provided"));
}

TEST_F(MiruxViewControllerTest, TheAutorotatingControllerSupportsWhatTheEngineAllows)
{
    services.autorotating = true;
    // Orientations 1, 3 and 4 are allowed, so the autorotating controller reports 2 + 8 + 16 = 26.
    services.allowedMask = (1u << 1) | (1u << 3) | (1u << 4);
    ShellViewController* root = host.CreateRootViewController();
    ASSERT_NE(nullptr, dynamic_cast<MiruxDefaultViewController*>(root));
    EXPECT_EQ(26u, root->SupportedInterfaceOrientations());
    EXPECT_EQ(root, host.CreateRootViewController()) << "cached";

    LogCapture capture;
    // Once the engine no longer autorotates, asking this controller still returns, but asserts
    // once.
    services.autorotating = false;
    root->SupportedInterfaceOrientations();
    EXPECT_EQ(1, CountAsserts(capture, "MiruxDefaultViewController should be used only if mirux is set to autorotate"));
}

TEST_F(MiruxViewControllerTest, TheRootControllerFollowsTheEngineAndSetsTheFirstOrientation)
{
    struct Case { int requested; int expectedLocked; };
    // The requests 5 and 9 lie outside 1 to 4 and end in the controller locked to 1; a fresh host
    // is made for each case because the root is cached.
    const Case cases[] = {{1, 1}, {3, 3}, {4, 4}, {5, 1}, {9, 1}};
    for (const Case& c : cases)
    {
        MiruxViewControllerHost fresh(services, &window, &view);
        services.requestedOrientation = c.requested;
        ShellViewController* root = fresh.CreateRootViewController();
        MiruxLockedViewController* locked = dynamic_cast<MiruxLockedViewController*>(root);
        ASSERT_NE(nullptr, locked) << c.requested;
        EXPECT_EQ(c.expectedLocked, locked->GetLockedOrientation()) << c.requested;
        // Still 0, so the interface's orientation is taken.
        EXPECT_EQ(1, fresh.GetCurrentOrientation());
    }
}

TEST_F(MiruxViewControllerTest, AWillTransitionToASupportedOrientationTurnsTheInterface)
{
    // The root is locked to 3; the status bar is then set back to 1 so the transition starts from
    // it.
    services.requestedOrientation = 3;
    services.useOSAutorotation = true;
    ShellApplication::Shared().SetStatusBarOrientation(3);
    StartWithRoot();
    ShellViewController* root = host.GetRootController();
    ShellApplication::Shared().SetStatusBarOrientation(1);

    ShellTransitionCoordinator coordinator(TransformBetweenOrientations(1, 3));
    root->ViewWillTransitionToSize(480, 320, &coordinator);
    // Under OS autorotation the keyboard bracket opens before the view turns, and the turn reports
    // coming from 3 although the status bar reads 1.
    EXPECT_EQ((CallLog{"startReorientation", "viewWillRotate 3 from 3"}), log);
    EXPECT_EQ(3, host.GetCurrentOrientation());
    EXPECT_TRUE(ShellApplication::Shared().AreAnimationsEnabled());

    log.clear();
    coordinator.Complete();
    // Completing the coordinator finishes the view's turn before the keyboard bracket closes, and
    // leaves the rendering view needing layout.
    EXPECT_EQ((CallLog{"viewDidRotate", "finishReorientation"}), log);
    EXPECT_TRUE(view.NeedsLayout());
}

TEST_F(MiruxViewControllerTest, AWillTransitionToAnUnsupportedOrientationDoesNothing)
{
    recorder.names.clear();
    AddViewControllerListener(&recorder);
    // This controller supports only orientation 1 (mask 2), so a turn to 4 is not carried out.
    ShellViewController* portrait = host.CreateRootViewControllerForOrientation(1);
    const int before = host.GetCurrentOrientation();

    ShellTransitionCoordinator coordinator(TransformBetweenOrientations(1, 4));
    portrait->ViewWillTransitionToSize(480, 320, &coordinator);
    coordinator.Complete();
    // No coordinator: an all-zero turn leads nowhere new, but the supported
    // check still runs on the unchanged orientation.
    ShellViewController* landscape = host.CreateRootViewControllerForOrientation(3);
    landscape->ViewWillTransitionToSize(480, 320, nullptr);

    // Neither the fakes nor the listener hear anything, and the host's orientation is left as it
    // was.
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_TRUE(recorder.names.empty());
    EXPECT_EQ(before, host.GetCurrentOrientation());
}

TEST_F(MiruxViewControllerTest, TheOlderRotationCallsBracketTheTurnAndPostTheOrientationNotifications)
{
    StartWithRoot();
    AddViewControllerListener(&recorder);
    ShellViewController* root = host.GetRootController();
    // With OS autorotation off the view turns before the keyboard bracket opens, the reverse of
    // the transition path, and the layout runs inside the bracket.
    services.useOSAutorotation = false;

    root->WillRotateToInterfaceOrientation(3, 0.3);
    // Animations stay off from the will-rotate call until the did-rotate call.
    EXPECT_FALSE(ShellApplication::Shared().AreAnimationsEnabled());
    root->DidRotateFromInterfaceOrientation(1);
    EXPECT_TRUE(ShellApplication::Shared().AreAnimationsEnabled());

    EXPECT_EQ((CallLog{"viewWillRotate 3 from 1", "startReorientation", "layout", "viewDidRotate", "finishReorientation"}), log);
    EXPECT_EQ((CallLog{"interfaceWillChange", "interfaceDidChange"}), recorder.names);
    EXPECT_EQ(root, recorder.objects[0]);
}

TEST_F(MiruxViewControllerTest, ListenersHearTheViewNotificationsUntilRemoved)
{
    AddViewControllerListener(&recorder);
    StartWithRoot();
    // Showing the window makes the root appear, so the listener hears will-appear and did-appear
    // with the root as object.
    EXPECT_EQ((CallLog{"willAppear", "didAppear"}), recorder.names);
    ASSERT_EQ(2u, recorder.objects.size());
    EXPECT_EQ(host.GetRootController(), recorder.objects[0]);

    RemoveViewControllerListener(&recorder);
    // Hiding the window after removal adds nothing, so the count stays at 2.
    window.SetHidden(true);
    EXPECT_EQ(2u, recorder.names.size());
}

TEST_F(MiruxViewControllerTest, ForcingAnOrientationSwapsToItsLockedController)
{
    StartWithRoot();
    // With the engine marked as started, forcing an orientation flushes the graphics device first.
    host.SetEngineInitialized(true);
    ShellViewController* portrait = host.GetRootController();

    host.OrientInterface(3);
    ShellViewController* landscape = host.GetRootController();
    EXPECT_NE(portrait, landscape);
    EXPECT_EQ(landscape, window.GetRootViewController());
    EXPECT_EQ(&view, landscape->GetView());
    // The rendering view moves from the old root to the new one, and the old root is left with no
    // view.
    EXPECT_EQ(nullptr, portrait->GetView());
    EXPECT_EQ(3, host.GetCurrentOrientation());
    EXPECT_EQ(3, ShellApplication::Shared().GetStatusBarOrientation());
    EXPECT_FALSE(window.IsHidden());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("flush", log.front());
    EXPECT_EQ("startReorientation", log[1]);
    EXPECT_EQ("viewWillRotate 3 from 1", log[2]);
    // The whole swap is bracketed: flush first, then the keyboard's start and the view's turn, and
    // the keyboard's finish last.
    EXPECT_EQ("finishReorientation", log.back());

    // The same orientation again, under a locked root: nothing.
    log.clear();
    host.OrientInterface(3);
    EXPECT_TRUE(log.empty());
    // Back to portrait reuses the cached controller.
    host.OrientInterface(1);
    EXPECT_EQ(portrait, host.GetRootController());
}

TEST_F(MiruxViewControllerTest, ForcingTheCurrentOrientationLeavesTheAutorotatingController)
{
    services.autorotating = true;
    // Mask 30 sets bits 1 to 4, so all four orientations are allowed and the root chosen is the
    // autorotating controller.
    services.allowedMask = 30;
    StartWithRoot();
    ShellViewController* autorotating = host.GetRootController();
    ASSERT_EQ(1, host.GetCurrentOrientation());

    // Forcing even the current orientation replaces the autorotating root with the controller
    // locked to it.
    host.OrientInterface(1);
    EXPECT_NE(autorotating, host.GetRootController());
    EXPECT_NE(nullptr, dynamic_cast<MiruxPortraitOnlyViewController*>(host.GetRootController()));
    // Without a started engine the device is not flushed.
    EXPECT_EQ("startReorientation", log.front());
}

TEST_F(MiruxViewControllerTest, OrientationRequestsAreCarriedOutOnlyWhenPending)
{
    StartWithRoot();
    host.CheckOrientationRequest();
    EXPECT_TRUE(log.empty());

    services.requestPending = true;
    services.requestedOrientation = 6;   // clamped to portrait, the current one
    host.CheckOrientationRequest();
    // Only the clear is logged: the request led to no turn.
    EXPECT_EQ((CallLog{"clearRequest"}), log);

    log.clear();
    services.requestPending = true;
    // 4 differs from the current 1, so the interface turns, and the request is cleared after the
    // turn.
    services.requestedOrientation = 4;
    host.CheckOrientationRequest();
    EXPECT_EQ(4, host.GetCurrentOrientation());
    EXPECT_EQ("clearRequest", log.back());
    EXPECT_FALSE(services.requestPending);
}

TEST_F(MiruxViewControllerTest, AnAutorotationRequestSwapsInTheAutorotatingControllerOnce)
{
    StartWithRoot();
    // The engine starts autorotating after the root was chosen, so the pending request swaps in
    // the autorotating controller, asks the system to turn to the device orientation and then
    // clears the request.
    services.autorotating = true;
    services.allowedMask = 30;
    services.requestPending = true;
    host.CheckOrientationRequest();
    EXPECT_NE(nullptr, dynamic_cast<MiruxDefaultViewController*>(host.GetRootController()));
    EXPECT_EQ(host.GetRootController(), window.GetRootViewController());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ("attemptRotation", log[log.size() - 2]);
    EXPECT_EQ("clearRequest", log.back());

    // Already the root: the request is only cleared.
    log.clear();
    services.requestPending = true;
    host.CheckOrientationRequest();
    EXPECT_EQ((CallLog{"clearRequest"}), log);
}

TEST_F(MiruxViewControllerTest, StartingGivesTheRenderingViewTheScreenScaleAndTheRootController)
{
    // The scale is read when the view is handed over, so resetting it afterwards leaves the view
    // at 2.
    ShellScreen::Main().SetScale(2.0f);
    StartWithRoot();
    ShellScreen::Main().SetScale(1.0f);
    EXPECT_EQ(2.0f, view.GetContentScaleFactor());
    EXPECT_EQ(18u, view.GetAutoresizingMask());
    EXPECT_EQ(&view, host.GetRootView());
    EXPECT_EQ(&view, host.GetRootController()->GetView());

    // Root, presented and onTop form a chain that TopMostController follows to its end; the link
    // is cleared before these locals are destroyed.
    ShellViewController presented;
    ShellViewController onTop;
    host.GetRootController()->SetPresentedViewController(&presented);
    presented.SetPresentedViewController(&onTop);
    EXPECT_EQ(&onTop, host.TopMostController());
    host.GetRootController()->SetPresentedViewController(nullptr);
}

TEST(MiruxViewControllerStatusBarTest, TheBundleInformationDecidesTheStatusBar)
{
    ShellBundle bundle;
    // With no entries the status bar is hidden and the style is 0.
    EXPECT_TRUE(MiruxViewControllerBase::ReadStatusBarHidden(bundle)) << "missing hides it";
    EXPECT_EQ(0, MiruxViewControllerBase::ReadStatusBarStyle(bundle));

    // The table fixes how each string is read: the empty string counts as false, and the cases
    // with a leading space and a negative number count as true.
    const struct { const char* value; bool hidden; } cases[] = {
        {"NO", false}, {"false", false}, {"0", false}, {"", false},
        {"YES", true}, {"true", true}, {" 1", true}, {"-007", true},
    };
    for (const auto& c : cases)
    {
        bundle.SetInfo("UIStatusBarHidden", c.value);
        EXPECT_EQ(c.hidden, MiruxViewControllerBase::ReadStatusBarHidden(bundle)) << '"' << c.value << '"';
    }

    // Only the light-content name gives 1; the default name gives 0.
    bundle.SetInfo("UIStatusBarStyle", "UIStatusBarStyleLightContent");
    EXPECT_EQ(1, MiruxViewControllerBase::ReadStatusBarStyle(bundle));
    bundle.SetInfo("UIStatusBarStyle", "UIStatusBarStyleDefault");
    EXPECT_EQ(0, MiruxViewControllerBase::ReadStatusBarStyle(bundle));
}

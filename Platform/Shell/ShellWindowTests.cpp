/*
 * Checks the shell window's appearance calls, orientation locking and simulated rotation through a
 * controller that records what it receives, then the affine inverse, notification delivery while
 * observers remove themselves, and the screen list. The window tests share ShellApplication's
 * orientation, so the fixture pins it to portrait around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Shell/Shell.h"

namespace
{
// Logs each appearance and transition call by name; the transition override records the size and
// target transform and registers a completion that logs the orientation current when it runs.
class RecordingShellController : public ShellViewController
{
public:
    explicit RecordingShellController(uint32_t supported = kShellOrientationMaskAll) : m_Supported(supported) {}

    uint32_t SupportedInterfaceOrientations() override { return m_Supported; }
    void ViewWillAppear(bool) override { calls.push_back("willAppear"); }
    void ViewDidAppear(bool) override { calls.push_back("didAppear"); }
    void ViewWillDisappear(bool) override { calls.push_back("willDisappear"); }
    void ViewDidDisappear(bool) override { calls.push_back("didDisappear"); }
    void ViewWillTransitionToSize(float width, float height, ShellTransitionCoordinator* coordinator) override
    {
        calls.push_back("transition");
        transitionWidth = width;
        transitionHeight = height;
        target = coordinator->GetTargetTransform();
        coordinator->AnimateAlongsideTransition(ShellTransitionCoordinator::Block(), [this]()
        {
            calls.push_back("completed");
            orientationAtCompletion = ShellApplication::Shared().GetStatusBarOrientation();
        });
    }

    uint32_t m_Supported;
    std::vector<std::string> calls;
    float transitionWidth = 0.0f;
    float transitionHeight = 0.0f;
    AffineTransform target = AffineTransform::Zero();
    int orientationAtCompletion = 0;
};

class ShellWindowTest : public ::testing::Test
{
protected:
    // The shared application outlives each test, so an orientation left by one test would change
    // what SetRootViewController and SimulateRotation do in the next.
    void SetUp() override { ShellApplication::Shared().SetStatusBarOrientation(1); }
    void TearDown() override { ShellApplication::Shared().SetStatusBarOrientation(1); }
};
}

TEST_F(ShellWindowTest, ControllersAppearAndDisappearOnlyWhileTheWindowIsVisible)
{
    ShellWindow window(320, 480);
    RecordingShellController first;
    RecordingShellController second;

    // The window starts hidden, so this sends nothing; MakeKeyAndVisible makes the first root
    // appear, replacing the root makes the first disappear and the second appear, and hiding makes
    // the second disappear and clears key status.
    window.SetRootViewController(&first);
    EXPECT_TRUE(first.calls.empty());
    window.MakeKeyAndVisible();
    EXPECT_TRUE(window.IsKeyWindow());
    window.SetRootViewController(&second);
    window.SetHidden(true);

    EXPECT_EQ((std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}), first.calls);
    EXPECT_EQ((std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}), second.calls);
    EXPECT_FALSE(window.IsKeyWindow());
}

TEST_F(ShellWindowTest, ALockedRootTurnsTheInterfaceToAnOrientationItSupports)
{
    ShellWindow window(320, 480);
    RecordingShellController landscapeLeftOnly(kShellOrientationMaskLandscapeLeft);
    // Portrait (bit 1) is not in the landscape-left mask (bit 4), so the lowest supported
    // orientation, 4, is chosen.
    window.SetRootViewController(&landscapeLeftOnly);
    EXPECT_EQ(4, ShellApplication::Shared().GetStatusBarOrientation());
}

TEST_F(ShellWindowTest, SimulatedRotationTurnsSizesAndCompletesAfterTheOrientationChanged)
{
    ShellWindow window(320, 480);
    ShellView view(320, 480);
    RecordingShellController controller;
    controller.SetView(&view);
    window.SetRootViewController(&controller);

    // Portrait to 3 swaps 320x480 to 480x320 and turns by π/2, expected here as a = 0 and b = 1;
    // the completion sees 3 because Complete runs after the orientation changed, and the view
    // needs layout because its bounds changed.
    ASSERT_TRUE(window.SimulateRotation(3));
    EXPECT_EQ((std::vector<std::string>{"transition", "completed"}), controller.calls);
    EXPECT_EQ(480.0f, controller.transitionWidth);
    EXPECT_EQ(320.0f, controller.transitionHeight);
    EXPECT_NEAR(0.0, controller.target.a, 1e-9);
    EXPECT_NEAR(1.0, controller.target.b, 1e-9);
    EXPECT_EQ(3, controller.orientationAtCompletion);
    EXPECT_EQ(480.0f, view.GetWidth());
    EXPECT_TRUE(view.NeedsLayout());

    // Landscape to landscape keeps the sides, and turns by half a turn.
    ASSERT_TRUE(window.SimulateRotation(4));
    EXPECT_EQ(480.0f, window.GetWidth());
    // The turn from 3 to 4 is -π/2 - π/2 = -π, so a is -1.
    EXPECT_NEAR(-1.0, controller.target.a, 1e-9);
}

TEST_F(ShellWindowTest, SimulatedRotationRefusesWhatTheRootDoesNotSupport)
{
    ShellWindow window(320, 480);
    // With no root nothing can turn.
    EXPECT_FALSE(window.SimulateRotation(3));
    RecordingShellController portraitOnly(kShellOrientationMaskPortrait);
    window.SetRootViewController(&portraitOnly);
    // 0, 5 and -1 are out of range, 1 is already current, and 2 to 4 are unsupported, so each call
    // fails before the controller is told anything.
    for (int orientation : {0, 1, 2, 3, 4, 5, -1})
        EXPECT_FALSE(window.SimulateRotation(orientation)) << orientation;
    EXPECT_TRUE(portraitOnly.calls.empty());
    EXPECT_EQ(1, ShellApplication::Shared().GetStatusBarOrientation());
}

TEST(AffineTransformTest, InverseUndoesARotationAndASingularTransformStays)
{
    const AffineTransform turn = AffineTransform::MakeRotation(0.7);
    const AffineTransform back = turn.Concat(turn.Invert());
    EXPECT_NEAR(1.0, back.a, 1e-12);
    EXPECT_NEAR(0.0, back.b, 1e-12);
    EXPECT_NEAR(0.0, back.c, 1e-12);
    EXPECT_NEAR(1.0, back.d, 1e-12);

    // The test expects a singular transform to come back from Invert with zero a and d.
    const AffineTransform zero = AffineTransform::Zero().Invert();
    EXPECT_EQ(0.0, zero.a);
    EXPECT_EQ(0.0, zero.d);
}

TEST(ShellNotificationCenterTest, DeliversByNameAndObserversMayRemoveThemselvesWhileItPosts)
{
    ShellNotificationCenter center;
    std::vector<std::string> heard;
    int token = 0;
    int other = 0;
    center.AddObserver(&token, "a", [&](const std::string& name, void* object)
    {
        heard.push_back(name + (object == &other ? "+object" : ""));
        center.RemoveObserver(&token);
    });
    center.AddObserver(&other, "a", [&](const std::string& name, void*) { heard.push_back(name + " second"); });
    center.AddObserver(&other, "b", [&](const std::string& name, void*) { heard.push_back(name); });

    // The first post reaches both "a" observers, with "+object" because the object is &other, and
    // the first removes itself mid-post; the second post reaches only the second observer; after
    // removing other's "a" registration only "b" is still heard.
    center.Post("a", &other);
    center.Post("a", nullptr);
    center.RemoveObserver(&other, "a");
    center.Post("a", nullptr);
    center.Post("b", nullptr);
    EXPECT_EQ((std::vector<std::string>{"a+object", "a second", "a second", "b"}), heard);
}

TEST(ShellScreenTest, TheMainScreenComesFirstAndScreensConnectOnce)
{
    ShellScreen external(1920, 1080, 1);
    // Connecting a screen twice, connecting Main and connecting null add nothing, so the list
    // holds Main then the external screen; disconnecting Main leaves it in place.
    ShellScreen::Connect(&external);
    ShellScreen::Connect(&external);
    ShellScreen::Connect(&ShellScreen::Main());
    ShellScreen::Connect(nullptr);
    std::vector<ShellScreen*> screens = ShellScreen::Screens();
    ASSERT_EQ(2u, screens.size());
    EXPECT_EQ(&ShellScreen::Main(), screens[0]);
    EXPECT_EQ(&external, screens[1]);

    ShellScreen::Disconnect(&external);
    ShellScreen::Disconnect(&ShellScreen::Main());
    screens = ShellScreen::Screens();
    ASSERT_EQ(1u, screens.size());
    EXPECT_EQ(&ShellScreen::Main(), screens[0]);
}

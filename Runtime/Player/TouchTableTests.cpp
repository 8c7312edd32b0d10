/*
 * Exercises the touch table through its public calls against a fixed 1000 × 500 pixel screen and a
 * 100 × 50 point view, so every point maps to ten pixels on each axis. Each test sends shell
 * touches with Send, publishes them with ProcessTouchFrame and reads them back through
 * GetTouchCount and GetTouchRecord. The fixture installs and resets the table before each test and
 * shuts it down afterwards, so slots and the frame counter start fresh every time.
 */
#include "Runtime/Player/TouchTable.h"

#include <gtest/gtest.h>

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Fixed sizes make the pixel expectations exact: 1000 / 100 and 500 / 50 both give a scale of ten.
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() override { return 1000; }
    int GetHeight() override { return 500; }
};

// A view of 100 × 50 points on a screen of 1000 × 500 pixels.
class TouchTableTest : public ::testing::Test
{
protected:
    // The screen manager is swapped in before the reset, so every conversion in the test uses the
    // fixed sizes.
    void SetUp() override
    {
        m_Previous = GetScreenManager();
        SetScreenManager(&m_Screen);
        InstallTouchTable();
        ResetTouchTable();
    }
    // Undoes SetUp in reverse order, so the table is removed before the previous screen manager
    // comes back.
    void TearDown() override
    {
        ShutdownTouchInput();
        RemoveTouchTable();
        SetScreenManager(m_Previous);
    }

    void Send(int identifier, ShellTouchPhase phase, float x, float y, float previousX, float previousY, double time,
        const void* identity = nullptr)
    {
        ShellTouch touch;
        touch.identifier = identifier;
        touch.phase = phase;
        touch.x = x;
        touch.y = y;
        touch.previousX = previousX;
        touch.previousY = previousY;
        touch.timestamp = time;
        // Touches without an explicit identity belong to the fixture's own view, which no test
        // ignores.
        const TouchView view = { identity != nullptr ? identity : this, 100.0f, 50.0f };
        // Passing no full list means this event cancels no other slot.
        RecordTouches(view, std::vector<ShellTouch>(1, touch), nullptr);
    }

    // A missing record fails the test but still returns a zeroed touch, so the later checks report
    // instead of reading garbage.
    Touch Published(int index)
    {
        Touch touch = {};
        EXPECT_TRUE(GetTouchRecord(index, touch)) << index;
        return touch;
    }

    FixedScreen m_Screen;
    ScreenManager* m_Previous = nullptr;
};

TEST_F(TouchTableTest, ATouchThatBeganAndEndedInOneFrameIsSeenBeganThenEndedThenGone)
{
    Send(7, kShellTouchBegan, 10, 10, 10, 10, 1.0);
    Send(7, kShellTouchEnded, 20, 10, 10, 10, 1.01);
    ProcessTouchFrame();
    ASSERT_EQ(1, GetTouchCount());
    EXPECT_EQ(kTouchPhaseBegan, Published(0).phase);
    // The finger identifier is the slot index, not the shell's identifier 7; the first free slot
    // is 0.
    EXPECT_EQ(0, Published(0).fingerId);

    // The end that was held back from the first frame is published now, with zero delta.
    ProcessTouchFrame();
    ASSERT_EQ(1, GetTouchCount());
    const Touch ended = Published(0);
    EXPECT_EQ(kTouchPhaseEnded, ended.phase);
    EXPECT_EQ(0.0f, ended.deltaPositionX);
    EXPECT_EQ(0.0f, ended.deltaPositionY);

    // The ended touch's slot was freed, so the third frame publishes nothing.
    ProcessTouchFrame();
    EXPECT_EQ(0, GetTouchCount());
    Touch none = {};
    EXPECT_FALSE(GetTouchRecord(0, none));
}

TEST_F(TouchTableTest, MovesInAFrameSumTheirDeltasAndAQuietTouchIsStationary)
{
    Send(1, kShellTouchBegan, 50, 25, 50, 25, 1.0);
    ProcessTouchFrame();
    Send(1, kShellTouchMoved, 51, 25, 50, 25, 1.1);
    Send(1, kShellTouchMoved, 53, 24, 51, 25, 1.3);
    ProcessTouchFrame();
    Touch moved = Published(0);
    EXPECT_EQ(kTouchPhaseMoved, moved.phase);
    // Point deltas of 1 and 2 in x sum to 3, times ten gives 30; y goes from 25 to 24, and the
    // flipped axis turns −1 point into +10 pixels.
    EXPECT_FLOAT_EQ(30.0f, moved.deltaPositionX);
    EXPECT_FLOAT_EQ(10.0f, moved.deltaPositionY);
    // Time since the touch's previous published change: 1.3 − 1.0.
    EXPECT_NEAR(0.3f, moved.deltaTime, 1e-6f);
    // 1000 × 53 / 100 = 530 and 500 × (1 − 24 / 50) = 260.
    EXPECT_FLOAT_EQ(530.0f, moved.positionX);
    EXPECT_FLOAT_EQ(260.0f, moved.positionY);
    EXPECT_FLOAT_EQ(53.0f, moved.rawPositionX);

    ProcessTouchFrame();
    const Touch quiet = Published(0);
    EXPECT_EQ(kTouchPhaseStationary, quiet.phase);
    EXPECT_EQ(0.0f, quiet.deltaPositionX);
    // A quiet frame keeps the last delta time instead of zeroing it.
    EXPECT_NEAR(0.3f, quiet.deltaTime, 1e-6f);

    // Began then moved in one frame stays began.
    Send(2, kShellTouchBegan, 10, 10, 10, 10, 2.0);
    Send(2, kShellTouchMoved, 12, 10, 10, 10, 2.1);
    ProcessTouchFrame();
    ASSERT_EQ(2, GetTouchCount());
    EXPECT_EQ(kTouchPhaseBegan, Published(1).phase);
    // Slot 0 still holds touch 1, so touch 2 takes slot 1.
    EXPECT_EQ(1, Published(1).fingerId);
}

TEST_F(TouchTableTest, TheCornersOfTheViewMapToScreenPixelsFromTheBottomLeft)
{
    float x = -1.0f;
    float y = -1.0f;
    // The view's point (0, 0) lands at y = 500, the top of the screen in bottom-left pixels.
    ViewPointToScreenPixels(0, 0, 100, 50, 1000, 500, x, y);
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(500.0f, y);
    ViewPointToScreenPixels(100, 50, 100, 50, 1000, 500, x, y);
    EXPECT_EQ(1000.0f, x);
    EXPECT_EQ(0.0f, y);
}

TEST_F(TouchTableTest, TheHundredAndTwentyNinthTouchIsRefused)
{
    LogCapture log;
    for (int i = 0; i < kTouchTableSlotCount + 1; ++i)
        Send(100 + i, kShellTouchBegan, 1, 1, 1, 1, 1.0);
    // Only the 129th begin is refused, and it logs exactly one message.
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("Out of free touches!"));
    ProcessTouchFrame();
    ASSERT_EQ(kTouchTableSlotCount, GetTouchCount());
    // All 128 slots are filled, the last one as finger 127.
    EXPECT_EQ(127, Published(127).fingerId);
}

TEST_F(TouchTableTest, IgnoredViewsAndMissingTouchesOfAnEvent)
{
    int toolbar = 0;
    // Mode 0 drops every touch from this view before it reaches a slot.
    SetTouchViewIgnored(&toolbar, 0);
    Send(1, kShellTouchBegan, 1, 1, 1, 1, 1.0, &toolbar);
    ProcessTouchFrame();
    EXPECT_EQ(0, GetTouchCount());
    // Any nonzero mode lifts the ignore, so the same identifier is then recorded normally.
    SetTouchViewIgnored(&toolbar, 1);
    Send(1, kShellTouchBegan, 1, 1, 1, 1, 1.0, &toolbar);
    ProcessTouchFrame();
    EXPECT_EQ(1, GetTouchCount());

    // A touch the event no longer lists is cancelled.
    ShellTouch other;
    other.identifier = 2;
    other.phase = kShellTouchBegan;
    const TouchView view = { this, 100.0f, 50.0f };
    const std::vector<ShellTouch> changed(1, other);
    // The full list holds only touch 2, so touch 1 in slot 0 is cancelled by the same event that
    // begins touch 2.
    RecordTouches(view, changed, &changed);
    ProcessTouchFrame();
    ASSERT_EQ(2, GetTouchCount());
    EXPECT_EQ(kTouchPhaseCanceled, Published(0).phase);
    EXPECT_EQ(kTouchPhaseBegan, Published(1).phase);
    // The cancelled touch counts as ended, which leaves only the new one.
    EXPECT_EQ(1, GetPublishedTouchCountExcludingEnded());
}

// The acceleration queue holds the events of one published frame.
TEST_F(TouchTableTest, TheAccelerationQueueFollowsTheTablesFramesAndEmptiesOnAReset)
{
    AddAccelerationEvent(Vector3f(0.0f, 0.0f, -1.0f), 5.0);
    AddAccelerationEvent(Vector3f(0.0f, 0.5f, -1.0f), 5.1);
    EXPECT_EQ(2, GetAccelerationEventCount());
    // Publishing starts a new acceleration frame, so the two earlier events drop out of the count.
    ProcessTouchFrame();
    AddAccelerationEvent(Vector3f(0.0f, 1.0f, -1.0f), 5.2);
    EXPECT_EQ(1, GetAccelerationEventCount());

    // A reset empties the queue and also clears the current acceleration.
    ResetTouchTable();
    EXPECT_EQ(0, GetAccelerationEventCount());
    EXPECT_EQ(0.0f, GetAcceleration().y);
    AddAccelerationEvent(Vector3f(0.0f, 1.0f, -1.0f), 5.3);
    ShutdownTouchInput();
    EXPECT_EQ(0, GetAccelerationEventCount());
    EXPECT_EQ(1.0f, GetAcceleration().y) << "clean-up keeps the latest value";
    // Clears the kept reading so that it does not carry into later tests.
    ResetAcceleration();
}
}

/*
 * Drives the mouse emulation frame by frame with a fake 640 by 480 screen and a fake touch feed,
 * swapping a fresh input manager into the manager context for each test. Frame publishes the given
 * touches, runs the emulation for display 0 and drains the queue. EndFrame ends the input frame,
 * which the tests show clears key-down flags and the mouse delta. The tests check key states,
 * mouse position and delta, and the order, type, button and position of the queued events. The
 * queue and the emulation state are process-wide, so SetUp and TearDown clear both.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SimulateMouseWithTouches.h"
#include "Runtime/Input/TouchInput.h"

namespace
{
// Only the height of 480 matters: an event's y is 480 minus the mouse y.
class SimulatedScreen : public ScreenManager
{
public:
    int GetWidth() override { return 640; }
    int GetHeight() override { return 480; }
};

class SimulatedTouchFeed : public TouchInputSource
{
public:
    int GetTouchCount() override { return static_cast<int>(touches.size()); }
    // at() throws for an index past the list, but the GetTouchRecord wrapper checks the range
    // before calling it.
    bool GetTouchRecord(int index, Touch& touch) override
    {
        touch = touches.at(static_cast<size_t>(index));
        return true;
    }
    void GetControllerNames(std::vector<core::string>&) override {}

    std::vector<Touch> touches;
};

// The defaults give a direct touch with one tap; every other field is zero.
Touch SimulatedTouch(float x, float y, int phase, int type = kTouchTypeDirect, int tapCount = 1)
{
    Touch touch = {};
    touch.positionX = x;
    touch.positionY = y;
    touch.phase = phase;
    touch.type = type;
    touch.tapCount = tapCount;
    return touch;
}

class SimulateMouseWithTouchesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new input manager per test keeps key states from leaking between tests; TearDown puts
        // the previous one back into the context.
        m_Input = NewObject<InputManager>();
        m_Input->Reset();
        m_PreviousInput = GetManagerFromContext(ManagerContext::kInputManager);
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
        SetScreenManager(&m_Screen);
        SetTouchInputSource(&m_Feed);
        // Both the emulation state and the event queue outlive a test, so each test starts with no
        // held touches, a mean of (0, 0) and an empty queue.
        ResetSimulateMouseWithTouchesState();
        Queue().Clear();
    }

    void TearDown() override
    {
        Queue().Clear();
        ResetSimulateMouseWithTouchesState();
        SetTouchInputSource(nullptr);
        SetScreenManager(nullptr);
        SetManagerInContext(ManagerContext::kInputManager, m_PreviousInput);
        DestroySingleObject(m_Input);
    }

    static InputEventQueue& Queue() { return *GetInputEventQueue(); }

    // One frame as the shell runs it: publish, emulate; the events are taken
    // from the queue and the input frame ends as the player loop ends it.
    std::vector<InputEvent> Frame(std::vector<Touch> touches)
    {
        // The touch list is replaced whole on each call, so a touch left out has vanished rather
        // than ended.
        m_Feed.touches = touches;
        SimulateMouseWithTouches(0);
        std::vector<InputEvent> events;
        InputEvent event;
        while (Queue().Pop(event))
            events.push_back(event);
        return events;
    }

    void EndFrame() { m_Input->EndInputFrame(); }

    InputManager* m_Input = nullptr;
    Object* m_PreviousInput = nullptr;
    SimulatedScreen m_Screen;
    SimulatedTouchFeed m_Feed;
};

void ExpectEvent(const InputEvent& event, int type, int button, float x, float y)
{
    EXPECT_EQ(type, event.type);
    EXPECT_EQ(button, event.button);
    EXPECT_EQ(x, event.mousePositionX);
    EXPECT_EQ(y, event.mousePositionY);
}
}

TEST_F(SimulateMouseWithTouchesTest, OneFingerPressesMovesAndDrags)
{
    // From the mean (0, 0), a touch at (100, 200) gives the delta (100, 200), which is above the
    // threshold, so a move is queued. Button 0 was up before, so a down follows.
    std::vector<InputEvent> events = Frame({SimulatedTouch(100.0f, 200.0f, kTouchPhaseBegan)});
    EXPECT_TRUE(m_Input->GetKey(kKeyCodeMouse0));
    EXPECT_TRUE(m_Input->GetKeyDown(kKeyCodeMouse0));
    EXPECT_FALSE(m_Input->GetKey(kKeyCodeMouse0 + 1));
    EXPECT_EQ(100.0f, m_Input->GetMousePositionX());
    EXPECT_EQ(200.0f, m_Input->GetMousePositionY());
    EXPECT_EQ(100.0f, m_Input->GetMouseDeltaX());
    ASSERT_EQ(2u, events.size());
    // The first frame's motion is a move, not yet a drag; y counts from the top.
    ExpectEvent(events[0], InputEvent::kMouseMove, 0, 100.0f, 280.0f);
    EXPECT_EQ(100.0f, events[0].deltaX);
    EXPECT_EQ(200.0f, events[0].deltaY);
    ExpectEvent(events[1], InputEvent::kMouseDown, 0, 100.0f, 280.0f);
    for (const InputEvent& event : events)
    {
        EXPECT_EQ(0, event.displayIndex);
        EXPECT_EQ(1.0f, event.pressure);
        EXPECT_EQ(1, event.clickCount);
        EXPECT_EQ(0, event.modifiers);
    }
    EndFrame();

    // The mean (110, 190) gives the delta (10, -10) and y 480 - 190 = 290. Button 0 was held in
    // both frames, which turns the move into a drag.
    events = Frame({SimulatedTouch(110.0f, 190.0f, kTouchPhaseMoved)});
    EXPECT_TRUE(m_Input->GetKey(kKeyCodeMouse0));
    EXPECT_FALSE(m_Input->GetKeyDown(kKeyCodeMouse0));
    ASSERT_EQ(1u, events.size());
    ExpectEvent(events[0], InputEvent::kMouseDrag, 0, 110.0f, 290.0f);
    EXPECT_EQ(10.0f, events[0].deltaX);
    EXPECT_EQ(-10.0f, events[0].deltaY);
    EndFrame();

    // No motion and no button change, so nothing is queued.
    EXPECT_TRUE(Frame({SimulatedTouch(110.0f, 190.0f, kTouchPhaseStationary)}).empty());
}

TEST_F(SimulateMouseWithTouchesTest, LiftingTheFingerQueuesTwoReleases)
{
    Frame({SimulatedTouch(50.0f, 60.0f, kTouchPhaseBegan)});
    EndFrame();

    // An ended touch is not live, so button 0 is released: first the release at y 480 - 60 = 420,
    // then the away event. The position did not change, so no move is queued.
    const std::vector<InputEvent> events = Frame({SimulatedTouch(50.0f, 60.0f, kTouchPhaseEnded)});
    EXPECT_FALSE(m_Input->GetKey(kKeyCodeMouse0));
    EXPECT_TRUE(m_Input->GetKeyUp(kKeyCodeMouse0));
    ASSERT_EQ(2u, events.size());
    ExpectEvent(events[0], InputEvent::kMouseUp, 0, 50.0f, 420.0f);
    EXPECT_EQ(1.0f, events[0].pressure);
    ExpectEvent(events[1], InputEvent::kMouseUp, 0, FLT_MAX, FLT_MAX);
    // 3.4028235e38 is FLT_MAX written out; the away event carries no pressure and no click count.
    EXPECT_EQ(3.4028235e38f, events[1].mousePositionX);
    EXPECT_EQ(0.0f, events[1].pressure);
    EXPECT_EQ(0, events[1].clickCount);
    EndFrame();

    // The ended touch is gone: nothing more happens.
    EXPECT_TRUE(Frame({}).empty());
    EXPECT_FALSE(m_Input->GetKeyUp(kKeyCodeMouse0));
}

TEST_F(SimulateMouseWithTouchesTest, TwoFingersHoldTwoButtonsAndDragWithTheSecond)
{
    // The mean of (100, 100) and (200, 300) is (150, 200). The downs come in button order, after
    // the move.
    std::vector<InputEvent> events = Frame({SimulatedTouch(100.0f, 100.0f, kTouchPhaseBegan), SimulatedTouch(200.0f, 300.0f, kTouchPhaseBegan)});
    EXPECT_TRUE(m_Input->GetKey(kKeyCodeMouse0));
    EXPECT_TRUE(m_Input->GetKey(kKeyCodeMouse0 + 1));
    EXPECT_FALSE(m_Input->GetKey(kKeyCodeMouse0 + 2));
    EXPECT_EQ(150.0f, m_Input->GetMousePositionX());
    EXPECT_EQ(200.0f, m_Input->GetMousePositionY());
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(InputEvent::kMouseMove, events[0].type);
    ExpectEvent(events[1], InputEvent::kMouseDown, 0, 150.0f, 280.0f);
    ExpectEvent(events[2], InputEvent::kMouseDown, 1, 150.0f, 280.0f);
    EndFrame();

    // Both touches move 10 in x, so the mean moves to (160, 200). Both buttons were held in both
    // frames, which gives one drag with button 1.
    events = Frame({SimulatedTouch(110.0f, 100.0f, kTouchPhaseMoved), SimulatedTouch(210.0f, 300.0f, kTouchPhaseMoved)});
    ASSERT_EQ(1u, events.size());
    ExpectEvent(events[0], InputEvent::kMouseDrag, 1, 160.0f, 280.0f);
    EndFrame();

    // Lifting the second finger releases button 1 only.
    events = Frame({SimulatedTouch(110.0f, 100.0f, kTouchPhaseStationary), SimulatedTouch(210.0f, 300.0f, kTouchPhaseEnded)});
    EXPECT_TRUE(m_Input->GetKey(kKeyCodeMouse0));
    EXPECT_TRUE(m_Input->GetKeyUp(kKeyCodeMouse0 + 1));
    // The ended touch still counts in the mean, so the mean stays at (160, 200) and no move is
    // queued; the live count drops to 1.
    ASSERT_EQ(2u, events.size());
    ExpectEvent(events[0], InputEvent::kMouseUp, 1, 160.0f, 280.0f);
    ExpectEvent(events[1], InputEvent::kMouseUp, 0, FLT_MAX, FLT_MAX);
}

TEST_F(SimulateMouseWithTouchesTest, ThirdFingerHoldsButtonTwoWithoutEvents)
{
    const std::vector<Touch> three = {SimulatedTouch(10.0f, 10.0f, kTouchPhaseBegan), SimulatedTouch(20.0f, 10.0f, kTouchPhaseBegan),
                                      SimulatedTouch(30.0f, 10.0f, kTouchPhaseBegan)};
    // Three live touches hold three keys, but button 2 never gets an event.
    std::vector<InputEvent> events = Frame(three);
    EXPECT_TRUE(m_Input->GetKey(kKeyCodeMouse0 + 2));
    for (const InputEvent& event : events)
        EXPECT_NE(2, event.button);
    EndFrame();

    // The live count falls from 3 to 2, below the held count, so key 2 is released.
    Frame({three[0], three[1]});
    EXPECT_FALSE(m_Input->GetKey(kKeyCodeMouse0 + 2));
    EXPECT_TRUE(m_Input->GetKeyUp(kKeyCodeMouse0 + 2));
}

TEST_F(SimulateMouseWithTouchesTest, MeanDividesByEveryPublishedTouch)
{
    // The indirect touch is left out of the sum and of the buttons, not of the count.
    const std::vector<InputEvent> events =
        Frame({SimulatedTouch(100.0f, 100.0f, kTouchPhaseBegan, kTouchTypeDirect, 3), SimulatedTouch(500.0f, 500.0f, kTouchPhaseBegan, kTouchTypeIndirect, 5)});
    // Only the direct touch enters the sum, 100, but the sum is divided by both published touches:
    // 50. The indirect touch holds no button.
    EXPECT_EQ(50.0f, m_Input->GetMousePositionX());
    EXPECT_EQ(50.0f, m_Input->GetMousePositionY());
    EXPECT_TRUE(m_Input->GetKey(kKeyCodeMouse0));
    EXPECT_FALSE(m_Input->GetKey(kKeyCodeMouse0 + 1));
    // The live count is 1, so only record 0's tap count of 3 is read; the indirect record's 5 is
    // skipped.
    ASSERT_FALSE(events.empty());
    // The click count looks at the first live-count records only.
    EXPECT_EQ(3, events.back().clickCount);
}

TEST_F(SimulateMouseWithTouchesTest, WithTheFlagOffKeysStayButEventsFollow)
{
    m_Input->SetSimulateMouseWithTouches(false);
    std::vector<InputEvent> events = Frame({SimulatedTouch(100.0f, 200.0f, kTouchPhaseBegan)});
    EXPECT_FALSE(m_Input->GetKey(kKeyCodeMouse0));
    EXPECT_EQ(100.0f, m_Input->GetMousePositionX());
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(InputEvent::kMouseDown, events[1].type);
    EndFrame();

    // Lifting the finger still queues the release and the away event, but raises no key up.
    events = Frame({SimulatedTouch(100.0f, 200.0f, kTouchPhaseEnded)});
    EXPECT_FALSE(m_Input->GetKeyUp(kKeyCodeMouse0));
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(InputEvent::kMouseUp, events[0].type);
}

TEST_F(SimulateMouseWithTouchesTest, NoTouchesKeepTheMouseState)
{
    // There is no EndFrame after this frame, so the delta (100, 200) is still set when the next
    // frame comes.
    Frame({SimulatedTouch(100.0f, 200.0f, kTouchPhaseBegan)});

    // The touch vanished before the frame ended: the delta left from before
    // is still above the threshold, so a move comes with the releases.
    std::vector<InputEvent> events = Frame({});
    EXPECT_EQ(100.0f, m_Input->GetMousePositionX());
    EXPECT_EQ(200.0f, m_Input->GetMousePositionY());
    EXPECT_EQ(100.0f, m_Input->GetMouseDeltaX());
    ASSERT_EQ(3u, events.size());
    ExpectEvent(events[0], InputEvent::kMouseMove, 0, 100.0f, 280.0f);
    EXPECT_EQ(InputEvent::kMouseUp, events[1].type);
    EXPECT_EQ(InputEvent::kMouseUp, events[2].type);
    EndFrame();

    // After EndFrame the delta is zero, and with no touches nothing else changes, so no event is
    // queued and the position stays at 100.
    EXPECT_TRUE(Frame({}).empty());
    EXPECT_EQ(100.0f, m_Input->GetMousePositionX());
    EXPECT_EQ(0.0f, m_Input->GetMouseDeltaX());
}

TEST_F(SimulateMouseWithTouchesTest, MoveThreshold)
{
    const struct
    {
        float delta;
        bool moves;
    } cases[] = {{0.0005f, false}, {0.0009f, false}, {0.0011f, true}, {0.5f, true}};
    for (const auto& c : cases)
    {
        // Each case restarts at the mean (0, 0) with buttons up. The trailing empty frame releases
        // key 0 in the input manager, which the reset does not touch.
        ResetSimulateMouseWithTouchesState();
        Frame({SimulatedTouch(10.0f, 10.0f, kTouchPhaseBegan)});
        EndFrame();
        const std::vector<InputEvent> events = Frame({SimulatedTouch(10.0f + c.delta, 10.0f, kTouchPhaseMoved)});
        EXPECT_EQ(c.moves ? 1u : 0u, events.size()) << "delta " << c.delta;
        EndFrame();
        Frame({});
        EndFrame();
    }
}

TEST_F(SimulateMouseWithTouchesTest, ScrollCountsTowardsTheThreshold)
{
    Frame({SimulatedTouch(10.0f, 10.0f, kTouchPhaseBegan)});
    EndFrame();
    // No touches: the mouse state stays, so an outside scroll moves the mouse.
    m_Input->SetScroll(0.0f, 0.01f);
    const std::vector<InputEvent> events = Frame({});
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(InputEvent::kMouseMove, events[0].type);
    EXPECT_EQ(InputEvent::kMouseUp, events[1].type);
}

TEST_F(SimulateMouseWithTouchesTest, EventsCarryTheDisplayIndex)
{
    m_Feed.touches = {SimulatedTouch(1.0f, 1.0f, kTouchPhaseBegan)};
    // Display 3 without draining: the move and the down both stay in the queue, and the last event
    // for display 3 is the down.
    SimulateMouseWithTouches(3);
    ASSERT_EQ(2, Queue().Count());
    EXPECT_EQ(3, Queue().At(0)->displayIndex);
    EXPECT_EQ(Queue().At(1), Queue().FindLastForDisplay(3));
}

/*
 * Tests the legacy AnimationState on its own: how wrap modes map time, which clip events fire as
 * updates cross them, how fades change weight and stop the state, and how clip changes reach a
 * state. The fixture replaces the event dispatch with a recorder. Each fired event appends its
 * time to a shared list and then runs an optional handler, which may change the state while it is
 * still walking events. Tests call AddEvents before Play and then Run with rising absolute times.
 * TearDown puts the usual dispatcher back.
 */
#include "Modules/Animation/Legacy/AnimationState.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Animation/AnimationTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Times of the fired events, in firing order; Run clears it before each batch of updates.
std::vector<float> s_AnimationStateTestFired;
// Optional callback run after each recorded event, with the state being updated; when empty,
// events are only recorded.
std::function<void(AnimationState&)> s_AnimationStateTestHandler;

// Records the time first, so the event is counted even when the handler then changes the state.
void AnimationStateTestDispatch(const AnimationEvent& event, Mirux::Component&, AnimationState& state)
{
    s_AnimationStateTestFired.push_back(event.time);
    if (s_AnimationStateTestHandler)
        s_AnimationStateTestHandler(state);
}

// A clip of range [0, 1] with the given events, a component to play it on,
// and the event recorder installed.
class AnimationStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clip = NewObject<AnimationClip>();
        clip->Reset();
        Vector3Curve curve;
        curve.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
        curve.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 0.0f, 0.0f)));
        clip->GetPositionCurves().push_back(curve);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        component = NewObject<Mirux::Component>();
        SetAnimationStateEventDispatch(&AnimationStateTestDispatch);
        // Cleared here as well as in TearDown, so one test's leftovers never show up in the next.
        s_AnimationStateTestFired.clear();
        s_AnimationStateTestHandler = nullptr;
    }
    void TearDown() override
    {
        // Back to what the environment installed, for the tests that follow.
        SetAnimationStateEventDispatch(&DispatchLegacyAnimationEvent);
        s_AnimationStateTestHandler = nullptr;
        // The state is released first, before the component and clip it was updated with are
        // destroyed.
        state.reset();
        DestroySingleObject(component);
        DestroySingleObject(clip);
    }

    void AddEvents(std::initializer_list<float> times)
    {
        for (float time : times)
        {
            AnimationEvent event;
            event.time = time;
            clip->GetEvents().push_back(event);
        }
        // Tells the clip's users about the change once, after all the new events are in.
        clip->NotifyClipUsers();
    }
    AnimationState& Play(int32_t wrapMode)
    {
        // Each call replaces the earlier state, so a test can restart from time zero with a new
        // wrap mode.
        state.reset(new AnimationState());
        state->Init(core::string("Clip"), clip, wrapMode, false, 0.0);
        state->SetEnabled(true);
        state->SetWeight(1.0f, false);
        return *state;
    }
    // Updates at each time; the returned list holds the events fired.
    std::vector<float> Run(std::initializer_list<double> times)
    {
        // Only the events from this call are returned, even when an earlier Run fired some.
        s_AnimationStateTestFired.clear();
        for (double time : times)
            state->Update(*component, time);
        return s_AnimationStateTestFired;
    }

    AnimationClip* clip = nullptr;
    Mirux::Component* component = nullptr;
    std::unique_ptr<AnimationState> state;
};
}

TEST(AnimationStateWrap, WrapModesMapTimesIntoTheRange)
{
    // The range is 0..2 in every case. Loop at 4.5 drops two whole lengths to 0.5, and at -0.5
    // adds one length to give 1.5. Ping-pong at 3.0 is 1 past the end and bounces back to 1.0.
    // Once and clamp-forever pin to the nearest end. The default mode and the unlisted mode 3 pass
    // the time through unchanged.
    const struct
    {
        int32_t mode;
        double time;
        float wrapped;
    } cases[] = {
        { kAnimationWrapPingPong, 3.0, 1.0f }, { kAnimationWrapPingPong, 1.5, 1.5f }, { kAnimationWrapPingPong, 2.5, 1.5f },
        { kAnimationWrapLoop, 4.5, 0.5f },     { kAnimationWrapLoop, -0.5, 1.5f },    { kAnimationWrapOnce, 3.0, 2.0f },
        { kAnimationWrapClampForever, -1.0, 0.0f }, { kAnimationWrapDefault, 5.0, 5.0f }, { 3, 5.0, 5.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.wrapped, WrapStateTime(0.0f, 2.0f, c.mode, c.time)) << c.mode << " at " << c.time;
}

TEST_F(AnimationStateTest, LoopingEventsFireOncePerLoopAcrossTheWrap)
{
    AddEvents({ 0.0f, 0.5f, 1.0f });
    Play(kAnimationWrapLoop);
    EXPECT_EQ(std::vector<float>({ 0.0f }), Run({ 0.25 }));
    EXPECT_EQ(std::vector<float>({ 0.5f }), Run({ 0.75 }));
    // Past the end: the rest of this loop, then the next loop's start.
    EXPECT_EQ(std::vector<float>({ 1.0f, 0.0f }), Run({ 1.25 }));
    EXPECT_FLOAT_EQ(0.25f, state->GetWrappedTime());
    // From 0.25 the steps go to 0.5 (fires 0.5), then to 0.1 of the next loop (fires 1.0 and 0.0),
    // then to 0.6 (fires 0.5).
    EXPECT_EQ(std::vector<float>({ 0.5f, 1.0f, 0.0f, 0.5f }), Run({ 1.5, 2.1, 2.6 }));
}

TEST_F(AnimationStateTest, OnceFadesOutBeforeItsEndAndStops)
{
    Play(kAnimationWrapOnce);
    state->SetFadeOutLength(0.3f);
    // The fade-out of a once state begins 0.3 s before its end at 1.0, so at 0.6 it has not
    // started and at 0.8 it has.
    EXPECT_FALSE(state->Update(*component, 0.6));
    EXPECT_FALSE(state->IsFading());
    EXPECT_FALSE(state->Update(*component, 0.8));
    EXPECT_TRUE(state->IsFading());
    // 0.1 s into a 0.3 s fade: the fade only covers the time since it began.
    EXPECT_NEAR(2.0f / 3.0f, state->GetWeight(), 1e-4f);
    bool stopped = false;
    // Steps in 0.05 s until Update reports that the state stopped; 1.5 only bounds the loop.
    for (double t = 0.85; t < 1.5 && !stopped; t += 0.05)
        stopped = state->Update(*component, t);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(state->GetEnabled());
    EXPECT_EQ(0.0f, state->GetWeight());
    // Stopping also disables the state and rewinds it to zero.
    EXPECT_EQ(0.0, state->GetTime());

    // Without a fade-out the state stops in the update that passes its end.
    Play(kAnimationWrapOnce);
    EXPECT_FALSE(state->Update(*component, 0.9));
    EXPECT_TRUE(state->Update(*component, 1.1));
}

TEST_F(AnimationStateTest, FadesRunAtTheirSpeedAndShortOnesEndAtOnce)
{
    Play(kAnimationWrapLoop);
    state->SetWeight(0.0f, false);
    state->Fade(false, 1.0f, 0.5f);
    // The speed is the weight change over the fade length: 1 over 0.5 s gives 2 per second, so
    // 0.25 s later the weight is 2 * 0.25 = 0.5.
    EXPECT_FLOAT_EQ(2.0f, state->GetFadeSpeed());
    state->Update(*component, 0.25);
    EXPECT_FLOAT_EQ(0.5f, state->GetWeight());
    // A slower fade to the same target keeps the faster speed.
    state->Fade(false, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(2.0f, state->GetFadeSpeed());
    // The 0.01 s step to 0.26 is far longer than the 0.0005 s fade, so the weight reaches its
    // target in that one update.
    state->Fade(true, 0.0f, 0.0005f);
    state->Update(*component, 0.26);
    EXPECT_EQ(0.0f, state->GetWeight());
    EXPECT_FALSE(state->GetEnabled()); // stopped when faded
}

TEST_F(AnimationStateTest, ReversingAndHandlersMoveTheEventWindow)
{
    AddEvents({ 0.2f, 0.5f, 0.8f });
    Play(kAnimationWrapClampForever);
    EXPECT_EQ(std::vector<float>({ 0.2f, 0.5f }), Run({ 0.6 }));
    state->SetSpeed(-1.0f);
    EXPECT_EQ(AnimationState::kEventWindowRestart, state->GetEventWindow());
    // At speed -1, the 0.5 s step takes the time from 0.6 back to 0.1, passing 0.5 and then 0.2 in
    // that order.
    EXPECT_EQ(std::vector<float>({ 0.5f, 0.2f }), Run({ 1.1 }));

    // A handler that stops the state's motion on an event holds the walk
    // there; a new speed resumes with the next event that way.
    Play(kAnimationWrapClampForever);
    s_AnimationStateTestHandler = [](AnimationState& s) {
        if (s.GetSpeed() != 0.0f)
            s.SetSpeed(0.0f);
    };
    // The walk halts at 0.2, the first event, so 0.5 and 0.8 stay unfired even though the update
    // reached 0.9.
    EXPECT_EQ(std::vector<float>({ 0.2f }), Run({ 0.9 }));
    EXPECT_EQ(AnimationState::kEventWindowStoppedOnEvent, state->GetEventWindow());
    EXPECT_FLOAT_EQ(0.2f, state->GetWrappedTime());
    s_AnimationStateTestHandler = nullptr;
    state->SetSpeed(1.0f);
    // Resuming from 0.2 at speed 1 over 1.0 s reaches 1.2, which clamps at the end; the 0.2 event
    // where the walk stopped does not fire again.
    EXPECT_EQ(std::vector<float>({ 0.5f, 0.8f }), Run({ 1.9 }));
}

TEST_F(AnimationStateTest, ClipChangesReachTheStatesAndUnknownModesAreReported)
{
    Play(kAnimationWrapLoop);
    Vector3Curve longer;
    longer.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    longer.curve.AddKey(KeyframeTpl<Vector3f>(3.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    clip->GetPositionCurves().push_back(longer);
    // With the hook set, NotifyClipUsers reaches the playing state, whose range then follows the
    // clip's new length of 3.
    SetAnimationClipChangedHook(&AnimationState::NotifyClipStates);
    clip->NotifyClipUsers();
    EXPECT_EQ(3.0f, state->GetRangeStop());
    state->ClearChangeFlags();
    // Cleaning up the clip detaches it from the state and sets only the rebind flag, since the
    // flags were cleared just before.
    clip->MainThreadCleanup();
    EXPECT_EQ(nullptr, state->GetClip());
    EXPECT_EQ(uint32_t(AnimationState::kChangedRebind), state->GetChangeFlags());
    SetAnimationClipChangedHook(&AnimationState::NotifyClipStates);

    // 5 is not a wrap mode: the update logs once and then uses the time unchanged, as the default
    // mode does.
    Play(5);
    LogCapture log;
    state->Update(*component, 0.5);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unknown wrapMode", log.Entries()[0].message);
    EXPECT_EQ(0.5f, state->GetWrappedTime());
}

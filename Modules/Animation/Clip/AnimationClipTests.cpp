/*
 * Tests AnimationClip at run time: its cached time range, event firing inside a time window, the
 * clip-changed hook and user list, rotation curve compression, and humanoid detection. The fixture
 * makes and awakens one clip per test. Two file-level vectors record what the event callback and
 * the hook receive, and each test clears the one it uses before use.
 */
#include "Modules/Animation/Clip/AnimationClip.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Animation/AnimationTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A clip that is destroyed with the test.
class AnimationClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clip = NewObject<AnimationClip>();
        clip->Reset();
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override { DestroySingleObject(clip); }

    void AddPositionCurve(float start, float end)
    {
        Vector3Curve curve;
        curve.curve.AddKey(KeyframeTpl<Vector3f>(start, Vector3f(0.0f, 0.0f, 0.0f)));
        curve.curve.AddKey(KeyframeTpl<Vector3f>(end, Vector3f(1.0f, 0.0f, 0.0f)));
        clip->GetPositionCurves().push_back(curve);
    }
    void AddEvent(float time, const char* function)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = function;
        clip->GetEvents().push_back(event);
    }

    AnimationClip* clip = nullptr;
};

std::vector<float> s_AnimationClipTestFired;

void AnimationClipTestRecordEvent(const AnimationEvent& event, Mirux::Component&, const void*)
{
    s_AnimationClipTestFired.push_back(event.time);
}

std::vector<AnimationClip*> s_AnimationClipTestHookCalls;

void AnimationClipTestHook(AnimationClip* clip, AnimationClipUserNode&)
{
    s_AnimationClipTestHookCalls.push_back(clip);
}
}

TEST_F(AnimationClipTest, RangeCoversEveryCurveAndIsCachedUntilAChange)
{
    // An empty clip reports the range 0 to 1.
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->GetRange());

    AddPositionCurve(0.5f, 2.0f);
    clip->NotifyClipUsers();
    EXPECT_EQ(std::make_pair(0.5f, 2.0f), clip->GetRange());
    EXPECT_EQ(2.0f, clip->GetLength());

    // The cache holds until the clip is told it changed.
    AddPositionCurve(0.25f, 3.0f);
    // Still 2.0, because the new curve's span of 0.25 to 3.0 is not seen until NotifyClipUsers
    // runs.
    EXPECT_EQ(2.0f, clip->GetLength());
    clip->NotifyClipUsers();
    EXPECT_EQ(std::make_pair(0.25f, 3.0f), clip->GetRange());

    clip->ClearCurves();
    // With the PPtr curve at sample rate 30, the range is expected to end one frame past its last
    // key, at 1 + 1/30, while the event at -0.5 pulls the start below zero.
    clip->SetSampleRate(30.0f);
    PPtrCurve sprites;
    sprites.curve.push_back(PPtrKeyframe(0.0f, PPtr<Object>()));
    sprites.curve.push_back(PPtrKeyframe(1.0f, PPtr<Object>()));
    clip->GetPPtrCurves().push_back(sprites);
    AddEvent(-0.5f, "Early");
    clip->NotifyClipUsers();
    const std::pair<float, float> range = clip->GetRange();
    EXPECT_EQ(-0.5f, range.first);
    EXPECT_FLOAT_EQ(1.0f + 1.0f / 30.0f, range.second);
}

TEST_F(AnimationClipTest, EventsFireInsideTheWindowInBothDirections)
{
    AddEvent(0.2f, "A");
    AddEvent(0.9f, "B");
    AddEvent(1.0f, "C");
    // Events fire in the direction of speedSign, and an empty list means that none fire.
    const struct
    {
        float from, to, speedSign;
        std::vector<float> fired;
    } cases[] = {
        { 0.0f, 0.9f, 1.0f, { 0.2f, 0.9f } },
        { 0.2f, 1.5f, 1.0f, { 0.9f, 1.0f } },   // from is exclusive, to inclusive
        { 1.0f, 0.2f, -1.0f, { 0.9f, 0.2f } },  // backwards: to inclusive, from exclusive
        { 0.0f, 1.0f, -1.0f, {} },              // forward window, negative speed
        { 0.5f, 0.5f, 1.0f, {} },
    };
    Mirux::Component* receiver = NewObject<Mirux::Component>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        s_AnimationClipTestFired.clear();
        AnimationEventWindow window = { c.from, c.to, c.speedSign, false, nullptr, &AnimationClipTestRecordEvent };
        clip->FireAnimationEvents(window, *receiver);
        EXPECT_EQ(c.fired, s_AnimationClipTestFired);
    }
    DestroySingleObject(receiver);
}

TEST_F(AnimationClipTest, ChangesReachTheClipChangedHook)
{
    // The hook is replaced for this test and set back to AnimationState::NotifyClipStates at the
    // end.
    SetAnimationClipChangedHook(&AnimationClipTestHook);
    s_AnimationClipTestHookCalls.clear();
    AddEvent(0.5f, "Kept");
    AddPositionCurve(0.0f, 1.0f);
    // ClearCurves removes the position curve but keeps the event, and it calls the hook once with
    // this clip.
    clip->ClearCurves();
    EXPECT_TRUE(clip->GetPositionCurves().empty());
    EXPECT_EQ(1u, clip->GetEvents().size());
    ASSERT_EQ(1u, s_AnimationClipTestHookCalls.size());
    EXPECT_EQ(clip, s_AnimationClipTestHookCalls[0]);

    AnimationClipUserNode state;
    state.InsertAtTailOf(clip->GetClipUsers());
    EXPECT_TRUE(state.IsInList());
    // MainThreadCleanup calls the hook a second time with null and takes the user node out of the
    // clip's list.
    clip->MainThreadCleanup();
    ASSERT_EQ(2u, s_AnimationClipTestHookCalls.size());
    EXPECT_EQ(nullptr, s_AnimationClipTestHookCalls[1]);
    EXPECT_FALSE(state.IsInList());
    SetAnimationClipChangedHook(&AnimationState::NotifyClipStates);
}

TEST_F(AnimationClipTest, RotationCurvesCompressWithOneWarningForNegativeTimes)
{
    // Two of the three curves start before zero, yet only one warning is expected for the clip.
    for (float start : { -0.5f, -0.25f, 0.0f })
    {
        QuaternionCurve curve;
        curve.path = "Bone";
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(start, Quaternionf()));
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)));
        clip->GetRotationCurves().push_back(curve);
    }
    clip->SetName("Wave");
    LogCapture log;
    AnimationClip::CompressedRotationCurves compressed;
    clip->CompressRotationCurves(compressed);
    ASSERT_EQ(3u, compressed.size());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("Animation Clip Wave contains negative time keys."));

    clip->GetRotationCurves().clear();
    // The first curve's keys at -0.5 and 1.0 come back at 0.0 and 1.5, because compression shifts
    // each curve's times by its own earliest negative time.
    clip->RebuildRotationCurvesFromCompressed(compressed);
    ASSERT_EQ(3u, clip->GetRotationCurves().size());
    const AnimationCurveQuaternion& first = clip->GetRotationCurves()[0].curve;
    ASSERT_EQ(2, first.GetKeyCount());
    EXPECT_EQ(0.0f, first.GetKey(0).time);
    EXPECT_FLOAT_EQ(1.5f, first.GetKey(1).time);
    EXPECT_NEAR(0.6f, first.GetKey(1).value.y, 0.003f);
}

TEST_F(AnimationClipTest, HumanoidWithoutMuscleClipMeansAnAnimatorMuscleCurve)
{
    // An empty clip is not humanoid.
    EXPECT_FALSE(clip->IsHumanoidClip());
    FloatCurve root;
    root.classType = TypeRegistry::Get().GetTypeOrPlaceholder(95);
    root.attribute = "RootT.x";
    clip->GetFloatCurves().push_back(root);
    // A root curve on class 95 alone does not make the clip humanoid.
    EXPECT_FALSE(clip->IsHumanoidClip());
    FloatCurve muscle = root;
    muscle.attribute = "Spine Front-Back";
    muscle.classType = TypeRegistry::Get().FindTypeByPersistentID(130);
    clip->GetFloatCurves().push_back(muscle);
    EXPECT_FALSE(clip->IsHumanoidClip()); // not on the Animator
    clip->GetFloatCurves().back().classType = root.classType;
    // Moving the muscle curve onto class 95, the root curve's class, makes the clip humanoid.
    EXPECT_TRUE(clip->IsHumanoidClip());

    // Although it has float curves, the clip without a muscle clip is expected to report empty,
    // not looping and zero duration.
    EXPECT_TRUE(clip->IsEmpty());
    EXPECT_FALSE(clip->IsLooping());
    EXPECT_EQ(0.0f, clip->GetDuration());
    // CollectClips yields just this clip's instance ID.
    const dynamic_array<int32_t> clips = clip->CollectClips();
    ASSERT_EQ(1u, clips.size());
    EXPECT_EQ(clip->GetInstanceID(), clips[0]);
}

/*
 * Tests the legacy Animation component on a small hierarchy. It covers which clips become states,
 * how Advance and Sample write curve values to transforms, and how layers, weights, additive
 * blending and the play queue combine. It also covers how clip ranges, stored fields and culling
 * settings carry over. Each test builds its clips with MakeClip, which also appends them to the
 * component's clip list, and the tests read states right after that. The x position of the child
 * Arm is the measured output throughout.
 */
#include "Modules/Animation/Legacy/Animation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Animation/AnimationTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/StoredReadTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A game object "Root" with a child "Arm", an Animation on the root and
// clips made on demand; everything is destroyed with the test.
class AnimationComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = MakeObject("Root", nullptr);
        // Arm hangs under Root's transform, so curve paths name it relative to the root, as "Arm".
        arm = MakeObject("Arm", root->QueryComponent<Transform>());
        animation = static_cast<Animation*>(AddComponentUnchecked(*root, TypeOf<Animation>()));
        root->Activate();
    }
    void TearDown() override
    {
        // Clips are not part of the hierarchy, so each one is destroyed separately after it.
        DestroyObjectImmediate(root);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }

    GameObject* MakeObject(const char* name, Transform* parent)
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
        // A null parent leaves the object at the top of the hierarchy.
        if (parent != nullptr)
            transform->SetParent(parent);
        return gameObject;
    }

    // A legacy clip moving `path` along x from 0 to `distance` in one second.
    AnimationClip* MakeClip(const char* name, const char* path, float distance, int32_t wrapMode = 0)
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->Reset();
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->SetWrapMode(wrapMode);
        Vector3Curve position;
        position.path = path;
        // Both keys use the slope "distance per second" as their in and out tangents, so the curve
        // is the straight line x = distance * t; with distance 2, t = 0.25 gives 0.5.
        const Vector3f slope(distance, 0.0f, 0.0f);
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f), slope, slope));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(distance, 0.0f, 0.0f), slope, slope));
        clip->GetPositionCurves().push_back(position);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Kept for TearDown and added to the component's clip list, which is where states come
        // from.
        clips.push_back(clip);
        animation->GetClips().push_back(PPtr<AnimationClip>(clip));
        return clip;
    }

    Vector3f ArmPosition() const { return arm->QueryComponent<Transform>()->GetLocalPosition(); }
    Vector3f RootPosition() const { return root->QueryComponent<Transform>()->GetLocalPosition(); }

    GameObject* root = nullptr;
    GameObject* arm = nullptr;
    Animation* animation = nullptr;
    std::vector<AnimationClip*> clips;
};
}

TEST_F(AnimationComponentTest, StatesComeFromLegacyClipsOnly)
{
    EXPECT_TRUE(animation->GetStates().empty());
    animation->EnsureStates();
    // With no clips, EnsureStates builds nothing and the component stays off the update lists.
    EXPECT_FALSE(animation->GetUpdateListNode().IsInList()); // no states: never linked

    MakeClip("Walk", "Arm", 1.0f);
    AnimationClip* generic = MakeClip("Generic", "Arm", 1.0f);
    // Made non-legacy after creation, so it is already in the clip list when the states are built.
    generic->SetLegacy(false);
    LogCapture log;
    animation->EnsureStates();
    ASSERT_EQ(1u, animation->GetStates().size());
    EXPECT_EQ("Walk", std::string(animation->GetStates()[0]->GetName().c_str()));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos,
              log.Entries()[0].message.find("The AnimationClip 'Generic' used by the Animation component 'Root' must be marked as Legacy."));
    EXPECT_TRUE(animation->GetUpdateListNode().IsInList());
    EXPECT_EQ(nullptr, animation->GetState(core::string("Generic")));
}

TEST_F(AnimationComponentTest, PlayingWritesTheCurvesAndLeavesTheLastPose)
{
    MakeClip("Walk", "Arm", 2.0f, kAnimationWrapOnce);
    ASSERT_TRUE(animation->Play(core::string("Walk"), 0));
    EXPECT_TRUE(animation->IsPlaying(core::string("Walk")));
    animation->Advance(0.25);
    // Distance 2 at 0.25 s gives x = 0.5; Root has no curve, so its position stays at 0.
    EXPECT_NEAR(0.5f, ArmPosition().x, 1e-5f);
    EXPECT_EQ(0.0f, RootPosition().x);
    // The step in which the state ends writes it once more at its end.
    animation->Advance(1.5);
    EXPECT_NEAR(2.0f, ArmPosition().x, 1e-5f);
    EXPECT_FALSE(animation->IsPlaying());
    // After the state stops, later steps leave the pose where the last write put it.
    animation->Advance(2.0);
    EXPECT_NEAR(2.0f, ArmPosition().x, 1e-5f);

    LogCapture log;
    // Playing a missing state still returns true; the only sign is the logged message.
    EXPECT_TRUE(animation->Play(core::string("Run"), 0));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("The animation state Run could not be played because it couldn't be found!"));
}

TEST_F(AnimationComponentTest, LayersBlendByWeightAndASingleStateIsWrittenWhole)
{
    MakeClip("Low", "Arm", 10.0f, kAnimationWrapLoop);
    MakeClip("High", "Arm", 20.0f, kAnimationWrapLoop);
    AnimationState* low = animation->GetState(core::string("Low"));
    AnimationState* high = animation->GetState(core::string("High"));
    low->SetEnabled(true);
    low->SetWeight(0.25f, false);
    low->SetTime(0.5);
    animation->Sample();
    EXPECT_NEAR(5.0f, ArmPosition().x, 1e-4f); // weight 0.25 alone: full value

    high->SetLayer(1);
    high->SetEnabled(true);
    high->SetWeight(0.6f, false);
    high->SetTime(0.5);
    low->SetWeight(1.0f, false);
    animation->Sample();
    // High is taken first and uses 0.6 of the weight. Low gets only the remaining 0.4 even though
    // its own weight is 1. At time 0.5 High sits at 10 and Low at 5, giving 0.6 * 10 + 0.4 * 5 =
    // 8.
    EXPECT_NEAR(0.6f * 10.0f + 0.4f * 5.0f, ArmPosition().x, 1e-4f);
    high->SetWeight(1.0f, false);
    animation->Sample();
    // At weight 1, the higher layer leaves nothing for the lower one.
    EXPECT_NEAR(10.0f, ArmPosition().x, 1e-4f);
    // Higher layer first in the sorted list.
    EXPECT_EQ(high, animation->GetStates()[0]);
}

TEST_F(AnimationComponentTest, ManyStatesTakeTheGeneralPassWithTheSameResult)
{
    // Distances run from 0 to 32; at time 0.5 each clip sits at half its distance.
    for (int i = 0; i < 33; ++i)
        MakeClip(("Clip" + std::to_string(i)).c_str(), "Arm", float(i), kAnimationWrapLoop);
    animation->EnsureStates();
    for (AnimationState* state : animation->GetStates())
    {
        state->SetEnabled(true);
        state->SetWeight(1.0f, false);
        state->SetTime(0.5);
    }
    animation->Sample();
    EXPECT_NEAR(8.0f, ArmPosition().x, 1e-3f); // the mean of 0 .. 16
    // With one state fewer the fast pass runs.
    animation->GetStates()[0]->SetEnabled(false);
    animation->Sample();
    // 32 enabled states remain once one is switched off.
    EXPECT_EQ(32, animation->GetActiveStateCount());
}

TEST_F(AnimationComponentTest, AdditiveStateAtItsFirstKeyChangesNothing)
{
    MakeClip("Base", "Arm", 4.0f, kAnimationWrapLoop);
    MakeClip("Add", "Arm", 8.0f, kAnimationWrapLoop);
    AnimationState* base = animation->GetState(core::string("Base"));
    AnimationState* add = animation->GetState(core::string("Add"));
    base->SetEnabled(true);
    base->SetWeight(1.0f, false);
    base->SetTime(0.5);
    add->SetBlendMode(1);
    add->SetEnabled(true);
    add->SetWeight(1.0f, false);
    // The additive state is at time 0, its first key, so only Base's 4 * 0.5 = 2 shows.
    animation->Sample();
    EXPECT_NEAR(2.0f, ArmPosition().x, 1e-4f);
    add->SetTime(0.25);
    animation->Sample();
    // At 0.25 the additive clip is 8 * 0.25 = 2 above its first-key value of 0, and that
    // difference is added to Base's 2, giving 4.
    EXPECT_NEAR(4.0f, ArmPosition().x, 1e-4f);
}

TEST_F(AnimationComponentTest, QueuedPlayWaitsBehindALoopAndAllLayerModeStopsEverything)
{
    MakeClip("Idle", "Arm", 1.0f, kAnimationWrapLoop);
    MakeClip("Jump", "Arm", 3.0f, kAnimationWrapOnce);
    animation->Play(core::string("Idle"), 0);
    // Queuing plays a copy of the state rather than the state itself, and the queue holds that
    // copy.
    animation->Play(core::string("Jump"), Animation::kPlayQueued);
    ASSERT_EQ(1u, animation->GetQueue().size());
    AnimationState* clone = animation->GetQueue()[0].state;
    EXPECT_EQ("Jump - Queued Clone", std::string(clone->GetName().c_str()));
    animation->Advance(0.5);
    animation->Advance(1.5);
    // Idle loops forever, so even after 1.5 s the queued clone is still waiting.
    EXPECT_FALSE(clone->GetEnabled()); // behind a loop
    EXPECT_TRUE(animation->IsPlaying(core::string("Idle")));

    animation->Stop(core::string("Idle"));
    // Once Idle is stopped, the next step starts the clone and removes it from the queue.
    animation->Advance(1.6);
    EXPECT_TRUE(animation->GetQueue().empty());
    EXPECT_TRUE(clone->GetEnabled());
    EXPECT_TRUE(animation->IsPlaying(core::string("Jump"))); // through its clone

    // Mode 4 stops every layer and drops the queue.
    AnimationState* idle = animation->GetState(core::string("Idle"));
    idle->SetLayer(3);
    idle->SetEnabled(true);
    // Idle on layer 3 is enabled again just before this call, so its disabling shows that this
    // mode reaches other layers.
    animation->Play(core::string("Jump"), Animation::kPlayAllLayers);
    EXPECT_FALSE(idle->GetEnabled());
}

TEST_F(AnimationComponentTest, QueueAndStopEveryFrameDoesNotGrowTheStateList)
{
    MakeClip("Idle", "Arm", 1.0f, kAnimationWrapLoop);
    MakeClip("Wave", "Arm", 1.0f, kAnimationWrapOnce);
    animation->Play(core::string("Idle"), 0);
    // Every frame queues a Wave clone and then stops either all states or the Wave ones,
    // alternating between the two.
    for (int frame = 0; frame < 50; ++frame)
    {
        animation->Play(core::string("Wave"), Animation::kPlayQueued);
        if (frame % 2 == 0)
            animation->Stop();
        else
            animation->Stop(core::string("Wave"));
        animation->Advance(0.02 * (frame + 1));
    }
    // Only Idle and Wave remain, so stopped or finished clones do not stay in the state list.
    EXPECT_EQ(2u, animation->GetStates().size());
}

TEST_F(AnimationComponentTest, AddClipCopiesARangeWithALoopFrame)
{
    AnimationClip* source = MakeClip("Walk", "Arm", 1.0f);
    source->SetSampleRate(30.0f);
    AnimationCurveVector3& keys = source->GetPositionCurves()[0].curve;
    // Adds a key per frame at 30 frames per second, so every frame from 0 to 30 has a key.
    for (int frame = 1; frame < 30; ++frame)
        keys.AddKey(KeyframeTpl<Vector3f>(float(frame) / 30.0f, Vector3f(float(frame) / 30.0f, 0.0f, 0.0f)));
    animation->GetClips().clear();
    // The full range without a loop frame adds the source clip itself rather than a copy.
    animation->AddClip(*source, core::string("Walk"), Animation::kFirstFrameAll, Animation::kLastFrameAll, false);
    ASSERT_EQ(1u, animation->GetClips().size());
    EXPECT_EQ(source, static_cast<AnimationClip*>(animation->GetClips()[0]));

    // Frames 0 to 2 with a loop frame give a new clip named "Start". Its curve has keys for frames
    // 0, 1 and 2, plus one at frame 3 (3/30 s) that repeats the value of frame 0.
    animation->AddClip(*source, core::string("Start"), 0, 2, true);
    ASSERT_EQ(2u, animation->GetClips().size());
    AnimationClip* copy = animation->GetClips()[1];
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(source, copy);
    EXPECT_STREQ("Start", copy->GetName());
    ASSERT_EQ(1u, copy->GetPositionCurves().size());
    const AnimationCurveVector3& curve = copy->GetPositionCurves()[0].curve;
    ASSERT_EQ(4, curve.GetKeyCount());
    EXPECT_FLOAT_EQ(3.0f / 30.0f, curve.GetKey(3).time);
    EXPECT_EQ(curve.GetKey(0).value, curve.GetKey(3).value);
}

TEST_F(AnimationComponentTest, StoredFormAndCullingTypes)
{
    MakeClip("Walk", "Arm", 1.0f);
    animation->SetClip(PPtr<AnimationClip>(clips[0]));
    animation->SetWrapMode(2);
    animation->SetCullingType(3);
    // The culling type set to 3 reads back as 1, and that is the value the stored copy carries
    // below.
    EXPECT_EQ(1, animation->GetCullingType());
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*animation, tree, 0);
    // The stored form is version 3 and ends with these six fields in this order.
    EXPECT_EQ(3, tree.Root().GetNode()->m_Version);
    const std::vector<std::string> names = AnimationTestChildNames(tree.Root());
    const std::vector<std::string> tail(names.end() - 6, names.end());
    EXPECT_EQ(std::vector<std::string>({ "m_Animation", "m_Animations", "m_WrapMode", "m_PlayAutomatically", "m_AnimatePhysics", "m_CullingType" }),
              tail);
    EXPECT_STREQ("PPtr<AnimationClip>", tree.Root().FindChildByPath("m_Animation").Type());

    Animation* copy = static_cast<Animation*>(AddComponentUnchecked(*arm, TypeOf<Animation>()));
    // Reads the root component's stored fields into a second component, on Arm, through the type
    // tree.
    ReadStoredThroughTypeTree(*animation, *copy);
    EXPECT_EQ(2, copy->GetWrapMode());
    EXPECT_EQ(1, copy->GetCullingType());
    ASSERT_EQ(1u, copy->GetClips().size());
    EXPECT_EQ(clips[0], static_cast<AnimationClip*>(copy->GetClip()));
    // Culling type 1 without renderers: never in an update list.
    copy->EnsureStates();
    EXPECT_FALSE(copy->GetUpdateListNode().IsInList());
}

/*
 * Checks how AnimationClip is stored and read back. It covers the shape of the generated type
 * tree, round trips through the plain memory stream and the type-tree-checked reader, and
 * compressed rotation curves. It also covers conversion of older stored versions, dropping of
 * damaged muscle clips, and a stored muscle clip size that the reader does not believe. The
 * fixture makes clips through MakeClip and destroys each one in TearDown. MakeFullClip fills a
 * clip with every kind of data, and AnimationClipExpectFull checks a read copy against it.
 */
#include "Modules/Animation/Clip/AnimationClip.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/motion/ClipMuscleConstant.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/StoredReadTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Clips made by a test and destroyed with it.
class AnimationClipSerializeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Each clip from MakeClip is destroyed here, including read copies, so the tests
        // themselves never destroy clips.
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }

    AnimationClip* MakeClip()
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->Reset();
        clips.push_back(clip);
        return clip;
    }

    // A clip with a curve of each kind, an event, a muscle clip whose
    // dense part has 2 frames of 3 curves, and three position bindings.
    AnimationClip* MakeFullClip()
    {
        AnimationClip* clip = MakeClip();
        clip->SetName("Walk");
        clip->SetLegacy(true);
        clip->SetSampleRate(30.0f);
        Vector3Curve position;
        position.path = "Body";
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 1.0f, 2.0f)));
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.5f, Vector3f(3.0f, 4.0f, 5.0f)));
        clip->GetPositionCurves().push_back(position);
        FloatCurve intensity;
        intensity.attribute = "m_Intensity";
        intensity.curve.AddKey(Keyframe(0.25f, 2.0f));
        clip->GetFloatCurves().push_back(intensity);
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "Step";
        event.floatParameter = 1.5f;
        clip->GetEvents().push_back(event);

        // The muscle clip is made with a size of 4096, which AnimationClipExpectFull later expects
        // GetMuscleClipSize to report after a read.
        mecanim::ClipMuscleConstant* muscle = clip->CreateMuscleClip(4096);
        muscle->m_StopTime = 0.5f;
        muscle->m_LoopTime = true;
        // Index 0 points at curve 2, inside the 3 dense curves; the damaged-clip test sets index 7
        // to 3 to go past them.
        muscle->m_IndexArray[0] = 2;
        // The sampled clip and its samples come from the clip's own allocator and are linked in
        // through offset pointers with Set.
        mecanim::Clip* sampled = AllocateOffsetPtrElements<mecanim::Clip>(1, clip->GetAllocator());
        muscle->m_Clip.Set(sampled);
        sampled->m_DenseClip.m_FrameCount = 2;
        sampled->m_DenseClip.m_CurveCount = 3;
        sampled->m_DenseClip.m_SampleRate = 30.0f;
        // 2 frames times 3 curves makes the 6 samples, valued 0 to 5, so sample 5 reads back as
        // 5.0.
        float* samples = AllocateOffsetPtrElements<float>(6, clip->GetAllocator());
        for (int i = 0; i < 6; ++i)
            samples[i] = float(i);
        sampled->m_DenseClip.m_SampleArray.Set(samples);
        sampled->m_DenseClip.m_SampleArrayCount = 6;
        // One transform position binding covers 3 curves, matching the dense clip's 3 curves; the
        // damage cases add a binding so that the bindings exceed the curves.
        GenericBinding binding;
        binding.typeID = kTransformClassID;
        binding.attribute = kGenericBindingPosition;
        clip->GetClipBindingConstant().genericBindings.push_back(binding);
        return clip;
    }

    std::vector<AnimationClip*> clips;
};

// Checks a read clip against what MakeFullClip wrote; the same expectations are used for both the
// streamed read and the checked read.
void AnimationClipExpectFull(AnimationClip& clip)
{
    EXPECT_STREQ("Walk", clip.GetName());
    EXPECT_TRUE(clip.IsLegacy());
    EXPECT_EQ(30.0f, clip.GetSampleRate());
    ASSERT_EQ(1u, clip.GetPositionCurves().size());
    EXPECT_EQ("Body", std::string(clip.GetPositionCurves()[0].path.c_str()));
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 5.0f), clip.GetPositionCurves()[0].curve.GetKey(1).value);
    ASSERT_EQ(1u, clip.GetFloatCurves().size());
    EXPECT_EQ("m_Intensity", std::string(clip.GetFloatCurves()[0].attribute.c_str()));
    ASSERT_EQ(1u, clip.GetEvents().size());
    EXPECT_EQ("Step", std::string(clip.GetEvents()[0].functionName.c_str()));
    EXPECT_EQ(1.5f, clip.GetEvents()[0].floatParameter);

    ASSERT_TRUE(clip.HasMuscleClip());
    mecanim::ClipMuscleConstant& muscle = *clip.GetMuscleClip();
    EXPECT_EQ(4096u, clip.GetMuscleClipSize());
    EXPECT_EQ(0.5f, muscle.m_StopTime);
    EXPECT_TRUE(clip.IsLooping());
    // The expected duration of 0.5 equals the stored m_StopTime.
    EXPECT_EQ(0.5f, clip.GetDuration());
    EXPECT_EQ(2, muscle.m_IndexArray[0]);
    // Index 160 was never set and is expected to read as -1.
    EXPECT_EQ(-1, muscle.m_IndexArray[160]);
    ASSERT_NE(nullptr, muscle.m_Clip.Get());
    const mecanim::DenseClip& dense = muscle.m_Clip.Get()->m_DenseClip;
    ASSERT_EQ(6u, dense.m_SampleArrayCount);
    EXPECT_EQ(5.0f, dense.m_SampleArray[5]);
    // A missing binding record is made empty on the way.
    ASSERT_NE(nullptr, muscle.m_Clip.Get()->m_Binding.Get());
    EXPECT_EQ(0u, muscle.m_Clip.Get()->m_Binding.Get()->m_ValueArrayCount);
    EXPECT_TRUE(muscle.m_ValueArrayDelta.IsNull());
    ASSERT_EQ(1u, clip.GetClipBindingConstant().genericBindings.size());
    // One position binding on the transform class counts 3 curves through
    // GenericBinding::GetCurveCount.
    EXPECT_EQ(3u, clip.GetClipBindingConstant().GetCurveCount());
}

// Returns the names of the root's children in a type tree generated with the given option bits.
std::vector<std::string> AnimationClipTreeChildren(Object& object, uint32_t options)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(object, tree, options);
    return AnimationTestChildNames(tree.Root());
}
}

TEST_F(AnimationClipSerializeTest, StoredLayout)
{
    AnimationClip* clip = MakeFullClip();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*clip, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("AnimationClip", root.Type());
    // The clip root is expected at version 6, the muscle constant at 3 and GenericBinding at 2;
    // OlderLayoutsConvertOnTheCheckedRead lowers the first two to test conversion.
    EXPECT_EQ(6, root.GetNode()->m_Version);
    EXPECT_EQ(std::vector<std::string>({ "m_Name", "m_Legacy", "m_Compressed", "m_UseHighQualityCurve", "m_RotationCurves",
                                         "m_CompressedRotationCurves", "m_EulerCurves", "m_PositionCurves", "m_ScaleCurves",
                                         "m_FloatCurves", "m_PPtrCurves", "m_SampleRate", "m_WrapMode", "m_Bounds",
                                         "m_MuscleClipSize", "m_MuscleClip", "m_ClipBindingConstant", "m_Events" }),
              AnimationTestChildNames(root));
    EXPECT_EQ(0x10u, root.FindChildByPath("m_Compressed").GetNode()->m_MetaFlag);
    EXPECT_NE(0u, root.FindChildByPath("m_UseHighQualityCurve").GetNode()->m_MetaFlag & kAlignBytesFlag);
    EXPECT_EQ(1u, root.FindChildByPath("m_PositionCurves").GetNode()->m_MetaFlag & 1u);

    // The muscle constant's nested layout is checked down through its offset-pointer fields, whose
    // payload sits under a data child.
    const TypeTreeIterator muscle = root.FindChildByPath("m_MuscleClip");
    EXPECT_STREQ("ClipMuscleConstant", muscle.Type());
    EXPECT_EQ(3, muscle.GetNode()->m_Version);
    EXPECT_STREQ("staticvector", muscle.FindChildByPath("m_IndexArray").Type());
    EXPECT_STREQ("xform", muscle.FindChildByPath("m_StartX").Type());
    EXPECT_STREQ("float4", muscle.FindChildByPath("m_StartX.q").Type());
    EXPECT_STREQ("Clip", muscle.FindChildByPath("m_Clip.data").Type());
    EXPECT_STREQ("ValueConstant", muscle.FindChildByPath("m_Clip.data.m_Binding.data.m_ValueArray.Array.data").Type());
    EXPECT_NE(0u, muscle.FindChildByPath("m_HeightFromFeet").GetNode()->m_MetaFlag & kAlignBytesFlag);
    EXPECT_STREQ("HumanGoal", muscle.FindChildByPath("m_DeltaPose.m_GoalArray.Array.data").Type());
    const TypeTreeIterator binding = root.FindChildByPath("m_ClipBindingConstant.genericBindings.Array.data");
    EXPECT_STREQ("GenericBinding", binding.Type());
    EXPECT_EQ(2, binding.GetNode()->m_Version);

    // The option bit drops the compressed curves of a compressed clip only.
    const std::vector<std::string> plain = AnimationClipTreeChildren(*clip, kLeaveOutRebuildableData);
    // The clip is not compressed yet, so the option bit keeps m_CompressedRotationCurves in the
    // tree.
    EXPECT_NE(plain.end(), std::find(plain.begin(), plain.end(), "m_CompressedRotationCurves"));
    clip->SetCompressed(true);
    const std::vector<std::string> compressed = AnimationClipTreeChildren(*clip, kLeaveOutRebuildableData);
    EXPECT_EQ(compressed.end(), std::find(compressed.begin(), compressed.end(), "m_CompressedRotationCurves"));
}

TEST_F(AnimationClipSerializeTest, RoundTripsThroughTheStreamAndTheCheckedReader)
{
    AnimationClip* clip = MakeFullClip();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Option bits 0 write every field; the plain stream reads these bytes, while the checked read
    // is handed the source clip itself.
    WriteObjectToMemory(*clip, bytes, 0);

    AnimationClip* streamed = MakeClip();
    ReadObjectFromMemory(*streamed, bytes, 0);
    AnimationClipExpectFull(*streamed);

    AnimationClip* checked = MakeClip();
    ReadStoredThroughTypeTree(*clip, *checked);
    AnimationClipExpectFull(*checked);

    // Reading again fills the same constant.
    mecanim::ClipMuscleConstant* before = checked->GetMuscleClip();
    ReadStoredThroughTypeTree(*clip, *checked);
    EXPECT_EQ(before, checked->GetMuscleClip());
    AnimationClipExpectFull(*checked);
}

TEST_F(AnimationClipSerializeTest, CompressedRotationCurvesTravelCompressed)
{
    AnimationClip* clip = MakeClip();
    clip->SetCompressed(true);
    // Three curves share the same two keys, the second one at 0.333 s.
    for (const char* path : { "A", "B", "C" })
    {
        QuaternionCurve curve;
        curve.path = path;
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf()));
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(0.333f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)));
        clip->GetRotationCurves().push_back(curve);
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Because the clip is compressed, its rotation curves are written in compressed form and
    // rebuilt on each read.
    WriteObjectToMemory(*clip, bytes, 0);
    AnimationClip* streamed = MakeClip();
    ReadObjectFromMemory(*streamed, bytes, 0);
    AnimationClip* checked = MakeClip();
    ReadStoredThroughTypeTree(*clip, *checked);
    for (AnimationClip* read : { streamed, checked })
    {
        ASSERT_EQ(3u, read->GetRotationCurves().size());
        EXPECT_EQ("C", std::string(read->GetRotationCurves()[2].path.c_str()));
        EXPECT_FLOAT_EQ(0.33f, read->GetRotationCurves()[1].curve.GetKey(1).time); // on the 0.01 s grid
        // The value comes back within 0.003 of 0.6 because quaternion values are packed with loss.
        EXPECT_NEAR(0.6f, read->GetRotationCurves()[0].curve.GetKey(1).value.y, 0.003f);
    }

    // Under the option bit nothing compressed is stored or read: the
    // reader keeps the rotation curves it had.
    dynamic_array<uint8_t> leftOut(kMemTempAlloc);
    WriteObjectToMemory(*clip, leftOut, kLeaveOutRebuildableData);
    EXPECT_LT(leftOut.size(), bytes.size());
    // Reading with the same bits finds no compressed curves, so streamed keeps the 3 rotation
    // curves from its earlier read.
    ReadObjectFromMemory(*streamed, leftOut, kLeaveOutRebuildableData);
    EXPECT_EQ(3u, streamed->GetRotationCurves().size());
}

TEST_F(AnimationClipSerializeTest, OlderLayoutsConvertOnTheCheckedRead)
{
    AnimationClip* stored = MakeFullClip();
    // Three extra float curves test the root-motion rename: one on class 95 named MotionQ.w, one
    // whose name only starts with that, and one with no class; with MakeFullClip's curve they sit
    // at indices 1 to 3.
    FloatCurve root;
    root.classType = TypeRegistry::Get().GetTypeOrPlaceholder(95);
    root.attribute = "MotionQ.w";
    stored->GetFloatCurves().push_back(root);
    FloatCurve longer = root;
    longer.attribute = "MotionQ.wx";
    stored->GetFloatCurves().push_back(longer);
    FloatCurve other = root;
    other.classType = nullptr;
    stored->GetFloatCurves().push_back(other);
    mecanim::ClipMuscleConstant& muscle = *stored->GetMuscleClip();
    // Indices 0 to 157 get i % 3; with muscle version 2 the test expects entry 51 to hold what was
    // stored at 48 and entry 160 what was at 157, a shift of three places.
    for (int i = 0; i < 158; ++i)
        muscle.m_IndexArray[i] = i % 3;
    // Loop time is stored off with loop blend on: the muscle version 1 read is expected to report
    // m_LoopTime true, while versions 2 and 3 report false.
    muscle.m_LoopTime = false;
    muscle.m_LoopBlend = true;

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*stored, bytes, 0);
    // Reads the same bytes through a copy of the tree whose clip and muscle-constant versions are
    // overwritten, so the reader converts as though the data were stored in that older layout.
    const auto readWithVersions = [&](int clipVersion, int muscleVersion) {
        TypeTree old = tree;
        old.Nodes()[0].m_Version = int16_t(clipVersion);
        old.Nodes()[old.Root().FindChildByPath("m_MuscleClip").GetNodeIndex()].m_Version = int16_t(muscleVersion);
        AnimationClip* read = MakeClip();
        // Legacy starts false so that a true flag after the version-4 read can only come from
        // conversion.
        read->SetLegacy(false);
        MemoryCacheReader memory(bytes);
        SafeTypeTreeReader reader;
        reader.BeginReadObject(0, kMemTempAlloc, old.Root(), &memory, 0, bytes.size());
        read->VirtualTransfer(reader);
        reader.EndReadObject();
        return read;
    };

    // At the current versions nothing converts: the name, loop flag and index 50 read back as
    // stored.
    AnimationClip* current = readWithVersions(6, 3);
    EXPECT_EQ("MotionQ.w", std::string(current->GetFloatCurves()[1].attribute.c_str()));
    EXPECT_FALSE(current->GetMuscleClip()->m_LoopTime);
    EXPECT_EQ(2, current->GetMuscleClip()->m_IndexArray[50]);

    // Version 4: root-motion names of the Animator's curves, the legacy
    // flag from the absent animation type (true).
    stored->SetLegacy(false);
    WriteObjectToMemory(*stored, bytes, 0);
    AnimationClip* old = readWithVersions(4, 2);
    // Only curve 1 is renamed: curve 2's name merely starts with MotionQ.w, and curve 3 has no
    // class.
    EXPECT_EQ("RootQ.w", std::string(old->GetFloatCurves()[1].attribute.c_str()));
    EXPECT_EQ("MotionQ.wx", std::string(old->GetFloatCurves()[2].attribute.c_str()));
    EXPECT_EQ("MotionQ.w", std::string(old->GetFloatCurves()[3].attribute.c_str()));
    EXPECT_TRUE(old->IsLegacy());
    EXPECT_FALSE(old->GetMuscleClip()->m_LoopTime);
    const int32_t* index = old->GetMuscleClip()->m_IndexArray;
    EXPECT_EQ(50 % 3, index[50]);
    EXPECT_EQ(48 % 3, index[51]);
    EXPECT_EQ(157 % 3, index[160]);

    // Only the muscle version drops to 1: m_LoopTime is expected true although false was stored,
    // and the clip stays non-legacy.
    AnimationClip* oldest = readWithVersions(6, 1);
    EXPECT_TRUE(oldest->GetMuscleClip()->m_LoopTime);
    EXPECT_FALSE(oldest->IsLegacy());
}

TEST_F(AnimationClipSerializeTest, DamagedMuscleClipsAreDroppedWithAnError)
{
    // Each case damages one part of a full clip and writes it. Both readers are then expected to
    // drop the muscle clip while keeping the rest, and to log an error that names the clip and the
    // damaged field.
    const struct
    {
        const char* name;
        void (*damage)(AnimationClip&);
        const char* field;
    } cases[] = {
        { "dense frames past the samples", [](AnimationClip& c) { c.GetMuscleClip()->m_Clip.Get()->m_DenseClip.m_FrameCount = 3; }, "m_DenseClip" },
        { "index past the curves", [](AnimationClip& c) { c.GetMuscleClip()->m_IndexArray[7] = 3; }, "m_IndexArray" },
        { "bindings past the curves",
          [](AnimationClip& c) { c.GetClipBindingConstant().genericBindings.push_back(GenericBinding()); }, "m_ClipBindingConstant" },
        { "streamed key past the data",
          [](AnimationClip& c) {
              mecanim::StreamedClip& streamed = c.GetMuscleClip()->m_Clip.Get()->m_StreamedClip;
              uint32_t* words = AllocateOffsetPtrElements<uint32_t>(4, c.GetAllocator());
              words[1] = 1; // one key of five words in a frame of four
              streamed.data.Set(words);
              streamed.dataCount = 4;
          },
          "m_StreamedClip" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = MakeFullClip();
        c.damage(*clip);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToMemory(*clip, bytes, 0);
        LogCapture log;
        AnimationClip* streamed = MakeClip();
        ReadObjectFromMemory(*streamed, bytes, 0);
        AnimationClip* checked = MakeClip();
        ReadStoredThroughTypeTree(*clip, *checked);
        for (AnimationClip* read : { streamed, checked })
        {
            EXPECT_FALSE(read->HasMuscleClip());
            // With the muscle clip gone, no root-motion data is expected either, while the
            // position curve survives.
            EXPECT_EQ(nullptr, read->GetRootMotionData());
            EXPECT_EQ(1u, read->GetPositionCurves().size());
        }
        // Two entries are expected from the two reads; only the first is checked for the clip name
        // and the field.
        ASSERT_EQ(2u, log.Entries().size());
        EXPECT_NE(std::string::npos, log.Entries()[0].message.find("'Walk'"));
        EXPECT_NE(std::string::npos, log.Entries()[0].message.find(c.field));
    }
}

TEST_F(AnimationClipSerializeTest, StoredMuscleClipSizeIsNotTrusted)
{
    AnimationClip* clip = MakeFullClip();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The muscle clip size is set to 0xFFFFFFF0 before writing, so the stored size claims far more
    // than the object's bytes hold.
    clip->CreateMuscleClip(0xFFFFFFF0u);
    WriteObjectToMemory(*clip, bytes, 0);
    AnimationClip* streamed = MakeClip();
    ReadObjectFromMemory(*streamed, bytes, 0);
    ASSERT_TRUE(streamed->HasMuscleClip());
    // The read still yields all 6 samples despite the oversized claim.
    EXPECT_EQ(6u, streamed->GetMuscleClip()->m_Clip.Get()->m_DenseClip.m_SampleArrayCount);
    // The reservation stayed within the object's bytes: one block for it,
    // far below the stored size.
    EXPECT_LE(streamed->GetAllocator().GetBlockCount(), 3u);
}

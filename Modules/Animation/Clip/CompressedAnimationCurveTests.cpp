/*
 * Checks the packed rotation curve from both ends. A curve built by CompressedCurveTestCurve is
 * compressed and its packed vectors inspected directly. It is then written to bytes with its type
 * tree, read back through both the streamed and the checked reader, and decompressed for
 * comparison with the source. Other cases cover slopes whose halves differ, keys before time 0, an
 * empty curve and packed fields edited by hand, where decoding must stay within what the vectors
 * hold.
 */
#include "Modules/Animation/Clip/CompressedAnimationCurve.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Modules/Animation/AnimationTestSupport.h"

namespace
{
// Builds a curve on path Root/Arm with one key per given time. Each value turns 0.4 rad further
// about y, so every value is a unit quaternion. Every key shares one slope for both halves, so the
// compressor may keep in-slopes only. Pre and post wrap modes 2 and 4 must come out as
// kInternalWrapRepeat and kInternalWrapPingPong.
QuaternionCurve CompressedCurveTestCurve(std::initializer_list<float> times)
{
    QuaternionCurve curve;
    curve.path = "Root/Arm";
    float angle = 0.0f;
    for (float time : times)
    {
        const Quaternionf value(0.0f, std::sin(angle), 0.0f, std::cos(angle));
        const Quaternionf slope(0.0f, 0.25f, 0.0f, -0.125f);
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(time, value, slope, slope));
        angle += 0.4f;
    }
    curve.curve.SetPreInfinity(2);
    curve.curve.SetPostInfinity(4);
    return curve;
}
}

TEST(CompressedAnimationCurve, RoundTripsOnTheHundredthGrid)
{
    const QuaternionCurve source = CompressedCurveTestCurve({ 0.0f, 0.5f, 1.25f });
    CompressedAnimationCurve packed;
    packed.CompressQuatCurve(source);
    uint32_t deltas[3] = {};
    // Times are stored as hundredths, each as a difference from the previous key: 0, 0.5 and 1.25
    // s become 0, 50 and 125, so the deltas are 0, 50 and 75.
    ASSERT_EQ(3u, packed.m_Times.UnpackInts(deltas));
    EXPECT_EQ(0u, deltas[0]);
    EXPECT_EQ(50u, deltas[1]);
    EXPECT_EQ(75u, deltas[2]);
    // Three keys of four components give 12 items; keeping both halves would give 24.
    EXPECT_EQ(12u, packed.m_Slopes.m_NumItems); // equal slopes: in-slopes only
    EXPECT_EQ(6, packed.m_Slopes.m_BitSize);
    EXPECT_EQ(kInternalWrapRepeat, packed.m_PreInfinity);
    EXPECT_EQ(kInternalWrapPingPong, packed.m_PostInfinity);

    // Through the stream and the checked reader, then back to a curve.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    AnimationTestWriteRecord(packed, bytes, tree);
    CompressedAnimationCurve streamed;
    AnimationTestStreamReadRecord(streamed, bytes);
    // The checked reader is also given the type tree written with the bytes, while the streamed
    // reader gets only the bytes; both results must decode alike.
    CompressedAnimationCurve checked;
    AnimationTestCheckedReadRecord(checked, bytes, tree);
    for (const CompressedAnimationCurve* read : { &streamed, &checked })
    {
        QuaternionCurve back;
        read->DecompressQuatCurve(back);
        EXPECT_EQ("Root/Arm", std::string(back.path.c_str()));
        ASSERT_EQ(3, back.curve.GetKeyCount());
        EXPECT_EQ(2, back.curve.GetPreInfinity());
        EXPECT_EQ(4, back.curve.GetPostInfinity());
        const float times[] = { 0.0f, 0.5f, 1.25f };
        for (int i = 0; i < 3; ++i)
        {
            const KeyframeTpl<Quaternionf>& key = back.curve.GetKey(i);
            const KeyframeTpl<Quaternionf>& original = source.curve.GetKey(i);
            // Times on the 0.01 s grid must come back exactly, not just near.
            EXPECT_EQ(times[i], key.time);
            for (int c = 0; c < 4; ++c)
            {
                // Values go through 32-bit packed quaternions, so they are allowed 0.003. Slopes
                // go through 6-bit floats, so they are allowed 0.01.
                EXPECT_NEAR(original.value[c], key.value[c], 0.003f);
                EXPECT_NEAR(original.inSlope[c], key.inSlope[c], 0.01f);
                // Only in-slopes were stored, so each out-slope must equal its in-slope bit for
                // bit.
                EXPECT_EQ(key.inSlope[c], key.outSlope[c]);
            }
        }
    }

    // The field names, their order and the alignment flags in the tree are part of the stored
    // format, so reordering Transfer or the packed vectors' fields fails here.
    const TypeTreeIterator node = tree.Root().FindChildByPath("record");
    EXPECT_EQ(std::vector<std::string>({ "m_Path", "m_Times", "m_Values", "m_Slopes", "m_PreInfinity", "m_PostInfinity" }), AnimationTestChildNames(node));
    EXPECT_EQ(std::vector<std::string>({ "m_NumItems", "m_Data", "m_BitSize" }), AnimationTestChildNames(node.FindChildByPath("m_Times")));
    EXPECT_EQ(std::vector<std::string>({ "m_NumItems", "m_Data" }), AnimationTestChildNames(node.FindChildByPath("m_Values")));
    EXPECT_EQ(std::vector<std::string>({ "m_NumItems", "m_Range", "m_Start", "m_Data", "m_BitSize" }), AnimationTestChildNames(node.FindChildByPath("m_Slopes")));
    EXPECT_STREQ("PackedBitVector", node.FindChildByPath("m_Values").Type());
    EXPECT_NE(0u, node.FindChildByPath("m_Values.m_Data").GetNode()->m_MetaFlag & kAlignBytesFlag);
    EXPECT_NE(0u, node.FindChildByPath("m_Times.m_BitSize").GetNode()->m_MetaFlag & kAlignBytesFlag);
}

TEST(CompressedAnimationCurve, SlopesKeepBothHalvesUnlessEveryOutSlopeRepeatsItsInSlope)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case changes only the second key's out-slope. packedSlopes is 8 (two keys, four
    // in-slopes each) when every out-slope repeats its in-slope bit for bit, and 16 otherwise.
    // Negative zero compares equal with == yet differs in bits, so it must still keep both halves.
    const struct
    {
        const char* name;
        Quaternionf outSlope; // of the second key; its in-slope is (0, 1, 0, 0)
        uint32_t packedSlopes;
    } cases[] = {
        { "equal", Quaternionf(0.0f, 1.0f, 0.0f, 0.0f), 8 },
        { "different", Quaternionf(0.0f, -1.0f, 0.0f, 0.0f), 16 },
        { "negative zero", Quaternionf(-0.0f, 1.0f, 0.0f, 0.0f), 16 },
        { "NaN", Quaternionf(0.0f, nan, 0.0f, 0.0f), 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuaternionCurve source;
        const Quaternionf flat(0.0f, 0.0f, 0.0f, 0.0f);
        const Quaternionf rising(0.0f, 1.0f, 0.0f, 0.0f);
        source.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(), flat, flat));
        source.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), rising, c.outSlope));
        CompressedAnimationCurve packed;
        packed.CompressQuatCurve(source);
        EXPECT_EQ(c.packedSlopes, packed.m_Slopes.m_NumItems);

        QuaternionCurve back;
        packed.DecompressQuatCurve(back);
        ASSERT_EQ(2, back.curve.GetKeyCount());
        // The in-slope survives 6-bit packing within 0.05 in every case. The out-slope is compared
        // only when both halves were kept and it is not NaN.
        EXPECT_NEAR(1.0f, back.curve.GetKey(1).inSlope.y, 0.05f);
        if (c.packedSlopes == 16 && !std::isnan(c.outSlope.y))
        {
            EXPECT_NEAR(c.outSlope.y, back.curve.GetKey(1).outSlope.y, 0.05f);
        }
    }
}

TEST(CompressedAnimationCurve, EarlyAndEmptyCurves)
{
    CompressedAnimationCurve packed;
    // The first key at -0.5 s moves to 0, shifting every key by 0.5 s: 0, 0.5 and 0.796 s, the
    // last then rounded down to 79 hundredths.
    packed.CompressQuatCurve(CompressedCurveTestCurve({ -0.5f, 0.0f, 0.296f }));
    QuaternionCurve back;
    packed.DecompressQuatCurve(back);
    ASSERT_EQ(3, back.curve.GetKeyCount());
    EXPECT_EQ(0.0f, back.curve.GetKey(0).time);
    EXPECT_FLOAT_EQ(0.5f, back.curve.GetKey(1).time);
    EXPECT_FLOAT_EQ(0.79f, back.curve.GetKey(2).time); // 0.796 s rounds down

    CompressedAnimationCurve empty;
    empty.CompressQuatCurve(QuaternionCurve());
    EXPECT_EQ(0u, empty.m_Times.m_NumItems);
    EXPECT_TRUE(empty.m_Values.m_Data.empty());
    EXPECT_EQ(0u, empty.m_Slopes.m_NumItems);
    EXPECT_EQ(0.0f, empty.m_Slopes.m_Start);
    // The destination starts with one key, so a count of zero shows that decompression replaces
    // what it held rather than adding to it.
    QuaternionCurve emptyBack = CompressedCurveTestCurve({ 1.0f });
    empty.DecompressQuatCurve(emptyBack);
    EXPECT_EQ(0, emptyBack.curve.GetKeyCount());
}

TEST(CompressedAnimationCurve, DisagreeingVectorsDecodeOnlyWhatTheyHold)
{
    CompressedAnimationCurve packed;
    packed.CompressQuatCurve(CompressedCurveTestCurve({ 0.0f, 0.1f, 0.2f, 0.3f }));

    // Times claiming far more keys than the values hold: bounded by the values.
    CompressedAnimationCurve manyTimes = packed;
    // A bit size of 0 makes every delta zero without any data, so only the item count claims extra
    // keys; the decoded count must stop at the four stored values.
    manyTimes.m_Times.m_NumItems = 0xFFFFFFFFu;
    manyTimes.m_Times.m_BitSize = 0;
    QuaternionCurve back;
    manyTimes.DecompressQuatCurve(back);
    EXPECT_EQ(4, back.curve.GetKeyCount());

    // Fewer values and slopes than times: the missing keys stay zero.
    CompressedAnimationCurve fewValues = packed;
    // Eight bytes hold two 32-bit quaternions, so only two keys decode. `back` still held four
    // keys from the previous case, and the count of two shows it was replaced.
    fewValues.m_Values.m_Data.resize_uninitialized(8);
    fewValues.m_Slopes.m_Data.resize_uninitialized(3); // four 6-bit slopes
    fewValues.DecompressQuatCurve(back);
    ASSERT_EQ(2, back.curve.GetKeyCount());
    // The four remaining slopes reach key 0's in-slope; key 1 gets none, and its in-slope stays
    // zero.
    EXPECT_NEAR(0.25f, back.curve.GetKey(0).inSlope.y, 0.01f);
    EXPECT_EQ(0.0f, back.curve.GetKey(1).inSlope.y);
}

/*
 * Tests for Gradient key handling, evaluation, OptimizedGradient building and serialization.
 * Gradients are built through the public setters and evaluated either at one position (all four
 * lanes equal) or at four positions at once. The results are compared with values worked out from
 * the 16-bit time rounding and linear blending. Serialization cases write a field into a byte
 * buffer and a matching type tree, then read it back both without the tree and through a
 * type-tree-checked reader. They check byte offsets, field names and types, version handling and
 * the bounding of stored key counts; GradientVersion1 writes the version 1 layout so the byte-key
 * read path is reached.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// Only r, g and b of these reach a key through SetColorKeys; each key's a comes from the alpha
// list.
const ColorRGBAf kGradientRed(1.0f, 0.0f, 0.0f, 1.0f);
const ColorRGBAf kGradientGreen(0.0f, 1.0f, 0.0f, 1.0f);
const ColorRGBAf kGradientBlue(0.0f, 0.0f, 1.0f, 1.0f);
const ColorRGBAf kGradientWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Sets colours, then alphas, then the mode, so both lists pass through the setters' limiting,
// stable sorting and completion. The vectors are taken by value, so their data outlives the calls.
// An empty vector passes a count of 0 and leaves key 0's value duplicated, as
// ShortKeyListsAreCompletedToTwo checks.
Gradient GradientFromKeys(std::vector<Gradient::ColorKey> colors, std::vector<Gradient::AlphaKey> alphas, int mode = kGradientModeBlend)
{
    Gradient gradient;
    gradient.SetColorKeys(colors.data(), int(colors.size()));
    gradient.SetAlphaKeys(alphas.data(), int(alphas.size()));
    gradient.SetMode(mode);
    return gradient;
}

// Follows the mode dispatch of the byte forms: only mode 0 blends, and any other value holds.
// Filling all four lanes with one position makes lane 0 a lone evaluation, which
// FourLanesMatchSinglePositions uses as the reference for mixed lanes.
ColorRGBAf GradientEvaluateOne(const Gradient& gradient, float position)
{
    const float positions[4] = { position, position, position, position };
    const GradientColors4 colors = gradient.GetMode() == kGradientModeBlend ? Gradient::EvaluateBlended(gradient, positions)
                                                                            : Gradient::EvaluateFixed(gradient, positions);
    return colors.GetColor(0);
}

::testing::AssertionResult GradientColorNear(const ColorRGBAf& expected, const ColorRGBAf& actual, float tolerance = 1e-4f)
{
    // Each channel, alpha included, must lie within the tolerance; a tolerance of 0 asks for exact
    // equality. The failure message prints the actual colour before the expected one.
    if (std::fabs(expected.r - actual.r) <= tolerance && std::fabs(expected.g - actual.g) <= tolerance
        && std::fabs(expected.b - actual.b) <= tolerance && std::fabs(expected.a - actual.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
                                         << ") instead of (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ", " << expected.a << ")";
}

// Lists only direct children, following Next from FirstChild until the iterator is null. Nested
// fields such as a key's r, g, b, a need a separate call on that key's node.
std::vector<std::string> GradientChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}

// The field is written twice under the same name m_Gradient. It goes once as bytes through a
// cached StreamWriter over the buffer, with Finish called before the buffer is used. It goes once
// as a type tree rooted at "Base" of type "Holder", so the tree describes exactly the written
// bytes.
template<class T>
void GradientWriteField(T& field, dynamic_array<uint8_t>& bytes, TypeTree& tree)
{
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(0);
    writer.GetCachedWriter().Open(&memory);
    writer.Transfer(field, "m_Gradient");
    writer.GetCachedWriter().Finish();

    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "Holder", nullptr, kNoTransferFlags);
    generator.Transfer(field, "m_Gradient");
    generator.EndTransfer();
}

// Reads with no type tree, so the bytes must follow the reading type's current layout. The check
// expects Close to report the whole buffer, so a read that stops short or runs over fails. The
// options argument carries kSwapEndianess for the swapped reader.
template<class Reader, class T>
void GradientStreamRead(dynamic_array<uint8_t>& bytes, T& field, uint32_t options = 0)
{
    MemoryCacheReader memory(bytes);
    Reader reader(options, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    reader.Transfer(field, "m_Gradient");
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
}

// Reads through the tree written alongside the bytes, so field matching and the stored version
// come from that tree. A record written with version 1 reaches Gradient::Transfer's byte-key
// branch this way.
void GradientCheckedRead(dynamic_array<uint8_t>& bytes, const TypeTree& tree, Gradient& gradient)
{
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(0, kMemTempAlloc, tree.Root(), &memory, 0, bytes.size());
    reader.BeginTransfer("Base", "Holder", nullptr);
    reader.Transfer(gradient, "m_Gradient");
    reader.EndTransfer();
    reader.EndReadObject();
}

// A gradient as version 1 stored it: the keys as byte colours.
struct GradientVersion1
{
    // Shares the "Gradient" type string and the field names and order of Gradient::Transfer, so
    // only the key type and the version differ from the current record.
    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const char* const keyNames[8] = { "key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7" };
        const char* const colorTimeNames[8] = { "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7" };
        const char* const alphaTimeNames[8] = { "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7" };
        // Version 1 is recorded in the type tree, where the checked read finds it. Counts default
        // to 2 and times to 0, so a record needs only its keys and its last times set to read as
        // two valid lists.
        transfer.SetVersion(1);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(keys[i], keyNames[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(colorTimes[i], colorTimeNames[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(alphaTimes[i], alphaTimeNames[i]);
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(colorCount, "m_NumColorKeys");
        transfer.Transfer(alphaCount, "m_NumAlphaKeys");
        transfer.Align();
    }

    ColorRGBA32 keys[8];
    uint16_t colorTimes[8] = {};
    uint16_t alphaTimes[8] = {};
    int32_t mode = 0;
    uint8_t colorCount = 2;
    uint8_t alphaCount = 2;
};
}

// A fresh gradient has white keys at 0 and 65535 in both lists and zero in the unused slots.
// Positions outside [0, 1] (−1 and 2) still evaluate to white because both keys are white.
TEST(Gradient, NewGradientIsTwoWhiteOpaqueKeysAndEvaluatesWhite)
{
    const Gradient gradient;
    EXPECT_EQ(2, gradient.GetColorKeyCount());
    EXPECT_EQ(2, gradient.GetAlphaKeyCount());
    EXPECT_EQ(kGradientModeBlend, gradient.GetMode());
    EXPECT_EQ(kGradientWhite, gradient.GetKey(0));
    EXPECT_EQ(kGradientWhite, gradient.GetKey(1));
    EXPECT_EQ(65535, gradient.GetColorTime(1));
    EXPECT_EQ(65535, gradient.GetAlphaTime(1));
    for (int i = 2; i < 8; ++i)
    {
        EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), gradient.GetKey(i));
        EXPECT_EQ(0, gradient.GetColorTime(i));
        EXPECT_EQ(0, gradient.GetAlphaTime(i));
    }
    const float positions[4] = { -1.0f, 0.0f, 0.6f, 2.0f };
    const GradientColors4 colors = Gradient::EvaluateBlended(gradient, positions);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(kGradientWhite, colors.GetColor(lane)) << lane;
}

TEST(Gradient, KeyTimesAreClampedRoundedAndTruncated)
{
    struct Case
    {
        float time;
        int stored;
    };
    const Case cases[] = {
        { 1.2f, 65535 },
        { -0.5f, 0 },
        { 0.5f, 32768 },
        { 0.25f, 16384 },
        { 1.0f, 65535 },
        { 0.0f, 0 },
        { std::nanf(""), 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        const Gradient gradient = GradientFromKeys({ { kGradientRed, c.time }, { kGradientBlue, 1.0f } },
                                               { { 0.5f, c.time }, { 1.0f, 1.0f } });
        EXPECT_EQ(c.stored, gradient.GetColorTime(0));
        EXPECT_EQ(c.stored, gradient.GetAlphaTime(0));
        // For 1.2, key 0 clamps to 65535, equal to blue's time, and the stable sort keeps red at
        // index 0.
        EXPECT_EQ(kGradientRed.r, gradient.GetKey(0).r);
    }
}

// Ten keys with times 0.9 down to 0.0 go in, and only the first eight (0.9 to 0.2) are kept.
// Sorting ascending puts input key 7 − i at index i, so its r is (7 − i) / 10.
TEST(Gradient, SetColorKeysKeepsEightAndSortsStably)
{
    std::vector<Gradient::ColorKey> keys;
    for (int i = 0; i < 10; ++i)
        keys.push_back({ ColorRGBAf(i / 10.0f, 0.0f, 0.0f, 0.0f), 0.9f - i * 0.1f });
    // The alpha list is set first with an empty colour list, so the later colour call must leave a
    // = 0.3 and 0.7 in keys 0 and 1.
    Gradient gradient = GradientFromKeys({}, { { 0.3f, 0.0f }, { 0.7f, 1.0f } });
    gradient.SetColorKeys(keys.data(), int(keys.size()));
    ASSERT_EQ(8, gradient.GetColorKeyCount());
    // Keys 0-7 (times 0.9 down to 0.2) in ascending order; keys 8 and 9 dropped.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ((7 - i) / 10.0f, gradient.GetKey(i).r) << i;
        // The expected time repeats the setter's rounding: fraction × 65535 + 0.5, truncated to 16
        // bits.
        EXPECT_EQ(uint16_t(keys[7 - i].time * 65535.0f + 0.5f), gradient.GetColorTime(i)) << i;
    }
    // The colour keys never touch the alpha list sharing the array.
    EXPECT_EQ(0.3f, gradient.GetKey(0).a);
    EXPECT_EQ(0.7f, gradient.GetKey(1).a);
    EXPECT_EQ(2, gradient.GetAlphaKeyCount());

    // Equal times keep their input order.
    const ColorRGBAf marked(0.0f, 0.0f, 0.5f);
    // Times 0.5, 0.2, 0.5, 0.2 sort to green, then marked (both 0.2, in input order), then red,
    // then blue (both 0.5).
    gradient.SetColorKeys(std::vector<Gradient::ColorKey>({ { kGradientRed, 0.5f }, { kGradientGreen, 0.2f },
                                                            { kGradientBlue, 0.5f }, { marked, 0.2f } }).data(), 4);
    const ColorRGBAf expected[] = { kGradientGreen, marked, kGradientRed, kGradientBlue };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].r, gradient.GetKey(i).r) << i;
        EXPECT_EQ(expected[i].g, gradient.GetKey(i).g) << i;
        EXPECT_EQ(expected[i].b, gradient.GetKey(i).b) << i;
    }

    // Alphas follow the same stable rule: times 0.8, 0.1, 0.8, 0.1 give alphas 0.2, 0.4, 0.1, 0.3,
    // and the colour at key 0 stays green.
    std::vector<Gradient::AlphaKey> alphas = { { 0.1f, 0.8f }, { 0.2f, 0.1f }, { 0.3f, 0.8f }, { 0.4f, 0.1f } };
    gradient.SetAlphaKeys(alphas.data(), int(alphas.size()));
    const float expectedAlpha[] = { 0.2f, 0.4f, 0.1f, 0.3f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expectedAlpha[i], gradient.GetKey(i).a) << i;
    EXPECT_EQ(expected[0].g, gradient.GetKey(0).g);
}

// One key at 0.4 becomes two copies at 0 and 65535, so the whole range evaluates to that key. The
// a of 0.25 in the compared keys comes from the single alpha key, not from orange's own a.
TEST(Gradient, ShortKeyListsAreCompletedToTwo)
{
    const ColorRGBAf orange(1.0f, 0.5f, 0.0f, 0.25f);
    Gradient gradient = GradientFromKeys({ { orange, 0.4f } }, { { 0.25f, 0.6f } });
    EXPECT_EQ(2, gradient.GetColorKeyCount());
    EXPECT_EQ(2, gradient.GetAlphaKeyCount());
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f), gradient.GetKey(0));
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f), gradient.GetKey(1));
    EXPECT_EQ(0, gradient.GetColorTime(0));
    EXPECT_EQ(65535, gradient.GetColorTime(1));
    EXPECT_EQ(0, gradient.GetAlphaTime(0));
    EXPECT_EQ(65535, gradient.GetAlphaTime(1));
    EXPECT_TRUE(GradientColorNear(orange, GradientEvaluateOne(gradient, 0.9f)));

    // No keys, a negative count or no array: key 0 as it was, twice.
    gradient.SetColorKeys(nullptr, 3);
    gradient.SetAlphaKeys(nullptr, -4);
    EXPECT_EQ(2, gradient.GetColorKeyCount());
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f), gradient.GetKey(1));
    const Gradient::ColorKey one = { kGradientBlue, 0.5f };
    // A valid pointer with a negative count also counts as no keys, so key 0 keeps orange's r of 1
    // instead of blue's 0.
    gradient.SetColorKeys(&one, -1);
    EXPECT_EQ(1.0f, gradient.GetKey(0).r);
}

// Swapping moves r, g, b and the colour times. The a values (0.2, 0.8) and the alpha times stay at
// their index, since the alpha list does not follow colour order.
TEST(Gradient, SwapColorKeysLeavesTheAlphaList)
{
    Gradient gradient = GradientFromKeys({ { kGradientRed, 0.0f }, { kGradientBlue, 1.0f } }, { { 0.2f, 0.1f }, { 0.8f, 0.9f } });
    gradient.SwapColorKeys(0, 1);
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 1.0f, 0.2f), gradient.GetKey(0));
    EXPECT_EQ(ColorRGBAf(1.0f, 0.0f, 0.0f, 0.8f), gradient.GetKey(1));
    EXPECT_EQ(65535, gradient.GetColorTime(0));
    EXPECT_EQ(0, gradient.GetColorTime(1));
    EXPECT_EQ(uint16_t(0.1f * 65535.0f + 0.5f), gradient.GetAlphaTime(0));
    // With index 8, outside 0-7, the test expects key 0's colour time to stay 65535.
    gradient.SwapColorKeys(0, 8);
    EXPECT_EQ(65535, gradient.GetColorTime(0));
}

// Colour keys sit at 0.25 and 0.75 (stored 16384 and 49152), and alpha falls from 1 at 0 to 0 at
// 1. Before the first key and past the last, the end keys hold. At 0.625 the colour is (0.625 −
// 0.25) / 0.5 = 0.75 of the way, giving r 0.25, b 0.75 and alpha 1 − 0.625 = 0.375. The 1e-4
// tolerance covers the 16-bit time rounding.
TEST(Gradient, BlendedEvaluation)
{
    const Gradient gradient = GradientFromKeys({ { kGradientRed, 0.25f }, { kGradientBlue, 0.75f } },
                                           { { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    struct Case
    {
        float position;
        ColorRGBAf expected;
    };
    const Case cases[] = {
        { -3.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f) },
        { 0.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f) },
        { 0.25f, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.75f) },
        { 0.5f, ColorRGBAf(0.5f, 0.0f, 0.5f, 0.5f) },
        { 0.625f, ColorRGBAf(0.25f, 0.0f, 0.75f, 0.375f) },
        { 1.0f, ColorRGBAf(0.0f, 0.0f, 1.0f, 0.0f) },
        { 7.0f, ColorRGBAf(0.0f, 0.0f, 1.0f, 0.0f) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        EXPECT_TRUE(GradientColorNear(c.expected, GradientEvaluateOne(gradient, c.position)));
    }
}

// A position exactly at two keys' shared time takes the earlier key; past it
// the blend starts from the later key.
TEST(Gradient, BlendedEvaluationAtEqualKeyTimes)
{
    // Green and blue both store 39321, since 0.6 × 65535 = 39321. At 0.3 the blend is halfway from
    // red to green. At 0.8 it is halfway from blue to white, because blending past the shared time
    // starts from blue.
    const Gradient gradient = GradientFromKeys({ { kGradientRed, 0.0f }, { kGradientGreen, 0.6f }, { kGradientBlue, 0.6f },
                                             { kGradientWhite, 1.0f } }, { { 1.0f, 0.0f }, { 1.0f, 1.0f } });
    ASSERT_EQ(39321, gradient.GetColorTime(1));
    ASSERT_EQ(39321, gradient.GetColorTime(2));
    // Exact equality (tolerance 0) at the shared time shows the earlier key, green, is returned
    // unblended.
    EXPECT_TRUE(GradientColorNear(kGradientGreen, GradientEvaluateOne(gradient, 39321.0f / 65535.0f), 0.0f));
    EXPECT_TRUE(GradientColorNear(ColorRGBAf(0.5f, 0.5f, 0.0f, 1.0f), GradientEvaluateOne(gradient, 0.3f)));
    EXPECT_TRUE(GradientColorNear(kGradientBlue, GradientEvaluateOne(gradient, 0.6001f), 0.001f));
    EXPECT_TRUE(GradientColorNear(ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), GradientEvaluateOne(gradient, 0.8f)));
}

// Fixed mode copies key values, so exact EXPECT_EQ works; a key holds up to its time, and the last
// key holds beyond it. Red's time 16384/65535 ≈ 0.250004 lies above 0.25, so 0.25 is still red.
// Alpha key 0 rounds to 32768, just above 0.5, so 0.5 keeps alpha 0.2 and 0.51 takes 0.9.
TEST(Gradient, FixedEvaluationHoldsEachKeyUpToItsTime)
{
    Gradient gradient = GradientFromKeys({ { kGradientRed, 16384.0f / 65535.0f }, { kGradientBlue, 49152.0f / 65535.0f } },
                                     { { 0.2f, 0.5f }, { 0.9f, 1.0f } }, kGradientModeFixed);
    ASSERT_EQ(16384, gradient.GetColorTime(0));
    ASSERT_EQ(49152, gradient.GetColorTime(1));
    struct Case
    {
        float position;
        ColorRGBAf expected;
    };
    const Case cases[] = {
        { -1.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.2f) },
        { 0.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.2f) },
        { 0.25f, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.2f) },
        { 0.5f, ColorRGBAf(0.0f, 0.0f, 1.0f, 0.2f) },
        { 0.51f, ColorRGBAf(0.0f, 0.0f, 1.0f, 0.9f) },
        { 1.0f, ColorRGBAf(0.0f, 0.0f, 1.0f, 0.9f) },
        { 3.0f, ColorRGBAf(0.0f, 0.0f, 1.0f, 0.9f) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(c.expected, GradientEvaluateOne(gradient, c.position));
    }
    // Every mode other than 0 is fixed for the byte forms.
    gradient.SetMode(7);
    // Mode 7 is treated as fixed: at 0.1 the result is red with alpha 0.2, and 0.2 × 255 = 51.
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 51), Gradient::EvaluateColor32(gradient, 0.1f));
}

// Lanes needing different keys are each evaluated as if alone.
TEST(Gradient, FourLanesMatchSinglePositions)
{
    // Each set mixes lanes that land in different segments, in both modes. Every lane is compared
    // with a lone evaluation of its position, both for the float result and for the four-position
    // byte form.
    const float positionSets[][4] = {
        { 0.9f, 0.1f, 0.55f, 0.35f },
        { 0.0f, 1.0f, 0.5f, 0.2f },
        { 0.3f, 0.3f, 0.3f, 0.95f },
    };
    for (int mode : { int(kGradientModeBlend), int(kGradientModeFixed) })
    {
        const Gradient gradient = GradientFromKeys(
            { { kGradientRed, 0.1f }, { kGradientGreen, 0.3f }, { kGradientBlue, 0.5f }, { ColorRGBAf(0.2f, 0.4f, 0.6f), 0.9f } },
            { { 0.0f, 0.0f }, { 1.0f, 0.4f }, { 0.5f, 1.0f } }, mode);
        for (const auto& positions : positionSets)
        {
            const GradientColors4 colors = mode == kGradientModeBlend ? Gradient::EvaluateBlended(gradient, positions)
                                                                      : Gradient::EvaluateFixed(gradient, positions);
            ColorRGBA32 bytes[4];
            Gradient::EvaluateColor32(gradient, positions, bytes);
            for (int lane = 0; lane < 4; ++lane)
            {
                SCOPED_TRACE(::testing::Message() << "mode " << mode << " position " << positions[lane]);
                EXPECT_EQ(GradientEvaluateOne(gradient, positions[lane]), colors.GetColor(lane));
                EXPECT_EQ(Gradient::EvaluateColor32(gradient, positions[lane]), bytes[lane]);
            }
        }
    }
}

// Colour runs from red to blue and alpha from 1 to 0 over the full range. At 0.5 each channel is
// 127.5, written as 128. At 0.75, r and alpha are 63.75 → 64 and b is 191.25 → 191, so channels
// round to nearest.
TEST(Gradient, EvaluateColor32RoundsEachChannel)
{
    const Gradient gradient = GradientFromKeys({ { kGradientRed, 0.0f }, { kGradientBlue, 1.0f } },
                                           { { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    EXPECT_EQ(ColorRGBA32(128, 0, 128, 128), Gradient::EvaluateColor32(gradient, 0.5f));
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), Gradient::EvaluateColor32(gradient, -1.0f));
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 0), Gradient::EvaluateColor32(gradient, 1.0f));
    EXPECT_EQ(ColorRGBA32(64, 0, 191, 64), Gradient::EvaluateColor32(gradient, 0.75f));
}

// The default gradient has colour and alpha times 0 and 1 only. The table holds these plus another
// entry at 1.0, so m_Count is 3, entry 2's step spans a zero interval (+infinity), and entry 3 is
// padding at 1.0. Every entry shown is white.
TEST(OptimizedGradient, DefaultGradientKeepsTheAppendedEqualTime)
{
    OptimizedGradient optimized;
    BuildOptimizedGradient(Gradient(), optimized);
    EXPECT_EQ(3, optimized.m_Count);
    const float times[] = { 0.0f, 1.0f, 1.0f, 1.0f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(times[i], optimized.m_Times[i]) << i;
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), optimized.m_Colors[i]) << i;
    }
    EXPECT_EQ(1.0f, optimized.m_InvTimeSteps[1]);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), optimized.m_InvTimeSteps[2]);
}

TEST(OptimizedGradient, MergesColourAndAlphaTimes)
{
    // Colour times 0, 0.5, 1 and alpha times 0, 0.25, 1 merge into 0, 0.25, 0.5, 1, followed by
    // the extra 1.0 entry, so m_Count is 5. Padding from index 3 onward is 1.0, and each entry's
    // colour equals the byte evaluation at its time.
    const Gradient gradient = GradientFromKeys({ { kGradientRed, 0.0f }, { kGradientGreen, 0.5f }, { kGradientBlue, 1.0f } },
                                           { { 1.0f, 0.0f }, { 0.0f, 0.25f }, { 1.0f, 1.0f } });
    OptimizedGradient optimized;
    BuildOptimizedGradient(gradient, optimized);
    ASSERT_EQ(5, optimized.m_Count);
    const float times[] = { 0.0f, 16384.0f / 65535.0f, 32768.0f / 65535.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(times[i], optimized.m_Times[i]);
        EXPECT_EQ(Gradient::EvaluateColor32(gradient, optimized.m_Times[i]), optimized.m_Colors[i]);
    }
    // Alpha at 0.5 is a third of the way from the key at 0.25 to the key at 1.
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 85), optimized.m_Colors[2]);
    for (int k = 1; k < 4; ++k)
        EXPECT_FLOAT_EQ(1.0f / (times[k] - times[k - 1]), optimized.m_InvTimeSteps[k]) << k;
    // Entry 4 repeats 1.0, so its step is +infinity.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), optimized.m_InvTimeSteps[4]);
}

TEST(OptimizedGradient, FixedModeSamplesJustBeforeEachKey)
{
    // The shift of 1.5259022e-05 is 1/65535, one step of the 16-bit time. In fixed mode each
    // merged time (0, 32768/65535 and 1) is moved one step earlier, and the 1.0 entry follows, for
    // a count of 4. Each entry's colour is what fixed mode gives there: red up to 0.5, blue after.
    const Gradient gradient = GradientFromKeys({ { kGradientRed, 0.5f }, { kGradientBlue, 1.0f } },
                                           { { 1.0f, 0.0f }, { 1.0f, 1.0f } }, kGradientModeFixed);
    OptimizedGradient optimized;
    BuildOptimizedGradient(gradient, optimized);
    ASSERT_EQ(4, optimized.m_Count);
    const float shift = 1.5259022e-05f;
    EXPECT_FLOAT_EQ(-shift, optimized.m_Times[0]);
    EXPECT_FLOAT_EQ(32768.0f / 65535.0f - shift, optimized.m_Times[1]);
    EXPECT_FLOAT_EQ(1.0f - shift, optimized.m_Times[2]);
    EXPECT_EQ(1.0f, optimized.m_Times[3]);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), optimized.m_Colors[0]);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), optimized.m_Colors[1]);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), optimized.m_Colors[2]);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), optimized.m_Colors[3]);
}

TEST(OptimizedGradient, SixteenDistinctTimesEndOnOne)
{
    // Colour keys at even sixteenths (0 to 14/16) and alpha keys at odd ones (1/16 to 15/16) give
    // 16 distinct times. These fill the table and leave no room for an extra 1.0 entry.
    std::vector<Gradient::ColorKey> colors;
    std::vector<Gradient::AlphaKey> alphas;
    for (int i = 0; i < 8; ++i)
    {
        colors.push_back({ ColorRGBAf(i / 7.0f, 0.0f, 0.0f), (2 * i) / 16.0f });
        alphas.push_back({ i / 7.0f, (2 * i + 1) / 16.0f });
    }
    const Gradient gradient = GradientFromKeys(colors, alphas);
    OptimizedGradient optimized;
    BuildOptimizedGradient(gradient, optimized);
    ASSERT_EQ(16, optimized.m_Count);
    for (int i = 1; i < 15; ++i)
        EXPECT_LT(optimized.m_Times[i - 1], optimized.m_Times[i]) << i;
    // The last collected time (15/16) gives way to 1.0.
    EXPECT_EQ(1.0f, optimized.m_Times[15]);
    // With entry 14 at about 14/16, this step is about 1 / (2/16) = 8.
    EXPECT_FLOAT_EQ(1.0f / (1.0f - optimized.m_Times[14]), optimized.m_InvTimeSteps[15]);
}

TEST(GradientSerialize, StreamLayoutAndRoundTrip)
{
    // Three colour keys and four alpha keys in fixed mode, all with distinct values, so offsets
    // and counts in the bytes can be told apart.
    Gradient gradient = GradientFromKeys({ { kGradientRed, 0.0f }, { ColorRGBAf(0.25f, 0.5f, 0.75f), 0.5f }, { kGradientBlue, 1.0f } },
                                     { { 0.5f, 0.0f }, { 1.0f, 0.25f }, { 0.0f, 0.75f }, { 0.125f, 1.0f } }, kGradientModeFixed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    GradientWriteField(gradient, bytes, tree);

    // Eight 16-byte float keys take 128 bytes, sixteen 2-byte times run to 160, and the 4-byte
    // mode runs to 164. Two count bytes and alignment to 4 bring the total to 168. Offset 12 is
    // key 0's a (alpha key 0 = 0.5) and offset 16 is key 1's r (0.25). Offset 130 is colour time 1
    // (0.5 → 32768) and offset 146 is alpha time 1 (0.25 → 16384).
    ASSERT_EQ(168u, bytes.size());
    EXPECT_EQ(1.0f, StreamValueAt<float>(bytes, 0));
    EXPECT_EQ(0.5f, StreamValueAt<float>(bytes, 12));
    EXPECT_EQ(0.25f, StreamValueAt<float>(bytes, 16));
    EXPECT_EQ(32768, StreamValueAt<uint16_t>(bytes, 128 + 2));
    EXPECT_EQ(16384, StreamValueAt<uint16_t>(bytes, 144 + 2));
    EXPECT_EQ(kGradientModeFixed, StreamValueAt<int32_t>(bytes, 160));
    EXPECT_EQ(3, StreamValueAt<uint8_t>(bytes, 164));
    EXPECT_EQ(4, StreamValueAt<uint8_t>(bytes, 165));

    const TypeTreeIterator record = tree.Root().FindChildByPath("m_Gradient");
    EXPECT_STREQ("Gradient", record.Type());
    EXPECT_EQ(2, record.GetNode()->m_Version);
    const std::vector<std::string> names = GradientChildNames(record);
    // 8 keys + 8 colour times + 8 alpha times + the mode and two counts = 27 direct children.
    ASSERT_EQ(27u, names.size());
    EXPECT_EQ("key0", names[0]);
    EXPECT_EQ("key7", names[7]);
    EXPECT_EQ("ctime0", names[8]);
    EXPECT_EQ("atime7", names[23]);
    EXPECT_EQ(std::vector<std::string>({ "m_Mode", "m_NumColorKeys", "m_NumAlphaKeys" }),
              std::vector<std::string>(names.begin() + 24, names.end()));
    EXPECT_STREQ("ColorRGBA", record.FindChildByPath("key3").Type());
    EXPECT_EQ(std::vector<std::string>({ "r", "g", "b", "a" }), GradientChildNames(record.FindChildByPath("key3")));
    EXPECT_STREQ("float", record.FindChildByPath("key3.a").Type());
    EXPECT_STREQ("UInt16", record.FindChildByPath("ctime5").Type());
    EXPECT_STREQ("int", record.FindChildByPath("m_Mode").Type());
    EXPECT_STREQ("UInt8", record.FindChildByPath("m_NumAlphaKeys").Type());

    Gradient streamed;
    GradientStreamRead<StreamReader>(bytes, streamed);
    Gradient checked;
    GradientCheckedRead(bytes, tree, checked);
    // Both readers restore all eight slots, unused ones included, along with the counts and mode.
    for (const Gradient* back : { &streamed, &checked })
    {
        EXPECT_EQ(3, back->GetColorKeyCount());
        EXPECT_EQ(4, back->GetAlphaKeyCount());
        EXPECT_EQ(kGradientModeFixed, back->GetMode());
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(gradient.GetKey(i), back->GetKey(i)) << i;
            EXPECT_EQ(gradient.GetColorTime(i), back->GetColorTime(i)) << i;
            EXPECT_EQ(gradient.GetAlphaTime(i), back->GetAlphaTime(i)) << i;
        }
    }
}

TEST(GradientSerialize, VersionOneByteKeysAreReadAsFractions)
{
    // Byte keys are read as value / 255 into float keys, and the unused slot 2 reads as all zero.
    // At 0.5 the result lies halfway from (255, 0, 51, 255) to (0, 102, 255, 0). That gives r and
    // alpha 127.5 → 128, g 51, and b (51 + 255) / 2 = 153.
    GradientVersion1 old;
    old.keys[0] = ColorRGBA32(255, 0, 51, 255);
    old.keys[1] = ColorRGBA32(0, 102, 255, 0);
    old.colorTimes[1] = 65535;
    old.alphaTimes[1] = 65535;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    GradientWriteField(old, bytes, tree);
    ASSERT_EQ(1, tree.Root().FindChildByPath("m_Gradient").GetNode()->m_Version);
    // A version 1 key is a single "unsigned int" word named rgba in the tree, rather than four
    // floats.
    ASSERT_STREQ("unsigned int", tree.Root().FindChildByPath("m_Gradient.key0.rgba").Type());

    Gradient gradient;
    GradientCheckedRead(bytes, tree, gradient);
    EXPECT_EQ(ColorRGBAf(1.0f, 0.0f, 51.0f / 255.0f, 1.0f), gradient.GetKey(0));
    EXPECT_EQ(ColorRGBAf(0.0f, 102.0f / 255.0f, 1.0f, 0.0f), gradient.GetKey(1));
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), gradient.GetKey(2));
    EXPECT_EQ(65535, gradient.GetColorTime(1));
    EXPECT_EQ(ColorRGBA32(128, 51, 153, 128), Gradient::EvaluateColor32(gradient, 0.5f));
}

// Counts come from files: short lists are completed, long ones limited to
// the eight keys the arrays hold.
TEST(GradientSerialize, StoredKeyCountsAreBounded)
{
    // Each case patches the count bytes at offsets 164 and 165 after writing and leaves the tree
    // as written. Counts of 0 or 1 become 2, and counts above 8 become 8. Any count still gives an
    // optimized table of at most 16 entries. At −1 the evaluation returns key 0: red with alpha
    // 0.5, 127.5 → 128.
    struct Case
    {
        uint8_t storedColors, storedAlphas;
        int colors, alphas;
    };
    const Case cases[] = { { 0, 1, 2, 2 }, { 200, 9, 8, 8 }, { 255, 0, 8, 2 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.storedColors));
        Gradient source = GradientFromKeys({ { kGradientRed, 0.0f }, { kGradientBlue, 1.0f } }, { { 0.5f, 0.0f }, { 1.0f, 1.0f } });
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree(kMemTypeTree);
        GradientWriteField(source, bytes, tree);
        SetStreamValueAt<uint8_t>(bytes, 164, c.storedColors);
        SetStreamValueAt<uint8_t>(bytes, 165, c.storedAlphas);

        Gradient streamed;
        GradientStreamRead<StreamReader>(bytes, streamed);
        Gradient checked;
        GradientCheckedRead(bytes, tree, checked);
        for (const Gradient* back : { &streamed, &checked })
        {
            EXPECT_EQ(c.colors, back->GetColorKeyCount());
            EXPECT_EQ(c.alphas, back->GetAlphaKeyCount());
            OptimizedGradient optimized;
            BuildOptimizedGradient(*back, optimized);
            EXPECT_LE(optimized.m_Count, 16);
            EXPECT_EQ(ColorRGBA32(255, 0, 0, 128), Gradient::EvaluateColor32(*back, -1.0f));
        }
        // A stored count of 0 completes from key 0, so key 1's blue b of 1 is replaced by red's b
        // of 0 at time 65535; this is checked on the plain read.
        if (c.storedColors == 0)
        {
            EXPECT_EQ(kGradientRed.b, streamed.GetKey(1).b);
            EXPECT_EQ(65535, streamed.GetColorTime(1));
        }
    }
}

// A byte colour keeps the stream's bytes r, g, b, a in either byte order.
TEST(GradientSerialize, ByteColourWordReadsTheSameBytesSwapped)
{
    // Four bytes form a bare ColorRGBA32 read under the name m_Gradient. The end check in
    // GradientStreamRead confirms both readers consume exactly these four bytes.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const uint8_t stored[4] = { 10, 20, 30, 40 };
    for (uint8_t value : stored)
        bytes.push_back(value);
    ColorRGBA32 plain;
    GradientStreamRead<StreamReader>(bytes, plain);
    ColorRGBA32 swapped;
    GradientStreamRead<SwappedStreamReader>(bytes, swapped, kSwapEndianess);
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), plain);
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), swapped);
}

/*
 * Tests the converters against tables of inputs, results, consumed lengths and outputs. The UTF-8
 * table drives the UTF-16 reader in both modes, the UTF-32 reader and both UTF-8 wrappers, so all
 * of them are held to the same stopping points. The UTF-16 table drives Utf16ToUtf8 per mode and,
 * where the lenient result applies, its wrapper. Further tests cover code points beyond the BMP in
 * UTF-32, the array sizing of ConvertUtf8StringToUtf32, a target too small for a pair, a round
 * trip over every BMP character and the lengths IsLegalUtf8Sequence accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Utilities/UnicodeConversion.h"

namespace
{
typedef std::vector<uint8_t> Bytes;
typedef std::vector<uint16_t> Utf16Units;

// One row of the UTF-8 table: `consumed` is the offset where the source must stop and `output` the
// units written before it; the same row holds for both modes.
struct Utf8ToUtf16Case
{
    const char* name;
    Bytes input;
    ConversionResult result;
    size_t consumed;
    Utf16Units output;
};

// One row of the UTF-16 table; unlike the UTF-8 rows it names its mode, since lone surrogates come
// out differently in each.
struct Utf16ToUtf8Case
{
    const char* name;
    Utf16Units input;
    ConversionMode mode;
    ConversionResult result;
    size_t consumed;
    Bytes output;
};

// The converter on a target one unit per byte, poisoned so that stray writes show.
void RunUtf8ToUtf16(const Bytes& input, ConversionMode mode, ConversionResult& result, size_t& consumed, Utf16Units& output)
{
    // One spare unit beyond the one-per-byte capacity holds the poison, so even an empty input has
    // a slot to check.
    Utf16Units target(input.size() + 1, 0xBEEF);
    const uint8_t* source = input.data();
    uint16_t* out = target.data();
    result = Utf8ToUtf16(&source, input.data() + input.size(), &out, mode);
    consumed = size_t(source - input.data());
    output.assign(target.data(), out);
    // The slot right after the reported output must still be poisoned, which shows the converter
    // wrote nothing past where it says it stopped.
    EXPECT_EQ(0xBEEF, target[output.size()]);
}
}

TEST(UnicodeConversion, Utf8ToUtf16FollowsTheWellFormednessRules)
{
    // Rows pair legal boundaries with the illegal forms just beyond them; for illegal and
    // truncated rows the consumed count is the offset of the sequence that stopped the reader.
    const Utf8ToUtf16Case cases[] = {
        { "empty", {}, kConversionComplete, 0, {} },
        { "ascii", { 'a', 'b', 'c' }, kConversionComplete, 3, { 'a', 'b', 'c' } },
        { "two-byte bounds", { 0x7F, 0xC2, 0x80, 0xDF, 0xBF }, kConversionComplete, 5, { 0x7F, 0x80, 0x7FF } },
        { "three-byte bounds", { 0xE0, 0xA0, 0x80, 0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80, 0xEF, 0xBF, 0xBF }, kConversionComplete, 12, { 0x800, 0xD7FF, 0xE000, 0xFFFF } },
        { "euro sign", { 0xE2, 0x82, 0xAC }, kConversionComplete, 3, { 0x20AC } },
        { "beyond the BMP gives U+FFFD", { 0xF0, 0x9F, 0x98, 0x80, 'x' }, kConversionComplete, 5, { 0xFFFD, 'x' } },
        { "U+10FFFF gives U+FFFD", { 0xF4, 0x8F, 0xBF, 0xBF }, kConversionComplete, 4, { 0xFFFD } },
        { "overlong zero", { 'a', 0xC0, 0x80 }, kConversionSourceIllegal, 1, { 'a' } },
        { "overlong three-byte", { 0xE0, 0x80, 0xAF }, kConversionSourceIllegal, 0, {} },
        { "overlong four-byte", { 0xF0, 0x8F, 0xBF, 0xBF }, kConversionSourceIllegal, 0, {} },
        { "encoded surrogate", { 0xED, 0xA0, 0x80 }, kConversionSourceIllegal, 0, {} },
        { "above U+10FFFF", { 0xF4, 0x90, 0x80, 0x80 }, kConversionSourceIllegal, 0, {} },
        { "lead byte F5", { 0xF5, 0x80, 0x80, 0x80 }, kConversionSourceIllegal, 0, {} },
        { "five-byte form", { 0xF8, 0x88, 0x80, 0x80, 0x80 }, kConversionSourceIllegal, 0, {} },
        { "six-byte form", { 0xFC, 0x84, 0x80, 0x80, 0x80, 0x80 }, kConversionSourceIllegal, 0, {} },
        { "lone continuation byte", { 'a', 0x80, 'b' }, kConversionSourceIllegal, 1, { 'a' } },
        { "bad second byte", { 0xE2, 0x28, 0xA1 }, kConversionSourceIllegal, 0, {} },
        // The narrower second-byte ranges of ED and F4 keep the 0x80 floor too.
        { "NUL as second byte after ED", { 0xED, 0x00, 0x80 }, kConversionSourceIllegal, 0, {} },
        { "ASCII as second byte after ED", { 0x6A, 0xED, 0x3C, 0x80, 0x3E }, kConversionSourceIllegal, 1, { 0x6A } },
        { "ASCII as second byte after F4", { 0xF4, 0x41, 0x80, 0x80 }, kConversionSourceIllegal, 0, {} },
        { "bad third byte", { 'a', 'b', 0xE2, 0x82, 'c' }, kConversionSourceIllegal, 2, { 'a', 'b' } },
        { "truncated tail", { 'a', 0xE2, 0x82 }, kConversionSourceExhausted, 1, { 'a' } },
        { "truncated four-byte tail", { 0xF0, 0x9F, 0x98 }, kConversionSourceExhausted, 0, {} },
        // The length check comes first: a short tail is incomplete even when it
        // could never have become legal.
        { "short tail of an illegal lead", { 'a', 0xF5 }, kConversionSourceExhausted, 1, { 'a' } },
        { "short tail with a bad byte", { 0xE2, 'a' }, kConversionSourceExhausted, 0, {} },
    };
    for (const Utf8ToUtf16Case& c : cases)
    {
        // One expectation serves both modes, because every UTF-8 refusal here comes from the
        // legality test, which does not depend on mode.
        for (ConversionMode mode : { kConversionStrict, kConversionLenient })
        {
            ConversionResult result;
            size_t consumed = 0;
            Utf16Units output;
            RunUtf8ToUtf16(c.input, mode, result, consumed, output);
            EXPECT_EQ(c.result, result) << c.name << " mode " << mode;
            EXPECT_EQ(c.consumed, consumed) << c.name << " mode " << mode;
            EXPECT_EQ(c.output, output) << c.name << " mode " << mode;
        }

        // The UTF-32 reader walks the same sequences.
        {
            // Zero-filled with one spare value; only the result and the stopping point are
            // compared, since UTF-32 values differ from the UTF-16 units for characters beyond the
            // BMP.
            std::vector<uint32_t> target(c.input.size() + 1, 0);
            const uint8_t* source = c.input.data();
            uint32_t* out = target.data();
            EXPECT_EQ(c.result, Utf8ToUtf32(&source, c.input.data() + c.input.size(), &out)) << c.name;
            EXPECT_EQ(c.consumed, size_t(source - c.input.data())) << c.name;
            size_t count = 99;
            // The wrapper reports false only for illegal rows; truncated rows still succeed.
            EXPECT_EQ(c.result != kConversionSourceIllegal,
                ConvertUtf8ToUtf32Buffer(reinterpret_cast<const char*>(c.input.data()), c.input.size(), target.data(), count)) << c.name;
        }

        // The wrapper: false and 0 only for illegal input; a truncated tail
        // still counts the units before it.
        Utf16Units buffer(c.input.size() + 1, 0);
        // Starts at 99 so that a wrapper which left the count untouched would fail the check
        // below.
        size_t count = 99;
        const bool legal = ConvertUtf8ToUtf16Buffer(reinterpret_cast<const char*>(c.input.data()), c.input.size(), buffer.data(), count);
        EXPECT_EQ(c.result != kConversionSourceIllegal, legal) << c.name;
        EXPECT_EQ(legal ? c.output.size() : 0u, count) << c.name;
        // Utf16Units written before an illegal sequence stay in the buffer.
        EXPECT_EQ(c.output, Utf16Units(buffer.begin(), buffer.begin() + c.output.size())) << c.name;
    }
}

TEST(UnicodeConversion, Utf8ToUtf32KeepsCodePointsBeyondTheBmp)
{
    // One-, three- and four-byte characters, the highest legal code point and then the first two
    // bytes of a three-byte character: 1 + 3 + 4 + 4 = 12 bytes convert, and the tail stops the
    // reader as exhausted.
    const Bytes text = { 'a', 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xF4, 0x8F, 0xBF, 0xBF, 0xE2, 0x82 };
    std::vector<uint32_t> buffer(text.size(), 0);
    const uint8_t* source = text.data();
    uint32_t* target = buffer.data();
    EXPECT_EQ(kConversionSourceExhausted, Utf8ToUtf32(&source, text.data() + text.size(), &target));
    EXPECT_EQ(12, source - text.data());
    EXPECT_EQ((std::vector<uint32_t>{ 'a', 0x20AC, 0x1F600, 0x10FFFF }), std::vector<uint32_t>(buffer.data(), target));

    size_t count = 0;
    // A truncated tail does not make the wrapper fail; it counts the 4 code points before it.
    EXPECT_TRUE(ConvertUtf8ToUtf32Buffer(reinterpret_cast<const char*>(text.data()), text.size(), buffer.data(), count));
    EXPECT_EQ(4u, count);

    // C0 80 is an overlong form, so the wrapper returns false with count 0 even though 'a' and 'b'
    // were decoded.
    const char illegal[] = "ab\xC0\x80";
    EXPECT_FALSE(ConvertUtf8ToUtf32Buffer(illegal, 4, buffer.data(), count));
    EXPECT_EQ(0u, count);
}

TEST(UnicodeConversion, Utf8StringToUtf32SizesTheArray)
{
    dynamic_array<uint32_t> codePoints(kMemTest);
    // A stale value that the empty-string call must remove.
    codePoints.push_back(7);
    EXPECT_TRUE(ConvertUtf8StringToUtf32(core::string(), codePoints));
    EXPECT_TRUE(codePoints.empty());

    // 'a', the euro sign and U+1F600 take 1 + 3 + 4 = 8 bytes and give 3 code points.
    EXPECT_TRUE(ConvertUtf8StringToUtf32(core::string("a\xE2\x82\xAC\xF0\x9F\x98\x80"), codePoints));
    ASSERT_EQ(3u, codePoints.size());
    EXPECT_EQ(0x20ACu, codePoints[1]);
    EXPECT_EQ(0x1F600u, codePoints[2]);

    // An encoded surrogate after "ok" leaves the whole array empty, not just cut at the bad
    // sequence.
    EXPECT_FALSE(ConvertUtf8StringToUtf32(core::string("ok\xED\xA0\x80"), codePoints));
    EXPECT_TRUE(codePoints.empty());
}

TEST(UnicodeConversion, Utf16ToUtf8PairsSurrogatesAndPassesLoneOnesWhenLenient)
{
    const Utf16ToUtf8Case cases[] = {
        { "ascii", { 'a', 'b', 'c' }, kConversionStrict, kConversionComplete, 3, { 'a', 'b', 'c' } },
        { "length bounds", { 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF }, kConversionStrict, kConversionComplete, 5,
          { 0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF } },
        { "euro sign", { 0x20AC }, kConversionStrict, kConversionComplete, 1, { 0xE2, 0x82, 0xAC } },
        { "surrogate pair", { 0xD83D, 0xDE00 }, kConversionStrict, kConversionComplete, 2, { 0xF0, 0x9F, 0x98, 0x80 } },
        { "highest pair", { 0xDBFF, 0xDFFF }, kConversionStrict, kConversionComplete, 2, { 0xF4, 0x8F, 0xBF, 0xBF } },
        { "lone low, lenient", { 0xDC00 }, kConversionLenient, kConversionComplete, 1, { 0xED, 0xB0, 0x80 } },
        { "lone low, strict", { 'a', 0xDC00 }, kConversionStrict, kConversionSourceIllegal, 1, { 'a' } },
        { "unpaired high, lenient", { 0xD800, 0x41 }, kConversionLenient, kConversionComplete, 2, { 0xED, 0xA0, 0x80, 0x41 } },
        { "unpaired high, strict", { 0xD800, 0x41 }, kConversionStrict, kConversionSourceIllegal, 0, {} },
        { "final high, lenient", { 'a', 0xD800 }, kConversionLenient, kConversionComplete, 2, { 'a', 0xED, 0xA0, 0x80 } },
        { "final high, strict", { 'a', 0xD800 }, kConversionStrict, kConversionComplete, 2, { 'a', 0xED, 0xA0, 0x80 } },
    };
    for (const Utf16ToUtf8Case& c : cases)
    {
        // Four bytes per unit, the most any input can need, poisoned with EE so that stray output
        // would show in the comparison.
        Bytes target(c.input.size() * 4, 0xEE);
        const uint16_t* source = c.input.data();
        uint8_t* out = target.data();
        EXPECT_EQ(c.result, Utf16ToUtf8(&source, c.input.data() + c.input.size(), &out, target.data() + target.size(), c.mode)) << c.name;
        EXPECT_EQ(c.consumed, size_t(source - c.input.data())) << c.name;
        EXPECT_EQ(c.output, Bytes(target.data(), out)) << c.name;

        // The wrapper is always lenient, so it is checked on lenient rows and on strict rows that
        // complete, whose output a lenient run repeats; strict refusals are skipped.
        if (c.mode == kConversionLenient || c.result == kConversionComplete)
        {
            std::vector<char> buffer(c.input.size() * 4);
            size_t count = 0;
            EXPECT_TRUE(ConvertUtf16ToUtf8Buffer(c.input.data(), c.input.size(), buffer.data(), count)) << c.name;
            EXPECT_EQ(c.output, Bytes(buffer.data(), buffer.data() + count)) << c.name;
        }
    }
}

TEST(UnicodeConversion, Utf16ToUtf8StopsBeforeASequenceThatDoesNotFit)
{
    // 'a' takes 1 byte, leaving 3 for a pair that needs 4.
    const Utf16Units input = { 'a', 0xD83D, 0xDE00 };
    Bytes target(4, 0xEE);
    const uint16_t* source = input.data();
    uint8_t* out = target.data();
    EXPECT_EQ(kConversionTargetFull, Utf16ToUtf8(&source, input.data() + input.size(), &out, target.data() + 4, kConversionLenient));
    // The source is rewound to the high surrogate, not left between the pair's units.
    EXPECT_EQ(1, source - input.data());
    EXPECT_EQ(1, out - target.data());
    // The three bytes after 'a' keep their poison: nothing of the pair was written.
    EXPECT_EQ((Bytes{ 'a', 0xEE, 0xEE, 0xEE }), target);
}

TEST(UnicodeConversion, EveryBmpCharacterSurvivesTheRoundTrip)
{
    Utf16Units units;
    // Starts at 1 and skips D800 to DFFF, since a lone surrogate would come out as ED-led bytes
    // the UTF-8 reader refuses.
    for (uint32_t c = 1; c <= 0xFFFF; ++c)
    {
        if (c < 0xD800 || c > 0xDFFF)
            units.push_back(uint16_t(c));
    }
    // A pair for U+1F600 at the end, which the UTF-8 to UTF-16 direction turns into U+FFFD.
    units.push_back(0xD83D);
    units.push_back(0xDE00);

    std::vector<char> utf8(units.size() * 4);
    size_t byteCount = 0;
    ASSERT_TRUE(ConvertUtf16ToUtf8Buffer(units.data(), units.size(), utf8.data(), byteCount));

    // One unit per byte, the capacity ConvertUtf8ToUtf16Buffer needs.
    Utf16Units back(byteCount);
    size_t unitCount = 0;
    ASSERT_TRUE(ConvertUtf8ToUtf16Buffer(utf8.data(), byteCount, back.data(), unitCount));
    back.resize(unitCount);
    // The pair comes back as the one replacement character.
    units.resize(units.size() - 2);
    units.push_back(0xFFFD);
    EXPECT_EQ(units, back);
}

TEST(UnicodeConversion, IsLegalUtf8SequenceTakesOneToFourBytes)
{
    // A legal three-byte character followed by two continuation bytes; the lengths tried are 0, 3
    // and 5.
    const uint8_t euro[] = { 0xE2, 0x82, 0xAC, 0x80, 0x80 };
    EXPECT_FALSE(IsLegalUtf8Sequence(euro, 0));
    EXPECT_TRUE(IsLegalUtf8Sequence(euro, 3));
    // Five bytes are refused by length alone, whatever they hold.
    EXPECT_FALSE(IsLegalUtf8Sequence(euro, 5));
    // C1 could only start an overlong two-byte form, so it is refused even alone.
    const uint8_t lead[] = { 0xC1 };
    EXPECT_FALSE(IsLegalUtf8Sequence(lead, 1));
}

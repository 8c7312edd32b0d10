/*
 * Tests the formatting functions against fixed expected text: printf-style output both directly
 * and through a va_list, the cut at kFormatStringMaxLength, FormatOrdered's brace rules, argument
 * limit and switch from stack to TempAlloc, the number converters at their type limits,
 * FormatBytes' unit boundaries and the hex pair. Results go through Text into std::string so gtest
 * can compare and print them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>

#include "Runtime/Utilities/Format.h"

namespace
{
core::string FormatThroughList(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Passes its own arguments on as a va_list, so FormatStringV is reached the way a caller with a
// list of its own would reach it.
core::string FormatThroughList(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = FormatStringV(format, args);
    va_end(args);
    return result;
}

std::string Text(const core::string& s)
{
    // Builds from c_str() and size(), so the result has exactly the string's length.
    return std::string(s.c_str(), s.size());
}
}

TEST(FormatString, FormatsIntoAnEngineString)
{
    EXPECT_EQ("7 of 12: done", Text(FormatString("%d of %s: %s", 7, "12", "done")));
    EXPECT_EQ("0x2a", Text(FormatThroughList("0x%x", 42)));
    EXPECT_EQ(kMemString, FormatString("x").get_memory_label());
}

TEST(FormatString, CutsOutputAtTheBufferLimit)
{
    // 10,239 characters fit the buffer exactly and come back whole.
    const std::string exact(kFormatStringMaxLength, 'a');
    EXPECT_EQ(exact, Text(FormatString("%s", exact.c_str())));

    // 30,720 characters are cut to their first 10,239, on both the variadic and the va_list path.
    const std::string longer(3 * kFormatStringBufferSize, 'b');
    const core::string cut = FormatString("%s", longer.c_str());
    ASSERT_EQ(size_t(kFormatStringMaxLength), cut.size());
    EXPECT_EQ(longer.substr(0, kFormatStringMaxLength), Text(cut));
    EXPECT_EQ(size_t(kFormatStringMaxLength), Text(FormatThroughList("%s", longer.c_str())).size());
}

TEST(FormatOrdered, ReplacesPlaceholdersByTheBraceRules)
{
    struct Case
    {
        const char* pattern;
        const char* args[kFormatOrderedMaxArguments];
        const char* expected;
    };
    const Case cases[] = {
        { "{0} and {1}", { "x", "y" }, "x and y" },
        { "{1}{0}{1}", { "x", "y" }, "yxy" },
        { "keep {2}", { "x", "y" }, "keep {2}" },
        { "{{0}}", { "x" }, "{0}" },
        { "a{a}b", { "x" }, "ab" },
        { "a{}b", { "x" }, "ab" },
        // One digit is read; the rest of the placeholder is skipped.
        { "{12}", { "x", "y" }, "y" },
        { "{0junk}!", { "x" }, "x!" },
        { "lone } stays", { "x" }, "lone } stays" },
        { "}}", { "x" }, "}" },
        // Unterminated placeholders: a known index still inserts, an unknown
        // one gets its closing brace, anything else vanishes.
        { "{0", { "x" }, "x" },
        { "{5", { "x" }, "{5}" },
        { "tail{", { "x" }, "tail" },
        { "{ab", { "x" }, "" },
        { "{9}", { "0", "1", "2", "3", "4", "5", "6", "7", "8", "nine" }, "nine" },
        { "{0}", { "" }, "" },
    };
    for (const Case& c : cases)
    {
        const char* const* a = c.args;
        // Array entries not given in a case are null, so FormatOrdered stops reading at the first
        // of them; the trailing nullptr ends a full set of ten.
        const core::string result = FormatOrdered(c.pattern, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], nullptr);
        EXPECT_EQ(c.expected, Text(result)) << "pattern " << c.pattern;
    }
}

TEST(FormatOrdered, WithoutArgumentsReturnsThePatternUnchanged)
{
    // Without arguments even "{1}" stays as written, and braces stay doubled.
    EXPECT_EQ("{{0}} {1} }}", Text(FormatOrdered("{{0}} {1} }}", nullptr)));
}

TEST(FormatOrdered, ReadsAtMostTenArguments)
{
    // "10" is the eleventh argument and is never read; "{9}" still gets the tenth.
    EXPECT_EQ("9", Text(FormatOrdered("{9}", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", nullptr)));
}

TEST(FormatOrdered, LongOutputLeavesTheStackBuffer)
{
    // Outputs of 1,998 and 2,000 characters sit on both sides of the limit.
    for (size_t argLength : { size_t(998), size_t(999), size_t(2500) })
    {
        // 998 gives 1,998 output characters on the stack, 999 gives 2,000 in TempAlloc, and 2500
        // gives 5,002.
        const std::string arg(argLength, 'q');
        const std::string expected = "<" + arg + arg + ">";
        EXPECT_EQ(expected, Text(FormatOrdered("<{0}{0}>", arg.c_str(), nullptr))) << argLength;
    }
}

TEST(NumberToString, UsesTheFixedFormats)
{
    EXPECT_EQ("-2147483648", Text(IntToString(INT32_MIN)));
    EXPECT_EQ("4294967295", Text(UIntToString(UINT32_MAX)));
    EXPECT_EQ("-9223372036854775808", Text(Int64ToString(INT64_MIN)));
    EXPECT_EQ("18446744073709551615", Text(UInt64ToString(UINT64_MAX)));
    EXPECT_EQ("1.500000", Text(FloatToString(1.5)));
    // -0.00000051 rounds to -0.000001 at six decimals, keeping its sign.
    EXPECT_EQ("-0.000001", Text(FloatToString(-0.00000051)));
}

TEST(NumberToString, LargestDoubleIsNotCut)
{
    char expected[400];
    // The expected text is whatever the C library prints for "%f", so only cutting is tested; 400
    // bytes hold that output.
    snprintf(expected, sizeof(expected), "%f", -DBL_MAX);
    EXPECT_EQ(std::string(expected), Text(FloatToString(-DBL_MAX)));
}

TEST(FormatBytes, SwitchesUnitsAtHalfASize)
{
    const struct
    {
        int64_t bytes;
        const char* expected;
    } cases[] = {
        { -1, "Unknown" },
        { INT64_MIN, "Unknown" },
        { 0, "0 B" },
        { 511, "511 B" },
        { 512, "0.5 KB" },
        { 524287, "512.0 KB" },
        { 524288, "0.5 MB" },
        // Whole kilobytes are taken before the fraction is formed.
        { 1572863, "1.5 MB" },
        { 536870911, "512.0 MB" },
        { 536870912, "0.50 GB" },
        { int64_t(1) << 39, "512.00 GB" },
        { INT64_MAX, "8589934592.00 GB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Text(FormatBytes(c.bytes))) << c.bytes;
}

TEST(HexText, BytesToHexWritesTwoDigitsPerByteAndNoTerminator)
{
    const uint8_t bytes[] = { 0x00, 0xab, 0xff, 0x10 };
    char out[10];
    // The '#' fill shows that out[8] and out[9] are left alone.
    memset(out, '#', sizeof(out));
    BytesToHex(bytes, sizeof(bytes), out);
    EXPECT_EQ("00abff10##", std::string(out, sizeof(out)));
}

TEST(HexText, HexStringToBytesReadsExactlyTwoCharactersPerByte)
{
    // Not terminated: the conversion must stop at 2 * count characters.
    const char text[] = { '0', '0', 'a', 'B', 'F', 'f', '1', '0' };
    // The 0xEE in the fifth byte shows that nothing past count bytes is written.
    uint8_t bytes[5] = { 0, 0, 0, 0, 0xEE };
    HexStringToBytes(text, 4, bytes);
    EXPECT_EQ(0x00, bytes[0]);
    EXPECT_EQ(0xab, bytes[1]);
    EXPECT_EQ(0xff, bytes[2]);
    EXPECT_EQ(0x10, bytes[3]);
    EXPECT_EQ(0xEE, bytes[4]);

    uint8_t roundTrip[sizeof(bytes) - 1];
    char hex[2 * sizeof(roundTrip)];
    // Four bytes go to eight hex digits and back, and must come out unchanged.
    BytesToHex(bytes, sizeof(roundTrip), hex);
    HexStringToBytes(hex, sizeof(roundTrip), roundTrip);
    EXPECT_EQ(0, memcmp(bytes, roundTrip, sizeof(roundTrip)));
}

TEST(HexText, HexStringToBytesDoesNotValidate)
{
    // "z" is 122 - 87 = 35: high (35 * 16) & 0xFF = 0x30, OR low 0x23.
    uint8_t byte = 0;
    HexStringToBytes("zz", 1, &byte);
    EXPECT_EQ(0x33, byte);
}

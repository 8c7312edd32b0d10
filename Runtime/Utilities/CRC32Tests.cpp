/*
 * Checks CRC32 against fixed check values and that every split of an incremental update matches
 * one pass. It then tests CRC32OfScriptString through fake hooks: the ASCII path with no
 * conversion, the conversion path for non-ASCII text, the 0x7F/0x80 boundary, and the error logged
 * while no complete hook table is installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/FakeScriptingStrings.h"

namespace
{
uint32_t CRC32OfText(const char* text, size_t length)
{
    return CRC32End(CRC32Update(CRC32Begin(), text, length));
}
}

TEST(CRC32, MatchesPublishedCheckValues)
{
    struct Case
    {
        const char* text;
        size_t length;
        uint32_t crc;
    };
    const Case cases[] = {
        { "", 0, 0x00000000u },
        { "123456789", 9, 0xCBF43926u },
        { "a", 1, 0xE8B7BE43u },
        { "The quick brown fox jumps over the lazy dog", 43, 0x414FA339u },
        { "\0\0\0\0", 4, 0x2144DF1Cu },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.crc, CRC32OfText(c.text, c.length)) << c.text;
}

TEST(CRC32, IncrementalUpdatesEqualOnePass)
{
    const char* text = "The quick brown fox jumps over the lazy dog";
    const size_t length = strlen(text);
    // Splits run from 0 through 43, so both an empty first update and an empty second update are
    // covered.
    for (size_t split = 0; split <= length; ++split)
    {
        uint32_t state = CRC32Begin();
        state = CRC32Update(state, text, split);
        state = CRC32Update(state, text + split, length - split);
        EXPECT_EQ(0x414FA339u, CRC32End(state)) << split;
    }
}

TEST(CRC32OfScriptString, HashesTheUtf8FormOfTheText)
{
    FakeScriptingStringHooksScope hooks;
    EXPECT_EQ(0u, CRC32OfScriptString(nullptr));

    ScriptingStringObject ascii(u"123456789");
    EXPECT_EQ(0xCBF43926u, CRC32OfScriptString(&ascii));
    // A conversion count of zero shows the ASCII units were hashed directly.
    EXPECT_EQ(0, ascii.conversions);

    ScriptingStringObject empty(u"");
    EXPECT_EQ(0u, CRC32OfScriptString(&empty));

    // Non-ASCII text goes through the bridge's UTF-8 conversion.
    ScriptingStringObject euro(u"_Tint\u20AC");
    // The euro sign takes three UTF-8 bytes, so the five ASCII bytes plus three give the length of
    // 8.
    EXPECT_EQ(CRC32OfText("_Tint\xE2\x82\xAC", 8), CRC32OfScriptString(&euro));
    EXPECT_EQ(1, euro.conversions);

    // 0x7F is the last unit taken as a byte, 0x80 the first that is not.
    ScriptingStringObject del({ 'a', 0x7F });
    EXPECT_EQ(CRC32OfText("a\x7F", 2), CRC32OfScriptString(&del));
    ScriptingStringObject latin({ 'a', 0x80 });
    // Unit 0x80 becomes the two bytes C2 80, so "a" plus those bytes is 3 bytes long.
    EXPECT_EQ(CRC32OfText("a\xC2\x80", 3), CRC32OfScriptString(&latin));
}

TEST(CRC32OfScriptString, RefusesWhileTheBridgeHasInstalledNoHooks)
{
    ConsoleCapture console;
    LogCapture log;
    ScriptingStringObject text(u"123456789");
    // A null string returns 0 before the hooks are looked up, so nothing is logged.
    EXPECT_EQ(0u, CRC32OfScriptString(nullptr));
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_EQ(0u, CRC32OfScriptString(&text));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
    EXPECT_EQ("CRC32OfScriptString: script strings cannot be read before the scripting bridge has installed its string hooks.",
        log.Entries()[0].message);

    // A table with a missing entry counts as none.
    ScriptingStringHooks partial = { &FakeScriptingStringChars, &FakeScriptingStringLength, nullptr };
    InstallScriptingStringHooks(partial);
    EXPECT_EQ(nullptr, GetScriptingStringHooks());
    EXPECT_EQ(0u, CRC32OfScriptString(&text));
    EXPECT_EQ(2u, log.Entries().size());
    // Installing an all-null table leaves no hooks in place for later tests.
    InstallScriptingStringHooks(ScriptingStringHooks());
}

/*
 * Tests UTF-8 conversion into owned, 16-byte aligned units under the chosen label, copies that own
 * independent buffers, borrowing from script strings through fake hooks, and the logged refusal
 * when no hooks are installed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FakeScriptingStrings.h"
#include "Runtime/Utilities/UTF16String.h"

namespace
{
std::vector<uint16_t> Units(const UTF16String& text)
{
    // For empty text this is null plus 0, an empty range.
    return std::vector<uint16_t>(text.GetData(), text.GetData() + text.GetLength());
}
}

TEST(UTF16String, ConvertsUtf8IntoOwnedUnits)
{
    struct Case
    {
        const char* utf8;
        std::vector<uint16_t> units;
        bool hasData;
    };
    // From the fourth case on, data exists even when no units survive, because the buffer is
    // allocated before converting. Only null and empty input leave the data pointer null.
    const Case cases[] = {
        { nullptr, {}, false },
        { "", {}, false },
        { "abc", { 'a', 'b', 'c' }, true },
        { "\xE2\x82\xAC\xF0\x9F\x98\x80", { 0x20AC, 0xFFFD }, true },
        // A truncated tail is dropped; an illegal sequence leaves no units.
        { "ab\xE2\x82", { 'a', 'b' }, true },
        { "ab\xC0\x80", {}, true },
        { "\x6A\xED\x3C\x80\x3E", {}, true },
        { "\xF4\x41\x80\x80", {}, true },
    };
    for (const Case& c : cases)
    {
        const UTF16String text(c.utf8, kMemTest);
        EXPECT_EQ(c.units, Units(text)) << (c.utf8 ? c.utf8 : "null");
        EXPECT_EQ(c.hasData, text.GetData() != nullptr);
        EXPECT_EQ(c.hasData, text.OwnsData());
        EXPECT_EQ(kMemTest, text.GetLabel());
        if (c.hasData)
        {
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(text.GetData()) % 16);
        }
    }
    EXPECT_EQ(kMemUTF16String, UTF16String("x").GetLabel());
}

TEST(UTF16String, CopiesAreOwnedAndIndependent)
{
    UTF16String original("copy me");
    const UTF16String copy(original, kMemTest);
    EXPECT_TRUE(copy.OwnsData());
    EXPECT_NE(original.GetData(), copy.GetData());
    EXPECT_EQ(Units(original), Units(copy));
    EXPECT_EQ(kMemTest, copy.GetLabel());

    UTF16String target("old text");
    target = copy;
    EXPECT_EQ(Units(copy), Units(target));
    // Assignment keeps the target's label rather than the source's kMemTest.
    EXPECT_EQ(kMemUTF16String, target.GetLabel());
    // Self-assignment must leave the units intact.
    target = target;
    EXPECT_EQ(Units(copy), Units(target));

    // Assigning an empty text frees the owned buffer and leaves no data.
    target = UTF16String("");
    EXPECT_EQ(nullptr, target.GetData());
    EXPECT_FALSE(target.OwnsData());
}

TEST(UTF16String, BorrowsTheCharactersOfAScriptString)
{
    FakeScriptingStringHooksScope hooks;
    ScriptingStringObject script(u"Label \u20AC");
    UTF16String text("owned first");
    text = &script;
    EXPECT_EQ(script.units.data(), text.GetData());
    // The six characters of "Label " plus the euro sign give 7 units.
    EXPECT_EQ(7, text.GetLength());
    EXPECT_FALSE(text.OwnsData());

    // A copy of borrowed text owns its units.
    const UTF16String copy(text);
    EXPECT_TRUE(copy.OwnsData());
    EXPECT_EQ(script.units, Units(copy));

    ScriptingStringObject empty(u"");
    text = &empty;
    // An empty script string has length 0, so nothing is borrowed.
    EXPECT_EQ(nullptr, text.GetData());
    EXPECT_EQ(0, text.GetLength());
    text = static_cast<ScriptingStringObject*>(nullptr);
    EXPECT_EQ(nullptr, text.GetData());
}

TEST(UTF16String, ScriptStringsAreRefusedWithoutTheBridgeHooks)
{
    // The captures collect the error, and the log must then hold exactly one entry with this
    // message.
    ConsoleCapture console;
    LogCapture log;
    ScriptingStringObject script(u"text");
    UTF16String text("owned");
    text = &script;
    EXPECT_EQ(nullptr, text.GetData());
    EXPECT_EQ(0, text.GetLength());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("UTF16String: script strings cannot be read before the scripting bridge has installed its string hooks.", log.Entries()[0].message);
}

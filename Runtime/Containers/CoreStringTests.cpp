/*
 * Tests for core::string covering its inline, owned and reference states, the labels that strings
 * carry, copies and moves, errors on bad sizes or positions, search, comparison, concatenation and
 * hashing. CoreStringLabelTest gives each test a ContainersTestAllocator and a
 * ScopedTestLabelRoute built from it, and the tests count allocations made under kMemTest through
 * that allocator. Tests that expect errors set up a ConsoleCapture and a LogCapture first, and
 * LoggedMessage then looks for the exact error text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>

#include "Runtime/Containers/ContainersTestAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace core
{
// Readable failure messages.
void PrintTo(const string& text, std::ostream* out)
{
    *out << '"' << std::string(text.c_str(), text.size()) << '"';
}
}

namespace
{
// Forty distinct characters: ten digits, 26 lowercase letters and four uppercase letters. Each
// prefix of a chosen length gives a string of that length whose characters all differ, so a slice
// at the wrong offset makes the comparison fail.
const char* const kForty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";

// Strings under the label Test, whose allocations the fixture counts.
class CoreStringLabelTest : public ::testing::Test
{
protected:
    // The route is built from m_Allocator, so m_Allocator must stay declared first. Members are
    // constructed in declaration order and destroyed in reverse, so the route ends before the
    // allocator goes away.
    CoreStringLabelTest() : m_Route(m_Allocator) {}

    ContainersTestAllocator m_Allocator;
    ScopedTestLabelRoute m_Route;
};

// An entry counts only when its text matches exactly and its type is an error, so a warning with
// the same text is not enough.
bool LoggedMessage(const LogCapture& log, const char* message)
{
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.message == message && entry.type == kLogTypeError)
            return true;
    }
    return false;
}
}

// A default string uses no heap: it is inline with the fixed capacity of 15 and carries the label
// String.
TEST(CoreString, DefaultStringIsEmptyInlineWithLabelString)
{
    core::string s;
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.is_inline());
    EXPECT_STREQ("", s.c_str());
    EXPECT_EQ(15u, s.capacity());
    EXPECT_EQ(kMemString, s.get_memory_label());
}

// A copy takes the label of its source, which is File here, not String. The length argument cuts
// "abcdef" to its first four characters.
TEST(CoreString, ConstructorsTakeTheirLabels)
{
    const std::string standard("from std");
    const core::string fromText("abc");
    const core::string withLabel("abc", kMemFile);
    const core::string withLength("abcdef", 4, kMemIO);
    const core::string fromStandard(standard, kMemUtility);
    const core::string copy(withLabel);

    EXPECT_EQ(kMemString, fromText.get_memory_label());
    EXPECT_EQ(kMemFile, withLabel.get_memory_label());
    EXPECT_EQ(kMemIO, withLength.get_memory_label());
    EXPECT_EQ(kMemUtility, fromStandard.get_memory_label());
    EXPECT_EQ(kMemFile, copy.get_memory_label());
    EXPECT_EQ("abcd", withLength);
    EXPECT_EQ("from std", fromStandard);
}

TEST_F(CoreStringLabelTest, InlineUpToFifteenCharactersThenExactHeapBuffer)
{
    struct Case
    {
        size_t length;
        bool inlineText;
        size_t allocatedBytes;
    };
    // The limit falls between 15 and 16 characters. Sixteen characters need a heap block of 16 + 1
    // = 17 bytes, one extra for the terminator, and 40 characters need 41. Capacity then equals
    // the length exactly.
    const Case cases[] = {{0, true, 0}, {1, true, 0}, {15, true, 0}, {16, false, 17}, {40, false, 41}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        const int before = m_Allocator.allocations;
        {
            core::string s(kForty, c.length, kMemTest);
            EXPECT_EQ(c.inlineText, s.is_inline());
            EXPECT_EQ(c.length, s.size());
            EXPECT_EQ(0, memcmp(kForty, s.c_str(), c.length));
            EXPECT_EQ(0, s.c_str()[c.length]);
            if (c.inlineText)
            {
                EXPECT_EQ(before, m_Allocator.allocations);
                EXPECT_EQ(15u, s.capacity());
            }
            else
            {
                EXPECT_EQ(before + 1, m_Allocator.allocations);
                EXPECT_EQ(c.allocatedBytes, m_Allocator.lastSize);
                EXPECT_EQ(c.length, s.capacity());
                // Owned buffers are allocated with alignment 16.
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s.c_str()) % 16);
            }
        }
        // The string's scope has ended here, so no live block means the destructor freed its
        // buffer.
        EXPECT_EQ(0u, m_Allocator.LiveBlocks());
    }
}

// Only the 40-character string allocates. The inline string and the reference hold no heap block,
// so destroying all three frees exactly one block.
TEST_F(CoreStringLabelTest, DestroyingFreesOnlyOwnedBuffersWithTheirOwnLabel)
{
    {
        core::string owned(kForty, kMemTest);
        core::string inlineText("short", kMemTest);
        core::string reference(kMemTest);
        reference.assign_reference(kForty, 40);
    }
    EXPECT_EQ(1, m_Allocator.allocations);
    EXPECT_EQ(1, m_Allocator.frees);
    EXPECT_EQ(0u, m_Allocator.LiveBlocks());
}

TEST_F(CoreStringLabelTest, AssigningOwnSubstringNeverAllocates)
{
    core::string s(kForty, kMemTest);
    const size_t capacity = s.capacity();
    const int allocations = m_Allocator.allocations;

    s.assign(s.c_str() + 10, 5);
    EXPECT_EQ("abcde", s);
    // A length past the end of the text is cut at the end of the text.
    s.assign(s.c_str() + 2, 1000);
    EXPECT_EQ("cde", s);
    s.assign(s.c_str(), 1);
    EXPECT_EQ("c", s);

    // The three counters are unchanged and the capacity is still 40. Assigning from the string's
    // own text therefore stayed inside the existing buffer.
    EXPECT_EQ(allocations, m_Allocator.allocations);
    EXPECT_EQ(0, m_Allocator.reallocations);
    EXPECT_EQ(0, m_Allocator.frees);
    EXPECT_EQ(capacity, s.capacity());
    EXPECT_TRUE(s.owns_data());
}

TEST_F(CoreStringLabelTest, AssignGrowsToExactlyTheNewLength)
{
    core::string s(kMemTest);
    s.assign(kForty, 20);
    EXPECT_EQ(20u, s.capacity());
    s.assign(kForty, 10);
    EXPECT_EQ(20u, s.capacity()); // owned storage is kept when the text fits
    s.assign(kForty, 33);
    EXPECT_EQ(33u, s.capacity());
    EXPECT_EQ(std::string(kForty, 33), s.c_str());
    // Assign grows to the exact length with no doubling. The first allocation is 20; the length 10
    // fits in it; the length 33 allocates a new block and frees the old one, giving two
    // allocations and one free.
    EXPECT_EQ(2, m_Allocator.allocations);
    EXPECT_EQ(1, m_Allocator.frees);
}

TEST_F(CoreStringLabelTest, ReferenceIsSharedByCopiesUntilWritten)
{
    // Not zero-terminated, and exactly as long as the text, so reading past it is caught by the sanitizer build.
    std::unique_ptr<char[]> outside(new char[20]);
    // Exactly 20 bytes with no terminator, so reading outside text needs its length.
    memcpy(outside.get(), "abcdefghijklmnopqrst", 20);

    core::string a(kMemTest);
    a.assign_reference(outside.get(), 20);
    EXPECT_TRUE(a.is_reference());
    EXPECT_EQ(0u, a.capacity());
    EXPECT_EQ(outside.get(), a.c_str());

    core::string b(a);
    core::string c(kMemTest);
    c = a;
    EXPECT_TRUE(b.is_reference());
    EXPECT_TRUE(c.is_reference());
    EXPECT_EQ(outside.get(), b.c_str());
    // Copying or assigning a reference copies only the pointer, so all three strings point at
    // outside and nothing has been allocated yet.
    EXPECT_EQ(0, m_Allocator.allocations);

    // Writing through data() copies b into its own 21-byte block. a, c and the outside text do not
    // change.
    b.data()[0] = 'X';
    EXPECT_TRUE(b.owns_data());
    EXPECT_EQ(20u, b.capacity());
    EXPECT_EQ(21u, m_Allocator.lastSize);
    EXPECT_EQ("Xbcdefghijklmnopqrst", b);
    EXPECT_EQ(0, b.c_str()[20]);
    EXPECT_TRUE(a.is_reference());
    EXPECT_TRUE(c.is_reference());
    EXPECT_EQ('a', outside[0]);

    // A short reference moves inline when written.
    core::string d(kMemTest);
    // Five characters fit inline, so end() on this reference copies the text into the object and
    // not onto the heap.
    d.assign_reference(outside.get() + 2, 5);
    *(d.end() - 1) = '!';
    EXPECT_TRUE(d.is_inline());
    EXPECT_EQ("cdef!", d);
    EXPECT_EQ('g', outside[6]);
}

TEST_F(CoreStringLabelTest, ModifyingAReferenceNeverWritesTheReferencedText)
{
    char outside[] = "abcdefghijklmnopqrstuvwxyz";
    struct Case
    {
        const char* name;
        void (*modify)(core::string&);
        const char* expected;
    };
    // Every modification, including ones that shrink the text or leave it unchanged, must first
    // copy the reference; "lower" checks this with text that is already lowercase. The 26
    // characters exceed 15, so each copy allocates, and the final LiveBlocks check shows each one
    // was freed.
    const Case cases[] = {
        {"clear", [](core::string& s) { s.clear(); }, ""},
        {"resize down", [](core::string& s) { s.resize(3); }, "abc"},
        {"erase", [](core::string& s) { s.erase(1, 2); }, "adefghijklmnopqrstuvwxyz"},
        {"own prefix", [](core::string& s) { s.assign(s.c_str(), 4); }, "abcd"},
        {"own middle", [](core::string& s) { s.assign(s.c_str() + 20, 2); }, "uv"},
        {"append", [](core::string& s) { s += "!"; }, "abcdefghijklmnopqrstuvwxyz!"},
        {"lower", [](core::string& s) { ToLowerInPlace(s); }, "abcdefghijklmnopqrstuvwxyz"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        core::string s(kMemTest);
        s.assign_reference(outside, 26);
        c.modify(s);
        EXPECT_EQ(c.expected, s);
        EXPECT_FALSE(s.is_reference());
        EXPECT_STREQ("abcdefghijklmnopqrstuvwxyz", outside);
    }
    EXPECT_EQ(0u, m_Allocator.LiveBlocks());
}

TEST_F(CoreStringLabelTest, AssignReferenceFreesOwnedBuffer)
{
    core::string s(kForty, kMemTest);
    // The owned 40-character buffer is freed before the string refers to "xyz".
    s.assign_reference("xyz", 3);
    EXPECT_EQ(1, m_Allocator.frees);
    EXPECT_EQ("xyz", s);
    // A null pointer with length 0 returns the string to the empty inline state.
    s.assign_reference(nullptr, 0);
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.is_inline());
}

TEST_F(CoreStringLabelTest, MovesStealStorageOnlyUnderTheSameLabel)
{
    core::string source(kForty, kMemTest);
    const char* buffer = source.c_str();
    // A move steals the buffer and leaves the source empty.
    core::string moved(std::move(source));
    EXPECT_EQ(buffer, moved.c_str());
    EXPECT_EQ(kMemTest, moved.get_memory_label());
    EXPECT_TRUE(source.empty());

    core::string sameLabel(kMemTest);
    sameLabel = std::move(moved);
    EXPECT_EQ(buffer, sameLabel.c_str());

    core::string otherLabel(kMemString);
    // The labels differ, so the text is copied into a new buffer under String and the Test buffer
    // is not handed over. The allocation count stays 1, which shows that the String allocation is
    // not counted by this fixture.
    otherLabel = std::move(sameLabel);
    EXPECT_NE(buffer, otherLabel.c_str());
    EXPECT_EQ(kMemString, otherLabel.get_memory_label());
    EXPECT_EQ(kForty, otherLabel);
    EXPECT_EQ(1, m_Allocator.allocations);
}

TEST_F(CoreStringLabelTest, SetMemoryLabelMovesOwnedStorage)
{
    core::string s(kForty, kMemString);
    // The buffer moves to Test; this new Test block is the one counted allocation.
    s.set_memory_label(kMemTest);
    EXPECT_EQ(1, m_Allocator.allocations);
    EXPECT_EQ(kMemTest, s.get_memory_label());
    EXPECT_EQ(kForty, s);
    // Moving back to String frees the Test block, giving one counted free, and keeps the text.
    s.set_memory_label(kMemString);
    EXPECT_EQ(1, m_Allocator.frees);
    EXPECT_EQ(kForty, s);
}

TEST_F(CoreStringLabelTest, SwapExchangesLabelsWithStorage)
{
    core::string a(kForty, kMemTest);
    core::string b("short", kMemString);
    // Labels move with the storage: the inline "short" takes String with it, and the owned text
    // takes Test.
    a.swap(b);
    EXPECT_EQ("short", a);
    EXPECT_EQ(kMemString, a.get_memory_label());
    EXPECT_EQ(kForty, b);
    EXPECT_EQ(kMemTest, b.get_memory_label());
}

TEST_F(CoreStringLabelTest, AllocationFailureLeavesTheStringUsable)
{
    ContainersTestAllocator failing(true);
    // A second route over the fixture's sends Test allocations to an allocator built to fail.
    ScopedTestLabelRoute route(failing);
    ConsoleCapture console;
    LogCapture log;

    // 40 characters need a heap block, so construction fails and leaves the string empty.
    core::string s(kForty, kMemTest);
    EXPECT_TRUE(s.empty());
    s = "short";
    // "short" fits inline without allocating; appending 40 characters would need a heap block, so
    // the append is refused and "short" stays.
    s.append(kForty);
    EXPECT_EQ("short", s);
    s.reserve(100);
    EXPECT_EQ(15u, s.capacity());
    EXPECT_FALSE(log.Entries().empty());
}

TEST(CoreString, EqualityIsBytewise)
{
    struct Case
    {
        core::string a;
        core::string b;
        bool equal;
    };
    // Strings with embedded zero bytes are compared over their full size, so "a\0b" and "a\0c"
    // differ at their third byte.
    const Case cases[] = {
        {core::string(), core::string(), true},
        {core::string("abc"), core::string("abc"), true},
        {core::string("abc"), core::string("ABC"), false},
        {core::string("abc"), core::string("abcd"), false},
        {core::string("a\0b", 3, kMemString), core::string("a\0c", 3, kMemString), false},
        {core::string(kForty), core::string(kForty), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.a.c_str());
        EXPECT_EQ(c.equal, c.a == c.b);
        EXPECT_EQ(!c.equal, c.a != c.b);
    }
    EXPECT_TRUE(core::string("abc") == "abc");
    EXPECT_TRUE("abc" != core::string("ab"));
    // The C-string overload measures "a" with strlen, giving a length of 1, against a size of 3,
    // so the two are not equal.
    EXPECT_FALSE(core::string("a\0b", 3, kMemString) == "a");
}

TEST(CoreString, CompareAndOrderUseUnsignedBytes)
{
    EXPECT_LT(core::string("abc").compare("abd"), 0);
    EXPECT_GT(core::string("abcd").compare("abc"), 0);
    EXPECT_EQ(0, core::string("abc").compare("abc"));
    // The byte 0xC4 is 196 as an unsigned value, above 'z' at 122; a signed comparison would order
    // them the other way.
    EXPECT_TRUE(core::string("z") < core::string("\xC4"));
    EXPECT_TRUE(core::string("ab") < core::string("abc"));
    EXPECT_FALSE(core::string("abc") < core::string("abc"));
}

TEST(CoreString, AppendGrowsAcrossTheInlineLimitAndFromItself)
{
    core::string s("0123456789");
    // Ten plus five characters give 15, the largest inline length; the push_back that follows
    // makes 16 and moves the text to the heap.
    s += "abcde";
    EXPECT_TRUE(s.is_inline());
    s.push_back('!');
    EXPECT_TRUE(s.owns_data());
    EXPECT_EQ("0123456789abcde!", s);

    s.append(s);
    EXPECT_EQ("0123456789abcde!0123456789abcde!", s);
    // Positions 30 and 31 hold "e!". The source lies inside the buffer that the append may
    // reallocate.
    s.append(s.c_str() + 30, 2);
    EXPECT_EQ("0123456789abcde!0123456789abcde!e!", s);
    s.append(3, '-');
    EXPECT_EQ("0123456789abcde!0123456789abcde!e!---", s);

    core::string t("ab");
    t.append(t.c_str(), 2);
    EXPECT_EQ("abab", t);
}

TEST(CoreString, InsertAndErase)
{
    core::string s("hello world");
    s.insert(5, ",");
    EXPECT_EQ("hello, world", s);
    s.insert(0, ">> ");
    // Inserting at size() is allowed and appends.
    s.insert(s.size(), " <<");
    EXPECT_EQ(">> hello, world <<", s);
    // Positions 3 to 7 hold "hello", so the string repeats it in place.
    s.insert(3, s.c_str() + 3, 5); // from itself
    EXPECT_EQ(">> hellohello, world <<", s);
    s.erase(3, 5);
    EXPECT_EQ(">> hello, world <<", s);
    s.erase(s.size() - 3);
    EXPECT_EQ(">> hello, world", s);
    s.erase(0, 1000);
    EXPECT_EQ("", s);
}

TEST(CoreString, PositionsPastTheEndAreRefusedWithAnError)
{
    ConsoleCapture console;
    LogCapture log;
    core::string s("abc", kMemFile);
    // On "abc", position 3 is the last valid position and 4 is past it. Every call here is refused
    // with the same error and leaves the string alone; substr returns an empty string under the
    // source's label.
    s.insert(4, "x");
    s.erase(5);
    const core::string tail = s.substr(4);
    EXPECT_EQ("abc", s);
    EXPECT_TRUE(tail.empty());
    EXPECT_EQ(kMemFile, tail.get_memory_label());
    EXPECT_TRUE(LoggedMessage(log, "String position is past the end of the string."));
}

TEST(CoreString, HugeSizesAreRefusedWithAnError)
{
    ConsoleCapture console;
    LogCapture log;
    core::string s("abc");
    s.reserve(size_t(-1));
    s.resize(size_t(-1));
    // The requested length is beyond max_size(), so the append is refused before any copy.
    s.append("x", size_t(-1) - 1);
    EXPECT_EQ("abc", s);
    EXPECT_TRUE(LoggedMessage(log, "String length exceeds the largest supported size."));
}

TEST(CoreString, SubstrKeepsTheLabel)
{
    const core::string s("hello world", kMemFile);
    struct Case
    {
        size_t pos;
        size_t length;
        const char* expected;
    };
    // Length npos or 100 is cut at the end of the text. Starting at 11, the size, is valid and
    // gives an empty string.
    const Case cases[] = {{0, 5, "hello"}, {6, core::string::npos, "world"}, {6, 100, "world"}, {11, 3, ""}, {0, 0, ""}};
    for (const Case& c : cases)
    {
        const core::string part = s.substr(c.pos, c.length);
        EXPECT_EQ(c.expected, part);
        EXPECT_EQ(kMemFile, part.get_memory_label());
    }
}

TEST(CoreString, Search)
{
    // Indices: a0 /1 b2 .3 c4 /5 d6 .7 e8, with size 9. An empty pattern matches at the start
    // position for find, and at the size for rfind by default.
    const core::string s("a/b.c/d.e");
    const size_t npos = core::string::npos;
    EXPECT_EQ(1u, s.find('/'));
    EXPECT_EQ(5u, s.find('/', 2));
    EXPECT_EQ(npos, s.find('x'));
    EXPECT_EQ(2u, s.find("b.c"));
    EXPECT_EQ(npos, s.find("b.c", 3));
    EXPECT_EQ(npos, s.find("d.e.f"));
    EXPECT_EQ(4u, s.find("", 4));
    EXPECT_EQ(5u, s.rfind('/'));
    EXPECT_EQ(1u, s.rfind('/', 4));
    EXPECT_EQ(npos, s.rfind('x'));
    EXPECT_EQ(6u, s.rfind("d.e"));
    EXPECT_EQ(2u, s.rfind("b", 5));
    EXPECT_EQ(9u, s.rfind(""));
    EXPECT_EQ(1u, s.find_first_of("./"));
    EXPECT_EQ(3u, s.find_first_of(".", 2));
    EXPECT_EQ(7u, s.find_last_of("./"));
    EXPECT_EQ(5u, s.find_last_of("/", 6));
    EXPECT_EQ(npos, s.find_first_of("xyz"));
    EXPECT_EQ(npos, core::string().rfind('a'));
    EXPECT_EQ(npos, core::string().find_last_of("a"));
}

TEST(CoreString, ResizeReserveClear)
{
    core::string s("abc");
    s.resize(6, 'x');
    EXPECT_EQ("abcxxx", s);
    s.resize(2);
    EXPECT_EQ("ab", s);
    s.reserve(100);
    EXPECT_GE(s.capacity(), 100u);
    EXPECT_EQ("ab", s);
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ("", s.c_str());
    // clear keeps the reserved buffer; only the size drops to zero.
    EXPECT_GE(s.capacity(), 100u);
}

TEST(CoreString, ConcatenationResultsUseLabelString)
{
    const core::string a("abc", kMemFile);
    EXPECT_EQ("abcdef", a + "def");
    EXPECT_EQ("xyzabc", "xyz" + a);
    EXPECT_EQ("abcabc", a + a);
    EXPECT_EQ("abc/", a + '/');
    // The result takes the label String, not the File label of its operand.
    EXPECT_EQ(kMemString, (a + "def").get_memory_label());
    EXPECT_EQ("abc" + std::string(kForty), core::string::ConcatCStrings("abc", kForty).c_str());
    EXPECT_EQ(kMemString, core::string::ConcatCStrings("a", "b").get_memory_label());
}

TEST(CoreString, CaseAndSlashConversion)
{
    char outside[] = "C:\\Data\\\xC4Z";
    core::string s;
    s.assign_reference(outside, strlen(outside));
    // The string refers to outside, so lowering copies it first. Only 'A' to 'Z' fold; the byte
    // 0xC4 stays as it is.
    ToLowerInPlace(s);
    EXPECT_EQ("c:\\data\\\xC4z", s);
    ConvertBackslashesToSlashes(s);
    EXPECT_EQ("c:/data/\xC4z", s);
    EXPECT_STREQ("C:\\Data\\\xC4Z", outside);
}

TEST(CoreString, HashKeysUnorderedMaps)
{
    std::unordered_map<core::string, int> map;
    map[core::string("alpha")] = 1;
    map[core::string(kForty)] = 2;
    core::string reference;
    reference.assign_reference("alpha", 5);
    // The hash depends only on the bytes: a reference and a string under the label File find keys
    // that were stored with other states and labels.
    EXPECT_EQ(1, map[reference]);
    EXPECT_EQ(2, map[core::string(kForty, kMemFile)]);
    EXPECT_NE(std::hash<core::string>()(core::string("ab")), std::hash<core::string>()(core::string("ba")));
}

/*
 * Tests for turning an object's bytes into a FieldValue by its type tree, into JSON text, back
 * into a FieldValue and back into bytes, and for how JsonText prints. TestTree builds small type
 * trees in memory, FromJson parses text that may hold NaN or Infinity and converts it with no
 * defaults and no reference check, and RoundTrip chains ReadFieldValue, FieldValueToJson,
 * FieldValueFromJson and WriteFieldValue so that a test can compare the bytes that go in with the
 * bytes that come out. The cases cover alignment padding, both byte orders, float digits, hex
 * leaves, raw byte blocks, reads that run past the object's end, defaults for left-out members,
 * and line wrapping.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "FieldValue.h"
#include "FieldValueJson.h"
#include "JsonText.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Builds a tree node by node, each one level below the given level.
class TestTree
{
public:
    // Node 0 serves as the root without an Add; it takes the given type and the name "Base".
    TestTree(const char* rootType)
    {
        TypeTreeNode& root = m_Tree.Nodes()[0];
        root.m_TypeStrOffset = m_Tree.InternString(rootType);
        root.m_NameStrOffset = m_Tree.InternString("Base");
    }

    // `level` is the new node's depth; it must be at least 1, as AddChildNode is given the depth
    // above it and level 0 would wrap to 255 in a uint8_t. Sizes of -1 mark variable-size nodes,
    // as the tests use them. Returns the tree so calls chain.
    TestTree& Add(uint8_t level, const char* type, const char* name, int32_t size, uint32_t flags = 0, bool isArray = false)
    {
        const size_t index = m_Tree.AddChildNode(uint8_t(level - 1));
        TypeTreeNode& node = m_Tree.Nodes()[index];
        node.m_TypeStrOffset = m_Tree.InternString(type);
        node.m_NameStrOffset = m_Tree.InternString(name);
        node.m_ByteSize = size;
        node.m_MetaFlag = flags;
        node.m_IsArray = isArray ? 1 : 0;
        return *this;
    }

    TypeTreeIterator Root() const { return m_Tree.Root(); }

private:
    TypeTree m_Tree;
};

// The NaN and Infinity flag lets tests give the non-finite texts that JsonText prints. A parse
// error is recorded as a test failure, but the conversion still runs.
bool FromJson(const TypeTreeIterator& node, const char* json, FieldValue& value, std::string& error)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseNanAndInfFlag>(json);
    EXPECT_FALSE(document.HasParseError()) << json;
    return FieldValueFromJson(node, document, nullptr, nullptr, value, error);
}

// bytes -> value -> JSON text -> value -> bytes.
std::vector<uint8_t> RoundTrip(const TestTree& tree, const std::vector<uint8_t>& bytes, bool swap, std::string& json)
{
    FieldValue value;
    uint64_t next = 0;
    std::string error;
    // Reads from offset 0 up to the buffer's end; `next` receives the offset just past the object.
    EXPECT_TRUE(ReadFieldValue(tree.Root(), bytes.data(), 0, bytes.size(), swap, value, next, error)) << error;
    // The whole buffer must be used up, so a tree that reads too few bytes fails here.
    EXPECT_EQ(bytes.size(), next);
    // The printed text goes back to the caller, which searches it for expected pieces.
    json = FieldValueToJson(tree.Root(), value).Print();
    FieldValue again;
    EXPECT_TRUE(FromJson(tree.Root(), json.c_str(), again, error)) << error << "\n" << json;
    std::vector<uint8_t> written;
    // Written in the same byte order it was read in, so the result can be compared with the input
    // byte for byte.
    EXPECT_TRUE(WriteFieldValue(tree.Root(), again, swap, written));
    return written;
}

TEST(FieldValue, AlignedFieldsStringsAndReferencesRoundTripInBothByteOrders)
{
    TestTree tree("Thing");
    // Layout by offset: m_Small 0 (its align flag pads to 4), the string count 4 to 7, its three
    // chars 8 to 10, padding to 12, m_FileID 12 to 15, m_PathID 16 to 23, m_Short 24 and 25; 26
    // bytes in all.
    tree.Add(1, "UInt8", "m_Small", 1, kAlignBytesFlag)
        .Add(1, "string", "m_Name", -1, kAnyChildUsesAlignBytesFlag)
        .Add(2, "Array", "Array", -1, kAlignBytesFlag, true)
        .Add(3, "int", "size", 4)
        .Add(3, "char", "data", 1)
        .Add(1, "PPtr<Thing>", "m_Other", 12)
        .Add(2, "int", "m_FileID", 4)
        .Add(2, "SInt64", "m_PathID", 8)
        .Add(1, "SInt16", "m_Short", 2);
    const uint8_t little[] = {
        0xAB, 0, 0, 0,                 // m_Small, padded to 4
        3, 0, 0, 0, 'a', 0, 0xFF, 0,   // m_Name: "a\0\xFF", padded to 4
        2, 0, 0, 0,                    // m_FileID
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // m_PathID -1
        0xFE, 0xFF,                    // m_Short -2
    };
    const std::vector<uint8_t> bytes(little, little + sizeof(little));
    std::string json;
    EXPECT_EQ(bytes, RoundTrip(tree, bytes, false, json));
    EXPECT_NE(std::string::npos, json.find("\"m_Other\": {\"file\": 2, \"local\": -1}")) << json;
    EXPECT_NE(std::string::npos, json.find("\"m_Name\": \"a\\u0000\xFF\"")) << json;
    EXPECT_NE(std::string::npos, json.find("\"m_Short\": -2")) << json;

    // The same values written big-endian read back as the same values.
    FieldValue value;
    uint64_t next = 0;
    std::string error;
    ASSERT_TRUE(ReadFieldValue(tree.Root(), bytes.data(), 0, bytes.size(), false, value, next, error));
    std::vector<uint8_t> big;
    ASSERT_TRUE(WriteFieldValue(tree.Root(), value, true, big));
    ASSERT_EQ(bytes.size(), big.size());
    // Big-endian, the count 3 lands in the last of its four bytes (offset 7), and -2 in m_Short is
    // FF FE, so offset 25 holds 0xFE.
    EXPECT_EQ(3, big[7]);
    EXPECT_EQ(0xFE, big[25]);
    std::string bigJson;
    EXPECT_EQ(big, RoundTrip(tree, big, true, bigJson));
    // Equal JSON for both byte orders shows the values do not depend on the order they were stored
    // in.
    EXPECT_EQ(json, bigJson);
}

TEST(FieldValue, FloatsAndDoublesPrintShortAndReadBackExactly)
{
    TestTree tree("Numbers");
    tree.Add(1, "float", "f", 4).Add(1, "double", "d", 8);
    // The list includes a subnormal (FLT_MIN / 4), the largest finite values and both infinities;
    // each pair fills 12 bytes, float first.
    const float floats[] = { 0.1f, 1.0f / 3.0f, -0.0f, FLT_MIN / 4, FLT_MAX, 16777217.0f, INFINITY, -INFINITY };
    const double doubles[] = { 0.1, 1.0 / 3.0, -0.0, DBL_MIN / 4, DBL_MAX, double(0.1f), INFINITY, -INFINITY };
    for (size_t i = 0; i < sizeof(floats) / sizeof(floats[0]); i++)
    {
        std::vector<uint8_t> bytes(12);
        std::memcpy(&bytes[0], &floats[i], 4);
        std::memcpy(&bytes[4], &doubles[i], 8);
        std::string json;
        EXPECT_EQ(bytes, RoundTrip(tree, bytes, false, json)) << json;
    }
    // 0.1f needs only one digit to read back as the same float, but as a double it needs 17.
    EXPECT_EQ("0.1\n", JsonText::Float(0.1f).Print());
    EXPECT_EQ("0.10000000149011612\n", JsonText::Double(double(0.1f)).Print());

    FieldValue value;
    std::string error;
    // NaN is accepted for a float, and the JSON integer 2 is accepted for a double; items are
    // indexed in the tree's member order.
    ASSERT_TRUE(FromJson(tree.Root(), "{\"f\": NaN, \"d\": 2}", value, error)) << error;
    EXPECT_TRUE(std::isnan(value.items[0].single));
    EXPECT_EQ(2.0, value.items[1].real);
}

TEST(FieldValue, UnknownLeavesKeepTheirBytesAsHex)
{
    TestTree tree("Odd");
    // "Mystery" is no known type, and an int of size 8 does not match the int's usual width, so
    // both are kept as hex of their stored bytes.
    tree.Add(1, "Mystery", "m_Blob", 3).Add(1, "int", "m_Wide", 8);
    const std::vector<uint8_t> bytes = { 0x0A, 0xBC, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8 };
    std::string json;
    EXPECT_EQ(bytes, RoundTrip(tree, bytes, true, json));
    EXPECT_NE(std::string::npos, json.find("\"m_Blob\": \"0abcff\"")) << json;
    // The hex keeps the stored byte order even though this round trip reads with swapping on.
    EXPECT_NE(std::string::npos, json.find("\"m_Wide\": \"0102030405060708\"")) << json;

    FieldValue value;
    std::string error;
    // Three bytes need six digits, so four are refused.
    EXPECT_FALSE(FromJson(tree.Root(), "{\"m_Blob\": \"0abc\"}", value, error));
    EXPECT_EQ("field \"m_Blob\": expected 6 hex digits", error);
    EXPECT_FALSE(FromJson(tree.Root(), "{\"m_Blob\": \"0abcfg\"}", value, error));
    EXPECT_EQ("field \"m_Blob\": expected hex digits", error);
}

TEST(FieldValue, RawByteBlocksTakeAStringOfHexDigits)
{
    TestTree tree("Holder");
    tree.Add(1, "TypelessData", "image data", -1, 0, true)
        .Add(2, "int", "size", 4)
        .Add(2, "UInt8", "data", 1)
        .Add(1, "int", "m_After", 4);
    FieldValue value;
    std::string error;
    // Upper and lower case digits are both accepted; nothing is padded, as no node carries an
    // align flag.
    ASSERT_TRUE(FromJson(tree.Root(), "{\"image data\": \"00A1ff\", \"m_After\": 7}", value, error)) << error;
    std::vector<uint8_t> written;
    ASSERT_TRUE(WriteFieldValue(tree.Root(), value, false, written));
    // The count 3 comes first, then the three bytes, then m_After as 7.
    EXPECT_EQ((std::vector<uint8_t>{ 3, 0, 0, 0, 0x00, 0xA1, 0xFF, 7, 0, 0, 0 }), written);
    EXPECT_FALSE(FromJson(tree.Root(), "{\"image data\": \"0a1\"}", value, error));
    EXPECT_EQ("field \"image data\": expected an even number of hex digits", error);
    EXPECT_FALSE(FromJson(tree.Root(), "{\"image data\": \"0x\"}", value, error));
    EXPECT_EQ("field \"image data\": expected hex digits", error);
}

TEST(FieldValue, ReadsStopAtTheObjectsEnd)
{
    TestTree tree("Holder");
    tree.Add(1, "vector", "m_Items", -1)
        .Add(2, "Array", "Array", -1, 0, true)
        .Add(3, "int", "size", 4)
        .Add(3, "Empty", "data", 0)
        .Add(1, "int", "m_After", 4);
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* what;
    };
    // Each case claims more bytes than it gives: a count of 0x7FFFFFFF or -1 with only four bytes
    // after it, a count of 0 followed by two bytes where m_After needs four, and two bytes where
    // the count needs four.
    const Case cases[] = {
        // Elements of no size still cannot outnumber the bytes left.
        { { 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0 }, "a huge count" },
        { { 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 }, "a negative count" },
        { { 0, 0, 0, 0, 1, 2 }, "a leaf running past the end" },
        { { 0, 0 }, "a count running past the end" },
    };
    for (const Case& bad : cases)
    {
        // The object's bytes sit inside a larger buffer; nothing past them is read.
        std::vector<uint8_t> buffer = bad.bytes;
        // Sixteen zero bytes follow the object; the end passed to the read is the object's size,
        // so reading them would wrongly succeed.
        buffer.resize(bad.bytes.size() + 16, 0);
        FieldValue value;
        uint64_t next = 0;
        std::string error;
        EXPECT_FALSE(ReadFieldValue(tree.Root(), buffer.data(), 0, bad.bytes.size(), false, value, next, error)) << bad.what;
        EXPECT_EQ("truncated object", error) << bad.what;
    }

    // Two elements of no size take no bytes, so the count 2 and m_After 7 fill all eight.
    const std::vector<uint8_t> good = { 2, 0, 0, 0, 7, 0, 0, 0 };
    std::string json;
    EXPECT_EQ(good, RoundTrip(tree, good, false, json));
    // A node without children whose type is no number is kept as its bytes.
    EXPECT_NE(std::string::npos, json.find("\"m_Items\": [\"\", \"\"]")) << json;
}

TEST(FieldValue, MissingMembersOfNewElementsAreZeroAndDefaultsFillTheRest)
{
    TestTree tree("Holder");
    tree.Add(1, "int", "m_Kept", 4)
        .Add(1, "vector", "m_Pairs", -1)
        .Add(2, "Array", "Array", -1, 0, true)
        .Add(3, "int", "size", 4)
        .Add(3, "pair", "data", 8)
        .Add(4, "int", "first", 4)
        .Add(4, "float", "second", 4);
    FieldValue defaults;
    uint64_t next = 0;
    std::string error;
    // The stored object holds m_Kept 42 and an empty m_Pairs, and serves as the defaults.
    const std::vector<uint8_t> stored = { 42, 0, 0, 0, 0, 0, 0, 0 };
    ASSERT_TRUE(ReadFieldValue(tree.Root(), stored.data(), 0, stored.size(), false, defaults, next, error));

    rapidjson::Document document;
    document.Parse("{\"m_Pairs\": [{\"second\": 2.5}]}");
    FieldValue value;
    // m_Kept is left out and takes 42 from the defaults; the new element gives only `second`, so
    // `first` is zero.
    ASSERT_TRUE(FieldValueFromJson(tree.Root(), document, &defaults, nullptr, value, error)) << error;
    std::vector<uint8_t> written;
    ASSERT_TRUE(WriteFieldValue(tree.Root(), value, false, written));
    const float half = 2.5f;
    // Bytes: 42, the count 1, `first` 0, then `second` copied in as the float 2.5 at offset 12.
    std::vector<uint8_t> expected = { 42, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    std::memcpy(&expected[12], &half, 4);
    EXPECT_EQ(expected, written);

    std::string path;
    EXPECT_TRUE(FieldValuesEqual(tree.Root(), value, value, path));
    FieldValue changed = value;
    // items[1] is m_Pairs, its items[0] is the first pair, and that pair's items[1] is `second`.
    changed.items[1].items[0].items[1].single = 3.0f;
    EXPECT_FALSE(FieldValuesEqual(tree.Root(), value, changed, path));
    EXPECT_EQ(".m_Pairs[0].second", path);
}

TEST(JsonText, LongValuesSpreadOverLinesAndShortOnesStayTogether)
{
    JsonText numbers = JsonText::Array();
    // Sixty numbers cannot fit on one 100-byte line, so Print must wrap them; the two-item "short"
    // array fits and stays on one line.
    for (int i = 0; i < 60; i++)
        numbers.Add(JsonText::Integer(i * 1000));
    JsonText document = JsonText::Object();
    document.Set("short", JsonText::Array().Add(JsonText::Integer(1)).Add(JsonText::Integer(2)));
    document.Set("numbers", std::move(numbers));
    document.Set("text", JsonText::String(std::string("tab\there \"quoted\"\n")));
    const std::string text = document.Print();
    EXPECT_NE(std::string::npos, text.find("\"short\": [1, 2]"));
    EXPECT_NE(std::string::npos, text.find("\"text\": \"tab\\there \\\"quoted\\\"\\n\""));
    size_t longest = 0;
    size_t start = 0;
    // Measures each line between line feeds to find the longest.
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        longest = std::max(longest, end - start);
    EXPECT_LE(longest, 100u);
    // Parsing the printed text checks that wrapping kept it valid JSON and lost no items.
    rapidjson::Document parsed;
    parsed.Parse(text.c_str());
    ASSERT_FALSE(parsed.HasParseError());
    EXPECT_EQ(60u, parsed["numbers"].Size());
    EXPECT_EQ(59000, parsed["numbers"][59].GetInt());
}
}

/*
 * Tests JSONRead end to end. Each case parses a small text, transfers a member into a field with a
 * known start value, and checks both the converted value and DidReadLastProperty. The cases cover
 * conversions between JSON kinds and field types, arrays, texts that fail to parse, in-place
 * parsing, serializedVersion lookup, skippable and renamed members, deep nesting, and agreement
 * between hashed and walked member lookups. The helper types Versioned and RenamedHolder supply
 * the Transfer template and GetTypeString that a class field needs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Serialize/JSONRead.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Reads the member "v" of {"v": <member>} into a field that starts as `start`.
template<class T>
T ReadMember(const std::string& member, T start, bool* didRead = nullptr, uint32_t metaFlags = 0)
{
    // The member is wrapped in an object because TransferMember only looks up members on an object
    // node.
    const std::string text = "{\"v\":" + member + "}";
    JSONRead reader(text.c_str(), 0);
    EXPECT_TRUE(reader.IsParsed()) << text;
    // A caller-chosen start value lets a case tell a conversion to 0 apart from a member that was
    // never read.
    T value = start;
    reader.Transfer(value, "v", metaFlags);
    if (didRead != nullptr)
        *didRead = reader.DidReadLastProperty();
    return value;
}

std::string ReadString(const std::string& member)
{
    // A non-empty start shows that null and arrays really clear the string.
    core::string value("untouched");
    value = ReadMember(member, value);
    return value.c_str();
}

struct Versioned
{
    int32_t version = 0;
    int32_t a = 0;

    static const char* GetTypeString() { return "Versioned"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // SetVersion mirrors real serialized classes, but the version returned below comes from
        // the text, not from this call.
        transfer.SetVersion(2);
        transfer.Transfer(a, "a");
        // This is asked after reading "a". The inner member's VersionEntry has already been
        // popped, so the answer is for "m".
        version = transfer.TransferSerializedVersion();
    }
};

struct RenamedHolder
{
    int32_t value = 0;

    // Must match the type name that the rename test registers former names under.
    static const char* GetTypeString() { return "JSONReadRenamedHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value"); }
};

std::string Nested(int depth, const char* open, const char* inner, const char* close)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    // With close null the brackets stay open, which gives an unclosed text.
    for (int i = 0; close != nullptr && i < depth; ++i)
        text += close;
    return text;
}
}

TEST(JSONRead, IntegerFieldsConvertEveryKind)
{
    // Traced cases: "7.9" truncates to 7; "-3.5", NaN and -Infinity clamp to 0 through unsigned 32
    // bits; 5e9 saturates to 0xFFFFFFFF, which is -1; 3000000000 keeps its bits as -1294967296;
    // true, null and {} are not numbers or strings and give 0.
    const struct
    {
        const char* member;
        int32_t expected;
    } cases[] = {
        { "7", 7 },
        { "\"7\"", 7 },
        { "\" -12abc\"", -12 },
        { "7.9", 7 },
        { "-3.5", 0 },
        { "true", 0 },
        { "null", 0 },
        { "{}", 0 },
        { "NaN", 0 },
        { "-Infinity", 0 },
        { "5e9", -1 },
        { "3000000000", -1294967296 },
        // Saturated at 64 bits, then cut to the field's 32.
        { "\"99999999999999999999\"", -1 },
    };
    // Every case finds the member, so the flag is set even when the kind converts to 0.
    for (const auto& c : cases)
    {
        bool didRead = false;
        EXPECT_EQ(c.expected, ReadMember<int32_t>(c.member, 1234, &didRead)) << c.member;
        EXPECT_TRUE(didRead) << c.member;
    }
    // -5 is an int node; the unsigned field keeps its bits, 2^32 - 5.
    EXPECT_EQ(4294967291u, ReadMember<uint32_t>("-5", 0));
    // This value fits unsigned 32 bits, so it is read directly.
    EXPECT_EQ(3000000000u, ReadMember<uint32_t>("3000000000", 0));
    // Narrower fields read as 32-bit ones and keep their width's low bits.
    EXPECT_EQ(44, ReadMember<uint8_t>("300", 0));
    // 65535 becomes 0xFFFF, which as int16 is -1.
    EXPECT_EQ(-1, ReadMember<int16_t>("65535", 0));
    // Without kJSONMetaBoolean, true converts to 0 like any non-number.
    EXPECT_EQ(0, ReadMember<uint8_t>("true", 9));
}

TEST(JSONRead, AMissingMemberLeavesTheFieldAndClearsTheFlag)
{
    JSONRead reader("{\"other\":1}", 0);
    int32_t value = 55;
    reader.Transfer(value, "v");
    EXPECT_EQ(55, value);
    EXPECT_FALSE(reader.DidReadLastProperty());
    // A member of the exact name only: no prefix or case match.
    reader.Transfer(value, "othe");
    // A case difference is also a different name.
    reader.Transfer(value, "Other");
    EXPECT_EQ(55, value);
}

TEST(JSONRead, StringFieldsTakeTextOfEveryKind)
{
    EXPECT_EQ("12", ReadString("12"));
    EXPECT_EQ("-12", ReadString("-12"));
    EXPECT_EQ("4294967295", ReadString("4294967295"));
    // -2^63 is an int64 node and prints through "%lli".
    EXPECT_EQ("-9223372036854775808", ReadString("-9223372036854775808"));
    // Above INT64_MAX only IsUint64 holds.
    EXPECT_EQ("18446744073709551615", ReadString("18446744073709551615"));
    EXPECT_EQ("1.500000", ReadString("1.5"));
    EXPECT_EQ("", ReadString("null"));
    EXPECT_EQ("", ReadString("[1]"));
    EXPECT_EQ("true", ReadString("true"));
    EXPECT_EQ("a", ReadString("\"a\\u0000b\""));
    // 1e308 prints 309 integer digits plus ".000000", 316 characters.
    EXPECT_EQ(316u, ReadString("1e308").size());
    // The longest "%f" text there is.
    const std::string lowest = ReadString("-1.7976931348623157e308");
    // With the sign this is 317 characters, which the 330-byte buffer holds.
    EXPECT_EQ(317u, lowest.size());
    EXPECT_EQ(".000000", lowest.substr(lowest.size() - 7));
}

TEST(JSONRead, BooleansFloatsAndDoubles)
{
    EXPECT_TRUE(ReadMember<bool>("\"TrUe\"", false));
    EXPECT_FALSE(ReadMember<bool>("\"yes\"", true));
    // Any nonzero number is true.
    EXPECT_TRUE(ReadMember<bool>("0.5", false));
    EXPECT_FALSE(ReadMember<bool>("0", true));
    EXPECT_FALSE(ReadMember<bool>("null", true));

    // Boolean bytes hold exactly 0 or 1.
    EXPECT_EQ(1, ReadMember<uint8_t>("true", 0, nullptr, kJSONMetaBoolean));
    EXPECT_EQ(0, ReadMember<uint8_t>("false", 1, nullptr, kJSONMetaBoolean));
    // 7 becomes exactly 1 under the boolean flag.
    EXPECT_EQ(1, ReadMember<uint8_t>("7", 0, nullptr, kJSONMetaBoolean));

    EXPECT_FLOAT_EQ(1.5f, ReadMember<float>("\"1.5e3x\"", 0.0f));
    EXPECT_FLOAT_EQ(-2.25f, ReadMember<float>("-2.25", 0.0f));
    EXPECT_TRUE(std::isnan(ReadMember<float>("NaN", 0.0f)));
    // 1e39 exceeds FLT_MAX, so the result is infinity.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), ReadMember<float>("1e39", 0.0f));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), ReadMember<float>("-1e300", 0.0f));
    // false is neither a number nor a string, so it gives 0.
    EXPECT_EQ(0.0f, ReadMember<float>("false", 3.0f));
    EXPECT_EQ(1e300, ReadMember<double>("1e300", 0.0));
    // A string goes through the single-precision parser.
    EXPECT_EQ(double(0.1f), ReadMember<double>("\"0.1\"", 0.0));
}

TEST(JSONRead, SixtyFourBitFieldsReadTheFormTheNodeHolds)
{
    // 2^63 fits only the uint64 kind.
    EXPECT_EQ(uint64_t(1) << 63, ReadMember<uint64_t>("9223372036854775808", 0));
    EXPECT_EQ(-5, ReadMember<int64_t>("-5", 0));
    EXPECT_EQ(INT64_MAX, ReadMember<int64_t>("1e30", 0));
    EXPECT_EQ(INT64_MIN, ReadMember<int64_t>("-1e30", 0));
    EXPECT_EQ(0, ReadMember<int64_t>("NaN", 7));
    EXPECT_EQ(UINT64_MAX, ReadMember<uint64_t>("1e30", 0));
    EXPECT_EQ(0u, ReadMember<uint64_t>("-2.5", 7));
    // Without kJSONMetaHex64, strings give 0.
    EXPECT_EQ(0, ReadMember<int64_t>("\"0100000000000000\"", 7));

    // The first byte in memory is 01, which on a little-endian host reads as 1.
    EXPECT_EQ(1, ReadMember<int64_t>("\"0100000000000000\"", 0, nullptr, kJSONMetaHex64));
    // Only the first 8 bytes are used; the trailing "ffff" is ignored.
    EXPECT_EQ(0x0807060504030201ull, ReadMember<uint64_t>("\"0102030405060708ffff\"", 0, nullptr, kJSONMetaHex64));
    // One byte is filled, and the rest stay 0.
    EXPECT_EQ(0xABull, ReadMember<uint64_t>("\"AB\"", 0, nullptr, kJSONMetaHex64));
    // Only the bytes the text has; a lone digit fills none.
    EXPECT_EQ(0x3412ull, ReadMember<uint64_t>("\"12345\"", 99, nullptr, kJSONMetaHex64));
    // With no bytes available, the zero-filled buffer is returned.
    EXPECT_EQ(0u, ReadMember<uint64_t>("\"\"", 99, nullptr, kJSONMetaHex64));
    // Integers still read as integers under the flag.
    EXPECT_EQ(77, ReadMember<int64_t>("77", 0, nullptr, kJSONMetaHex64));
}

TEST(JSONRead, ArraysResizeEmptyOrRefuse)
{
    JSONRead reader("{\"a\":[1,\"2\",true],\"n\":null,\"five\":5}", 0);
    std::vector<int32_t> values = { 9, 9, 9, 9 };
    reader.Transfer(values, "a");
    // "2" converts to 2 and true to 0; resizing shrinks the four elements to three.
    EXPECT_EQ((std::vector<int32_t>{ 1, 2, 0 }), values);
    reader.Transfer(values, "n");
    EXPECT_TRUE(values.empty());
    // A null member still counts as read.
    EXPECT_TRUE(reader.DidReadLastProperty());

    dynamic_array<int32_t> kept(kMemTempAlloc);
    kept.push_back(4);
    LogCapture log;
    reader.Transfer(kept, "five");
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(4, kept[0]);
    // The flag is set because the member exists, even though ReadElements returned false.
    EXPECT_TRUE(reader.DidReadLastProperty());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unexpected node type.", log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode & kLogModeError);
}

TEST(JSONRead, TextsThatDoNotParseReadNothing)
{
    // Each text is rejected: empty, whitespace only, unclosed, content after the root, a leading
    // zero, trailing commas, and single quotes.
    for (const char* text : { "", "   ", "{", "{\"v\":1", "{\"v\":1} x", "{\"v\":01}", "[1,]", "{\"v\":1,}", "{'v':1}" })
    {
        LogCapture log;
        JSONRead reader(text, 0);
        EXPECT_FALSE(reader.IsParsed()) << text;
        int32_t value = 3;
        reader.Transfer(value, "v");
        EXPECT_EQ(3, value) << text;
        EXPECT_FALSE(reader.DidReadLastProperty()) << text;
        EXPECT_TRUE(log.Entries().empty()) << text;
    }
    // A null text skips parsing entirely.
    JSONRead none(nullptr, 0);
    EXPECT_FALSE(none.IsParsed());
}

TEST(JSONRead, InPlaceParsingReadsTheCallersBuffer)
{
    // The array must be writable because in-place parsing writes into it.
    char text[] = "{\"s\":\"a\\tb\",\"v\":3}";
    JSONRead reader(text, 0, true);
    core::string s;
    int32_t v = 0;
    reader.Transfer(s, "s");
    reader.Transfer(v, "v");
    // The escape is decoded in the caller's buffer.
    EXPECT_STREQ("a\tb", s.c_str());
    EXPECT_EQ(3, v);
}

TEST(JSONRead, SerializedVersionIsANumberOrAStringAndOneWhenAbsent)
{
    // A string "2" converts, and member order does not matter. 3.7 truncates to 3, an absent
    // member gives 1, and the root's serializedVersion is not used for "m".
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        { "{\"m\":{\"serializedVersion\":\"2\",\"a\":5}}", 2 },
        { "{\"m\":{\"a\":5,\"serializedVersion\":2}}", 2 },
        { "{\"m\":{\"serializedVersion\":3.7,\"a\":5}}", 3 },
        { "{\"m\":{\"a\":5}}", 1 },
        { "{\"serializedVersion\":4,\"m\":{\"a\":5}}", 1 },
    };
    for (const auto& c : cases)
    {
        JSONRead reader(c.text, 0);
        Versioned value;
        reader.Transfer(value, "m");
        EXPECT_EQ(c.expected, value.version) << c.text;
        EXPECT_EQ(5, value.a) << c.text;
    }
}

TEST(JSONRead, SkippableMembersAreNotLookedUpUnderOption2)
{
    // Skipping needs both the kJSONSkipMarkedMembers option and the kJSONMetaSkippable mark.
    JSONRead skipping("{\"v\":1}", kJSONSkipMarkedMembers);
    int32_t value = 0;
    skipping.Transfer(value, "v", kJSONMetaSkippable);
    EXPECT_EQ(0, value);
    EXPECT_FALSE(skipping.DidReadLastProperty());
    skipping.Transfer(value, "v");
    EXPECT_EQ(1, value);

    JSONRead plain("{\"v\":1}", 0);
    // Without the option, the mark has no effect.
    plain.Transfer(value = 0, "v", kJSONMetaSkippable);
    EXPECT_EQ(1, value);
}

TEST(JSONRead, RenamedMembersAreFoundUnderTheirFormerNames)
{
    ASSERT_NE(nullptr, RenamedFieldRegistry::Get());
    RegisterRenamedField("JSONReadRenamedHolder", "older", "value");
    RegisterRenamedField("JSONReadRenamedHolder", "old", "value");

    // An exact name beats former ones; among former names, "older" is registered first and wins;
    // with a duplicate exact name, the first occurrence is read.
    const struct
    {
        const char* text;
        int32_t expected;
    } cases[] = {
        { "{\"h\":{\"value\":1,\"old\":2}}", 1 },
        // The first former name in registration order that is present wins.
        { "{\"h\":{\"old\":2,\"older\":3}}", 3 },
        { "{\"h\":{\"old\":2}}", 2 },
        { "{\"h\":{\"value\":4,\"value\":5}}", 4 },
    };
    for (const auto& c : cases)
    {
        JSONRead reader(c.text, 0);
        RenamedHolder holder;
        reader.Transfer(holder, "h");
        EXPECT_EQ(c.expected, holder.value) << c.text;
    }
    // The rename belongs to its type: a bare member is not renamed.
    JSONRead reader("{\"old\":2}", 0);
    int32_t value = 0;
    reader.Transfer(value, "value");
    EXPECT_EQ(0, value);
}

TEST(JSONRead, DeepAndUnclosedNestingNeverUsesTheCallStack)
{
    {
        // A million unclosed brackets must fail to parse without exhausting the stack.
        const std::string unclosed = Nested(1000000, "[", "", nullptr);
        JSONRead reader(unclosed.c_str(), 0);
        EXPECT_FALSE(reader.IsParsed());
    }
    // These are 100000-deep array and object chains; only "a" and "v" are read, and "o" is just
    // parsed and released with the reader.
    const std::string deep = "{\"a\":" + Nested(100000, "[", "", "]") + ",\"o\":" + Nested(100000, "{\"o\":", "1", "}") + ",\"v\":6}";
    JSONRead reader(deep.c_str(), 0);
    ASSERT_TRUE(reader.IsParsed());
    std::vector<int32_t> values;
    reader.Transfer(values, "a");
    // The outer array has one element, itself an array, which converts to 0.
    EXPECT_EQ(std::vector<int32_t>{ 0 }, values);
    int32_t v = 0;
    reader.Transfer(v, "v");
    EXPECT_EQ(6, v);
}

TEST(JSONValue, FreeTakesApartADeepValueWithoutRecursion)
{
    // An allocator that frees node by node, as the pool does not.
    typedef rapidjson::GenericValue<rapidjson::UTF8<>, rapidjson::CrtAllocator> Value;
    rapidjson::CrtAllocator allocator;
    Value root(rapidjson::kArrayType);
    Value* at = &root;
    // Each level holds a heap-copied string and a child array, so freeing the structure
    // recursively would take a million nested calls.
    for (int i = 0; i < 1000000; ++i)
    {
        at->Reserve(2, allocator);
        Value text;
        text.SetString("copied text longer than inline", allocator);
        at->PushBack(text, allocator);
        Value child(rapidjson::kArrayType);
        at->PushBack(child, allocator);
        at = &(*at)[1];
    }
    // The deepest level becomes an object with one member, so object members are freed too.
    at->SetObject();
    at->AddMember(Value("s", allocator), Value("copied text longer than inline", allocator), allocator);
    JSONValue::Free(root, allocator);
    // Free leaves the root null once everything is released.
    EXPECT_TRUE(root.IsNull());
}

TEST(JSONRead, LargeObjectsAnswerTheFirstMemberOfANameLikeSmallOnes)
{
    // The member count is count plus the empty name plus two duplicates. So 5 gives 8 members and
    // takes the linear walk, while 31 gives 34 and, like 32 and 1000, goes through the hash index;
    // 1003 members use 2048 slots.
    for (int count : { 5, 31, 32, 1000 })
    {
        std::string text = "{\"\":-1";
        for (int i = 0; i < count; ++i)
            text += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
        // Repeated names: the earlier member is the one read.
        text += ",\"m0\":100,\"m" + std::to_string(count - 1) + "\":100}";
        JSONRead reader(text.c_str(), 0);
        for (int i = 0; i < count; ++i)
        {
            int32_t value = -5;
            reader.Transfer(value, ("m" + std::to_string(i)).c_str());
            EXPECT_EQ(i, value) << count;
        }
        int32_t value = -5;
        reader.Transfer(value, "");
        // The empty name, whose hash is the starting seed, is still found.
        EXPECT_EQ(-1, value) << count;
        // One past the last index is absent.
        reader.Transfer(value, ("m" + std::to_string(count)).c_str());
        EXPECT_FALSE(reader.DidReadLastProperty()) << count;
        // "m" is a prefix of every name but matches none of them.
        reader.Transfer(value, "m");
        EXPECT_FALSE(reader.DidReadLastProperty()) << count;
    }
}

/*
 * Tests for the JSON writer. Each test writes values under names into a JSONWrite, renders the
 * tree with OutputToString and compares the text; one test also reads the text back with JSONRead.
 * Together they cover number, string and flag encodings, the indented form, skippable members,
 * meta flags inherited inside containers, logging on misuse, grafting another writer's root, and
 * very deep nesting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Serialize/JSONRead.h"
#include "Runtime/Serialize/JSONWrite.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Writes one value under the key "v", so every result has the form {"v":...}. The text is returned
// as a std::string so that EXPECT_EQ compares contents rather than pointers.
template<class T>
std::string WriteOne(const T& value, uint32_t metaFlags = 0)
{
    JSONWrite writer(0);
    writer.Transfer(value, "v", metaFlags);
    core::string text;
    writer.OutputToString(text);
    return text.c_str();
}

// SetVersion(2) comes before the first member; the indented test expects it to be written as
// "serializedVersion": "2", a string, ahead of "a".
struct VersionedWrite
{
    int32_t a = 5;

    static const char* GetTypeString() { return "Versioned"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(a, "a");
    }
};

// One member of each kind, with defaults at awkward values: u is above INT32_MAX, huge is 2^63
// (out of int64 range), d has a large exponent, and s holds a quotation mark.
struct Mixed
{
    int32_t i = -3;
    uint32_t u = 4000000000u;
    bool b = true;
    // Holds the same value as byte but is transferred with kJSONMetaBoolean, so it prints true
    // where byte prints 1.
    uint8_t flag = 1;
    uint8_t byte = 1;
    int64_t big = -1;
    uint64_t huge = uint64_t(1) << 63;
    float f = 0.25f;
    double d = -1e300;
    core::string s = "x\"y";
    std::vector<float> list = { 1.0f, 2.5f };

    static const char* GetTypeString() { return "Mixed"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(i, "i");
        transfer.Transfer(u, "u");
        transfer.Transfer(b, "b");
        transfer.Transfer(flag, "flag", kJSONMetaBoolean);
        transfer.Transfer(byte, "byte");
        transfer.Transfer(big, "big");
        transfer.Transfer(huge, "huge");
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(s, "s");
        transfer.Transfer(list, "list");
    }
};
}

TEST(JSONWrite, ValuesTakeTheirEncodings)
{
    // The float is shown as the exact double it widens to, so 0.1f prints as 0.10000000149011612
    // and not as 0.1.
    EXPECT_EQ("{\"v\":0.10000000149011612}", WriteOne(0.1f));
    // Zero keeps ".0" so the text still reads as a floating value.
    EXPECT_EQ("{\"v\":0.0}", WriteOne(0.0f));
    // NaN and the infinities are written as bare words, which plain JSON does not allow.
    EXPECT_EQ("{\"v\":NaN}", WriteOne(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ("{\"v\":-Infinity}", WriteOne(-std::numeric_limits<double>::infinity()));
    // Under kJSONMetaHex64 the eight bytes go low byte first as 16 hex digits in a string: 1
    // becomes "01" followed by fourteen zeros, and INT64_MAX becomes seven "ff" followed by "7f".
    EXPECT_EQ("{\"v\":\"0100000000000000\"}", WriteOne(int64_t(1), kJSONMetaHex64));
    EXPECT_EQ("{\"v\":\"ffffffffffffff7f\"}", WriteOne(uint64_t(INT64_MAX), kJSONMetaHex64));
    // Under kJSONMetaBoolean any nonzero value is true, so 2 prints as true; without the flag it
    // prints 2.
    EXPECT_EQ("{\"v\":true}", WriteOne(uint8_t(2), kJSONMetaBoolean));
    EXPECT_EQ("{\"v\":2}", WriteOne(uint8_t(2)));
    EXPECT_EQ("{\"v\":-32768}", WriteOne(int16_t(-32768)));
    // Up to the first zero byte; quotation marks, backslashes and control
    // characters escaped, other bytes copied.
    core::string text("a\"\\\n\x01\xc3\xa9");
    // The explicit length puts a real zero byte and "tail" into the string, where a plain literal
    // would have ended.
    text.append("\0tail", 5);
    EXPECT_EQ("{\"v\":\"a\\\"\\\\\\n\\u0001\xc3\xa9\"}", WriteOne(text));
}

TEST(JSONWrite, WhatIsWrittenReadsBack)
{
    JSONWrite writer(0);
    Mixed source;
    writer.Transfer(source, "m");
    core::string text;
    writer.OutputToString(text);
    // The compact form has no spaces, prints u and huge as unsigned, prints d in exponent form,
    // and writes whole floats in the list as 1.0.
    EXPECT_EQ("{\"m\":{\"i\":-3,\"u\":4000000000,\"b\":true,\"flag\":true,\"byte\":1,\"big\":-1,\"huge\":9223372036854775808,"
              "\"f\":0.25,\"d\":-1e300,\"s\":\"x\\\"y\",\"list\":[1.0,2.5]}}",
        std::string(text.c_str()));

    JSONRead reader(text.c_str(), 0);
    Mixed copy;
    // Every field is first set away from the source value, so each check below proves the reader
    // wrote that field.
    copy.i = 0, copy.u = 0, copy.b = false, copy.flag = 0, copy.byte = 0, copy.big = 0, copy.huge = 0, copy.f = 0, copy.d = 0;
    copy.s = "", copy.list.clear();
    reader.Transfer(copy, "m");
    EXPECT_EQ(source.i, copy.i);
    EXPECT_EQ(source.u, copy.u);
    EXPECT_EQ(source.b, copy.b);
    EXPECT_EQ(source.flag, copy.flag);
    EXPECT_EQ(source.byte, copy.byte);
    EXPECT_EQ(source.big, copy.big);
    EXPECT_EQ(source.huge, copy.huge);
    EXPECT_EQ(source.f, copy.f);
    EXPECT_EQ(source.d, copy.d);
    EXPECT_STREQ(source.s.c_str(), copy.s.c_str());
    EXPECT_EQ(source.list, copy.list);

    // NaN survives the round trip as the word.
    JSONRead nan(WriteOne(std::numeric_limits<float>::quiet_NaN()).c_str(), 0);
    // Starts at 0 so that isnan can only pass if the read stored NaN.
    float value = 0.0f;
    nan.Transfer(value, "v");
    EXPECT_TRUE(std::isnan(value));
}

TEST(JSONWrite, IndentedFormUsesFourSpaces)
{
    JSONWrite empty(0);
    core::string text;
    // A second argument of 1 selects the indented form; an empty root still prints as "{}" with no
    // newlines.
    empty.OutputToString(text, 1);
    EXPECT_STREQ("{}", text.c_str());

    JSONWrite one(0);
    int32_t value = 1;
    one.Transfer(value, "a");
    one.OutputToString(text, 1);
    EXPECT_STREQ("{\n    \"a\": 1\n}", text.c_str());

    JSONWrite nested(0);
    std::vector<int32_t> none;
    nested.Transfer(none, "e");
    // The empty vector stays "[]" even when indented, and the nested object's members are indented
    // by eight spaces.
    nested.Transfer(VersionedWrite(), "n");
    nested.OutputToString(text, 1);
    EXPECT_STREQ("{\n    \"e\": [],\n    \"n\": {\n        \"serializedVersion\": \"2\",\n        \"a\": 5\n    }\n}", text.c_str());
}

TEST(JSONWrite, SkippableMembersAreLeftOutUnderOption2)
{
    int32_t value = 1;
    core::string text;
    // Under kJSONSkipMarkedMembers, members transferred with kJSONMetaSkippable are left out of
    // the output.
    JSONWrite skipping(kJSONSkipMarkedMembers);
    skipping.Transfer(value, "gone", kJSONMetaSkippable);
    // Inherited flags do not make a member skippable.
    skipping.TransferMember("outer", 0x1, [&]() { skipping.Transfer(value, "kept"); });
    skipping.OutputToString(text);
    EXPECT_STREQ("{\"outer\":{\"kept\":1}}", text.c_str());

    // Without the option, the same marked member is written.
    JSONWrite plain(0);
    plain.Transfer(value, "gone", kJSONMetaSkippable);
    plain.OutputToString(text);
    EXPECT_STREQ("{\"gone\":1}", text.c_str());
}

TEST(JSONWrite, MetaFlagsOfAContainerHoldInside)
{
    JSONWrite writer(0);
    uint64_t id = 2;
    uint8_t on = 1;
    // Flags given to the container apply to its members: id takes the hex string form and on
    // becomes true.
    writer.TransferMember("outer", kJSONMetaHex64 | kJSONMetaBoolean, [&]() {
        writer.Transfer(id, "id");
        writer.Transfer(on, "on");
        EXPECT_EQ(kJSONMetaHex64 | kJSONMetaBoolean, writer.GetMetaFlags());
    });
    writer.Transfer(on, "after");
    // Once the lambda returns, the flags drop back to 0, so "after" prints 1.
    EXPECT_EQ(0u, writer.GetMetaFlags());
    core::string text;
    writer.OutputToString(text);
    EXPECT_STREQ("{\"outer\":{\"id\":\"0200000000000000\",\"on\":true},\"after\":1}", text.c_str());
}

TEST(JSONWrite, AValueAttachedToAScalarIsDroppedWithAnError)
{
    JSONWrite writer(0);
    LogCapture log;
    int32_t value = 3;
    writer.TransferMember("s", 0, [&]() {
        // This makes "s" a string node, so the named member that follows has nowhere to attach: it
        // is dropped and exactly one error is logged.
        writer.TransferStringValue("text");
        writer.Transfer(value, "lost");
    });
    core::string text;
    writer.OutputToString(text);
    EXPECT_STREQ("{\"s\":\"text\"}", text.c_str());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unexpected node type.", log.Entries()[0].message);
}

TEST(JSONWrite, AWritersRootMovesUnderAnothersMember)
{
    JSONWrite inner(0);
    int32_t value = 7;
    inner.Transfer(value, "x");
    JSONWrite outer(0);
    // Inside TransferMember the current node is "payload"; it is replaced with a node built from
    // inner's root and outer's allocator.
    outer.TransferMember("payload", 0, [&]() { *outer.GetCurrentNode() = JSONNode(inner.GetRoot(), outer.GetAllocator()); });
    core::string text;
    outer.OutputToString(text);
    EXPECT_STREQ("{\"payload\":{\"x\":7}}", text.c_str());
}

TEST(JSONWrite, DeepDocumentsPrintWithoutRecursion)
{
    JSONWrite writer(0);
    JSONNode* at = &writer.GetRoot();
    at->SetArray();
    // 200000 arrays nested inside the root array gives 200001 levels, each contributing "[" and
    // "]": 400002 characters.
    for (int i = 0; i < 200000; ++i)
    {
        at->PushBack(JSONNode(rapidjson::kArrayType), writer.GetAllocator());
        // Steps into the child just pushed, so each array holds only the next one.
        at = &(*at)[0];
    }
    core::string text;
    writer.OutputToString(text);
    ASSERT_EQ(400002u, text.size());
    EXPECT_EQ('[', text[0]);
    EXPECT_EQ(']', text[text.size() - 1]);
}

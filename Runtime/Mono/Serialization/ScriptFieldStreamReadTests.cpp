/*
 * Runs the stream-read commands on byte streams built by hand and checks each result through the
 * script test class's own Describe method. StreamBuilder lays out values in either byte order with
 * the four-byte padding the reader expects. WriteReadTarget emits one value per ReadTarget field,
 * and ReadInto reads them for a given kind and asserts that every byte was consumed. Changing the
 * stream layout or a script test class therefore means updating WriteReadTarget,
 * kReadTargetDescription and that class together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldStreamRead.h"
#include "Runtime/Mono/Serialization/SerializationCommand.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Stream bytes made by hand, in either byte order.
struct StreamBuilder
{
    // With swap set, every multi-byte value goes out byte-reversed, which is the input the swapped
    // reader kind expects.
    explicit StreamBuilder(bool swap = false) : bytes(kMemTempAlloc), swap(swap) {}

    template<class T>
    void Put(T value)
    {
        uint8_t raw[sizeof(T)];
        memcpy(raw, &value, sizeof(T));
        // On a little-endian host the int32 value 1, bytes 01 00 00 00, becomes 00 00 00 01; for
        // one-byte values the loop runs zero times.
        if (swap)
        {
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(raw[i], raw[sizeof(T) - 1 - i]);
        }
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    // The length is strlen, a byte count and not a character count, followed by the bytes and then
    // padding: "a" takes 4 length bytes, 1 text byte and 3 padding bytes, 8 in all.
    void Text(const char* text)
    {
        Put<int32_t>(int32_t(strlen(text)));
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + strlen(text));
        Align();
    }
    // A reference is twelve bytes: the instance ID as int32, then an int64 written as zero.
    void Reference(int32_t instanceID)
    {
        Put<int32_t>(instanceID);
        Put<int64_t>(0);
    }

    dynamic_array<uint8_t> bytes;
    bool swap;
};

// An exception or a null result gives a marker text, so the comparison fails with a readable
// message.
std::string DescribeStreamRead(ScriptingObject* object)
{
    ScriptingInvocation describe(object, "Describe");
    ScriptingObject* exception = nullptr;
    ScriptingString* text = describe.InvokeReturnString(&exception);
    if (exception != nullptr || text == nullptr)
        return "<Describe failed>";
    return ScriptingStringToCoreString(text).c_str();
}

// Every field of ReadTarget in stream order.
void WriteReadTarget(StreamBuilder& out)
{
    out.Put<uint8_t>(1);
    out.Align();
    out.Put<int32_t>(-42);
    out.Put<int32_t>(0);
    out.Align();
    out.Put<int32_t>(3);
    for (int32_t value : { 4, 5, 6 })
        out.Put<int32_t>(value);
    out.Align();
    out.Put<int32_t>(2);
    out.Put<int32_t>(7);
    out.Put<int32_t>(8);
    out.Align();
    out.Text("h\xc3\xa9");
    for (float value : { 1.5f, 2.0f, -3.0f })
        out.Put<float>(value);
    // Stream values 0 to 15 come in row order, and stream value k belongs in matrix cell
    // (k%4)*4+k/4, so value 1 goes to cell 4; that is why the expected text lists m=0,4,8,12,1,...
    for (int k = 0; k < 16; ++k)
        out.Put<float>(float(k));
    out.Reference(0);
    out.Put<int16_t>(-300);
    out.Align();
    out.Put<int32_t>(2);
    out.Put<int32_t>(5);
    out.Put<int32_t>(6);
    // The expected text shows 2^40 as 1099511627776 and the char 0x263a as 9786.
    out.Put<int64_t>(int64_t(1) << 40);
    out.Put<double>(0.25);
    out.Put<uint16_t>(0x263a);
    out.Align();
    out.Put<int32_t>(9);
    out.Put<uint8_t>(200);
    out.Align();
    for (float value : { 0.5f, 0.25f, 0.125f, 1.0f })
        out.Put<float>(value);
    out.Put<int8_t>(-5);
    out.Align();
    // A fixed buffer of four holding six: the first four are kept.
    out.Put<int32_t>(6);
    for (int32_t value : { 10, 11, 12, 13, 14, 15 })
        out.Put<int32_t>(value);
    out.Align();
    out.Put<int32_t>(2);
    out.Text("a");
    out.Text("");
    out.Align();
}

const char kReadTargetDescription[] =
    "True -42 [] [4,5,6] kept list=2:7,8 'h\xc3\xa9' (1.5,2,-3) m=0,4,8,12,1,5,9,13,2,6,10,14,3,7,11,15 target=null -300 el=2,5:6 "
    "1099511627776 0.25 9786 inline=9,200 q=0.5,0.25,0.125,1 -5 buf=10,11,12,13 words=2,a| after=1";

// The object is freshly constructed for each read. Close must report the whole buffer, so a
// command that reads too few or too many bytes fails here rather than in a later field.
template<class Reader>
ScriptingObject* ReadInto(const char* className, dynamic_array<uint8_t>& bytes, uint32_t options, uint16_t key)
{
    ScriptingClass* klass = ScriptingHost::ChecksClass(className);
    ScriptingObject* target = NewConstructedScriptingObject(klass);
    MemoryCacheReader memory(bytes);
    Reader reader(options, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    TransferScriptingObjectWithKey(key, &reader, target, klass, nullptr);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close()) << className;
    return target;
}
}

TEST(ScriptFieldStreamRead, EveryFieldFormReadsIntoPlace)
{
    StreamBuilder out;
    WriteReadTarget(out);
    ScriptingObject* target = ReadInto<StreamReader>("ReadTarget", out.bytes, 0, kSerializationKindStreamRead);
    EXPECT_EQ(kReadTargetDescription, DescribeStreamRead(target));
}

TEST(ScriptFieldStreamRead, TheOtherByteOrderReadsTheSameValues)
{
    // The same values with each one byte-reversed; the swapped kind must produce the identical
    // description.
    StreamBuilder out(true);
    WriteReadTarget(out);
    ScriptingObject* target = ReadInto<SwappedStreamReader>("ReadTarget", out.bytes, 0, kSerializationKindStreamReadSwapped);
    EXPECT_EQ(kReadTargetDescription, DescribeStreamRead(target));
}

TEST(ScriptFieldStreamRead, TheAfterDeserializeCallIsLeftOutOnRequest)
{
    StreamBuilder out;
    WriteReadTarget(out);
    ScriptingObject* target = ReadInto<StreamReader>("ReadTarget", out.bytes, kTransferSkipSerializationCallbacks, kSerializationKindStreamRead);
    const std::string description = DescribeStreamRead(target);
    // The description ends with the after-deserialize counter, so only the text past the last
    // space is checked: after=1 normally, after=0 with option 0x80.
    EXPECT_EQ("after=0", description.substr(description.rfind(' ') + 1));
}

TEST(ScriptFieldStreamRead, StoredCountsTheDataCannotHoldAreRefusedAndNothingIsMade)
{
    struct Case
    {
        const char* name;
        int32_t numbers;
        int32_t empties;
        int32_t textLength;
        const char* expected;
    };
    // A refused count fails the reader: its field and every field after it
    // are left as they were.
    const Case cases[] = {
        { "huge int count", 0x7fffffff, 0, 0, "null null kept 7" },
        { "negative int count", -1, 0, 0, "null null kept 7" },
        { "huge count of fieldless elements", 0, 0x7fffffff, 0, "0 null kept 7" },
        { "text longer than the data", 0, 0, 1000, "0 0 kept 7" },
        { "counts that fit", 0, 3, 0, "0 3  0" },
    };
    // Each case reads into a new object under a log capture, so a refused count must log exactly
    // one entry and the fitting case none.
    for (const Case& c : cases)
    {
        StreamBuilder out;
        out.Put<int32_t>(c.numbers);
        out.Put<int32_t>(c.empties);
        out.Put<int32_t>(c.textLength);
        // Padding to 40 bytes leaves 28 after the three counts. A text length of 1000 and
        // 0x7fffffff int32 elements exceed that, while 0x7fffffff fieldless elements exceed
        // kMaxElementsWithoutData.
        while (out.bytes.size() < 40)
            out.Put<uint8_t>(0);
        LogCapture log;
        ScriptingClass* klass = ScriptingHost::ChecksClass("CountTarget");
        ScriptingObject* target = NewConstructedScriptingObject(klass);
        MemoryCacheReader memory(out.bytes);
        StreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&memory, 0, out.bytes.size());
        TransferScriptingObjectRead(reader, target, klass, nullptr);
        reader.GetCachedReader().Close();
        EXPECT_EQ(c.expected, DescribeStreamRead(target)) << c.name;
        const bool refused = std::string(c.name) != "counts that fit";
        EXPECT_EQ(refused ? 1u : 0u, log.Entries().size()) << c.name;
    }
}

TEST(ScriptFieldStreamRead, ReferencesOfAnotherClassAreStoredAsNull)
{
    GameObject* gameObject = CreateGameObjectForScript("Referenced");
    const int32_t id = gameObject->GetInstanceID();
    // The plain lookup and the loading-thread lookup under the object lock must give the same
    // stored result.
    for (uint32_t options : { 0u, uint32_t(kTransferLoadingThreadReferences) })
    {
        StreamBuilder out;
        out.Reference(id);
        out.Reference(id);
        out.Put<int32_t>(2);
        out.Reference(id);
        out.Reference(0);
        out.Put<int32_t>(1);
        out.Reference(id);
        ScriptingObject* target = ReadInto<StreamReader>("ReferenceTarget", out.bytes, options, kSerializationKindStreamRead);
        // A game object is no component: the component fields stay empty.
        EXPECT_EQ("set null 2:set,null 1:null", DescribeStreamRead(target)) << options;
    }
    DestroyObjectImmediate(gameObject);
}

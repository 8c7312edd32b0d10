#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/ConversionRegistry.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
std::string Describe(ScriptingObject* object)
{
    ScriptingInvocation describe(object, "Describe");
    ScriptingObject* exception = nullptr;
    ScriptingString* text = describe.InvokeReturnString(&exception);
    if (exception != nullptr || text == nullptr)
        return "<Describe failed>";
    return ScriptingStringToCoreString(text).c_str();
}

// Data and stored tree of a stored layout (a StoredLayout unless named) as
// the writer leaves them.
struct StoredData
{
    explicit StoredData(const char* className = "StoredLayout") : bytes(kMemTempAlloc)
    {
        ScriptingClass* klass = ScriptingHost::ChecksClass(className);
        ScriptingObject* stored = NewConstructedScriptingObject(klass);
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(0);
        writer.GetCachedWriter().Open(&memory);
        TransferScriptingObjectWrite(writer, stored, klass, nullptr);
        writer.GetCachedWriter().Finish();

        TypeTreeGenerator generator(tree, 0);
        generator.BeginTransfer("Base", className, nullptr, kNoTransferFlags);
        TransferScriptingObjectTypeTree(generator, stored, klass, nullptr);
        generator.EndTransfer();
    }

    dynamic_array<uint8_t> bytes;
    TypeTree tree;
};

ScriptingObject* ReadCurrent(StoredData& data, uint32_t options = 0, const char* className = "CurrentLayout")
{
    // The engine's start-up makes the conversions; this process has no start-up.
    static const bool registered = [] {
        ConversionRegistry::CreateInstance(nullptr);
        RegisterPrimitiveConversions();
        return true;
    }();
    (void)registered;
    ScriptingClass* klass = ScriptingHost::ChecksClass(className);
    ScriptingObject* current = NewConstructedScriptingObject(klass);
    MemoryCacheReader memory(data.bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(options, kMemTempAlloc, data.tree.Root(), &memory, 0, data.bytes.size());
    EXPECT_NE(0, reader.BeginTransfer("Base", className, nullptr, kSafeTransferIgnoreTypeName));
    TransferScriptingObjectSafeRead(reader, current, klass, nullptr);
    reader.EndTransfer();
    reader.EndReadObject();
    return current;
}
}

TEST(ScriptFieldSafeRead, FieldsAreFoundByNameConvertedOrLeft)
{
    StoredData data;
    // UInt8 converts into int; float does not, nor SInt64; an array of 3 read
    // into one of 5 is a new array; the renamed field keeps its value; a List
    // reads into an array; SInt16 elements convert; a string stored as an int
    // becomes empty; OnAfterDeserialize runs once, OnBeforeSerialize never.
    EXPECT_EQ("200 -1 new:1,2,3 9 stored 4 7,8 1,2,3 -1,2 '' 4,5 6 after=1", Describe(ReadCurrent(data)));
    const std::string skipped = Describe(ReadCurrent(data, 0x80));
    EXPECT_EQ("after=0", skipped.substr(skipped.rfind(' ') + 1));
}

TEST(ScriptFieldSafeRead, MalformedStoredArraysReadAsAbsent)
{
    struct Case
    {
        const char* name;
        void (*spoil)(StoredData& data);
        const char* expectedLast;
        size_t logged;
    };
    const Case cases[] = {
        // The last field's "Array" keeps its "size" and loses "data".
        { "Array without data", [](StoredData& data) { data.tree.Nodes().pop_back(); }, "99", 0 },
        // Its stored count is more than the bytes left.
        { "absurd count", [](StoredData& data) {
              const size_t end = data.bytes.size();
              const int32_t count = 0x7fffffff;
              memcpy(data.bytes.data() + end - 8, &count, sizeof(count));
          }, "99", 1 },
    };
    for (const Case& c : cases)
    {
        StoredData data;
        c.spoil(data);
        LogCapture log;
        const std::string description = Describe(ReadCurrent(data));
        const size_t at = description.rfind(" after=");
        const size_t before = description.rfind(' ', at - 1);
        EXPECT_EQ(c.expectedLast, description.substr(before + 1, at - before - 1)) << c.name;
        EXPECT_EQ(c.logged, log.Entries().size()) << c.name;
    }
}

// Fields marked with the names they were saved under are filled from data
// that still uses those names: the script's own fields (a private one
// too), a nested object's, and each element's of an array read into a List.
TEST(ScriptFieldSafeRead, RenamedFieldsAreFilledFromTheirFormerNames)
{
    StoredData data("FormerLayout");
    LogCapture log;
    EXPECT_EQ("7 3 4,5 1 8", Describe(ReadCurrent(data, 0, "RenamedLayout")));
    EXPECT_EQ(0u, log.Entries().size());
}

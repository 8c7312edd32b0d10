/*
 * Checks the stream write by writing a script object into a byte buffer, then either reading it
 * back into a new instance of the same class or comparing the bytes with an expected hex string.
 * Write opens a StreamWriter over a MemoryCacheWriter, transfers the object and finishes. Read
 * opens a StreamReader over those bytes, transfers them into a newly constructed instance and
 * expects the reader to use up the whole buffer. Call and Invoke run script methods that fill an
 * object and describe its state as text, and that text is what the tests compare.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/ScriptFieldStreamRead.h"
#include "Runtime/Mono/Serialization/SerializationCommand.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"

namespace
{
// Returns the string result of a script method that takes no arguments. If the call throws or
// returns null, it returns the marker "<call failed>", so a failed call shows up as a mismatch in
// an expectation.
std::string Call(ScriptingObject* object, const char* method)
{
    ScriptingInvocation invocation(object, method);
    ScriptingObject* exception = nullptr;
    ScriptingString* text = invocation.InvokeReturnString(&exception);
    if (exception != nullptr || text == nullptr)
        return "<call failed>";
    return ScriptingStringToCoreString(text).c_str();
}

// ASSERT_EQ in a void helper returns only from this helper and not from the calling test, so a
// test still goes on after a failed Invoke.
void Invoke(ScriptingObject* object, const char* method)
{
    ScriptingInvocation invocation(object, method);
    ScriptingObject* exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_EQ(nullptr, exception) << method;
}

// The options go straight to the StreamWriter; the forms test passes
// kTransferSkipSerializationCallbacks here.
dynamic_array<uint8_t> Write(ScriptingObject* object, uint32_t options = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(options);
    writer.GetCachedWriter().Open(&memory);
    TransferScriptingObjectWrite(writer, object, ScriptingObjectGetClass(object), nullptr);
    // Finish closes the cached writer before the buffer is returned to the caller.
    writer.GetCachedWriter().Finish();
    return bytes;
}

ScriptingObject* Read(const char* className, dynamic_array<uint8_t>& bytes)
{
    ScriptingClass* klass = ScriptingHost::ChecksClass(className);
    ScriptingObject* target = NewConstructedScriptingObject(klass);
    MemoryCacheReader memory(bytes);
    StreamReader reader(0, kMemTempAlloc);
    // The reader covers the whole buffer from offset 0, and the value Close returns is expected to
    // equal the buffer size.
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    TransferScriptingObjectRead(reader, target, klass, nullptr);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
    return target;
}

// Writes each byte as two lower-case hex digits with no separators, so the bytes {0x01, 0xff} give
// "01ff"; digits has room for two characters and the terminator.
std::string Hex(const dynamic_array<uint8_t>& bytes)
{
    std::string text;
    char digits[4];
    for (uint8_t byte : bytes)
    {
        snprintf(digits, sizeof(digits), "%02x", byte);
        text += digits;
    }
    return text;
}
}

// Round trip: the object is filled, written and read into a fresh instance, and that copy must
// match the source both byte for byte and in its Describe text.
TEST(ScriptFieldStreamWrite, WhatIsWrittenReadsBackEqual)
{
    ScriptingObject* source = NewConstructedScriptingObject(ScriptingHost::ChecksClass("RoundTrip"));
    Invoke(source, "Fill");
    dynamic_array<uint8_t> bytes = Write(source);
    ScriptingObject* copy = Read("RoundTrip", bytes);
    // A second write of the copy gives the same bytes.
    EXPECT_EQ(Hex(bytes), Hex(Write(copy)));
    // The source's Describe text is also expected to contain "before=1".
    const std::string expected = Call(source, "Describe");
    EXPECT_EQ(expected, Call(copy, "Describe"));
    EXPECT_NE(std::string::npos, expected.find("before=1"));
    // The null element was written as a default instance and now holds one.
    EXPECT_NE(std::string::npos, expected.find("nodes=2:a,/0"));
}

// Writes with kTransferSkipSerializationCallbacks and compares the bytes with a fixed layout. The
// Describe text must then report "before=0", where the round trip, written without this option,
// expects "before=1". It must also report that both null fields are still null after the write.
TEST(ScriptFieldStreamWrite, FieldFormsTakeTheirBytesAndNullsStayNull)
{
    ScriptingObject* source = NewConstructedScriptingObject(ScriptingHost::ChecksClass("WriteForms"));
    Invoke(source, "Fill");
    const dynamic_array<uint8_t> bytes = Write(source, kTransferSkipSerializationCallbacks);
    EXPECT_EQ(
        // bool, padding, int 7
        "01000000" "07000000"
        // null int[]: a zero count, no padding
        "00000000"
        // List<int> of capacity 8 holding 3
        "03000000" "01000000" "02000000" "03000000"
        // bool[5], padding
        "05000000" "0100010001" "000000"
        // null string, "abc"
        "00000000" "03000000" "61626300"
        // a fixed buffer of three ints, whatever it holds
        "03000000" "09000000" "08000000" "07000000"
        // a null reference
        "00000000" "0000000000000000",
        Hex(bytes));
    EXPECT_EQ("nulls=True,True before=0", Call(source, "Describe"));
}

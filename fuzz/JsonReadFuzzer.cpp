// fuzz-jsonread: arbitrary bytes as a JSON text (cut at the first zero
// byte), parsed by copy and in place. Every member of the root, and the
// names "v" and "serializedVersion", is read into every primitive and engine
// value type, singly and as arrays, with and without the boolean and
// hexadecimal meta flags and the file-reference option.
//
// Whatever the text: nothing reads past it, deep or unclosed nesting never
// exhausts the call stack, boolean bytes hold 0 or 1, strings hold no zero
// byte, gradients keep 2 to 8 keys, and what the writer prints of the values
// read parses again.
//
// Seeds: valid, deep, unclosed and wrongly kinded documents, in
// "<executable>-corpus"; checked-in inputs in fuzz/corpus/jsonread. CTest
// replays both (JsonReadFuzzerCorpus).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/JSONRead.h"
#include "Runtime/Serialize/JSONValueTypes.h"
#include "Runtime/Serialize/JSONWrite.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// Prints what was broken and aborts, so libFuzzer keeps the input as a crash.
void Check(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "fuzz-jsonread: %s\n", what);
        abort();
    }
}

// One of every value the reader knows.
struct JsonFuzzValues
{
    int8_t i8 = 0;
    uint8_t u8 = 0;
    // Read with kJSONMetaBoolean, so CheckInvariants requires it to hold 0 or 1.
    uint8_t flag = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    // Read with kJSONMetaHex64 rather than as a plain number.
    int64_t hex = 0;
    float f = 0.0f;
    double d = 0.0;
    bool b = false;
    core::string s;
    Vector2f v2;
    Vector3f v3;
    Vector4f v4;
    Quaternionf q;
    ColorRGBAf color;
    ColorRGBA32 color32;
    Matrix4x4f matrix;
    AABB bounds;
    JSONInt2 i2 = {};
    JSONInt3 i3 = {};
    JSONBoundsInt boundsInt = {};
    JSONRect rect = {};
    JSONRectInt rectInt = {};
    JSONLayerMask mask = {};
    JSONPropertyName name = {};
    JSONRectOffset offset = {};
    PPtr<Object> reference;
    AnimationCurve curve;
    Gradient gradient;
    std::vector<int32_t> ints;
    std::vector<uint8_t> flags;
    std::vector<core::string> strings;
    dynamic_array<Vector3f> points{ kMemTempAlloc };
    std::vector<Gradient> gradients;

    // Transfers every field under the same member name, so one JSON member is tried as every value
    // type. As a template, it drives both the reader and the writer.
    template<class TransferFunction>
    void Run(TransferFunction& transfer, const char* member)
    {
        transfer.Transfer(i8, member);
        transfer.Transfer(u8, member);
        transfer.Transfer(flag, member, kJSONMetaBoolean);
        transfer.Transfer(i16, member);
        transfer.Transfer(u16, member);
        transfer.Transfer(i32, member);
        transfer.Transfer(u32, member);
        transfer.Transfer(i64, member);
        transfer.Transfer(u64, member);
        transfer.Transfer(hex, member, kJSONMetaHex64);
        transfer.Transfer(f, member);
        transfer.Transfer(d, member);
        transfer.Transfer(b, member);
        transfer.Transfer(s, member);
        transfer.Transfer(v2, member);
        transfer.Transfer(v3, member);
        transfer.Transfer(v4, member);
        transfer.Transfer(q, member);
        transfer.Transfer(color, member);
        transfer.Transfer(color32, member);
        transfer.Transfer(matrix, member);
        transfer.Transfer(bounds, member);
        transfer.Transfer(i2, member);
        transfer.Transfer(i3, member);
        transfer.Transfer(boundsInt, member);
        transfer.Transfer(rect, member);
        transfer.Transfer(rectInt, member);
        transfer.Transfer(mask, member);
        transfer.Transfer(name, member);
        transfer.Transfer(offset, member);
        transfer.Transfer(reference, member);
        transfer.Transfer(curve, member);
        transfer.Transfer(gradient, member);
        transfer.Transfer(ints, member);
        transfer.Transfer(flags, member, kJSONMetaBoolean);
        transfer.Transfer(strings, member);
        transfer.Transfer(points, member);
        transfer.Transfer(gradients, member);
    }

    // Called after all the reads. Single gradients must keep 2 to 8 colour and alpha keys; array
    // elements are checked for colour keys only.
    void CheckInvariants() const
    {
        Check(flag <= 1, "a boolean byte holds more than 0 or 1");
        for (uint8_t value : flags)
            Check(value <= 1, "a boolean array element holds more than 0 or 1");
        // An embedded zero makes strlen shorter than size: "a\0b" has size 3 but strlen 1.
        Check(strlen(s.c_str()) == s.size(), "a string holds a zero byte");
        for (const core::string& text : strings)
            Check(strlen(text.c_str()) == text.size(), "a string element holds a zero byte");
        Check(gradient.GetColorKeyCount() >= 2 && gradient.GetColorKeyCount() <= 8, "a gradient's colour key count is out of range");
        Check(gradient.GetAlphaKeyCount() >= 2 && gradient.GetAlphaKeyCount() <= 8, "a gradient's alpha key count is out of range");
        for (const Gradient& element : gradients)
            Check(element.GetColorKeyCount() >= 2 && element.GetColorKeyCount() <= 8, "a gradient element's key count is out of range");
    }
};

// Gives the reader a nested object with a type string, so the same fields are read again inside an
// object transfer.
struct JsonFuzzHolder
{
    JsonFuzzValues values;
    static const char* GetTypeString() { return "JsonFuzzHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { values.Run(transfer, "v"); }
};

void ReadEverything(const char* text, uint32_t options, bool inPlace)
{
    JSONRead reader(text, options, inPlace);
    JsonFuzzValues values;
    // The fixed names are tried even when the root is not an object.
    std::vector<std::string> names = { "v", "serializedVersion" };
    const JSONNode& root = reader.GetRoot();
    if (root.IsObject())
    {
        // Adds root member names until the list holds 16, so at most 14 come from the input, which
        // bounds the work for a wide root object.
        for (JSONNode::ConstMemberIterator member = root.MemberBegin(); member != root.MemberEnd() && names.size() < 16; ++member)
            names.push_back(std::string(member->name.GetString(), strnlen(member->name.GetString(), member->name.GetStringLength())));
    }
    for (const std::string& name : names)
        values.Run(reader, name.c_str());
    // These further reader entry points run over the same document after the member reads.
    reader.TransferSerializedVersion();
    reader.GetMember("v");
    JsonFuzzHolder holder;
    reader.Transfer(holder, "v");
    values.CheckInvariants();
    holder.values.CheckInvariants();

    // What the writer prints of it parses again.
    JSONWrite writer(options);
    // Writes back exactly what was read, so whatever the reader accepted reaches the writer.
    values.Run(writer, "v");
    writer.Transfer(holder, "holder");
    // Text printed with either flag value must parse again with the default options.
    for (uint32_t printFlags : { 0u, 1u })
    {
        core::string printed;
        writer.OutputToString(printed, printFlags);
        JSONRead again(printed.c_str(), 0);
        Check(again.IsParsed(), "printed text does not parse");
    }
}

void JsonReadFuzzWriteSeeds(const std::string& folder)
{
    std::vector<std::string> seeds = {
        "{\"v\":7,\"s\":\"text\",\"f\":1.5e3,\"n\":null,\"t\":true}",
        "{\"v\":{\"x\":1,\"y\":\"2\",\"z\":NaN,\"w\":-Infinity,\"r\":300,\"m_Bits\":32,\"serializedVersion\":\"2\"}}",
        "{\"v\":{\"serializedVersion\":1,\"key0\":{\"r\":255},\"m_NumColorKeys\":200,\"m_Curve\":[{\"time\":0},5]}}",
        "{\"v\":[1,2.5,\"3\",true,null,{},[]],\"hex\":\"0102030405060708\",\"short\":\"0\"}",
        "{\"v\":\"99999999999999999999\",\"big\":-1.7976931348623157e308,\"u\":18446744073709551615}",
        "{\"v\":{\"m_FileID\":3,\"m_PathID\":9223372036854775807,\"e10\":5,\"m_Center\":{\"x\":1}}}",
    };
    // 20000 arrays nested and closed inside "v". The next seed is 50000 unclosed brackets, and the
    // last has text after the root.
    std::string deep = "{\"v\":";
    for (int i = 0; i < 20000; ++i)
        deep += "[";
    for (int i = 0; i < 20000; ++i)
        deep += "]";
    seeds.push_back(deep + "}");
    seeds.push_back(std::string(50000, '['));
    seeds.push_back("{\"v\":1} trailing");
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        const std::string path = folder + "/seed" + std::to_string(i);
        if (FILE* out = fopen(path.c_str(), "wb"))
        {
            fwrite(seeds[i].data(), 1, seeds[i].size(), out);
            fclose(out);
        }
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv, JsonReadFuzzWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy adds a terminator, so c_str passes the input only up to its first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReadEverything(text.c_str(), 0, false);
    // A writable copy up to the first zero byte plus its terminator, because an in-place parse
    // works inside the buffer. For example, "ab\0cd" becomes 'a', 'b', 0.
    std::vector<char> buffer(text.c_str(), text.c_str() + strlen(text.c_str()) + 1);
    // The second pass turns on file references and skipping of marked members, and parses in
    // place.
    ReadEverything(buffer.data(), kJSONFileReferences | kJSONSkipMarkedMembers, true);
    return 0;
}

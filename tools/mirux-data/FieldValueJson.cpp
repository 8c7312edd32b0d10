/*
 * Converts between rapidjson values and FieldValue trees, with a type tree node deciding how each
 * part is read or written. FieldValueFromJson sets up a FieldJsonReader whose Read dispatches on
 * GetFieldShape to per-shape readers. Those readers check each leaf against its width, take hex
 * for raw bytes, and pass references to an optional FieldReferenceCheck. Records are matched to
 * children by name, and missing fields are filled from defaults or zeros. FieldValueToJson goes
 * the other way by value kind: it hex-encodes raw bytes and leaves out fields that
 * IsDataToolSecretField names.
 */
#include "FieldValueJson.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Lowercase only, so each reader first lowers 'A'..'F'; a digit's index in this string is its
// nibble value, and HexText uses the same table for output.
const char kHexDigits[] = "0123456789abcdef";

// The path starts empty and grows by ".name" or "[i]" as Read descends; it is cut back once a
// child succeeds. On failure it is left naming the field that failed, so Fail can quote it.
struct FieldJsonReader
{
    FieldReferenceCheck* check;
    std::string path;
    std::string* error;

    // Always returns false, so callers write "return Fail(...)"; a top-level error (empty path)
    // gets no field prefix.
    bool Fail(const std::string& message)
    {
        *error = path.empty() ? message : "field \"" + path + "\": " + message;
        return false;
    }

    bool Expected(const char* what, const rapidjson::Value& json)
    {
        return Fail(std::string("expected ") + what + ", found " + JsonKindName(json));
    }

    // Signed range for width w is -2^(8w-1)..2^(8w-1)-1, e.g. width 2 gives -32768..32767, and
    // unsigned is 0..2^(8w)-1, e.g. width 1 gives 0..255. Width 8 takes the type limits directly
    // because the shift would overflow. A negative number sent to an unsigned field fails because
    // IsUint64 is false.
    bool ReadInteger(const rapidjson::Value& json, FieldValue::Kind kind, int width, FieldValue& value)
    {
        if (!json.IsNumber())
            return Expected("an integer", json);
        // rapidjson stores a number written with a fraction or exponent as a double, so "3.0" is
        // rejected here even though its value is whole.
        if (!json.IsInt64() && !json.IsUint64())
            return Fail("expected an integer, found " + std::string(json.IsDouble() ? "a fraction or exponent" : "a number"));
        value.kind = kind;
        if (kind == FieldValue::kSigned)
        {
            const int64_t minimum = width == 8 ? INT64_MIN : -(int64_t(1) << (8 * width - 1));
            const int64_t maximum = width == 8 ? INT64_MAX : (int64_t(1) << (8 * width - 1)) - 1;
            if (!json.IsInt64() || json.GetInt64() < minimum || json.GetInt64() > maximum)
                return Fail("out of range for a " + std::to_string(8 * width) + "-bit signed integer");
            value.integer = json.GetInt64();
        }
        else
        {
            const uint64_t maximum = width == 8 ? UINT64_MAX : (uint64_t(1) << (8 * width)) - 1;
            if (!json.IsUint64() || json.GetUint64() > maximum)
                return Fail("out of range for a " + std::to_string(8 * width) + "-bit unsigned integer");
            value.unsignedInteger = json.GetUint64();
        }
        return true;
    }

    // Read only calls this for kFieldShapeLeaf nodes, which are known number types, so GetLeafKind
    // supplies kind and width. kSigned and kUnsigned fall through to ReadInteger.
    bool ReadLeaf(const TypeTreeIterator& node, const rapidjson::Value& json, FieldValue& value)
    {
        FieldValue::Kind kind;
        int width;
        GetLeafKind(node, kind, width);
        switch (kind)
        {
            case FieldValue::kBool:
                if (!json.IsBool())
                    return Expected("true or false", json);
                value.kind = kind;
                value.boolean = json.GetBool();
                return true;
            case FieldValue::kFloat:
            {
                if (!json.IsNumber())
                    return Expected("a number", json);
                const double number = json.GetDouble();
                // Halfway between the largest float and 2^128 rounds to infinity.
                const double limit = double(FLT_MAX) + std::ldexp(1.0, 103);
                // A finite number at or past the limit would become infinity when narrowed, so it
                // fails instead; anything below it rounds to the nearest float, at most FLT_MAX.
                if (std::isfinite(number) && std::fabs(number) >= limit)
                    return Fail("out of range for a float");
                value.kind = kind;
                value.single = float(number);
                return true;
            }
            case FieldValue::kDouble:
                if (!json.IsNumber())
                    return Expected("a number", json);
                value.kind = kind;
                value.real = json.GetDouble();
                return true;
            default:
                return ReadInteger(json, kind, width, value);
        }
    }

    // Needs exactly two hex digits per byte of the node, e.g. a 4-byte leaf takes "0a0b0c0d". A
    // negative byte size counts as zero, so only "" is accepted then.
    bool ReadBytes(const TypeTreeIterator& node, const rapidjson::Value& json, FieldValue& value)
    {
        const int32_t size = node.GetNode()->m_ByteSize;
        const size_t byteCount = size_t(size > 0 ? size : 0);
        if (!json.IsString())
            return Expected("a string of hex digits", json);
        const char* text = json.GetString();
        if (json.GetStringLength() != 2 * byteCount)
            return Fail("expected " + std::to_string(2 * byteCount) + " hex digits");
        value.kind = FieldValue::kBytes;
        value.text.resize(byteCount);
        for (size_t i = 0; i < 2 * byteCount; i++)
        {
            const char* digit = std::strchr(kHexDigits, text[i] >= 'A' && text[i] <= 'F' ? text[i] - 'A' + 'a' : text[i]);
            if (text[i] == '\0' || digit == nullptr)
                return Fail("expected hex digits");
            const unsigned nibble = unsigned(digit - kHexDigits);
            // An even index stores the high nibble and the odd index ORs in the low one, so "A1"
            // becomes the byte 0xa1.
            value.text[i / 2] = char((i % 2 == 0) ? nibble << 4 : (uint8_t(value.text[i / 2]) | nibble));
        }
        return true;
    }

    // Takes exactly the members "file" and "local". While each one is read, the path gets ".file"
    // or ".local" so a range error names the subfield.
    bool ReadReference(const TypeTreeIterator& node, const rapidjson::Value& json, FieldValue& value)
    {
        if (!json.IsObject())
            return Expected("a reference {\"file\": n, \"local\": id}", json);
        const rapidjson::Value* file = nullptr;
        const rapidjson::Value* local = nullptr;
        for (rapidjson::Value::ConstMemberIterator member = json.MemberBegin(); member != json.MemberEnd(); ++member)
        {
            const char* name = member->name.GetString();
            if (std::strcmp(name, "file") == 0)
                file = &member->value;
            else if (std::strcmp(name, "local") == 0)
                local = &member->value;
            else
                return Fail(std::string("a reference has only \"file\" and \"local\", not \"") + name + "\"");
        }
        if (file == nullptr || local == nullptr)
            return Fail("a reference needs both \"file\" and \"local\"");
        FieldValue number;
        const size_t pathLength = path.size();
        path += ".file";
        if (!ReadInteger(*file, FieldValue::kSigned, 4, number))
            return false;
        value.fileID = int32_t(number.integer);
        path.resize(pathLength);
        path += ".local";
        // The second child is m_PathID; an 8-byte one allows a 64-bit local identifier, and any
        // other size limits it to 32 bits.
        const int localWidth = node.FirstChild().Next().GetNode()->m_ByteSize == 8 ? 8 : 4;
        if (!ReadInteger(*local, FieldValue::kSigned, localWidth, number))
            return false;
        path.resize(pathLength);
        value.kind = FieldValue::kReference;
        value.integer = number.integer;
        // Checked only after both members parse, so a bad "local" is reported before a negative
        // file.
        if (value.fileID < 0)
            return Fail("a reference's file is 0 (this file) or the position of an external");
        std::string message;
        // The caller's check sees the reference node's type name, for example the PPtr type,
        // together with the parsed pair.
        if (check != nullptr && !check->CheckReference(node.Type(), value.fileID, value.integer, message))
            return Fail(message);
        return true;
    }

    // A raw byte block ("image data") may be given as one string of hex digits.
    bool ReadHexBytes(const TypeTreeIterator& element, const rapidjson::Value& json, FieldValue& value)
    {
        const char* text = json.GetString();
        const size_t length = json.GetStringLength();
        if (length % 2 != 0)
            return Fail("expected an even number of hex digits");
        value.kind = FieldValue::kArray;
        value.items.resize(length / 2);
        for (size_t i = 0; i < length; i += 2)
        {
            unsigned byte = 0;
            for (size_t k = 0; k < 2; k++)
            {
                const char c = text[i + k] >= 'A' && text[i + k] <= 'F' ? char(text[i + k] - 'A' + 'a') : text[i + k];
                const char* digit = c == '\0' ? nullptr : std::strchr(kHexDigits, c);
                if (digit == nullptr)
                    return Fail("expected hex digits");
                byte = byte << 4 | unsigned(digit - kHexDigits);
            }
            const rapidjson::Value number(byte);
            if (!Read(element, number, nullptr, value.items[i / 2]))
                return false;
        }
        return true;
    }

    // The hex-string form is taken only when the node's type is "TypelessData"; every other array
    // needs a JSON array. Elements are read in order into items sized up front.
    bool ReadArray(const TypeTreeIterator& node, const rapidjson::Value& json, FieldValue& value)
    {
        const TypeTreeIterator element = GetArrayElement(GetArrayNode(node));
        if (json.IsString() && TypeTreeStringEquals(node.Type(), "TypelessData") && !element.IsNull())
            return ReadHexBytes(element, json, value);
        if (!json.IsArray())
            return Expected("an array", json);
        if (element.IsNull())
            return Fail("the type tree's array has no element");
        value.kind = FieldValue::kArray;
        value.items.resize(json.Size());
        const size_t pathLength = path.size();
        for (rapidjson::SizeType i = 0; i < json.Size(); i++)
        {
            path += "[" + std::to_string(i) + "]";
            // Array elements get no defaults, so any record fields missing inside an element are
            // zero-filled.
            if (!Read(element, json[i], nullptr, value.items[i]))
                return false;
            path.resize(pathLength);
        }
        return true;
    }

    // The first pass rejects any member name the node lacks before any value is built, and puts
    // that name into the path. The second pass walks children in tree order, so items always match
    // the tree whatever order the JSON keys come in.
    bool ReadRecord(const TypeTreeIterator& node, const rapidjson::Value& json, const FieldValue* defaults, FieldValue& value)
    {
        if (!json.IsObject())
            return Expected("an object of fields", json);
        const size_t pathLength = path.size();
        for (rapidjson::Value::ConstMemberIterator member = json.MemberBegin(); member != json.MemberEnd(); ++member)
        {
            bool known = false;
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull() && !known; child = child.Next())
                known = std::strcmp(child.Name(), member->name.GetString()) == 0;
            if (!known)
            {
                path += (path.empty() ? "" : ".") + std::string(member->name.GetString(), member->name.GetStringLength());
                return Fail(std::string("no such field in ") + node.Type());
            }
        }
        value.kind = FieldValue::kRecord;
        size_t index = 0;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next(), index++)
        {
            // Defaults are matched by child index, so they only line up when they were made from
            // this same node.
            const FieldValue* childDefault = defaults != nullptr && defaults->kind == FieldValue::kRecord && index < defaults->items.size()
                ? &defaults->items[index] : nullptr;
            // If a key appears twice, FindMember returns its first occurrence.
            rapidjson::Value::ConstMemberIterator member = json.FindMember(child.Name());
            if (member == json.MemberEnd())
            {
                // A missing field does not extend the path, because nothing is parsed for it.
                value.items.push_back(childDefault != nullptr ? *childDefault : ZeroFieldValue(child));
                continue;
            }
            path += (path.empty() ? "" : ".") + std::string(child.Name());
            value.items.emplace_back();
            if (!Read(child, member->value, childDefault, value.items.back()))
                return false;
            path.resize(pathLength);
        }
        return true;
    }

    // Resetting first keeps fields from an earlier use of the value from leaking into kinds that
    // set only some members.
    bool Read(const TypeTreeIterator& node, const rapidjson::Value& json, const FieldValue* defaults, FieldValue& value)
    {
        value = FieldValue();
        switch (GetFieldShape(node))
        {
            case kFieldShapeLeaf:
                return ReadLeaf(node, json, value);
            case kFieldShapeBytes:
                return ReadBytes(node, json, value);
            case kFieldShapeString:
                if (!json.IsString())
                    return Expected("a string", json);
                value.kind = FieldValue::kString;
                value.text.assign(json.GetString(), json.GetStringLength());
                return true;
            case kFieldShapeReference:
                return ReadReference(node, json, value);
            case kFieldShapeArray:
            case kFieldShapeWrappedArray:
                return ReadArray(node, json, value);
            case kFieldShapeRecord:
                return ReadRecord(node, json, defaults, value);
        }
        return false;
    }
};

// Writes two lowercase digits per byte, high nibble first, so the bytes 0x0a 0xff become "0aff";
// ReadBytes reads this back.
std::string HexText(const std::string& bytes)
{
    std::string text;
    for (char c : bytes)
    {
        text.push_back(kHexDigits[(uint8_t(c) >> 4) & 0xF]);
        text.push_back(kHexDigits[uint8_t(c) & 0xF]);
    }
    return text;
}
}

// The reader starts with an empty path, so errors at the top level have no field prefix; check may
// be null, which skips reference checking.
bool FieldValueFromJson(const TypeTreeIterator& node, const rapidjson::Value& json, const FieldValue* defaults,
    FieldReferenceCheck* check, FieldValue& value, std::string& error)
{
    FieldJsonReader reader{ check, std::string(), &error };
    return reader.Read(node, json, defaults, value);
}

// Gives phrases used in "expected X, found Y" messages; any value not matched earlier is an
// object.
const char* JsonKindName(const rapidjson::Value& json)
{
    if (json.IsNull())
        return "null";
    if (json.IsBool())
        return "true or false";
    if (json.IsNumber())
        return "a number";
    if (json.IsString())
        return "a string";
    if (json.IsArray())
        return "an array";
    return "an object";
}

// Exact, case-sensitive match on the field name only, at any depth of the tree.
bool IsDataToolSecretField(const char* name)
{
    // Credentials stored in data are never printed; a build from the dump
    // leaves them at their defaults.
    return strcmp(name, "m_AuthToken") == 0;
}

// Dispatches on the value's kind, not the node's shape. The node is used only to find an array's
// element node and a record's child names.
JsonText FieldValueToJson(const TypeTreeIterator& node, const FieldValue& value)
{
    switch (value.kind)
    {
        case FieldValue::kBool:
            return JsonText::Bool(value.boolean);
        case FieldValue::kSigned:
            return JsonText::Integer(value.integer);
        case FieldValue::kUnsigned:
            return JsonText::Unsigned(value.unsignedInteger);
        case FieldValue::kFloat:
            return JsonText::Float(value.single);
        case FieldValue::kDouble:
            return JsonText::Double(value.real);
        case FieldValue::kBytes:
            return JsonText::String(HexText(value.text));
        case FieldValue::kString:
            return JsonText::String(value.text);
        case FieldValue::kReference:
        {
            JsonText reference = JsonText::Object();
            // Uses the same member names that ReadReference requires, so a reference written here
            // reads back.
            reference.Set("file", JsonText::Integer(value.fileID));
            reference.Set("local", JsonText::Integer(value.integer));
            return reference;
        }
        case FieldValue::kArray:
        {
            const TypeTreeIterator element = GetArrayElement(GetArrayNode(node));
            JsonText array = JsonText::Array();
            for (const FieldValue& item : value.items)
                array.Add(FieldValueToJson(element, item));
            return array;
        }
        case FieldValue::kRecord:
            break;
    }
    JsonText record = JsonText::Object();
    size_t index = 0;
    // Children and items are paired by index and the loop stops at whichever list runs out first.
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull() && index < value.items.size(); child = child.Next(), index++)
    {
        if (!IsDataToolSecretField(child.Name()))
            record.Set(child.Name(), FieldValueToJson(child, value.items[index]));
    }
    return record;
}

/*
 * Builds a JSON document as a tree of rapidjson nodes drawn from a pool allocator, then prints
 * that tree as text. JSONWrite::TransferMember hands each member a temporary node. The value
 * writers here overwrite that node through SetNode, and Attach moves it into its parent array or
 * object. Meta flags stacked on the writer select the encoding of 8-bit and 64-bit integers.
 * Printing walks the finished tree with an explicit stack and feeds either the compact or the
 * indented rapidjson writer.
 */
#include "Runtime/Serialize/JSONWrite.h"

#include <cstdio>
#include <cstring>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/JSONRead.h"
#include "Runtime/Utilities/Format.h"

namespace
{

// The output text grows through the temporary block allocator, not the document's pool.
typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONTempAllocator> JSONTextBuffer;

template<class Assign>
void SetNode(JSONWrite& writer, const Assign& assign)
{
    JSONNode* node = writer.GetCurrentNode();
    // A null current node means the value has nowhere to go, so it is dropped without error.
    if (node == nullptr)
        return;
    // The node may already hold something, such as the empty object TransferMember starts it with.
    // It is released from the pool before the new value is assigned.
    JSONValue::Free(*node, writer.GetAllocator());
    assign(*node);
}

// Walks the document with a stack of its own: the printer's depth is the
// heap's, not the call stack's.
template<class Handler>
void EmitDocument(const JSONNode& root, Handler& handler)
{
    // node is the object or array being printed, and next is the index of its next member or
    // element. Together they make up the state a recursive call would otherwise keep.
    struct Frame
    {
        const JSONNode* node;
        rapidjson::SizeType next;
    };
    dynamic_array<Frame> frames(kMemTempAlloc);
    // Scalars are printed at once. Objects and arrays print only their opening bracket and push a
    // frame, and the loop below prints their children.
    auto emit = [&](const JSONNode& value) {
        switch (value.GetType())
        {
            case rapidjson::kNullType: handler.Null(); break;
            case rapidjson::kFalseType: handler.Bool(false); break;
            case rapidjson::kTrueType: handler.Bool(true); break;
            case rapidjson::kStringType: handler.String(value.GetString(), value.GetStringLength(), false); break;
            case rapidjson::kNumberType:
                // Doubles are tested first so that floats keep their fractional form. Integers
                // then take the first kind that fits: 3 prints as Int, and 3000000000 as Uint.
                if (value.IsDouble())
                    handler.Double(value.GetDouble());
                else if (value.IsInt())
                    handler.Int(value.GetInt());
                else if (value.IsUint())
                    handler.Uint(value.GetUint());
                else if (value.IsInt64())
                    handler.Int64(value.GetInt64());
                else
                    handler.Uint64(value.GetUint64());
                break;
            case rapidjson::kObjectType:
                handler.StartObject();
                frames.push_back(Frame{ &value, 0 });
                break;
            case rapidjson::kArrayType:
                handler.StartArray();
                frames.push_back(Frame{ &value, 0 });
                break;
        }
    };
    emit(root);
    while (!frames.empty())
    {
        // The reference is fetched again on every pass because emit may push a frame and
        // reallocate the array.
        Frame& frame = frames.back();
        const JSONNode& node = *frame.node;
        if (node.IsObject())
        {
            // Once every member has been printed, the object is closed with its member count and
            // its frame is dropped.
            if (frame.next == node.MemberCount())
            {
                handler.EndObject(node.MemberCount());
                frames.pop_back();
                continue;
            }
            const JSONNode::Member& member = *(node.MemberBegin() + frame.next);
            ++frame.next;
            handler.Key(member.name.GetString(), member.name.GetStringLength(), false);
            // May grow the frame array: nothing of `frame` is used after this.
            emit(member.value);
        }
        else
        {
            if (frame.next == node.Size())
            {
                handler.EndArray(node.Size());
                frames.pop_back();
                continue;
            }
            // Arrays have no keys, so only the element is printed.
            const JSONNode& element = node[frame.next];
            ++frame.next;
            emit(element);
        }
    }
}
}

// The document root starts as an object, and the current node points at it, so top-level Transfer
// calls add members to the root.
JSONWrite::JSONWrite(uint32_t options)
    : m_Options(options)
    , m_MetaFlags(kMemTempAlloc)
    , m_CurrentNode(nullptr)
    , m_Allocator(kJSONPoolChunkBytes, &m_BlockSource)
    , m_Document(rapidjson::kObjectType, &m_Allocator, kJSONParserStackBytes, &m_BlockSource)
{
    m_MetaFlags.reserve(kJSONStackReserve);
    // The base entry 0 keeps m_MetaFlags from ever being empty, so GetMetaFlags and the OR with
    // back() in TransferMember always have an entry to read.
    m_MetaFlags.push_back(0);
    m_CurrentNode = &m_Document;
}

// The pool frees every node and string in one sweep after the document.
JSONWrite::~JSONWrite() = default;

// Arrays append the value and ignore the name. Objects add it under the name, with a null name
// becoming the empty key. Any other parent, or a null one, reports an unexpected node type and the
// value is not attached.
void JSONWrite::Attach(JSONNode* parent, JSONNode& value, const char* name)
{
    if (parent != nullptr && parent->IsArray())
    {
        parent->PushBack(value, m_Allocator);
        return;
    }
    if (parent != nullptr && parent->IsObject())
    {
        JSONNode key;
        JSONValue::SetString(key, name != nullptr ? name : "", name != nullptr ? strlen(name) : 0, m_Allocator);
        JSONValue::AddMember(*parent, key, value, m_Allocator);
        return;
    }
    JSONRead::ReportUnexpectedNodeType();
}

void JSONWrite::TransferSerializedVersion(int version)
{
    // 16 bytes holds any int in decimal along with its sign and terminator.
    char text[16];
    const int length = snprintf(text, sizeof(text), "%d", version);
    JSONNode value;
    JSONValue::SetString(value, text, size_t(length), m_Allocator);
    // The version is attached as a string member of the current node, so JSONRect writes
    // "serializedVersion":"2" ahead of its fields.
    Attach(m_CurrentNode, value, "serializedVersion");
}

void JSONWrite::TransferStringValue(const char* text)
{
    // As in SetNode, a null current node drops the text.
    if (m_CurrentNode == nullptr)
        return;
    JSONValue::Free(*m_CurrentNode, m_Allocator);
    JSONValue::SetString(*m_CurrentNode, text != nullptr ? text : "", text != nullptr ? strlen(text) : 0, m_Allocator);
}

void JSONWrite::OutputToString(core::string& destination, uint32_t flags) const
{
    JSONTempAllocator blocks;
    JSONTextBuffer buffer(&blocks);
    // Only bit 0x1 is examined. Both branches walk the same tree, and they differ only in the
    // printer used.
    if ((flags & 0x1) != 0)
    {
        rapidjson::PrettyWriter<JSONTextBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONTempAllocator> printer(
            buffer, &blocks);
        printer.SetIndent(' ', 4);
        EmitDocument(m_Document, printer);
    }
    else
    {
        rapidjson::Writer<JSONTextBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONTempAllocator> printer(
            buffer, &blocks);
        EmitDocument(m_Document, printer);
    }
    // The buffer's own size is used as the length, so the copy does not depend on a terminator.
    destination.assign(buffer.GetString(), buffer.GetSize());
}

// --- Value writers -------------------------------------------------------------

void JSONWriteValue(JSONWrite& writer, const int8_t& value) { SetNode(writer, [&](JSONNode& node) { node.SetInt(value); }); }
void JSONWriteValue(JSONWrite& writer, const int16_t& value) { SetNode(writer, [&](JSONNode& node) { node.SetInt(value); }); }
void JSONWriteValue(JSONWrite& writer, const int32_t& value) { SetNode(writer, [&](JSONNode& node) { node.SetInt(value); }); }
void JSONWriteValue(JSONWrite& writer, const uint16_t& value) { SetNode(writer, [&](JSONNode& node) { node.SetUint(value); }); }
void JSONWriteValue(JSONWrite& writer, const uint32_t& value) { SetNode(writer, [&](JSONNode& node) { node.SetUint(value); }); }
void JSONWriteValue(JSONWrite& writer, const bool& value) { SetNode(writer, [&](JSONNode& node) { node.SetBool(value); }); }
void JSONWriteValue(JSONWrite& writer, const double& value) { SetNode(writer, [&](JSONNode& node) { node.SetDouble(value); }); }
// Floats are stored as doubles. That is why 1.0f prints as 1.0 and not as an integer.
void JSONWriteValue(JSONWrite& writer, const float& value)
{
    SetNode(writer, [&](JSONNode& node) { node.SetDouble(double(value)); });
}

// Under kJSONMetaBoolean, any nonzero byte is written as true and 0 as false. Otherwise the byte
// is written as an unsigned number from 0 to 255.
void JSONWriteValue(JSONWrite& writer, const uint8_t& value)
{
    const bool asBoolean = (writer.GetMetaFlags() & kJSONMetaBoolean) != 0;
    SetNode(writer, [&](JSONNode& node) {
        if (asBoolean)
            node.SetBool(value != 0);
        else
            node.SetUint(value);
    });
}

namespace
{
template<class Integer>
void WriteInteger64(JSONWrite& writer, Integer value)
{
    // Without kJSONMetaHex64, the value is stored as a JSON number of matching signedness.
    if ((writer.GetMetaFlags() & kJSONMetaHex64) == 0)
    {
        SetNode(writer, [&](JSONNode& node) {
            if (std::is_signed<Integer>::value)
                node.SetInt64(int64_t(value));
            else
                node.SetUint64(uint64_t(value));
        });
        return;
    }
    // The bytes in memory order, two lower-case digits each.
    char digits[16];
    // Eight bytes give exactly 16 digits and no terminator. The explicit length of 16 passed to
    // SetString is what keeps this buffer from needing one.
    BytesToHex(&value, sizeof(value), digits);
    SetNode(writer, [&](JSONNode& node) { JSONValue::SetString(node, digits, sizeof(digits), writer.GetAllocator()); });
}
}

void JSONWriteValue(JSONWrite& writer, const int64_t& value) { WriteInteger64(writer, value); }
void JSONWriteValue(JSONWrite& writer, const uint64_t& value) { WriteInteger64(writer, value); }

void JSONWriteValue(JSONWrite& writer, const core::string& value)
{
    // strlen cuts the text at its first zero byte, so any bytes after an embedded zero are not
    // written.
    const char* text = value.c_str();
    SetNode(writer, [&](JSONNode& node) { JSONValue::SetString(node, text, strlen(text), writer.GetAllocator()); });
}

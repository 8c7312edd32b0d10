// JSONRead: parses a text into a document and hands members back by name.
// A missing member leaves its destination untouched; a member of another kind
// is converted (below); a text that does not parse reads nothing and reports
// nothing. The parser is iterative and nothing here walks a document's depth
// recursively, so deep or unclosed nesting costs heap, never call stack.
//
//   JSONRead reader(text, 0);
//   int32_t count = 0;
//   reader.Transfer(count, "count");
//   if (reader.DidReadLastProperty()) ...
//
// Conversions from a node of another kind:
//   32-bit integers: a non-integer number goes through unsigned 32 bits
//     (fraction dropped, negative and NaN give 0, 2^32 and above saturate)
//     and is taken as signed; a string gives its leading decimal integer
//     (saturating at 64 bits, then cut to 32); anything else 0. 8- and 16-bit
//     values read as 32-bit ones, then cut to their width.
//   64-bit integers: the integer the node holds, a double saturated, under
//     kJSONMetaHex64 a string's first 16 hexadecimal digits; otherwise 0.
//   float: a number narrowed (beyond float range: infinity), a string's
//     leading decimal number; double: the same, widened.
//   bool: true, false, "true" in any case, a nonzero number.
//   string: text, "true"/"false", integers in decimal, doubles as "%f"; null,
//     objects and arrays give the empty string.
//
// Threading: a reader belongs to one thread.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/JSONNode.h"

class JSONRead;

// The value readers: each reads the reader's current node into the value.
void JSONReadValue(JSONRead& reader, int8_t& value);
void JSONReadValue(JSONRead& reader, uint8_t& value);
void JSONReadValue(JSONRead& reader, int16_t& value);
void JSONReadValue(JSONRead& reader, uint16_t& value);
void JSONReadValue(JSONRead& reader, int32_t& value);
void JSONReadValue(JSONRead& reader, uint32_t& value);
void JSONReadValue(JSONRead& reader, int64_t& value);
void JSONReadValue(JSONRead& reader, uint64_t& value);
void JSONReadValue(JSONRead& reader, float& value);
void JSONReadValue(JSONRead& reader, double& value);
void JSONReadValue(JSONRead& reader, bool& value);
void JSONReadValue(JSONRead& reader, core::string& value);

// The type names renamed members are registered under.
inline const char* JSONReadTypeName(const int8_t*) { return "SInt8"; }
inline const char* JSONReadTypeName(const uint8_t*) { return "UInt8"; }
inline const char* JSONReadTypeName(const int16_t*) { return "SInt16"; }
inline const char* JSONReadTypeName(const uint16_t*) { return "UInt16"; }
inline const char* JSONReadTypeName(const int32_t*) { return "int"; }
inline const char* JSONReadTypeName(const uint32_t*) { return "unsigned int"; }
inline const char* JSONReadTypeName(const int64_t*) { return "SInt64"; }
inline const char* JSONReadTypeName(const uint64_t*) { return "UInt64"; }
inline const char* JSONReadTypeName(const float*) { return "float"; }
inline const char* JSONReadTypeName(const double*) { return "double"; }
inline const char* JSONReadTypeName(const bool*) { return "bool"; }
inline const char* JSONReadTypeName(const core::string*) { return "string"; }

template<class T>
typename std::enable_if<std::is_enum<T>::value, const char*>::type JSONReadTypeName(const T*)
{
    return JSONReadTypeName(static_cast<const typename std::underlying_type<T>::type*>(nullptr));
}
template<class T>
typename std::enable_if<std::is_class<T>::value, const char*>::type JSONReadTypeName(const T*)
{
    return T::GetTypeString();
}

template<class T>
typename std::enable_if<std::is_enum<T>::value>::type JSONReadValue(JSONRead& reader, T& value)
{
    typename std::underlying_type<T>::type number = static_cast<typename std::underlying_type<T>::type>(value);
    JSONReadValue(reader, number);
    value = static_cast<T>(number);
}

// Serialized classes read their own members through their Transfer template.
template<class T>
typename std::enable_if<std::is_class<T>::value>::type JSONReadValue(JSONRead& reader, T& value)
{
    value.Transfer(reader);
}

// The node conversions the value readers use, for callers that hold a node.
int32_t JSONNodeToInt32(const JSONNode& node);
uint32_t JSONNodeToUInt32(const JSONNode& node);
int64_t JSONNodeToInt64(const JSONNode& node, bool hexadecimal);
uint64_t JSONNodeToUInt64(const JSONNode& node, bool hexadecimal);
float JSONNodeToFloat(const JSONNode& node);
double JSONNodeToDouble(const JSONNode& node);
bool JSONNodeToBool(const JSONNode& node);
void JSONNodeToString(const JSONNode& node, core::string& text);

class JSONRead
{
public:
    // Parses the zero-terminated text. Without inPlace the strings are copied
    // and the text is not kept; with it the caller's buffer is parsed in
    // place, altered, and must outlive the reader.
    JSONRead(const char* text, uint32_t options = 0, bool inPlace = false);
    ~JSONRead();
    enum { kIndexedMemberCount = 32 };
    JSONRead(const JSONRead&) = delete;
    JSONRead& operator=(const JSONRead&) = delete;

    // The generic pass interface of serialized classes.
    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    void SetVersion(int version) { m_CurrentTypeVersion = version; }
    bool IsVersionSmallerOrEqual(int version) { return TransferSerializedVersion() <= version; }
    void Align() {}

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferMember(name, JSONReadTypeName(static_cast<const T*>(nullptr)), metaFlags, [&]() { JSONReadValue(*this, data); });
    }
    template<class T>
    void Transfer(dynamic_array<T>& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferMember(name, "vector", metaFlags, [&]() { ReadElements(data); });
    }
    template<class T, class Allocator>
    void Transfer(std::vector<T, Allocator>& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferMember(name, "vector", metaFlags, [&]() { ReadElements(data); });
    }

    // A member read by `read` from the current node when it is found.
    template<class Read>
    void TransferMember(const char* name, const char* typeName, uint32_t metaFlags, Read&& read)
    {
        m_DidReadLastProperty = false;
        if ((metaFlags & kJSONMetaSkippable) != 0 && (m_Options & kJSONSkipMarkedMembers) != 0)
            return;
        if (m_CurrentNode == nullptr || !m_CurrentNode->IsObject())
            return;
        const JSONNode* member = FindMember(*m_CurrentNode, name);
        const JSONNode* parent = m_CurrentNode;
        const char* parentTypeName = m_CurrentTypeName;
        m_CurrentNode = member;
        m_CurrentTypeName = typeName;
        if (member != nullptr)
        {
            m_Versions.Push(VersionEntry{ -1, metaFlags | m_Versions.Top().metaFlags });
            read();
            m_DidReadLastProperty = true;
            m_Versions.Pop();
        }
        m_CurrentNode = parent;
        m_CurrentTypeName = parentTypeName;
    }

    // Reads every element of the current node, an array, into `elements`
    // (resized to its length; a null node empties it). Another kind logs
    // "Unexpected node type." and leaves `elements` as it was; false then.
    template<class Array>
    bool ReadElements(Array& elements)
    {
        typedef typename std::remove_reference<decltype(elements[0])>::type Element;
        if (m_CurrentNode->IsNull())
        {
            elements.resize(0);
            return true;
        }
        if (!m_CurrentNode->IsArray())
        {
            ReportUnexpectedNodeType();
            return false;
        }
        const JSONNode* array = m_CurrentNode;
        const char* arrayTypeName = m_CurrentTypeName;
        const uint32_t flags = m_Versions.Top().metaFlags;
        elements.resize(array->Size());
        for (rapidjson::SizeType i = 0; i < array->Size(); ++i)
        {
            m_CurrentNode = &(*array)[i];
            m_CurrentTypeName = JSONReadTypeName(static_cast<const Element*>(nullptr));
            // Each element asks for its own version.
            m_Versions.Push(VersionEntry{ -1, flags });
            JSONReadValue(*this, elements[i]);
            m_Versions.Pop();
        }
        m_CurrentNode = array;
        m_CurrentTypeName = arrayTypeName;
        return true;
    }

    // The version of the type being read: "serializedVersion" of its node
    // (a number or a string), 1 when absent; asked once per member transfer.
    int TransferSerializedVersion();

    // The first member of the current node with exactly this name, or null.
    const JSONNode* GetMember(const char* name);
    // Exact lookup on the node, then the former names registered for (the
    // current type name, name), in order.
    const JSONNode* FindMember(const JSONNode& node, const char* name);

    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    uint32_t GetFlags() const { return m_Options; }
    uint32_t GetMetaFlags() const { return m_Versions.Top().metaFlags; }
    const JSONNode* GetCurrentNode() const { return m_CurrentNode; }
    void SetCurrentNode(const JSONNode* node) { m_CurrentNode = node; }
    const char* GetCurrentTypeName() const { return m_CurrentTypeName; }
    void SetCurrentTypeName(const char* typeName) { m_CurrentTypeName = typeName; }
    const JSONNode& GetRoot() const { return m_Document; }
    // Whether the text parsed (its root is a value).
    bool IsParsed() const { return !m_Document.IsNull(); }

    // Logs "Unexpected node type." as an error.
    static void ReportUnexpectedNodeType();

private:
    struct VersionEntry
    {
        int32_t version;
        uint32_t metaFlags;
    };

    // Objects of many members are looked up through a hash index of their
    // names, built on first use; the first member of a name wins, as in a
    // walk from the front.
    struct MemberIndex;
    const JSONNode* ExactMember(const JSONNode& node, const char* name, size_t length);
    const MemberIndex& IndexOf(const JSONNode& object);

    uint32_t m_Options;
    int32_t m_CurrentTypeVersion;
    const char* m_CurrentTypeName;
    bool m_DidReadLastProperty;
    const JSONNode* m_CurrentNode;
    JSONNodeStack<VersionEntry> m_Versions;
    // Outer nodes the version is also looked up in; nothing pushes onto it yet.
    JSONNodeStack<const JSONNode*> m_Parents;
    // The next element an exact lookup on an array answers.
    uint32_t m_ElementCounter;
    dynamic_array<MemberIndex*> m_Indices;
    JSONTempAllocator m_BlockSource;
    JSONPoolAllocator m_Allocator;
    JSONDocument m_Document;
};

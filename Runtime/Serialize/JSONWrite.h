// JSONWrite: builds a JSON document member by member and prints it. Each
// member is written whole into a temporary node and then moved into its
// parent, so members appear in the order they were transferred; a container's
// meta flags hold for everything inside it.
//
//   JSONWrite writer(0);
//   int32_t count = 3;
//   writer.Transfer(count, "count");
//   core::string text;
//   writer.OutputToString(text);          // {"count":3}
//
// Value encodings: integers as numbers (64-bit ones as 16 hexadecimal digits
// under kJSONMetaHex64), 8-bit values as true or false under kJSONMetaBoolean,
// floats widened to double and printed in the shortest form that reads back
// (NaN and infinities as the words NaN, Infinity, -Infinity), strings up to
// their first zero byte. Engine value types: JSONValueTypes.h.
//
// Threading: a writer belongs to one thread.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/JSONNode.h"

class JSONWrite;

// The value writers: each turns the writer's current node into the value.
void JSONWriteValue(JSONWrite& writer, const int8_t& value);
void JSONWriteValue(JSONWrite& writer, const uint8_t& value);
void JSONWriteValue(JSONWrite& writer, const int16_t& value);
void JSONWriteValue(JSONWrite& writer, const uint16_t& value);
void JSONWriteValue(JSONWrite& writer, const int32_t& value);
void JSONWriteValue(JSONWrite& writer, const uint32_t& value);
void JSONWriteValue(JSONWrite& writer, const int64_t& value);
void JSONWriteValue(JSONWrite& writer, const uint64_t& value);
void JSONWriteValue(JSONWrite& writer, const float& value);
void JSONWriteValue(JSONWrite& writer, const double& value);
void JSONWriteValue(JSONWrite& writer, const bool& value);
void JSONWriteValue(JSONWrite& writer, const core::string& value);

// Enumerations are written as their underlying integer.
template<class T>
typename std::enable_if<std::is_enum<T>::value>::type JSONWriteValue(JSONWrite& writer, const T& value)
{
    const typename std::underlying_type<T>::type number = static_cast<typename std::underlying_type<T>::type>(value);
    JSONWriteValue(writer, number);
}

// Serialized classes write their own members through their Transfer template.
template<class T>
typename std::enable_if<std::is_class<T>::value>::type JSONWriteValue(JSONWrite& writer, const T& value);

class JSONWrite
{
public:
    explicit JSONWrite(uint32_t options = 0);
    ~JSONWrite();
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    // The generic pass interface of serialized classes.
    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    // A version above 1 is written as "serializedVersion".
    void SetVersion(int version)
    {
        if (version > 1)
            TransferSerializedVersion(version);
    }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    void Align() {}

    // One member (written when the options allow it).
    template<class T>
    void Transfer(const T& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferMember(name, metaFlags, [&]() { JSONWriteValue(*this, data); });
    }
    template<class T>
    void Transfer(const dynamic_array<T>& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferMember(name, metaFlags, [&]() { WriteElements(data.begin(), data.end()); });
    }
    template<class T, class Allocator>
    void Transfer(const std::vector<T, Allocator>& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferMember(name, metaFlags, [&]() { WriteElements(data.data(), data.data() + data.size()); });
    }
    // Elements written in place from [begin, end) as an array member.
    template<class T>
    void TransferArray(const T* begin, const T* end, const char* name, uint32_t metaFlags = 0)
    {
        TransferMember(name, metaFlags, [&]() { WriteElements(begin, end); });
    }

    // A member whose value `write` puts into the current node (a fresh empty
    // object when it starts).
    template<class Write>
    void TransferMember(const char* name, uint32_t metaFlags, Write&& write)
    {
        if ((metaFlags & kJSONMetaSkippable) != 0 && (m_Options & kJSONSkipMarkedMembers) != 0)
            return;
        m_MetaFlags.push_back(metaFlags | m_MetaFlags.back());
        JSONNode* parent = m_CurrentNode;
        JSONNode temporary(rapidjson::kObjectType);
        m_CurrentNode = &temporary;
        write();
        if (m_CurrentNode != nullptr)
            Attach(parent, temporary, name);
        m_MetaFlags.pop_back();
        m_CurrentNode = parent;
    }

    // Adds "serializedVersion" (the version as a string) to the current node.
    void TransferSerializedVersion(int version);
    // The current node becomes a copy of the text.
    void TransferStringValue(const char* text);
    // Bit 0x1 of flags: the indented form (four spaces per level).
    void OutputToString(core::string& destination, uint32_t flags = 0) const;

    uint32_t GetFlags() const { return m_Options; }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back(); }
    JSONNode* GetCurrentNode() { return m_CurrentNode; }
    void SetCurrentNode(JSONNode* node) { m_CurrentNode = node; }
    JSONNode& GetRoot() { return m_Document; }
    JSONPoolAllocator& GetAllocator() { return m_Allocator; }

private:
    template<class T>
    void WriteElements(const T* begin, const T* end)
    {
        m_CurrentNode->SetArray();
        for (const T* element = begin; element != end; ++element)
            Transfer(*element, "data");
    }
    void Attach(JSONNode* parent, JSONNode& value, const char* name);

    uint32_t m_Options;
    dynamic_array<uint32_t> m_MetaFlags;
    JSONNode* m_CurrentNode;
    JSONTempAllocator m_BlockSource;
    JSONPoolAllocator m_Allocator;
    JSONDocument m_Document;
};

template<class T>
typename std::enable_if<std::is_class<T>::value>::type JSONWriteValue(JSONWrite& writer, const T& value)
{
    // Transfer templates take their data by reference; writing leaves it as it was.
    const_cast<T&>(value).Transfer(writer);
}

// The JSON document model behind JSONWrite and JSONRead: RapidJSON values
// over a pool of the engine's temporary memory, and the few operations on
// them the engine wraps (freeing a node without recursion, reading a number
// as a double, copied strings, member append, the transfers' stacks).
//
// The pool hands out nodes, member tables and copied strings and frees them
// all at once when the document goes, so tearing a document down never visits
// its nodes: a text nested 100,000 levels deep costs no stack to destroy.
//
// Threading: a document and its pool belong to one thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Printing NaN and infinities as words; set before any RapidJSON header so the
// indenting writer, which takes its base's default flags, prints them too.
#ifndef RAPIDJSON_WRITE_DEFAULT_FLAGS
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
#endif
#include <rapidjson/document.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Containers/DynamicArray.h"

// Options of a JSON transfer (the same bits on the writer and the reader).
enum JSONTransferOptions : uint32_t
{
    // Object references as (file index, path id) instead of instance ids.
    kJSONFileReferences = 0x1,
    // Members whose own meta flags carry kJSONMetaSkippable are left out.
    kJSONSkipMarkedMembers = 0x2,
    // Script objects' serialization callbacks are not invoked.
    kJSONNoSerializationCallbacks = 0x80,
    // Object references resolve through the lookup used while loading.
    kJSONLoadingLookup = 0x800000,
};

// Meta flags that change the JSON form of a member.
enum JSONMetaFlags : uint32_t
{
    // An 8-bit unsigned value is written and read as true or false.
    kJSONMetaBoolean = 0x100,
    kJSONMetaSkippable = 0x80000,
    // A 64-bit integer as 16 hexadecimal digits, its bytes in memory order.
    kJSONMetaHex64 = 0x1000000,
};

// The pool's source of blocks: the temporary label.
class JSONTempAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size);
    void* Realloc(void* block, size_t oldSize, size_t newSize);
    static void Free(void* block);
};

typedef rapidjson::MemoryPoolAllocator<JSONTempAllocator> JSONPoolAllocator;
// The pool's block size.
const size_t kJSONPoolChunkBytes = 64 * 1024;
// The parser's work stack, and the entries the transfers' stacks reserve.
const size_t kJSONParserStackBytes = 1024;
const size_t kJSONStackReserve = 64;
typedef rapidjson::GenericValue<rapidjson::UTF8<>, JSONPoolAllocator> JSONNode;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JSONPoolAllocator, JSONTempAllocator> JSONDocument;

namespace JSONValue
{
// Releases what the node owns and leaves it null; the caller gives it its
// new kind. Nodes of an allocator that frees nothing on its own (the pool)
// are only reset; others are taken apart with an explicit stack, so the
// depth of the value costs no call stack.
template<class Value, class Allocator>
void Free(Value& value, Allocator& allocator);

// A copied string of exactly length bytes.
void SetString(JSONNode& value, const char* text, size_t length, JSONPoolAllocator& allocator);
// A number node as double: its double form, else its integer form widened.
double GetDouble(const JSONNode& value);
// Appends (name, value), moving both (the sources become null); no check for
// a duplicate name.
void AddMember(JSONNode& object, JSONNode& name, JSONNode& value, JSONPoolAllocator& allocator);
}

// A stack of small plain entries in temporary memory (the reader's version
// and parent-node stacks): capacity doubles, 1 when empty.
template<class Entry>
class JSONNodeStack
{
public:
    explicit JSONNodeStack(size_t reserved) : m_Entries(kMemTempAlloc) { m_Entries.reserve(reserved); }

    Entry& Push(const Entry& entry)
    {
        m_Entries.push_back(entry);
        return m_Entries.back();
    }
    void Pop() { m_Entries.pop_back(); }
    Entry& Top() { return m_Entries.back(); }
    const Entry& Top() const { return m_Entries.back(); }
    size_t Size() const { return m_Entries.size(); }
    bool Empty() const { return m_Entries.empty(); }
    const Entry& operator[](size_t index) const { return m_Entries[index]; }

private:
    dynamic_array<Entry> m_Entries;
};

template<class Value, class Allocator>
void JSONValue::Free(Value& value, Allocator&)
{
    if (!Allocator::kNeedFree || !(value.IsObject() || value.IsArray()))
    {
        // Strings and numbers free no other node; the pool frees nothing at all.
        value.SetNull();
        return;
    }
    // Every container child is moved out of its parent before the parent is
    // destroyed, so each destruction frees only leaves and one table.
    dynamic_array<Value*> pending(kMemTempAlloc);
    Value* first = MIRUX_NEW(Value, kMemTempAlloc)(rapidjson::kNullType);
    *first = value;
    pending.push_back(first);
    while (!pending.empty())
    {
        Value* node = pending.back();
        pending.pop_back();
        if (node->IsArray())
        {
            for (typename Value::ValueIterator child = node->Begin(); child != node->End(); ++child)
            {
                if (child->IsObject() || child->IsArray())
                {
                    Value* moved = MIRUX_NEW(Value, kMemTempAlloc)(rapidjson::kNullType);
                    *moved = *child;
                    pending.push_back(moved);
                }
            }
        }
        else if (node->IsObject())
        {
            for (typename Value::MemberIterator member = node->MemberBegin(); member != node->MemberEnd(); ++member)
            {
                if (member->value.IsObject() || member->value.IsArray())
                {
                    Value* moved = MIRUX_NEW(Value, kMemTempAlloc)(rapidjson::kNullType);
                    *moved = member->value;
                    pending.push_back(moved);
                }
            }
        }
        MIRUX_DELETE(node, kMemTempAlloc);
    }
}

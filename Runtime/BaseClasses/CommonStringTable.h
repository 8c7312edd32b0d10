// The common-string block: 104 texts the engine uses everywhere (type and
// field names of serialized data) stored once, back to back, each followed by
// a NUL, with the empty text last (offset 1093). Serialized type trees refer
// to these texts by offset, and InternedString points into the block instead
// of copying. The table finds a text's copy in the block by its FNV-1a hash.
//
// Threading: created and destroyed by the runtime initialisation records on
// the main thread; read-only (any thread) in between.
//
//   const char* shared = CommonStringTable::Find(name);   // null: not common
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"

enum
{
    kCommonStringBufferSize = 1094,
    kCommonStringEmptyOffset = 1093,
};

extern const char CommonStringBuffer[kCommonStringBufferSize];

class CommonStringTable
{
public:
    enum { kBucketCount = 20 };

    static void Create();
    static void Destroy();
    // Null before creation.
    static CommonStringTable* Get();

    // The text's copy in the block, or null. A null text, or one inside the
    // block already, is returned as it is. Before creation only the latter.
    static const char* Find(const char* text);
    static bool IsInBuffer(const char* text)
    {
        return text >= CommonStringBuffer && text < CommonStringBuffer + kCommonStringBufferSize;
    }
    static const char* GetEmptyString() { return CommonStringBuffer + kCommonStringEmptyOffset; }

    // 32-bit FNV-1a.
    static uint32_t Hash(const char* text);

    struct Entry
    {
        uint32_t hash;
        const char* text;
    };
    const dynamic_array<Entry>& GetBucket(size_t index) const { return m_Buckets[index]; }

private:
    CommonStringTable();

    MemLabelIdentifier m_Label;
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

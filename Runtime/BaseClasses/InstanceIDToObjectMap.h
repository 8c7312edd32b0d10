// The dense hash maps of the object model: the process-wide map from instance
// identifier to object, and the integer and name hashes the class registry's
// maps share with it. Included by the object model's own sources and the few
// registries keyed by instance identifier, never by widely included headers,
// to keep the hash-map templates out of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include <sparsehash/dense_hash_map>

#include "Runtime/Allocator/StlAllocator.h"

class Object;

// Robert Jenkins' six-step 32-bit integer hash; the table masks it by its
// bucket count.
struct InstanceIDHash
{
    size_t operator()(int32_t key) const
    {
        uint32_t a = uint32_t(key);
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }
};

// 32-bit FNV-1a over the bytes of a NUL-terminated name.
struct ClassNameHash
{
    size_t operator()(const char* name) const
    {
        uint32_t hash = 0x811C9DC5u;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
            hash = (hash ^ *p) * 16777619u;
        return hash;
    }
};

// Byte-exact name comparison; the null text is the empty key.
struct ClassNameEqual
{
    bool operator()(const char* a, const char* b) const
    {
        if (a == nullptr || b == nullptr)
            return a == b;
        return std::strcmp(a, b) == 0;
    }
};

typedef google::dense_hash_map<int32_t, Object*, InstanceIDHash, std::equal_to<int32_t>,
    stl_allocator<std::pair<const int32_t, Object*>, kMemSTL> > InstanceIDToObjectMap;

enum : int32_t
{
    kInstanceIDMapEmptyKey = -1,
    kInstanceIDMapDeletedKey = -2,
    // Start-up loading fills this many without a rebuild.
    kInstanceIDMapInitialCapacity = 0x20000,
};

// For the allocator tests: the alignment of a pointer, and a byte pattern
// that tells one block's contents from another's, so that a block handed out
// twice, moved without its bytes or overwritten by a neighbour shows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AllocatorTest
{
inline bool IsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// The pattern of `seed` over size bytes at p.
inline void Fill(void* p, size_t size, unsigned seed)
{
    unsigned char* bytes = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<unsigned char>(seed + i * 7);
}

inline bool HasFill(const void* p, size_t size, unsigned seed)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; i++)
    {
        if (bytes[i] != static_cast<unsigned char>(seed + i * 7))
            return false;
    }
    return true;
}
}

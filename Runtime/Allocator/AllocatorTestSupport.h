// For the allocator tests: the alignment of a pointer, a byte pattern that
// tells one block's contents from another's (so that a block handed out
// twice, moved without its bytes or overwritten by a neighbour shows), and
// the count of logged errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Testing/LogCapture.h"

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

// The error entries whose message holds text.
inline size_t CountErrors(const LogCapture& capture, const std::string& text)
{
    size_t count = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        if (entry.message.find(text) != std::string::npos && (entry.mode & kLogModeError) != 0)
            count++;
    }
    return count;
}
}

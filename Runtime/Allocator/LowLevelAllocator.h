// The system allocator under the heap allocators: their large blocks and
// regions come from here. Thread-safe as the system allocator is.
#pragma once

#include <cstddef>
#include <cstdlib>

class LowLevelAllocator
{
public:
    static void* Malloc(size_t size) { return malloc(size); }
    static void* Realloc(void* p, size_t size) { return realloc(p, size); }
    static void Free(void* p) { free(p); }
};

// The kit's process-wide calls: memory routing (Memory_Initialize), creating
// a system (System_Create) and the debug level. Every allocation of the kit
// goes through KitAlloc with its memory type, so an engine that installs
// callbacks sees all of it under its own labels.
//
// Threading: Memory_Initialize before any system exists; the rest from any
// thread.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
// No pool is supported: pool must be null and poolLength 0 (else
// kResultUnsupported). Null callbacks restore the C allocator. Types outside
// `typeMask` keep the C allocator.
Result Memory_Initialize(void* pool, int poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free, MemoryType typeMask);
Result System_Create(System** system);
Result Debug_GetLevel(unsigned int* level);
Result Debug_SetLevel(unsigned int level);

namespace Detail
{
void* KitAlloc(size_t size, MemoryType type);
void* KitRealloc(void* pointer, size_t size, MemoryType type);
void KitFree(void* pointer, MemoryType type);

template<class T, class... Args>
T* KitNew(Args&&... args)
{
    void* memory = KitAlloc(sizeof(T), kMemoryNormal);
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template<class T>
void KitDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    KitFree(object, kMemoryNormal);
}
}
}

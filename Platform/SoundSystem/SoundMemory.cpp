/*
 * Sends every allocation of the kit either to engine callbacks or to the C allocator, by memory
 * type, and counts the blocks still live. Memory_Initialize swaps the routing only while that
 * count is zero. KitAlloc, KitRealloc and KitFree keep the count and choose the allocator through
 * Routed.
 */
#include "Platform/SoundSystem/SoundMemory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace SoundSystem
{
namespace
{
struct MemoryRouting
{
    MemoryAllocCallback alloc = nullptr;
    MemoryReallocCallback realloc = nullptr;
    MemoryFreeCallback free = nullptr;
    // These are the memory types sent to the callbacks; the mask is 0 when no callbacks are
    // installed.
    MemoryType mask = 0;
};

MemoryRouting s_Memory;
std::atomic<unsigned int> s_DebugLevel{0};
// Blocks taken and not yet freed: while any is live the routing stays, so
// no block is freed by an allocator that did not make it.
std::atomic<int64_t> s_LiveBlocks{0};

bool Routed(MemoryType type)
{
    // Normal memory (type 0) follows the callbacks whenever any type does.
    return s_Memory.alloc != nullptr && (type == kMemoryNormal ? s_Memory.mask != 0 : (s_Memory.mask & type) != 0);
}
}

Result Memory_Initialize(void* pool, int poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free, MemoryType typeMask)
{
    if (pool != nullptr || poolLength != 0)
        return kResultUnsupported;
    if (s_LiveBlocks.load() != 0)
        return kResultInitialized;
    // The three callbacks must be all set or all null.
    if ((alloc == nullptr) != (free == nullptr) || (alloc == nullptr) != (realloc == nullptr))
        return kResultInvalidParam;
    s_Memory.alloc = alloc;
    s_Memory.realloc = realloc;
    s_Memory.free = free;
    // With null callbacks the mask is cleared, so Routed reports false for every type.
    s_Memory.mask = alloc != nullptr ? typeMask : 0;
    return kResultOK;
}

Result Debug_GetLevel(unsigned int* level)
{
    if (level == nullptr)
        return kResultInvalidParam;
    *level = s_DebugLevel.load();
    return kResultOK;
}

Result Debug_SetLevel(unsigned int level)
{
    s_DebugLevel.store(level);
    return kResultOK;
}

namespace Detail
{
void* KitAlloc(size_t size, MemoryType type)
{
    // malloc gets at least 1 byte, so a zero-size request still returns a block that counts as
    // live.
    void* block = Routed(type) ? s_Memory.alloc(static_cast<unsigned int>(size), type, "SoundSystem") : std::malloc(size != 0 ? size : 1);
    if (block != nullptr)
        s_LiveBlocks.fetch_add(1);
    return block;
}

void* KitRealloc(void* pointer, size_t size, MemoryType type)
{
    void* block = Routed(type) ? s_Memory.realloc(pointer, static_cast<unsigned int>(size), type, "SoundSystem") : std::realloc(pointer, size != 0 ? size : 1);
    // Only a fresh block, made from a null pointer, adds to the count; resizing an existing block
    // keeps it.
    if (pointer == nullptr && block != nullptr)
        s_LiveBlocks.fetch_add(1);
    return block;
}

void KitFree(void* pointer, MemoryType type)
{
    if (pointer == nullptr)
        return;
    // The count drops before the free. The block goes back through the same Routed test that chose
    // its allocator, since routing cannot change while it is live.
    s_LiveBlocks.fetch_sub(1);
    if (Routed(type))
        s_Memory.free(pointer, type, "SoundSystem");
    else
        std::free(pointer);
}
}
}

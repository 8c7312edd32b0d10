/*
 * Serves the LZMA SDK's ISzAlloc callbacks from the engine allocator as 16-byte aligned blocks
 * under the File label, through one static instance.
 */
#include "Runtime/Compression/LzmaAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
void* LzmaAllocatorAlloc(void*, size_t size)
{
    return MallocWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void LzmaAllocatorFree(void*, void* address)
{
    FreeWithLabel(address, kMemFile);
}

ISzAlloc s_LzmaAllocator = { LzmaAllocatorAlloc, LzmaAllocatorFree };
}

ISzAlloc* GetLzmaAllocator()
{
    return &s_LzmaAllocator;
}

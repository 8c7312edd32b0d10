#include "Modules/Animation/motion/MotionAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"

namespace motion
{
namespace memory
{
void* MotionAllocator::Allocate(uint64_t size, uint64_t alignment)
{
    return MallocWithLabel(size_t(size), size_t(alignment), m_Label, kAllocateOptionNone, __FILE__, __LINE__);
}

void MotionAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        FreeWithLabel(pointer, m_Label);
}
}
}

#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kNewLabelAllocatorForeignFree = "Deallocating a pointer that the new/delete allocator does not own; the pointer is ignored.";
const char* const kNewLabelAllocatorForeignRealloc = "Reallocating a pointer that the new/delete allocator does not own; the pointer is ignored.";
}

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
{
}

void* IphoneNewLabelAllocator::SystemAllocate(size_t size, size_t alignment)
{
    if (alignment <= 8)
        return malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* p = SystemAllocate(size, alignment);
    if (p == nullptr)
        return nullptr;
    bool recorded;
    {
        Mutex::AutoLock lock(m_Mutex);
        recorded = m_Map.Add(p);
    }
    if (!recorded)
    {
        // An unrecorded block could never be freed.
        free(p);
        return nullptr;
    }
    return p;
}

bool IphoneNewLabelAllocator::Forget(void* p)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Map.Remove(p);
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    if (!Forget(p))
    {
        LogEntry(kNewLabelAllocatorForeignFree, 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    free(p);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    if (p == nullptr || !Forget(p))
        return false;
    free(p);
    return true;
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);

    bool owned;
    void* result = nullptr;
    {
        // Held across the system call: a moved block must be recorded at
        // once, with the spare nodes reserved for it.
        Mutex::AutoLock lock(m_Mutex);
        owned = m_Map.Contains(p);
        if (owned)
            result = ReallocateOwned(p, size, alignment);
    }
    if (!owned)
        LogEntry(kNewLabelAllocatorForeignRealloc, 0, __FILE__, __LINE__, kLogModeError);
    return result;
}

void* IphoneNewLabelAllocator::ReallocateOwned(void* p, size_t size, size_t alignment)
{
    if (size == 0)
    {
        m_Map.Remove(p);
        free(p);
        return nullptr;
    }
    if (!m_Map.Reserve())
        return nullptr;

    void* result;
    if (alignment > 8)
    {
        result = SystemAllocate(size, alignment);
        if (result == nullptr)
            return nullptr;
        const size_t oldSize = malloc_usable_size(p);
        memcpy(result, p, size < oldSize ? size : oldSize);
        free(p);
    }
    else
    {
        result = realloc(p, size);
        if (result == nullptr)
            return nullptr;
    }
    if ((reinterpret_cast<uintptr_t>(result) >> 4) != (reinterpret_cast<uintptr_t>(p) >> 4))
    {
        m_Map.Add(result);
        m_Map.Remove(p);
    }
    return result;
}

bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Map.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Map.Contains(p) ? malloc_usable_size(const_cast<void*>(p)) : 0;
}

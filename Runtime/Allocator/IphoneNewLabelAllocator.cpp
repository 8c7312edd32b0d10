#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kNewLabelAllocatorForeignFree = "Deallocating a pointer that the new/delete allocator does not own; the pointer is ignored.";
const char* const kNewLabelAllocatorForeignRealloc = "Reallocating a pointer that the new/delete allocator does not own; the pointer is ignored.";
}

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
    , m_Stripes(static_cast<Stripe*>(aligned_alloc(alignof(Stripe), sizeof(Stripe) * kStripeCount)))
    , m_StripeMask(kStripeCount - 1)
{
    if (m_Stripes == nullptr)
    {
        m_Stripes = &m_FallbackStripe;
        m_StripeMask = 0;
        return;
    }
    for (int i = 0; i < kStripeCount; i++)
        new (&m_Stripes[i]) Stripe();
}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator()
{
    if (m_Stripes == &m_FallbackStripe)
        return;
    for (int i = 0; i < kStripeCount; i++)
        m_Stripes[i].~Stripe();
    free(m_Stripes);
}

IphoneNewLabelAllocator::Stripe& IphoneNewLabelAllocator::StripeOf(const void* p) const
{
    const uintptr_t region = reinterpret_cast<uintptr_t>(p) >> kStripeShift;
    // Neighbouring regions land on different stripes.
    return m_Stripes[(region ^ (region >> 4) ^ (region >> 9)) & m_StripeMask];
}

void* IphoneNewLabelAllocator::SystemAllocate(size_t size, size_t alignment)
{
    if (alignment <= kSystemAlignment)
        return malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

bool IphoneNewLabelAllocator::Record(void* p)
{
    Stripe& stripe = StripeOf(p);
    SpinLock::AutoLock lock(stripe.lock);
    return stripe.map.Add(p);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* p = SystemAllocate(size, alignment);
    if (p == nullptr)
        return nullptr;
    if (!Record(p))
    {
        // An unrecorded block could never be freed.
        free(p);
        return nullptr;
    }
    return p;
}

bool IphoneNewLabelAllocator::Forget(void* p)
{
    Stripe& stripe = StripeOf(p);
    SpinLock::AutoLock lock(stripe.lock);
    return stripe.map.Remove(p);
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
    bool recordElsewhere = false;
    void* result = nullptr;
    {
        // Held across the system call: the old address may be handed out
        // again at once, and whoever gets it records it under this lock,
        // after the old record is gone.
        Stripe& stripe = StripeOf(p);
        SpinLock::AutoLock lock(stripe.lock);
        owned = stripe.map.Contains(p);
        if (owned)
            result = ReallocateOwned(stripe, p, size, alignment, recordElsewhere);
    }
    if (!owned)
        LogEntry(kNewLabelAllocatorForeignRealloc, 0, __FILE__, __LINE__, kLogModeError);
    if (recordElsewhere)
    {
        // One lock at a time, so that two moves in opposite directions
        // never wait for each other. Without memory for the record the block
        // is still the caller's: its release finds no owner and the system
        // frees it.
        Stripe& target = StripeOf(result);
        SpinLock::AutoLock lock(target.lock);
        target.map.Add(result);
    }
    return result;
}

void* IphoneNewLabelAllocator::ReallocateOwned(Stripe& stripe, void* p, size_t size, size_t alignment, bool& recordElsewhere)
{
    if (size == 0)
    {
        stripe.map.Remove(p);
        free(p);
        return nullptr;
    }
    if (!stripe.map.Reserve())
        return nullptr;

    void* result;
    if (alignment > kSystemAlignment)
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
    if ((reinterpret_cast<uintptr_t>(result) >> 4) == (reinterpret_cast<uintptr_t>(p) >> 4))
        return result;
    if (&StripeOf(result) == &stripe)
    {
        // Recorded before the old entry goes, so shared nodes are not freed
        // and made again; the reservation keeps this from failing.
        stripe.map.Add(result);
        stripe.map.Remove(p);
        return result;
    }
    stripe.map.Remove(p);
    recordElsewhere = true;
    return result;
}

bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    Stripe& stripe = StripeOf(p);
    SpinLock::AutoLock lock(stripe.lock);
    return stripe.map.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    Stripe& stripe = StripeOf(p);
    SpinLock::AutoLock lock(stripe.lock);
    return stripe.map.Contains(p) ? malloc_usable_size(const_cast<void*>(p)) : 0;
}

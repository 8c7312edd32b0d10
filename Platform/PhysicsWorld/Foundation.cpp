/*
 * Keeps one process-wide foundation that owns the caller's allocator and error callback, sends all
 * of Bullet's aligned allocations through that allocator while it lives, and filters and formats
 * error reports. Create builds it in memory from the given allocator and installs the Bullet
 * hooks. Release removes the hooks and gives the memory back to that same allocator.
 * ReportWorldError reaches the foundation through the shared static pointer, so reports made when
 * no foundation exists are dropped.
 */
#include "Platform/PhysicsWorld/Foundation.h"

#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btScalar.h>

#include <cstdarg>
#include <cstdio>
#include <new>

static_assert(sizeof(btScalar) == 4, "the physics world runs on single-precision Bullet");

namespace PhysicsWorld
{
namespace
{
// Set by Create and cleared by Release; the Bullet hooks and ReportWorldError reach the foundation
// only through this pointer.
Foundation* s_Foundation = nullptr;

void* BulletAllocate(size_t size)
{
    // Bullet's allocation hooks carry no context argument, so the living foundation is found
    // through the static pointer.
    return s_Foundation->GetAllocator().Allocate(size, "Bullet", __FILE__, __LINE__);
}

void BulletFree(void* pointer)
{
    // Null is skipped here, so the callback's Deallocate never receives it.
    if (pointer != nullptr)
        s_Foundation->GetAllocator().Deallocate(pointer);
}
}

Foundation::Foundation(AllocatorCallback& allocator, ErrorCallback& errors)
    : m_Allocator(allocator)
    , m_Errors(errors)
    , m_ErrorMask(-1)
{
}

Foundation* Foundation::Create(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errors)
{
    if (version != kPhysicsWorldVersion)
    {
        errors.ReportError(kErrorInvalidParameter, "Foundation::Create: version mismatch", __FILE__, __LINE__);
        return nullptr;
    }
    // Because s_Foundation is static, a second Create fails even with a different allocator.
    if (s_Foundation != nullptr)
    {
        errors.ReportError(kErrorInvalidOperation, "Foundation::Create: a foundation already exists", __FILE__, __LINE__);
        return nullptr;
    }
    void* memory = allocator.Allocate(sizeof(Foundation), "Foundation", __FILE__, __LINE__);
    if (memory == nullptr)
    {
        errors.ReportError(kErrorOutOfMemory, "Foundation::Create: out of memory", __FILE__, __LINE__);
        return nullptr;
    }
    // Built in storage from the caller's allocator, so Release must run the destructor and call
    // Deallocate instead of using delete.
    s_Foundation = new (memory) Foundation(allocator, errors);
    // Bullet aligns on top of what it is given.
    btAlignedAllocSetCustom(&BulletAllocate, &BulletFree);
    return s_Foundation;
}

Foundation* Foundation::Get()
{
    return s_Foundation;
}

void Foundation::Error(ErrorCode code, const char* file, int line, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ErrorV(code, file, line, format, arguments);
    va_end(arguments);
}

void Foundation::ErrorV(ErrorCode code, const char* file, int line, const char* format, va_list arguments)
{
    // A code is kept only if its bit is set in the mask; with mask ~(2 | 128), kErrorDebugWarning
    // (2) gives 0 and is dropped.
    if ((m_ErrorMask & code) == 0)
        return;
    char message[1024];
    // vsnprintf truncates to the buffer, leaving at most 1023 characters and a terminator.
    std::vsnprintf(message, sizeof(message), format, arguments);
    m_Errors.ReportError(code, message, file, line);
}

void ReportWorldError(ErrorCode code, const char* file, int line, const char* format, ...)
{
    if (s_Foundation == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    s_Foundation->ErrorV(code, file, line, format, arguments);
    va_end(arguments);
}

void Foundation::Release()
{
    // Bullet's default allocator is restored first, so later Bullet allocations do not go through
    // a cleared pointer.
    btAlignedAllocSetCustom(nullptr, nullptr);
    // The reference is copied before the destructor runs, because the member does not survive
    // destruction.
    AllocatorCallback& allocator = m_Allocator;
    s_Foundation = nullptr;
    this->~Foundation();
    allocator.Deallocate(this);
}
}

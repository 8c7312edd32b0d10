// The foundation of the physics world: the one allocator and error callback
// every other world object reports to. Exactly one foundation lives at a
// time; all of Bullet's memory goes through its allocator while it lives.
//
//   Foundation* foundation = Foundation::Create(kPhysicsWorldVersion, allocator, errors);
//   foundation->SetErrorLevel(~(kErrorDebugWarning | kErrorPerfWarning));
//   ...
//   foundation->Release();
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace PhysicsWorld
{
// The only version the world answers to.
constexpr uint32_t kPhysicsWorldVersion = 0x03030300u;

enum ErrorCode : int32_t
{
    kErrorNone = 0,
    kErrorDebugInfo = 1,
    kErrorDebugWarning = 2,
    kErrorInvalidParameter = 4,
    kErrorInvalidOperation = 8,
    kErrorOutOfMemory = 16,
    kErrorInternal = 32,
    kErrorAbort = 64,
    kErrorPerfWarning = 128,
};

class AllocatorCallback
{
public:
    virtual ~AllocatorCallback() {}
    // 16-byte aligned storage; the names say who asked and are only advice.
    virtual void* Allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void Deallocate(void* pointer) = 0;
};

class ErrorCallback
{
public:
    virtual ~ErrorCallback() {}
    // May be called from any thread that runs world work.
    virtual void ReportError(ErrorCode code, const char* message, const char* file, int line) = 0;
};

class Foundation
{
public:
    // Null, with an error to `errors`, for another version or while a
    // foundation already lives.
    static Foundation* Create(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errors);
    // The living foundation, or null.
    static Foundation* Get();

    // Codes whose bit is clear are dropped before they reach the callback.
    void SetErrorLevel(int32_t mask) { m_ErrorMask = mask; }
    int32_t GetErrorLevel() const { return m_ErrorMask; }

    // Formats and reports one message (cut to 1023 characters); ErrorV takes
    // a caller's own argument list.
    void Error(ErrorCode code, const char* file, int line, const char* format, ...) __attribute__((format(printf, 5, 6)));
    void ErrorV(ErrorCode code, const char* file, int line, const char* format, va_list arguments) __attribute__((format(printf, 5, 0)));

    AllocatorCallback& GetAllocator() { return m_Allocator; }
    ErrorCallback& GetErrorCallback() { return m_Errors; }

    // Bullet returns to its own allocator afterwards; every world object
    // must be released first.
    void Release();

private:
    Foundation(AllocatorCallback& allocator, ErrorCallback& errors);

    AllocatorCallback& m_Allocator;
    ErrorCallback& m_Errors;
    int32_t m_ErrorMask;
};

// Reports through the living foundation; does nothing without one. A void
// expression, so `return PHYSICS_WORLD_ERROR(...);` ends a void function.
void ReportWorldError(ErrorCode code, const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
#define PHYSICS_WORLD_ERROR(code, ...) ::PhysicsWorld::ReportWorldError(code, __FILE__, __LINE__, __VA_ARGS__)
}

// Handles of the kit's objects. Every public object pointer (System*,
// Sound*, Channel*, ...) is a handle value, never dereferenced: the kit maps
// it to its record through one process-wide table, so a call on a released
// object (or a voice that has ended) answers kResultInvalidHandle instead of
// touching freed memory. A handle is a slot index and a generation; freeing a
// slot bumps its generation.
//
// Threading: create and destroy take the table's lock; resolve is lock-free
// (slots live in chunks that are never moved or freed).
#pragma once

#include <cstdint>

namespace SoundSystem
{
namespace Detail
{
enum HandleKind : uint8_t
{
    kHandleNone = 0,
    kHandleSystem,
    kHandleSound,
    kHandleChannel,
    kHandleGroup,
    kHandleDSP,
    kHandleConnection,
    kHandleReverb,
};

uintptr_t HandleCreate(HandleKind kind, void* object);
void HandleDestroy(uintptr_t handle);
// The object behind a live handle of that kind, else null.
void* HandleResolve(uintptr_t handle, HandleKind kind);

template<class Public>
inline Public* HandleAs(uintptr_t handle)
{
    return reinterpret_cast<Public*>(handle);
}

template<class Public>
inline uintptr_t HandleOf(const Public* object)
{
    return reinterpret_cast<uintptr_t>(object);
}
}
}

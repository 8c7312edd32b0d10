// Small helpers the script field kinds share for what they store: reference
// slots, script arrays made to a stored count, and the engine values (curves,
// gradients) that script objects carry behind their first field.
#pragma once

#include <cstring>
#include <type_traits>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Serialization/SerializationCommand.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"

inline ScriptingObject*& ScriptFieldReferenceSlot(uint8_t* address)
{
    return *reinterpret_cast<ScriptingObject**>(address);
}

// Keeps the array when its count is the stored one, else makes a new one.
inline void EnsureScriptArray(ScriptingArrayRef& array, ScriptingClass* elementClass, int32_t elementSize, int32_t count)
{
    if (array.array != nullptr && array.count == uint32_t(count))
        return;
    array.array = ScriptingArrayNew(elementClass, elementSize, uint32_t(count));
    array.count = uint32_t(count);
}

// The engine object a curve or gradient script object holds in its first
// field; null while nothing made one.
template<class Native>
Native* ScriptEngineValueOf(ScriptingObject* object)
{
    Native* native = nullptr;
    if (object != nullptr)
        memcpy(&native, reinterpret_cast<uint8_t*>(object) + kScriptingObjectHeaderSize, sizeof(native));
    return native;
}

// Copies a value into the script object in the slot, made first when null.
template<class Native>
void StoreScriptEngineValue(ScriptingObject*& slot, ScriptingClass* klass, const Native& value)
{
    if (slot == nullptr)
        slot = NewConstructedScriptingObject(klass);
    if (Native* native = ScriptEngineValueOf<Native>(slot))
    {
        *native = value;
        if constexpr (std::is_same<Native, AnimationCurve>::value)
            native->InvalidateCache();
    }
}

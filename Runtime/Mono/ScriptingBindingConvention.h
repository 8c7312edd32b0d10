// What every native function behind the script API shares: how it is
// registered, how it takes its receiver and arguments, how it hands results
// back and how it reports misuse. The binding families (ObjectBindings,
// TransformBindings, GameObjectBindings and the rest) are written against
// these helpers only.
//
// A native function, in this order: takes its receiver with
// ScriptingWrapperToNativeOrThrow (a null or destroyed wrapper raises
// NullReferenceException with an empty message before anything else
// happens); takes engine-object arguments as required (the same check),
// optional (ScriptingWrapperGetCachedPtr) or stored (by instance
// identifier); dereferences pointer-holding script classes with
// ScriptingHolderToNativeOrThrow ("GetRef"); converts strings (null becomes
// ""), normalises booleans, tests its arguments; runs the engine operation;
// returns primitives directly, value types through the caller's reference
// and engine objects as their wrappers.
//
// A function that raises returns a neutral value at once: the exception is
// thrown in the calling script code when the native function has returned.
//
// Threading: the thread of the calling script code (the main thread unless
// a family says otherwise). Natives keep no state between calls.
//
//   void Transform_INTERNAL_get_position(ScriptingObject* self, Vector3f* value)
//   {
//       Transform* transform = ScriptingWrapperToNativeOrThrow<Transform>(self);
//       if (transform == nullptr)
//           return;
//       *value = transform->GetPosition();
//   }
//   MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Transform_INTERNAL_get_position,
//       "MiruxEngine.Transform::INTERNAL_get_position", Transform_INTERNAL_get_position)
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"

// A script-side bool as it crosses the boundary: one byte, any non-zero
// value meaning true. Results are 0 or 1.
typedef uint8_t ScriptingBool;

inline bool ScriptingBoolToNative(ScriptingBool value)
{
    return value != 0;
}

inline ScriptingBool ScriptingBoolFromNative(bool value)
{
    return value ? 1 : 0;
}

// The receiver's engine object, or null with System.NullReferenceException
// (empty message) raised for a null wrapper or one whose object is gone.
template<class T>
T* ScriptingWrapperToNativeOrThrow(ScriptingObject* wrapper)
{
    Object* native = static_cast<Object*>(ScriptingWrapperGetCachedPtr(wrapper));
    if (native == nullptr)
    {
        ScriptingRaiseNullExceptionObject(wrapper);
        return nullptr;
    }
    return static_cast<T*>(native);
}

// An optional engine-object argument: null for a null or destroyed wrapper.
template<class T>
T* ScriptingWrapperToNativeOrNull(ScriptingObject* wrapper)
{
    return static_cast<T*>(static_cast<Object*>(ScriptingWrapperGetCachedPtr(wrapper)));
}

// The native part of a pointer-holding script class (asynchronous
// operations, buffers, property blocks): null with
// System.NullReferenceException "GetRef" raised for a null reference or a
// zero pointer.
template<class T>
T* ScriptingHolderToNativeOrThrow(ScriptingObject* holder)
{
    void* native = ScriptingWrapperGetCachedPtr(holder);
    if (native == nullptr)
    {
        ScriptingRaiseNullReferenceException("GetRef");
        return nullptr;
    }
    return static_cast<T*>(native);
}

// The wrapper of an engine object without a lookup when it already has one
// (the handle record's object), else a new one; null for null.
inline ScriptingObject* ScriptingWrapperForFast(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObject* live = ScriptingGetLiveWrapper(*object))
        return live;
    return ScriptingWrapperFor(object);
}

// The result-slot fast path: the script side passes the address one pointer
// past the variable that receives the result; the result goes into the
// pointer-size slot before it. A zero address is ignored.
inline void ScriptingWriteResultSlot(void* markerAddress, ScriptingObject* result)
{
    if (markerAddress != nullptr)
        reinterpret_cast<ScriptingObject**>(markerAddress)[-1] = result;
}

// The registrar of one script-side name: it hands the native function to
// the runtime and does nothing else.
#define MIRUX_BINDING_REGISTRAR(registrar, name, function) \
    void registrar() { ScriptingAddInternalCall(name, reinterpret_cast<const void*>(&(function))); }

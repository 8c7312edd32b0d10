/*
 * Binds the script-side Android JNI bridge and the XR device calls to native functions that do no
 * Java or device work. Calls named INTERNAL_CALL_ hand back their result through a trailing
 * by-reference handle. Each gets 0 written there by the WriteNullHandleAfter function whose number
 * equals the script arguments before that handle. Other calls with a result get a zero of the
 * matching kind, and void calls do nothing. DeleteGlobalRef is the one call with an effect: it
 * passes a nonzero reference to RunReleaseOnMainThread, whose release function here does nothing.
 * Many script names share one native function, chosen only by return kind and argument count.
 */
#include "Runtime/Mono/Bindings/Platform/AbsentPlatformBindings.h"

#include <cstdint>

#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// The runtime calls an internal call with the script-side signature. The
// stubs read none of their arguments (both supported ABIs pass them in
// caller-owned registers and stack), except the handle writers, which
// take the arguments before their trailing by-reference handle.
void WriteNullHandleAfter0(intptr_t* handle)
{
    *handle = 0;
}

// Bound to calls with one script argument before the handle, such as INTERNAL_CALL_FindClass,
// NewGlobalRef and the To…Array conversions. The unnamed parameter only fixes where the handle
// sits: the first integer argument slot holds the script argument and the second holds the handle
// pointer. Naming fewer leading parameters than the script passes would make the stub write 0
// through a script argument instead of the handle.
void WriteNullHandleAfter1(intptr_t, intptr_t* handle)
{
    *handle = 0;
}

// For two script arguments before the handle: INTERNAL_CALL_GetStaticObjectField, ToObjectArray
// and GetObjectArrayElement. Both leading parameters are intptr_t only to occupy their slots, and
// their values are never read. Their real script types therefore do not matter, as long as each
// fills one integer slot.
void WriteNullHandleAfter2(intptr_t, intptr_t, intptr_t* handle)
{
    *handle = 0;
}

// For three script arguments before the handle, the widest shape here: NewObject, NewObjectArray,
// the four method and field ID lookups, and the two object-returning calls. A script signature
// with four or more leading arguments needs a further writer, not this one.
void WriteNullHandleAfter3(intptr_t, intptr_t, intptr_t, intptr_t* handle)
{
    *handle = 0;
}

// Null for a string or array result, 0 or false otherwise.
intptr_t ReturnZero()
{
    // Also serves the XR Connect and Try… calls, whose 0 reads as false, and GetArrayLength, which
    // therefore reports 0. No argument is read or written, so any out arguments those calls take
    // keep whatever the caller put in them.
    return 0;
}

// Kept apart from ReturnZero because a calling convention need not return a float result where it
// returns an integer one. CallFloatMethod, CallStaticFloatMethod and GetStaticFloatField are bound
// to it.
float ReturnZeroFloat()
{
    return 0.0f;
}

// The eight-byte counterpart of ReturnZeroFloat, for CallDoubleMethod, CallStaticDoubleMethod and
// GetStaticDoubleField. A double call bound to the float version would have its caller read a
// value of the wrong width.
double ReturnZeroDouble()
{
    return 0.0;
}

// Serves every void call bound here: ExceptionClear, DeleteLocalRef, CallVoidMethod,
// SetObjectArrayElement, and the XR SetRenderMode, SetBackgroundMaterial and
// Internal_ReleaseImageBuffer. With no parameters it fits any of their script signatures, because
// the arguments stay in the caller's registers and stack unread.
void DoNothing()
{
}

// With a Java VM this would delete the global reference; here there is
// nothing to delete.
void DeleteJavaGlobalReference(void*)
{
}

// A global-reference holder's finaliser runs on the runtime's own thread,
// which calls no Java: its deletion waits for the main thread.
void DeleteGlobalRef(intptr_t reference)
{
    // 0 is the null reference, so nothing is queued for it, and a holder without a reference adds
    // no main-thread item. A nonzero value travels as the void* payload and comes back unchanged
    // to DeleteJavaGlobalReference. AndroidBridgeTests shows the release queued as one pending
    // item when called from another thread, and run at once when called on the main thread.
    if (reference != 0)
        RunReleaseOnMainThread("AndroidJavaGlobalRef release", &DeleteJavaGlobalReference, reinterpret_cast<void*>(reference));
}
}

// Every INTERNAL_CALL_ name below uses a WriteNullHandleAfter function, and every plain name uses
// a direct return or DoNothing. A new binding therefore picks its function from the script
// signature: the count of arguments before an out handle, or the kind of value returned.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNIHelper_INTERNAL_CALL_CreateJavaProxy, "MiruxEngine.AndroidJNIHelper::INTERNAL_CALL_CreateJavaProxy", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_FindClass, "MiruxEngine.AndroidJNI::INTERNAL_CALL_FindClass", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_FromReflectedMethod, "MiruxEngine.AndroidJNI::INTERNAL_CALL_FromReflectedMethod", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_FromReflectedField, "MiruxEngine.AndroidJNI::INTERNAL_CALL_FromReflectedField", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ExceptionOccurred, "MiruxEngine.AndroidJNI::INTERNAL_CALL_ExceptionOccurred", WriteNullHandleAfter0)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_NewGlobalRef, "MiruxEngine.AndroidJNI::INTERNAL_CALL_NewGlobalRef", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_NewObject, "MiruxEngine.AndroidJNI::INTERNAL_CALL_NewObject", WriteNullHandleAfter3)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetObjectClass, "MiruxEngine.AndroidJNI::INTERNAL_CALL_GetObjectClass", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetMethodID, "MiruxEngine.AndroidJNI::INTERNAL_CALL_GetMethodID", WriteNullHandleAfter3)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetFieldID, "MiruxEngine.AndroidJNI::INTERNAL_CALL_GetFieldID", WriteNullHandleAfter3)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetStaticMethodID, "MiruxEngine.AndroidJNI::INTERNAL_CALL_GetStaticMethodID", WriteNullHandleAfter3)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetStaticFieldID, "MiruxEngine.AndroidJNI::INTERNAL_CALL_GetStaticFieldID", WriteNullHandleAfter3)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_NewStringUTF, "MiruxEngine.AndroidJNI::INTERNAL_CALL_NewStringUTF", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_CallObjectMethod, "MiruxEngine.AndroidJNI::INTERNAL_CALL_CallObjectMethod", WriteNullHandleAfter3)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_CallStaticObjectMethod, "MiruxEngine.AndroidJNI::INTERNAL_CALL_CallStaticObjectMethod", WriteNullHandleAfter3)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetStaticObjectField, "MiruxEngine.AndroidJNI::INTERNAL_CALL_GetStaticObjectField", WriteNullHandleAfter2)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToBooleanArray, "MiruxEngine.AndroidJNI::INTERNAL_CALL_ToBooleanArray", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToByteArray, "MiruxEngine.AndroidJNI::INTERNAL_CALL_ToByteArray", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToCharArray, "MiruxEngine.AndroidJNI::INTERNAL_CALL_ToCharArray", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToShortArray, "MiruxEngine.AndroidJNI::INTERNAL_CALL_ToShortArray", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToIntArray, "MiruxEngine.AndroidJNI::INTERNAL_CALL_ToIntArray", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToLongArray, "MiruxEngine.AndroidJNI::INTERNAL_CALL_ToLongArray", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToFloatArray, "MiruxEngine.AndroidJNI::INTERNAL_CALL_ToFloatArray", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToDoubleArray, "MiruxEngine.AndroidJNI::INTERNAL_CALL_ToDoubleArray", WriteNullHandleAfter1)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToObjectArray, "MiruxEngine.AndroidJNI::INTERNAL_CALL_ToObjectArray", WriteNullHandleAfter2)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_NewObjectArray, "MiruxEngine.AndroidJNI::INTERNAL_CALL_NewObjectArray", WriteNullHandleAfter3)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetObjectArrayElement, "MiruxEngine.AndroidJNI::INTERNAL_CALL_GetObjectArrayElement", WriteNullHandleAfter2)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetStringUTFChars, "MiruxEngine.AndroidJNI::GetStringUTFChars", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallStringMethod, "MiruxEngine.AndroidJNI::CallStringMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallIntMethod, "MiruxEngine.AndroidJNI::CallIntMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallBooleanMethod, "MiruxEngine.AndroidJNI::CallBooleanMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallShortMethod, "MiruxEngine.AndroidJNI::CallShortMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallByteMethod, "MiruxEngine.AndroidJNI::CallByteMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallCharMethod, "MiruxEngine.AndroidJNI::CallCharMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallFloatMethod, "MiruxEngine.AndroidJNI::CallFloatMethod", ReturnZeroFloat)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallDoubleMethod, "MiruxEngine.AndroidJNI::CallDoubleMethod", ReturnZeroDouble)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallLongMethod, "MiruxEngine.AndroidJNI::CallLongMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallStaticStringMethod, "MiruxEngine.AndroidJNI::CallStaticStringMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallStaticIntMethod, "MiruxEngine.AndroidJNI::CallStaticIntMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallStaticBooleanMethod, "MiruxEngine.AndroidJNI::CallStaticBooleanMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallStaticShortMethod, "MiruxEngine.AndroidJNI::CallStaticShortMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallStaticByteMethod, "MiruxEngine.AndroidJNI::CallStaticByteMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallStaticCharMethod, "MiruxEngine.AndroidJNI::CallStaticCharMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallStaticFloatMethod, "MiruxEngine.AndroidJNI::CallStaticFloatMethod", ReturnZeroFloat)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallStaticDoubleMethod, "MiruxEngine.AndroidJNI::CallStaticDoubleMethod", ReturnZeroDouble)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallStaticLongMethod, "MiruxEngine.AndroidJNI::CallStaticLongMethod", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetStaticStringField, "MiruxEngine.AndroidJNI::GetStaticStringField", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetStaticBooleanField, "MiruxEngine.AndroidJNI::GetStaticBooleanField", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetStaticByteField, "MiruxEngine.AndroidJNI::GetStaticByteField", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetStaticCharField, "MiruxEngine.AndroidJNI::GetStaticCharField", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetStaticShortField, "MiruxEngine.AndroidJNI::GetStaticShortField", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetStaticIntField, "MiruxEngine.AndroidJNI::GetStaticIntField", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetStaticLongField, "MiruxEngine.AndroidJNI::GetStaticLongField", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetStaticFloatField, "MiruxEngine.AndroidJNI::GetStaticFloatField", ReturnZeroFloat)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetStaticDoubleField, "MiruxEngine.AndroidJNI::GetStaticDoubleField", ReturnZeroDouble)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_FromBooleanArray, "MiruxEngine.AndroidJNI::FromBooleanArray", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_FromByteArray, "MiruxEngine.AndroidJNI::FromByteArray", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_FromCharArray, "MiruxEngine.AndroidJNI::FromCharArray", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_FromShortArray, "MiruxEngine.AndroidJNI::FromShortArray", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_FromIntArray, "MiruxEngine.AndroidJNI::FromIntArray", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_FromLongArray, "MiruxEngine.AndroidJNI::FromLongArray", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_FromFloatArray, "MiruxEngine.AndroidJNI::FromFloatArray", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_FromDoubleArray, "MiruxEngine.AndroidJNI::FromDoubleArray", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_GetArrayLength, "MiruxEngine.AndroidJNI::GetArrayLength", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_ExceptionClear, "MiruxEngine.AndroidJNI::ExceptionClear", DoNothing)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_DeleteGlobalRef, "MiruxEngine.AndroidJNI::DeleteGlobalRef", DeleteGlobalRef)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_DeleteLocalRef, "MiruxEngine.AndroidJNI::DeleteLocalRef", DoNothing)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_CallVoidMethod, "MiruxEngine.AndroidJNI::CallVoidMethod", DoNothing)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AndroidJNI_SetObjectArrayElement, "MiruxEngine.AndroidJNI::SetObjectArrayElement", DoNothing)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_XR_Tango_TangoDevice_Connect, "MiruxEngine.XR.Tango.TangoDevice::Connect", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_XR_Tango_TangoDevice_TryGetHorizontalFov, "MiruxEngine.XR.Tango.TangoDevice::TryGetHorizontalFov", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_XR_Tango_TangoDevice_TryGetVerticalFov, "MiruxEngine.XR.Tango.TangoDevice::TryGetVerticalFov", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_XR_Tango_TangoDevice_SetRenderMode, "MiruxEngine.XR.Tango.TangoDevice::SetRenderMode", DoNothing)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_XR_Tango_TangoDevice_SetBackgroundMaterial, "MiruxEngine.XR.Tango.TangoDevice::SetBackgroundMaterial", DoNothing)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_XR_Tango_TangoDevice_TryGetLatestPointCloudInternal, "MiruxEngine.XR.Tango.TangoDevice::TryGetLatestPointCloudInternal", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_XR_Tango_TangoDevice_Internal_TryAcquireLatestImageBuffer, "MiruxEngine.XR.Tango.TangoDevice::Internal_TryAcquireLatestImageBuffer", ReturnZero)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_XR_Tango_TangoDevice_Internal_ReleaseImageBuffer, "MiruxEngine.XR.Tango.TangoDevice::Internal_ReleaseImageBuffer", DoNothing)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_XR_Tango_TangoInputTracking_Internal_TryGetPoseAtTime, "MiruxEngine.XR.Tango.TangoInputTracking::Internal_TryGetPoseAtTime", ReturnZero)

/*
 * Native halves of the MiruxEngine.MonoBehaviour calls for delayed invokes and coroutines. Delayed
 * calls and the by-name stops only convert the receiver through ScriptingWrapperToNativeOrThrow
 * and do nothing more when it is gone. Calls that take an enumerator or a coroutine handle check
 * that argument first. They then check the receiver through CoroutineReceiverOrThrow, which also
 * requires a live MonoBehaviour. The registrar macro at the end binds each function to its
 * script-side name.
 */
#include "Runtime/Mono/Bindings/Core/MonoBehaviourBindings.h"

#include "Runtime/Mono/Components/Coroutine.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// The receiver of a coroutine call, checked after its argument: null with
// the exception raised when it is gone or no script component.
MonoBehaviour* CoroutineReceiverOrThrow(ScriptingObject* self, const char* notAScriptComponent)
{
    Object* native = ScriptingWrapperToNativeOrThrow<Object>(self);
    if (native == nullptr)
        return nullptr;
    // An instance ID of 0, or an object that is not a MonoBehaviour, raises ArgumentException with
    // the caller's message; starting and stopping pass different texts.
    if (native->GetInstanceID() == 0 || !native->Is<MonoBehaviour>())
    {
        ScriptingRaiseArgumentException("%s", notAScriptComponent);
        return nullptr;
    }
    return static_cast<MonoBehaviour*>(native);
}

const char* const kCoroutinesStartedOnlyFromScripts = "Coroutines can only be started from a MonoBehaviour";
const char* const kCoroutinesStoppedOnlyOnScripts = "Coroutines can only be stopped on a MonoBehaviour";

// --- Delayed calls: only the receiver is checked here -----------------------

void MonoBehaviour_Invoke(ScriptingObject* self, ScriptingString* methodName, float time)
{
    // Invoke is InvokeDelayed with a repeat rate of 0, and the script string is passed on
    // unconverted.
    if (MonoBehaviour* behaviour = ScriptingWrapperToNativeOrThrow<MonoBehaviour>(self))
        behaviour->InvokeDelayed(methodName, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(ScriptingObject* self, ScriptingString* methodName, float time, float repeatRate)
{
    if (MonoBehaviour* behaviour = ScriptingWrapperToNativeOrThrow<MonoBehaviour>(self))
        behaviour->InvokeDelayed(methodName, time, repeatRate);
}

void MonoBehaviour_CancelInvoke(ScriptingObject* self, ScriptingString* methodName)
{
    MonoBehaviour* behaviour = ScriptingWrapperToNativeOrThrow<MonoBehaviour>(self);
    if (behaviour == nullptr)
        return;
    // Unlike Invoke, CancelInvoke converts the name to a native string first.
    const core::string name = ScriptingStringToCoreString(methodName);
    behaviour->CancelInvoke(name.c_str());
}

void MonoBehaviour_Internal_CancelInvokeAll(ScriptingObject* self)
{
    if (MonoBehaviour* behaviour = ScriptingWrapperToNativeOrThrow<MonoBehaviour>(self))
        behaviour->CancelInvokeAll();
}

// --- Coroutines: the argument, then the receiver, then its class ------------

ScriptingObject* MonoBehaviour_StartCoroutine_Auto_Internal(ScriptingObject* self, ScriptingObject* enumerator)
{
    // A null enumerator returns null before the receiver is examined.
    if (ScriptingCheckArrayNotNull(enumerator) == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = CoroutineReceiverOrThrow(self, kCoroutinesStartedOnlyFromScripts);
    return behaviour != nullptr ? behaviour->StartCoroutineManaged(enumerator) : nullptr;
}

ScriptingObject* MonoBehaviour_StartCoroutine(ScriptingObject* self, ScriptingString* methodName, ScriptingObject* value)
{
    if (ScriptingCheckArrayNotNull(methodName) == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = CoroutineReceiverOrThrow(self, kCoroutinesStartedOnlyFromScripts);
    if (behaviour == nullptr)
        return nullptr;
    // The name is converted only after both checks pass.
    const core::string name = ScriptingStringToCoreString(methodName);
    return behaviour->StartCoroutineByName(name.c_str(), value);
}

void MonoBehaviour_StopCoroutine(ScriptingObject* self, ScriptingString* methodName)
{
    // Stopping by name uses the plain receiver conversion, without the class check or the
    // null-name check that starting by name has.
    MonoBehaviour* behaviour = ScriptingWrapperToNativeOrThrow<MonoBehaviour>(self);
    if (behaviour == nullptr)
        return;
    const core::string name = ScriptingStringToCoreString(methodName);
    behaviour->StopCoroutineByName(name.c_str());
}

void MonoBehaviour_StopCoroutineViaEnumerator_Auto(ScriptingObject* self, ScriptingObject* enumerator)
{
    // Same order as starting: a null enumerator ends the call before the receiver is looked at.
    if (ScriptingCheckArrayNotNull(enumerator) == nullptr)
        return;
    if (MonoBehaviour* behaviour = CoroutineReceiverOrThrow(self, kCoroutinesStoppedOnlyOnScripts))
        behaviour->StopCoroutineByEnumerator(enumerator);
}

// A handle that was never started (or was released) has no native coroutine.
void MonoBehaviour_StopCoroutine_Auto(ScriptingObject* self, ScriptingObject* coroutine)
{
    // The handle is resolved before the receiver, so a null or released handle raises the
    // null-argument error even when the receiver is gone.
    Coroutine* native = Coroutine::FromScriptObject(coroutine);
    if (native == nullptr)
    {
        ScriptingRaiseNullArgument();
        return;
    }
    if (MonoBehaviour* behaviour = CoroutineReceiverOrThrow(self, kCoroutinesStoppedOnlyOnScripts))
        behaviour->StopCoroutine(native);
}

void MonoBehaviour_StopAllCoroutines(ScriptingObject* self)
{
    if (MonoBehaviour* behaviour = ScriptingWrapperToNativeOrThrow<MonoBehaviour>(self))
        behaviour->StopAllCoroutines();
}
}

// MIRUX_MONO_BEHAVIOUR_REGISTRAR(Invoke) defines Register_MiruxEngine_MonoBehaviour_Invoke, which
// binds "MiruxEngine.MonoBehaviour::Invoke" to MonoBehaviour_Invoke.
#define MIRUX_MONO_BEHAVIOUR_REGISTRAR(Method) \
    MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_MonoBehaviour_##Method, "MiruxEngine.MonoBehaviour::" #Method, MonoBehaviour_##Method)

MIRUX_MONO_BEHAVIOUR_REGISTRAR(Invoke)
MIRUX_MONO_BEHAVIOUR_REGISTRAR(InvokeRepeating)
MIRUX_MONO_BEHAVIOUR_REGISTRAR(CancelInvoke)
MIRUX_MONO_BEHAVIOUR_REGISTRAR(Internal_CancelInvokeAll)
MIRUX_MONO_BEHAVIOUR_REGISTRAR(StartCoroutine_Auto_Internal)
MIRUX_MONO_BEHAVIOUR_REGISTRAR(StartCoroutine)
MIRUX_MONO_BEHAVIOUR_REGISTRAR(StopCoroutine)
MIRUX_MONO_BEHAVIOUR_REGISTRAR(StopCoroutineViaEnumerator_Auto)
MIRUX_MONO_BEHAVIOUR_REGISTRAR(StopCoroutine_Auto)
MIRUX_MONO_BEHAVIOUR_REGISTRAR(StopAllCoroutines)

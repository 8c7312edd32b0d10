/*
 * Wraps one call from engine code into a script method. The constructors resolve the method
 * directly, by name on an object's class or on a given class, or through the script manager's
 * class lookup. Any failure leaves the method null, and every invoke then returns null without
 * calling anything. Invoke goes through the void thunk or ScriptingInvokeMethod, reports a thrown
 * exception through the out-parameter and logs it against the stored instance identifier. The
 * typed variants unbox or cast its result.
 */
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"

#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"

ScriptingInvocation::ScriptingInvocation(ScriptingMethod* method)
    : m_Method(method)
    , m_Object(nullptr)
    , m_InstanceID(0)
    , m_LogException(true)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingObject* object, ScriptingMethod* method)
    : m_Method(method)
    , m_Object(object)
    , m_InstanceID(0)
    , m_LogException(true)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingObject* object, const char* methodName)
    : m_Method(object != nullptr ? ScriptingFindMethod(ScriptingObjectGetClass(object), methodName, -1) : nullptr)
    , m_Object(object)
    , m_InstanceID(0)
    , m_LogException(true)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingClass* klass, const char* methodName)
    : m_Method(klass != nullptr ? ScriptingFindMethod(klass, methodName, -1) : nullptr)
    , m_Object(nullptr)
    , m_InstanceID(0)
    , m_LogException(true)
{
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* namespaceName, const char* className, const char* methodName)
    : m_Method(nullptr)
    , m_Object(nullptr)
    , m_InstanceID(0)
    , m_LogException(true)
{
    // When there is no manager or no matching class, the method stays null, and Invoke then
    // returns null.
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClass* klass = manager != nullptr ? manager->FindClassInImage(assemblyName, namespaceName, className) : nullptr;
    if (klass != nullptr)
        m_Method = ScriptingFindMethod(klass, methodName, -1);
}

ScriptingObject* ScriptingInvokeMethod(ScriptingMethod* method, ScriptingObject* target, ScriptingArguments& arguments, ScriptingObject** exception)
{
    return mono_runtime_invoke(method, target, arguments.GetArgumentArray(), exception);
}

ScriptingObject* ScriptingInvocation::Invoke(ScriptingObject** exception)
{
    ScriptingObject* local = nullptr;
    // A caller's null pointer is replaced by a local slot, so the exception can still be detected
    // and logged.
    ScriptingObject** out = exception != nullptr ? exception : &local;
    *out = nullptr;
    // The slot is cleared before this early return, so a null method reports no exception.
    if (m_Method == nullptr)
        return nullptr;
    ScriptingObject* result = nullptr;
    // The thunk is used only when there is a target and no arguments. It produces no return value,
    // so result stays null on that path.
    if (m_VoidThunk != nullptr && m_Object != nullptr && m_Arguments.GetCount() == 0)
        m_VoidThunk(m_Object, out);
    else
        result = ScriptingInvokeMethod(m_Method, m_Object, m_Arguments, out);
    if (*out == nullptr)
        return result;
    // A throw always yields null, whether or not it is logged, so the return value alone cannot
    // tell a throw from a void or null result.
    if (m_LogException)
        ScriptingLogException(*out, m_InstanceID, nullptr, true);
    return nullptr;
}

bool ScriptingInvocation::InvokeReturnBool(ScriptingObject** exception)
{
    // A null result from a throw, a null method or a void method reads as false.
    ScriptingObject* result = Invoke(exception);
    // Booleans are one byte in the box.
    return result != nullptr && *static_cast<const uint8_t*>(ScriptingObjectUnbox(result)) != 0;
}

int32_t ScriptingInvocation::InvokeReturnInt(ScriptingObject** exception)
{
    ScriptingObject* result = Invoke(exception);
    // Value types come back boxed. A null result becomes 0, so 0 only means a returned zero when
    // the exception slot is still null.
    return result != nullptr ? *static_cast<const int32_t*>(ScriptingObjectUnbox(result)) : 0;
}

ScriptingString* ScriptingInvocation::InvokeReturnString(ScriptingObject** exception)
{
    // The result is reinterpreted as a string without any type check.
    return reinterpret_cast<ScriptingString*>(Invoke(exception));
}

ScriptingObject* ScriptingInvocation::InvokeIfArgumentsMatch(ScriptingObject** exception)
{
    ScriptingObject* local = nullptr;
    ScriptingObject** out = exception != nullptr ? exception : &local;
    *out = nullptr;
    // The counts must be equal, so too many arguments and too few both skip the call and return
    // null with no exception set.
    if (m_Method == nullptr || ScriptingMethodGetArgumentCount(m_Method) != m_Arguments.GetCount())
        return nullptr;
    return Invoke(out);
}

void ScriptingInvocation::AdjustArgumentsToMethod()
{
    if (m_Method == nullptr)
        return;
    const int parameters = ScriptingMethodGetArgumentCount(m_Method);
    // This only shrinks the list. With two arguments, 1 and 99, for a one-parameter method, only 1
    // is kept. Too few arguments are left as they are.
    if (parameters < m_Arguments.GetCount())
        m_Arguments.SetCount(parameters);
}

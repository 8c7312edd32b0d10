// Every call from engine code into a script method: the arguments, the
// method, the target object, and the engine object an exception is logged
// against. A script exception never unwinds into engine code: it comes back
// through the exception out-parameter and, unless logging is turned off, is
// logged as an exception entry tied to the invocation's instance identifier.
//
// Threading: a stack value of the main thread or of an attached thread.
//
//   ScriptingInvocation invocation(behaviourObject, "OnHit");
//   invocation.Arguments().AddInt(damage);
//   invocation.SetInstanceID(behaviour->GetInstanceID());
//   ScriptingObject* exception = nullptr;
//   invocation.Invoke(&exception);
#pragma once

#include "Runtime/Mono/Bridge/ScriptingArguments.h"

class ScriptingInvocation
{
public:
    explicit ScriptingInvocation(ScriptingMethod* method = nullptr);
    ScriptingInvocation(ScriptingObject* object, ScriptingMethod* method);
    ScriptingInvocation(ScriptingObject* object, const char* methodName);
    ScriptingInvocation(ScriptingClass* klass, const char* methodName);
    // The class is found among the loaded assemblies by the script manager.
    ScriptingInvocation(const char* assemblyName, const char* namespaceName, const char* className, const char* methodName);

    ScriptingArguments& Arguments() { return m_Arguments; }
    ScriptingMethod* GetMethod() const { return m_Method; }
    void SetMethod(ScriptingMethod* method) { m_Method = method; }
    void SetObject(ScriptingObject* object) { m_Object = object; }
    ScriptingObject* GetObject() const { return m_Object; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetLogException(bool logException) { m_LogException = logException; }
    // Calls through the thunk (of the same method) while no argument is added.
    void SetVoidThunk(ScriptingVoidThunk thunk) { m_VoidThunk = thunk; }
    bool GetLogException() const { return m_LogException; }

    // The result (boxed for value types, null for void), or null when the
    // method threw or is null. `exception` may be null.
    ScriptingObject* Invoke(ScriptingObject** exception = nullptr);
    bool InvokeReturnBool(ScriptingObject** exception = nullptr);
    int32_t InvokeReturnInt(ScriptingObject** exception = nullptr);
    ScriptingString* InvokeReturnString(ScriptingObject** exception = nullptr);
    // Calls only when the parameter count equals the argument count.
    ScriptingObject* InvokeIfArgumentsMatch(ScriptingObject** exception = nullptr);
    // Drops trailing arguments the method has no parameters for.
    void AdjustArgumentsToMethod();

private:
    ScriptingArguments m_Arguments;
    ScriptingMethod* m_Method;
    ScriptingObject* m_Object;
    int32_t m_InstanceID;
    bool m_LogException;
    ScriptingVoidThunk m_VoidThunk = nullptr;
};

// The single runtime call below ScriptingInvocation::Invoke.
ScriptingObject* ScriptingInvokeMethod(ScriptingMethod* method, ScriptingObject* target, ScriptingArguments& arguments, ScriptingObject** exception);

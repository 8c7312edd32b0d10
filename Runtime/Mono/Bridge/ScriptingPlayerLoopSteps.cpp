/*
 * Runs one core-module script method per player-loop or display event, each method taken from the
 * cached CoreModuleScriptingClasses table. Every step does nothing when that table has not been
 * built yet or when its method slot is empty. Most steps share InvokeCoreModuleMethod, while the
 * display-list step builds its own argument array before it invokes.
 */
#include "Runtime/Mono/Bridge/ScriptingPlayerLoopSteps.h"

#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"

namespace
{
// The pointer to member lets each step name its method slot. A non-null argument is passed to the
// script method as its single int.
void InvokeCoreModuleMethod(ScriptingMethod* CoreModuleScriptingClasses::*slot, const int32_t* argument)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    ScriptingMethod* method = core != nullptr ? core->*slot : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    if (argument != nullptr)
        invocation.Arguments().AddInt(*argument);
    invocation.Invoke();
}
}

void ExecuteScriptSynchronizationContextTasks()
{
    InvokeCoreModuleMethod(&CoreModuleScriptingClasses::miruxSynchronizationContext_ExecuteTasks, nullptr);
}

void SendMouseEventsToScripts()
{
    // Sent as the script method's only int argument.
    const int32_t skipRenderTextureCameras = 1;
    InvokeCoreModuleMethod(&CoreModuleScriptingClasses::sendMouseEvents_DoSendMouseEvents, &skipRenderTextureCameras);
}

void InvokeScriptsOnBeforeRender()
{
    InvokeCoreModuleMethod(&CoreModuleScriptingClasses::application_InvokeOnBeforeRender, nullptr);
}

void CallScriptsLowMemory()
{
    InvokeCoreModuleMethod(&CoreModuleScriptingClasses::application_CallLowMemory, nullptr);
}

void FireScriptsDisplaysUpdated()
{
    InvokeCoreModuleMethod(&CoreModuleScriptingClasses::display_FireDisplaysUpdated, nullptr);
}

void RecreateScriptsDisplayList(void* const* displays, int count)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    ScriptingMethod* method = core != nullptr ? core->display_RecreateDisplayList : nullptr;
    // A negative count returns without a call, and a count of 0 sends an empty array.
    if (method == nullptr || count < 0)
        return;
    // The IntPtr class is looked up once and kept in a function-local static.
    static ScriptingClass* const s_IntPtr = ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "IntPtr");
    ScriptingArray* array = ScriptingArrayNew(s_IntPtr, int32_t(sizeof(void*)), uint32_t(count));
    for (int i = 0; i < count; ++i)
        *static_cast<void**>(ScriptingArrayElementPtr(array, uint32_t(i), int32_t(sizeof(void*)))) = displays[i];
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddArray(array);
    invocation.Invoke();
}

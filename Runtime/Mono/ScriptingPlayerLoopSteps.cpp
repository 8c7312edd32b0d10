/*
 * Each player-loop step takes its method from the core module's class table through a pointer to
 * member and invokes it, passing at most one int argument. All of them go through
 * InvokeCoreModuleMethod, which returns without calling anything while the table is not built or
 * the slot is null.
 */
#include "Runtime/Mono/ScriptingPlayerLoopSteps.h"

#include "Runtime/Mono/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// The slot is a pointer to member, so one helper serves every entry point; a null argument means
// the method is called with no arguments.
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

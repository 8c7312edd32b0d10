/*
 * Registers the modules on a ModuleCallbacks record at most once, in this order: module
 * registration, pending runtime initialisations, the registrationFinished listeners, and only then
 * the modulesRegistered flag, so listeners still see it false.
 */
#include "Runtime/Misc/ModuleCallbacks.h"

#include "artifacts/generated/RegisterModules.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

void EnsureModulesRegistered(ModuleCallbacks& callbacks)
{
    if (callbacks.modulesRegistered)
        return;
    RegisterModules();
    // Module registrars may add runtime initialisations of their own.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    callbacks.registrationFinished.Invoke(callbacks);
    callbacks.modulesRegistered = true;
}

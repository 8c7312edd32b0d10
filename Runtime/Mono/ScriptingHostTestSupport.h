// Test support: the runtime booted once per process on the built Data/Managed
// folder, a script manager listing its assemblies, and the assembly of
// managed checks beside it. Only the host test includes this.
//
// Threading: main thread.
#pragma once

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"

// A behaviour that is in no update list, registered by the host.
class HostTestBehaviour : public Behaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(HostTestBehaviour, Behaviour)
public:
    HostTestBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

namespace ScriptingHost
{
    // The folder of the built engine and game assemblies.
    const char* ManagedFolder();
    // The folder of the check and fixture assemblies.
    const char* ChecksFolder();
    MonoManager& Manager();
    ScriptingImage* ChecksImage();
    // A class of the checks assembly (namespace "MiruxTests"); fails the test when absent.
    ScriptingClass* ChecksClass(const char* name);
    ScriptingMethod* ChecksMethod(const char* className, const char* methodName);
    // Counts the guards the probe bindings destroyed.
    int DestroyedGuards();
}

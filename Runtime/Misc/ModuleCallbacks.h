// The process's record of module callbacks. The engine is put together from
// modules that do not know each other; each module's registrar (called from
// the generated module list) adds one callback to each of `registerCallbacks`,
// `createCallbacks` and `destroyCallbacks` through AddModuleCallbacks. Engine
// start invokes `createCallbacks` (every module publishes its object behind
// its interface pointer), shut-down invokes `destroyCallbacks` (every module
// frees its object and clears the pointer). `registrationFinished` is invoked once, when
// the module registration is complete, with the record; other code may listen there.
//
// Threading: main thread only, at start-up and shut-down.
// Limits: each array holds CallbackArray::kMaxCallback entries (23 modules
// plus listeners); a full array refuses more with its own error.
//
//   ModuleCallbacks& callbacks = GetModuleCallbacks();
//   EnsureModulesRegistered(callbacks);
//   callbacks.createCallbacks.Invoke();
//   ...
//   callbacks.destroyCallbacks.Invoke();
#pragma once

#include "Runtime/Misc/CallbackArray.h"

struct ModuleCallbacks;

struct ModuleCallbacks
{
    // [0] creates each module's object and publishes it.
    CallbackArray<void()> createCallbacks;
    // [1] filled by every registrar, never invoked by the engine.
    CallbackArray<void()> registerCallbacks;
    // [2] destroys each module's object and clears its interface pointer.
    CallbackArray<void()> destroyCallbacks;
    // [3] invoked once, when the module registration has run, with this record.
    CallbackArray<void(ModuleCallbacks&)> registrationFinished;
    bool modulesRegistered = false;
};

// The process's record, made on first request (label Manager); the runtime
// clean-up at the very end of the process, after the module destroy
// callbacks ran, frees it.
ModuleCallbacks& GetModuleCallbacks();

// A module registrar's one entry in each of [1], [0] and [2], in that order.
// A null create or destroy step stands for a step that does nothing.
void AddModuleCallbacks(ModuleCallbacks& callbacks, void (*create)(), void (*destroy)());

// Does nothing once the modules are registered; otherwise runs every module
// registrar (RegisterModules), then the pending runtime initialisations, then
// `registrationFinished`, and marks the record registered.
// Defined beside the generated module list (artifacts/generated, library
// MiruxGenerated), since it runs that list: an executable that calls it links
// MiruxGenerated.
void EnsureModulesRegistered(ModuleCallbacks& callbacks);

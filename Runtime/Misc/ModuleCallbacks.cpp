/*
 * Keeps the process's one ModuleCallbacks record and fills it module by module. The record is
 * built on first request in Manager-labelled memory. A registered runtime clean-up destroys it,
 * frees it and clears the pointer, so a later request builds a fresh one.
 */
#include "Runtime/Misc/ModuleCallbacks.h"

#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
ModuleCallbacks* s_ModuleCallbacks = nullptr;

void FreeModuleCallbacks(void*)
{
    if (s_ModuleCallbacks == nullptr)
        return;
    s_ModuleCallbacks->~ModuleCallbacks();
    FreeWithLabel(s_ModuleCallbacks, kMemManager);
    s_ModuleCallbacks = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ModuleCallbacksCleanup(nullptr, &FreeModuleCallbacks, 0);

// What array [1] holds for every module, and any step a module does not have.
void ModuleCallbackNothing()
{
}
}

ModuleCallbacks& GetModuleCallbacks()
{
    if (s_ModuleCallbacks == nullptr)
    {
        void* memory = MallocWithLabel(sizeof(ModuleCallbacks), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
        s_ModuleCallbacks = new (memory) ModuleCallbacks();
    }
    return *s_ModuleCallbacks;
}

void AddModuleCallbacks(ModuleCallbacks& callbacks, void (*create)(), void (*destroy)())
{
    callbacks.registerCallbacks.Register(&ModuleCallbackNothing);
    // Register refuses a call with neither function, so a null step becomes the no-op; each array
    // then gets exactly one entry per registrar.
    callbacks.createCallbacks.Register(create != nullptr ? create : &ModuleCallbackNothing);
    callbacks.destroyCallbacks.Register(destroy != nullptr ? destroy : &ModuleCallbackNothing);
}

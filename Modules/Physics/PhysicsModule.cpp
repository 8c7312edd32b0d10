#include "Modules/Physics/PhysicsModule.h"

#include <new>

#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/ModuleCallbacks.h"

namespace
{
void CreatePhysicsModule()
{
    void* memory = MallocWithLabel(sizeof(PhysicsModule), 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
    SetIPhysics(new (memory) PhysicsModule());
}

void DestroyPhysicsModule()
{
    // The module holds nothing: freed without a destructor call.
    FreeWithLabel(GetIPhysics(), kMemPhysics);
    SetIPhysics(nullptr);
}
}

void PhysicsModule::AwakePhysicsManager()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

void RegisterPhysicsModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), &CreatePhysicsModule, &DestroyPhysicsModule);
}

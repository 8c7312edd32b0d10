// The physics module as the rest of the engine reaches it: PhysicsModule
// behind IPhysics, made by the module's create callback and freed by its
// destroy callback (RegisterPhysicsModule, called from the generated module
// list). The kit itself starts with the PhysicsManager class, not here.
//
// Threading: main thread only.
#pragma once

#include "Runtime/Interfaces/IPhysics.h"

class PhysicsModule : public IPhysics
{
public:
    // The physics manager's AwakeFromLoad with mode 0.
    void AwakePhysicsManager() override;
};

void RegisterPhysicsModule();

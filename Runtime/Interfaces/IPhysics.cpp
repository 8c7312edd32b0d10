/*
 * Stores the physics module's object, null until SetIPhysics fills it.
 */
#include "Runtime/Interfaces/IPhysics.h"

namespace
{
IPhysics* s_IPhysics = nullptr;
}

IPhysics* GetIPhysics()
{
    return s_IPhysics;
}

void SetIPhysics(IPhysics* physics)
{
    s_IPhysics = physics;
}

/*
 * Getters for two physics companion slots; neither can be filled, so both always answer null.
 */
#include "Runtime/Interfaces/IPhysicsCompanion.h"

IPhysicsCompanion* GetIPhysicsCompanion()
{
    return nullptr;
}

IPhysicsCompanion* GetIPhysicsCompanion2()
{
    return nullptr;
}

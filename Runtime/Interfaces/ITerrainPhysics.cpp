/*
 * Keeps the terrain physics object in a file-local pointer that starts null; the setter overwrites
 * it and the getter returns it.
 */
#include "Runtime/Interfaces/ITerrainPhysics.h"

namespace
{
ITerrainPhysics* s_ITerrainPhysics = nullptr;
}

ITerrainPhysics* GetITerrainPhysics()
{
    return s_ITerrainPhysics;
}

void SetITerrainPhysics(ITerrainPhysics* value)
{
    s_ITerrainPhysics = value;
}

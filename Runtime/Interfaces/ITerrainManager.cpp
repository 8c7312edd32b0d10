/*
 * Keeps the terrain manager in a file-local pointer that starts null; the setter overwrites it and
 * the getter returns it.
 */
#include "Runtime/Interfaces/ITerrainManager.h"

namespace
{
ITerrainManager* s_ITerrainManager = nullptr;
}

ITerrainManager* GetITerrainManager()
{
    return s_ITerrainManager;
}

void SetITerrainManager(ITerrainManager* value)
{
    s_ITerrainManager = value;
}

/*
 * Keeps the procedural-material queue in a file-local pointer that stays null until set; the
 * setter overwrites it and the getter returns it as stored.
 */
#include "Runtime/Interfaces/IProceduralMaterialQueue.h"

namespace
{
IProceduralMaterialQueue* s_IProceduralMaterialQueue = nullptr;
}

IProceduralMaterialQueue* GetIProceduralMaterialQueue()
{
    return s_IProceduralMaterialQueue;
}

void SetIProceduralMaterialQueue(IProceduralMaterialQueue* queue)
{
    // Only the pointer is replaced; nothing is deleted here.
    s_IProceduralMaterialQueue = queue;
}

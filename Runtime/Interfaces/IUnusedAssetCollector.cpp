/*
 * Keeps the unused-asset collector in a file-local pointer; while it is null, which is its start
 * state, callers find no collector to run.
 */
#include "Runtime/Interfaces/IUnusedAssetCollector.h"

namespace
{
IUnusedAssetCollector* s_IUnusedAssetCollector = nullptr;
}

IUnusedAssetCollector* GetIUnusedAssetCollector()
{
    return s_IUnusedAssetCollector;
}

void SetIUnusedAssetCollector(IUnusedAssetCollector* collector)
{
    s_IUnusedAssetCollector = collector;
}

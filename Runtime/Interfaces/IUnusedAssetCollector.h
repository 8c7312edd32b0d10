// The unused-asset collection (finding objects no longer reachable and
// destroying them) as the loading layer reaches it. The module that owns it
// publishes its object with SetIUnusedAssetCollector; while the slot is null
// nothing is collected, and every caller tests it.
//
// Threading: the slot is written on the main thread during start and
// shut-down only; the collection runs on the main thread.
//
//   if (IUnusedAssetCollector* collector = GetIUnusedAssetCollector())
//       collector->CollectUnusedAssets(true);
#pragma once

class IUnusedAssetCollector
{
public:
    virtual ~IUnusedAssetCollector() {}

    virtual void CollectUnusedAssets(bool flag) = 0;
};

IUnusedAssetCollector* GetIUnusedAssetCollector();
void SetIUnusedAssetCollector(IUnusedAssetCollector* collector);

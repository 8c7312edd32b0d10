/*
 * Queues an operation that has the persistent manager unload unused streams on the loading thread,
 * then runs the unused-asset collector on the main thread with the flag given at creation. Slice
 * integration reports done at once. Progress becomes 1 only after the main-thread collection, and
 * the loading thread does not go on past it until then.
 */
#include "Runtime/Preload/PreloadManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Interfaces/IUnusedAssetCollector.h"
#include "Runtime/Serialize/PersistentManager.h"

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemLabelIdentifier label, bool flag)
    : PreloadManagerOperation(label)
    , m_Flag(flag)
{
}

void UnloadUnusedAssetsOperation::Perform()
{
    if (PersistentManager* persistentManager = GetPersistentManagerPtr())
        persistentManager->UnloadUnusedStreams();
}

bool UnloadUnusedAssetsOperation::IntegrateSlice(int)
{
    return true;
}

void UnloadUnusedAssetsOperation::IntegrateOnMainThread()
{
    if (IUnusedAssetCollector* collector = GetIUnusedAssetCollector())
        collector->CollectUnusedAssets(m_Flag);
    m_Progress = 1.0f;
}

// The loading thread waits until the collection has run on the main thread.
bool UnloadUnusedAssetsOperation::LetsThreadContinue()
{
    return false;
}

// Allocates the operation under kMemDefault and enqueues it on the preload manager before
// returning it to the caller.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool flag)
{
    UnloadUnusedAssetsOperation* operation = MIRUX_NEW(UnloadUnusedAssetsOperation, kMemDefault)(kMemDefault, flag);
    GetPreloadManager().Enqueue(operation);
    return operation;
}

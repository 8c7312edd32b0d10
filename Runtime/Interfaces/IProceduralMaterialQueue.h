// The procedural-material manager as the loading layer reaches it. The
// module publishes its object with SetIProceduralMaterialQueue when it is
// created and clears the slot when it is destroyed; without the module the
// slot stays null, and every caller tests it.
//
// Threading: the slot is written on the main thread during start and
// shut-down only. The load count is raised and lowered by loads on any
// thread; pending work is processed on the main thread.
//
//   if (IProceduralMaterialQueue* queue = GetIProceduralMaterialQueue())
//       if (queue->HasPendingWork())
//           queue->ProcessPendingWork(false);
#pragma once

class IProceduralMaterialQueue
{
public:
    virtual ~IProceduralMaterialQueue() {}

    // The count of loads in progress, which keeps generated materials queued.
    virtual void IncrementLoadsInProgress() = 0;
    virtual void DecrementLoadsInProgress() = 0;
    virtual bool HasPendingWork() = 0;
    virtual void ProcessPendingWork(bool shuttingDown) = 0;
};

IProceduralMaterialQueue* GetIProceduralMaterialQueue();
void SetIProceduralMaterialQueue(IProceduralMaterialQueue* queue);

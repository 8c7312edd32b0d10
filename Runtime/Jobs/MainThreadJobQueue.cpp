/*
 * Drains the background queue's main-thread task list, and does nothing while no job system
 * exists.
 */
#include "Runtime/Jobs/MainThreadJobQueue.h"

#include "Runtime/Jobs/Jobs.h"

void MainThreadJobQueue::RunPending()
{
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->ExecuteMainThreadJobs();
}

// The main thread's task list as the engine's frame and clean-up reach it.
// Tasks are queued from any thread with
// BackgroundJobQueue::ScheduleMainThreadJob (the background queue keeps the
// list and its node pool, so the list lives as long as the job system).
//
// Threading: RunPending belongs to the main thread.
//
//   GetBackgroundJobQueue()->ScheduleMainThreadJob(PublishResult, request);
//   MainThreadJobQueue::RunPending();        // PublishResult(request) runs here
#pragma once

class MainThreadJobQueue
{
public:
    // Runs, in order, every task queued before the call (a task it queues
    // waits for the next call); nothing before InitializeJobSystem or after
    // DestroyJobSystem.
    static void RunPending();
};

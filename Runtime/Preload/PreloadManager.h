// Load and unload work in two halves. The heavy half of an operation
// (reading serialized files, creating objects) runs on the one loading
// thread, "MiruxPreload"; the half that touches the scene runs on the main
// thread, a few milliseconds per frame, from PreloadManager::IntegrateFrame.
//
// Threading: Enqueue may be called from any thread; IntegrateFrame,
// FinishAll, Shutdown and every integration call of an operation run on the
// main thread; Perform runs on the loading thread. An operation is performed
// before it is integrated, and integrated in the order the loading thread
// took the operations.
//
// Limits: an operation whose scene activation is withheld blocks every later
// integration (not the loading thread) until it is allowed. The per-frame
// budget (2/4/10/4/50 ms for thread priorities 0-4, 4 ms otherwise) is checked
// between objects, so one slow object can overrun it.
//
//   class MyLoad : public LoadOperation { void Perform() override { ... } };
//   MyLoad* load = MIRUX_NEW(MyLoad, kMemDefault)(kMemDefault);
//   GetPreloadManager().Enqueue(load);       // the manager takes a reference
//   load->Release();                         // or keep it to poll IsDone()
//   ... every frame: GetPreloadManager().IntegrateFrame();
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Preload/IntegrationQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"

class Object;

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum Status
    {
        kStatusQueued = 0,
        kStatusPerformed = 1,
        kStatusDone = 2,
    };

    explicit PreloadManagerOperation(MemLabelIdentifier label);

    bool IsDone() override;
    float GetProgress() override;
    int GetPriority() override;
    void SetPriority(int priority) override;

    virtual void ReportTimings(float performMs, float mainThreadIntegrationMs, float slicedIntegrationMs, float totalMs);
    // Loading thread.
    virtual void Perform() = 0;
    // Main thread; true when the sliced part has finished.
    virtual bool IntegrateSlice(int timeLimitMs) = 0;
    // Main thread; the final half, once the slices have finished.
    virtual void IntegrateOnMainThread() = 0;
    // True makes the next frame finish every queued operation at once.
    virtual bool CompletesNextFrame();
    // False keeps the loading thread waiting until this operation is integrated.
    virtual bool LetsThreadContinue();
    virtual core::string GetDebugName();

    int GetStatus() const { return m_Status.load(std::memory_order_acquire); }

protected:
    // Written by Perform on the loading thread while scripts poll it.
    std::atomic<float> m_Progress;

private:
    friend class PreloadManager;

    std::atomic<int32_t> m_Status;
    // Host ticks: the start instant and two accumulated durations.
    uint64_t m_StartTime;
    uint64_t m_IntegrationTime;
    uint64_t m_PerformTime;
    std::atomic<int32_t> m_Priority;
};

class LoadOperation : public PreloadManagerOperation
{
public:
    enum
    {
        kUploadQueueChunkSize = 32768,
        kObjectQueueChunkSize = 4096,
    };

    // A created object with a pending upload: integrated once the upload is complete.
    struct UploadRecord
    {
        uint64_t ticket[2];
        int32_t instanceID;
        int32_t padding;
    };

    explicit LoadOperation(MemLabelIdentifier label);

    // Hand to the persistent manager's LoadProgress::AddCallback: routes each
    // created object to the upload queue or the object queue (loading thread).
    static void ObjectCreatedCallback(Object* object, void* userData);
    // Routes one created object; the loading thread is the queues' producer.
    void AddCreatedObject(Object& object);

    // Integrates queued objects until the limit; true when both queues are
    // empty (and the procedural-material manager has no pending work).
    bool IntegrateSlice(int timeLimitMs) override;
    // Frees the queues' chunks.
    void IntegrateOnMainThread() override;

    IntegrationQueue& GetUploadQueue() { return m_UploadQueue; }
    IntegrationQueue& GetObjectQueue() { return m_ObjectQueue; }

private:
    IntegrationQueue m_UploadQueue;
    IntegrationQueue m_ObjectQueue;
};
static_assert(sizeof(LoadOperation::UploadRecord) == 24, "an upload record is 24 bytes");

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    UnloadUnusedAssetsOperation(MemLabelIdentifier label, bool flag);

    // Closes every serialized file that has no loaded object left.
    void Perform() override;
    bool IntegrateSlice(int timeLimitMs) override;
    // Runs the unused-asset collection with the flag.
    void IntegrateOnMainThread() override;
    bool LetsThreadContinue() override;

private:
    bool m_Flag;
};

// Allocates the operation (memory label Default), enqueues it and returns it
// with one reference held by the caller.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool flag);

class PreloadManager
{
public:
    enum IntegrateFlags
    {
        kIntegrateShuttingDown = 1,
        kIntegrateFinishAll = 2,
    };

    enum
    {
        kThreadStackSize = 0x20000,
        kThreadTempAllocatorSize = 0x40000,
        kThreadInitialPriority = 1,
        kThreadProcessor = 1,
        kFinishAllTimeLimitMs = 16,
        kUnlimitedTimeMs = 0x7fffffff,
    };

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference on the operation and queues it for the loading thread.
    void Enqueue(PreloadManagerOperation* operation);
    // Once per frame: the time-sliced integration within the priority's budget.
    void IntegrateFrame();
    // Completes every queued operation before returning.
    void FinishAll();
    void SetThreadPriority(int priority);
    int GetThreadPriority() const;
    // Stops the thread after integrating what it performed; operations never
    // performed are released without completion.
    void Shutdown();

    // One integration step (flags of IntegrateFlags); true when an operation finished.
    bool IntegrateStep(int flags, int timeLimitMs);

    // The frame budget for a thread priority.
    static int GetIntegrationBudgetMs(int priority);

    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    const Thread& GetThread() const { return m_Thread; }
    // Operations not yet taken by the loading thread, and those taken but not finished.
    size_t GetPendingCount();
    size_t GetIntegrationCount();

private:
    static void* LoadingThreadMain(void* manager);
    void EnsureThread(int flags);
    void RunNextOperation();
    bool HasQueuedOperations();
    void ReleasePendingOperations();

    Thread m_Thread;
    PlatformSemaphore m_WorkSemaphore;
    PlatformSemaphore m_IntegratedSemaphore;
    Mutex m_QueueLock;
    dynamic_array<PreloadManagerOperation*> m_PendingOperations;
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue;
    std::atomic<bool> m_ShutDown;
};

// Creates the manager on first use.
PreloadManager& GetPreloadManager();
// Null before the first use and after DestroyPreloadManager.
PreloadManager* GetPreloadManagerPtr();
// Shuts the manager down, destroys it and clears the pointer.
void DestroyPreloadManager();

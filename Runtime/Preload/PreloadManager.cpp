/*
 * Runs queued preload operations in two halves: one lazily started loading thread takes the
 * highest-priority pending operation, moves it to the integration queue and calls Perform, while
 * the main thread, through IntegrateStep, slices and then finishes whatever sits at the front of
 * that queue. Both queues are shared under m_QueueLock. Each operation's status moves from queued
 * to performed on the loading thread, then to done on the main thread. The manager holds one
 * reference from Enqueue until the operation is done or released unperformed. IntegrateFrame
 * spends a per-priority budget, FinishAll drains both queues, and Shutdown integrates what the
 * thread took before releasing the rest.
 */
#include "Runtime/Preload/PreloadManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Interfaces/IProceduralMaterialQueue.h"
#include "Runtime/Utilities/Time.h"

namespace
{
PreloadManager* s_PreloadManager = nullptr;

// Converts a host-tick duration to milliseconds through nanoseconds in double precision, so
// 2,500,000 ns gives 2.5.
float PreloadTicksToMilliseconds(uint64_t ticks)
{
    return float(double(HostTicksToNanoseconds(ticks)) / 1e6);
}
}

// A new operation starts queued, with zero progress, priority and timings.
PreloadManagerOperation::PreloadManagerOperation(MemLabelIdentifier label)
    : AsyncOperation(label)
    , m_Progress(0.0f)
    , m_Status(kStatusQueued)
    , m_StartTime(0)
    , m_IntegrationTime(0)
    , m_PerformTime(0)
    , m_Priority(0)
{
}

bool PreloadManagerOperation::IsDone()
{
    return GetStatus() == kStatusDone;
}

float PreloadManagerOperation::GetProgress()
{
    return m_Progress.load(std::memory_order_relaxed);
}

int PreloadManagerOperation::GetPriority()
{
    return m_Priority.load(std::memory_order_relaxed);
}

void PreloadManagerOperation::SetPriority(int priority)
{
    m_Priority.store(priority, std::memory_order_relaxed);
}

void PreloadManagerOperation::ReportTimings(float, float, float, float)
{
}

bool PreloadManagerOperation::CompletesNextFrame()
{
    return false;
}

bool PreloadManagerOperation::LetsThreadContinue()
{
    return true;
}

core::string PreloadManagerOperation::GetDebugName()
{
    return core::string();
}

// The thread is only configured here; EnsureThread starts it once something is pending, and both
// semaphores must exist before Enqueue can signal.
PreloadManager::PreloadManager()
    : m_PendingOperations(kMemDynamicArray)
    , m_IntegrationQueue(kMemDynamicArray)
    , m_ShutDown(false)
{
    m_Thread.SetName("MiruxPreload");
    m_Thread.SetPriority(kThreadInitialPriority);
    m_WorkSemaphore.Create();
    m_IntegratedSemaphore.Create();
}

// A second Shutdown returns at once; the following release covers operations enqueued after
// shutdown, which stay pending. Shutdown already destroyed the work semaphore, so only the
// integrated one is left.
PreloadManager::~PreloadManager()
{
    if (!m_ShutDown)
        Shutdown();
    ReleasePendingOperations();
    m_IntegratedSemaphore.Destroy();
}

// A null operation is ignored; the reference taken here is dropped by IntegrateStep once the
// operation is done, or by ReleasePendingOperations if it is never performed.
void PreloadManager::Enqueue(PreloadManagerOperation* operation)
{
    if (operation == nullptr)
        return;
    Mutex::AutoLock lock(m_QueueLock);
    operation->Retain();
    m_PendingOperations.push_back(operation);
    // After shutdown the thread is gone and its semaphore destroyed; the
    // operation stays pending and is released with the manager. Signalling
    // under the lock keeps the signal from racing Shutdown's destruction of
    // the semaphore, which happens under the same lock.
    if (!m_ShutDown.load(std::memory_order_acquire))
        m_WorkSemaphore.Signal();
}

// Maps the thread priority to the milliseconds IntegrateFrame may spend; priorities outside 0-4
// get 4.
int PreloadManager::GetIntegrationBudgetMs(int priority)
{
    switch (priority)
    {
        case 0: return 2;
        case 1: return 4;
        case 2: return 10;
        case 3: return 4;
        case 4: return 50;
        default: return 4;
    }
}

void PreloadManager::SetThreadPriority(int priority)
{
    m_Thread.SetPriority(priority);
}

int PreloadManager::GetThreadPriority() const
{
    return m_Thread.GetPriority();
}

size_t PreloadManager::GetPendingCount()
{
    Mutex::AutoLock lock(m_QueueLock);
    return m_PendingOperations.size();
}

size_t PreloadManager::GetIntegrationCount()
{
    Mutex::AutoLock lock(m_QueueLock);
    return m_IntegrationQueue.size();
}

// Starts the thread only on a step that is not shutting down, before Shutdown, when it is not
// running and something is pending, so an empty manager never spawns it; the temp block size has
// to be set before Run.
void PreloadManager::EnsureThread(int flags)
{
    if ((flags & kIntegrateShuttingDown) != 0 || m_ShutDown.load(std::memory_order_acquire) || m_Thread.IsRunning())
        return;
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_PendingOperations.empty())
            return;
    }
    m_Thread.SetTempBlockSize(kThreadTempAllocatorSize);
    m_Thread.Run(LoadingThreadMain, this, kThreadStackSize, kThreadProcessor);
}

// Quit is checked before each wait, and each wake runs one RunNextOperation, which returns at once
// when nothing is pending.
void* PreloadManager::LoadingThreadMain(void* data)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(data);
    while (!manager.m_Thread.IsQuitSignaled())
    {
        manager.m_WorkSemaphore.WaitForSignal();
        manager.RunNextOperation();
        GetMemoryManager().ThreadFrameMaintenance();
    }
    return nullptr;
}

// Takes at most one operation per call; with pending priorities 0,1,3,1,3 the scan picks index 2,
// the first of the two 3s.
void PreloadManager::RunNextOperation()
{
    PreloadManagerOperation* operation = nullptr;
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_PendingOperations.empty())
            return;
        size_t best = 0;
        int bestPriority = m_PendingOperations[0]->GetPriority();
        for (size_t i = 1; i < m_PendingOperations.size(); ++i)
        {
            // Strictly higher only, so equal priorities keep queue order.
            const int priority = m_PendingOperations[i]->GetPriority();
            if (priority > bestPriority)
            {
                best = i;
                bestPriority = priority;
            }
        }
        operation = m_PendingOperations[best];
        m_PendingOperations.erase(m_PendingOperations.begin() + best);
        // Moving it to the integration queue in the same locked step fixes integration order as
        // the order of taking, and lets the main thread start slicing it while Perform still runs.
        m_IntegrationQueue.push_back(operation);
    }

    // Perform runs outside the lock so Enqueue and the main thread are not held up by it.
    operation->m_StartTime = GetHostTicks();
    operation->Perform();
    operation->m_PerformTime = GetHostTicks() - operation->m_StartTime;

    // Read before the status store, since once the status is performed the main thread may finish
    // and release the operation; the seq_cst store also publishes m_PerformTime to the main
    // thread's acquire load.
    const bool continues = operation->LetsThreadContinue();
    operation->m_Status.store(PreloadManagerOperation::kStatusPerformed, std::memory_order_seq_cst);
    // Blocks until IntegrateStep signals after this operation's final half, so nothing else is
    // performed meanwhile.
    if (!continues)
        m_IntegratedSemaphore.WaitForSignal();
}

// Works only on the front of the integration queue and leaves it there until it can finish, so a
// front that is withheld or still being performed stops every later operation from finishing.
bool PreloadManager::IntegrateStep(int flags, int timeLimitMs)
{
    EnsureThread(flags);
    GetAsyncUploadSettingsAndApply();
    if (IProceduralMaterialQueue* materials = GetIProceduralMaterialQueue())
    {
        if (materials->HasPendingWork())
            materials->ProcessPendingWork((flags & kIntegrateShuttingDown) != 0);
    }

    PreloadManagerOperation* operation = nullptr;
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_IntegrationQueue.empty())
            return false;
        operation = m_IntegrationQueue[0];
    }

    // Read before the slice: a slice that ran while the operation was still
    // being performed must not finish it.
    const int status = operation->GetStatus();
    const uint64_t sliceStart = GetHostTicks();
    const bool sliceFinished = operation->IntegrateSlice(timeLimitMs);
    // Slice time accumulates across frames.
    operation->m_IntegrationTime += GetHostTicks() - sliceStart;
    if (!sliceFinished)
        return false;

    if (status != PreloadManagerOperation::kStatusPerformed)
        return false;
    // Shutdown and finish-all steps override a withheld scene activation.
    const bool forced = (flags & (kIntegrateShuttingDown | kIntegrateFinishAll)) != 0;
    if (!forced && !operation->GetAllowSceneActivation())
        return false;

    {
        Mutex::AutoLock lock(m_QueueLock);
        // Erased before the final half, so the counts and HasQueuedOperations no longer include
        // it.
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
    }

    const uint64_t mainStart = GetHostTicks();
    operation->IntegrateOnMainThread();
    const uint64_t mainTime = GetHostTicks() - mainStart;
    // Wakes the loading thread that RunNextOperation left waiting for this operation.
    if (!operation->LetsThreadContinue())
        m_IntegratedSemaphore.Signal();

    // Total time runs from Perform's start to now, so it includes any wait in the integration
    // queue.
    operation->ReportTimings(PreloadTicksToMilliseconds(operation->m_PerformTime), PreloadTicksToMilliseconds(mainTime),
        PreloadTicksToMilliseconds(operation->m_IntegrationTime), PreloadTicksToMilliseconds(GetHostTicks() - operation->m_StartTime));
    // Done is stored before the completion callback and before the manager's reference is dropped.
    operation->m_Status.store(PreloadManagerOperation::kStatusDone, std::memory_order_seq_cst);
    operation->InvokeCompletion();
    operation->Release();
    return true;
}

// One operation asking to complete next frame turns the whole frame into a FinishAll.
void PreloadManager::IntegrateFrame()
{
    bool finishAll = false;
    {
        Mutex::AutoLock lock(m_QueueLock);
        for (PreloadManagerOperation* operation : m_PendingOperations)
            finishAll = finishAll || operation->CompletesNextFrame();
        for (PreloadManagerOperation* operation : m_IntegrationQueue)
            finishAll = finishAll || operation->CompletesNextFrame();
    }
    if (finishAll)
    {
        FinishAll();
        return;
    }

    // At priority 2 the first step gets 10 ms; if 3.4 ms have passed after it, elapsed truncates
    // to 3 and the next step gets 7. The loop also ends at the first step that finishes nothing.
    const int budget = GetIntegrationBudgetMs(GetThreadPriority());
    const uint64_t start = GetHostTicks();
    int remaining = budget;
    while (IntegrateStep(0, remaining))
    {
        const int elapsed = int(HostTicksToNanoseconds(GetHostTicks() - start) / 1000000);
        remaining = budget - elapsed;
        if (remaining <= 0)
            break;
    }
}

bool PreloadManager::HasQueuedOperations()
{
    Mutex::AutoLock lock(m_QueueLock);
    return !m_PendingOperations.empty() || !m_IntegrationQueue.empty();
}

void PreloadManager::FinishAll()
{
    // After shutdown no thread performs what is still queued: waiting would never end.
    if (m_ShutDown.load(std::memory_order_acquire))
        return;
    // The thread runs at priority 4 during the drain, and each forced step gets
    // kFinishAllTimeLimitMs.
    const int previousPriority = GetThreadPriority();
    SetThreadPriority(4);
    while (HasQueuedOperations())
    {
        IntegrateStep(kIntegrateFinishAll, kFinishAllTimeLimitMs);
        Thread::Sleep(0.010);
        Thread::Sleep(0.001);
    }
    SetThreadPriority(previousPriority);
}

void PreloadManager::Shutdown()
{
    // After the exchange, Enqueue stops signalling and EnsureThread no longer starts the thread.
    if (m_ShutDown.exchange(true, std::memory_order_acq_rel))
        return;
    m_Thread.SignalQuit();
    // Wakes a thread waiting for work so it can reach the quit check.
    m_WorkSemaphore.Signal();
    // Keeps integrating with the shutdown flag while the thread runs or taken operations remain;
    // this also signals a thread that RunNextOperation left waiting for integration.
    for (;;)
    {
        bool integrating;
        {
            Mutex::AutoLock lock(m_QueueLock);
            integrating = !m_IntegrationQueue.empty();
        }
        if (!m_Thread.IsRunning() && !integrating)
            break;
        IntegrateStep(kIntegrateShuttingDown, kUnlimitedTimeMs);
        Thread::Sleep(0.010);
    }
    m_Thread.WaitForExit(true);
    {
        Mutex::AutoLock lock(m_QueueLock);
        m_WorkSemaphore.Destroy();
    }
    // What is still pending was never taken by the thread.
    ReleasePendingOperations();
}

void PreloadManager::ReleasePendingOperations()
{
    Mutex::AutoLock lock(m_QueueLock);
    // Never performed: their waiting coroutines are let go, without completion.
    for (PreloadManagerOperation* operation : m_PendingOperations)
    {
        operation->CancelCoroutineCallback();
        operation->Release();
    }
    m_PendingOperations.clear_dealloc();
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = MIRUX_NEW(PreloadManager, kMemManager)();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return s_PreloadManager;
}

// Shutdown runs before deletion, so the destructor finds m_ShutDown already set.
void DestroyPreloadManager()
{
    if (s_PreloadManager == nullptr)
        return;
    s_PreloadManager->Shutdown();
    MIRUX_DELETE(s_PreloadManager, kMemManager);
    s_PreloadManager = nullptr;
}

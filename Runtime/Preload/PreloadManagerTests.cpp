/*
 * Tests PreloadManager with fake operations that log each perform, final integration, timing
 * report and destruction into a mutex-guarded event log, so the order across the loading and main
 * threads can be checked. A gate holds a Perform open until the test releases it. RunFramesUntil
 * plays the main thread by pumping IntegrateFrame. Coroutine counters record completion and
 * cleanup callbacks. Most tests own a local manager; the unused-asset test goes through the global
 * one and destroys it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Interfaces/IUnusedAssetCollector.h"
#include "Runtime/Preload/PreloadManager.h"

namespace
{
// What the fake operations did, in order, from both threads.
class PreloadEventLog
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    // Filters a snapshot of the log and strips the prefix, so "perform:a" with prefix "perform:"
    // yields "a".
    std::vector<std::string> EventsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> result;
        for (const std::string& event : Events())
            if (event.compare(0, prefix.size(), prefix) == 0)
                result.push_back(event.substr(prefix.size()));
        return result;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Events;
};

// A gate a test opens to let a blocked Perform go on.
class PreloadGate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Changed.notify_all();
    }
    // The predicate makes Wait return at once if Open came first and ignore spurious wakeups.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Open; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Open = false;
};

// Performs by logging and optionally blocking at a gate, reports every slice finished at once, and
// sets progress to 1 in the final half, so each stage the manager reaches shows in the log or in
// the progress value.
class FakePreloadOperation : public PreloadManagerOperation
{
public:
    FakePreloadOperation(const std::string& name, PreloadEventLog& log)
        : PreloadManagerOperation(kMemDefault), m_Name(name), m_Log(log)
    {
    }
    ~FakePreloadOperation() override { m_Log.Add("destroy:" + m_Name); }

    void Perform() override
    {
        m_Log.Add("perform:" + m_Name);
        if (m_PerformGate != nullptr)
        {
            // Progress 0.5 while blocked and 0.9 after Perform let tests tell the phases apart
            // before the final half sets 1.
            m_Progress = m_ProgressWhileBlocked;
            m_PerformGate->Wait();
        }
        m_Progress = m_ProgressAfterPerform;
    }
    bool IntegrateSlice(int timeLimitMs) override
    {
        m_SliceLimits.push_back(timeLimitMs);
        // Returning true at once means an operation finishes in its first slice once it is
        // performed and allowed.
        return true;
    }
    void IntegrateOnMainThread() override
    {
        m_Log.Add("integrate:" + m_Name);
        m_Progress = 1.0f;
    }
    bool GetAllowSceneActivation() override { return m_AllowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation.store(allow); }
    bool CompletesNextFrame() override { return m_CompletesNextFrame; }
    bool LetsThreadContinue() override { return m_LetsThreadContinue; }
    void ReportTimings(float, float, float, float) override { m_Log.Add("timings:" + m_Name); }

    std::string m_Name;
    PreloadEventLog& m_Log;
    PreloadGate* m_PerformGate = nullptr;
    float m_ProgressWhileBlocked = 0.5f;
    float m_ProgressAfterPerform = 0.9f;
    std::atomic<bool> m_AllowActivation{true};
    bool m_CompletesNextFrame = false;
    bool m_LetsThreadContinue = true;
    // Main thread only.
    std::vector<int> m_SliceLimits;
};

FakePreloadOperation* NewFakeOperation(const std::string& name, PreloadEventLog& log)
{
    return MIRUX_NEW(FakePreloadOperation, kMemDefault)(name, log);
}

// Runs frames until the condition holds; false after many frames (a hang, not a timing check).
template<class Condition>
bool RunFramesUntil(PreloadManager& manager, Condition condition)
{
    // At least 200 µs of sleep per frame, so the limit amounts to several seconds.
    for (int frame = 0; frame < 20000; ++frame)
    {
        if (condition())
            return true;
        manager.IntegrateFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return condition();
}

// Passed as user data to the coroutine callbacks, which count into it.
struct CoroutineCounts
{
    int completions = 0;
    int cleanups = 0;
};

void CountCompletion(AsyncOperation*, void* userData)
{
    static_cast<CoroutineCounts*>(userData)->completions++;
}

void CountCleanup(void* userData)
{
    static_cast<CoroutineCounts*>(userData)->cleanups++;
}
}

TEST(PreloadManager, ThreadStartsLazilyWithItsSettings)
{
    PreloadEventLog log;
    PreloadManager manager;
    EXPECT_EQ(1, manager.GetThreadPriority());
    EXPECT_STREQ("MiruxPreload", manager.GetThread().GetName());
    // A frame with nothing pending leaves the thread unstarted.
    manager.IntegrateFrame();
    EXPECT_FALSE(manager.IsThreadRunning());

    FakePreloadOperation* operation = NewFakeOperation("a", log);
    manager.Enqueue(operation);
    // Enqueue adds the manager's reference to the caller's but does not start the thread; the next
    // frame does.
    EXPECT_EQ(2, operation->GetRetainCount());
    EXPECT_FALSE(manager.IsThreadRunning());

    ASSERT_TRUE(RunFramesUntil(manager, [&] { return operation->IsDone(); }));
    EXPECT_EQ(0x40000u, manager.GetThread().GetTempBlockSize());
    EXPECT_EQ(1.0f, operation->GetProgress());
    // Back to 1 because the manager dropped its reference when the operation finished.
    EXPECT_EQ(1, operation->GetRetainCount());
    // The thread is not stopped when idle.
    EXPECT_TRUE(manager.IsThreadRunning());
    // Timings are reported after the final half, so they log last.
    EXPECT_EQ((std::vector<std::string>{"perform:a", "integrate:a", "timings:a"}), log.Events());
    operation->Release();
    manager.Shutdown();
    EXPECT_FALSE(manager.IsThreadRunning());
}

TEST(PreloadManager, HighestPriorityRunsFirstAndEqualPrioritiesKeepQueueOrder)
{
    PreloadEventLog log;
    PreloadManager manager;
    const char* names[] = {"a", "b", "c", "d", "e"};
    const int priorities[] = {0, 1, 3, 1, 3};
    std::vector<FakePreloadOperation*> operations;
    for (int i = 0; i < 5; ++i)
    {
        operations.push_back(NewFakeOperation(names[i], log));
        operations.back()->SetPriority(priorities[i]);
        manager.Enqueue(operations.back());
    }
    // All five are pending before FinishAll's first step starts the thread, so one scan sees them
    // all: priorities 0,1,3,1,3 for a-e give c and e, then b and d, then a.
    manager.FinishAll();

    const std::vector<std::string> expected = {"c", "e", "b", "d", "a"};
    EXPECT_EQ(expected, log.EventsStartingWith("perform:"));
    EXPECT_EQ(expected, log.EventsStartingWith("integrate:"));
    for (FakePreloadOperation* operation : operations)
    {
        EXPECT_TRUE(operation->IsDone());
        operation->Release();
    }
    manager.Shutdown();
}

TEST(PreloadManager, ProgressIsPolledWhileTheLoadingThreadWritesIt)
{
    // Scripts poll the progress every frame while Perform raises it; the
    // sanitizer builds see any unsynchronised access.
    PreloadEventLog log;
    PreloadGate gate;
    PreloadManager manager;
    FakePreloadOperation* operation = NewFakeOperation("a", log);
    operation->m_PerformGate = &gate;
    manager.Enqueue(operation);
    // Progress 0.5 shows Perform is blocked at the gate, and the status is still queued, so the
    // operation cannot be done.
    ASSERT_TRUE(RunFramesUntil(manager, [&] { return operation->GetProgress() == 0.5f; }));
    EXPECT_FALSE(operation->IsDone());
    gate.Open();
    ASSERT_TRUE(RunFramesUntil(manager, [&] { return operation->IsDone(); }));
    EXPECT_EQ(1.0f, operation->GetProgress());
    operation->Release();
    manager.Shutdown();
}

TEST(PreloadManager, WithheldActivationBlocksLaterIntegrationButNotTheThread)
{
    PreloadEventLog log;
    PreloadManager manager;
    FakePreloadOperation* first = NewFakeOperation("first", log);
    FakePreloadOperation* second = NewFakeOperation("second", log);
    first->SetAllowSceneActivation(false);
    manager.Enqueue(first);
    manager.Enqueue(second);

    // The second being performed proves the loading thread went on past the withheld first.
    ASSERT_TRUE(RunFramesUntil(manager, [&] { return second->GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    for (int frame = 0; frame < 5; ++frame)
        manager.IntegrateFrame();
    EXPECT_FALSE(first->IsDone());
    EXPECT_FALSE(second->IsDone());
    // 0.9 shows the first was performed too; only its activation holds both back.
    EXPECT_FLOAT_EQ(0.9f, first->GetProgress());
    EXPECT_TRUE(log.EventsStartingWith("integrate:").empty());

    first->SetAllowSceneActivation(true);
    // One frame finishes both because the fake slices take no time within the 4 ms budget of
    // priority 1.
    manager.IntegrateFrame();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), log.EventsStartingWith("integrate:"));
    first->Release();
    second->Release();
    manager.Shutdown();
}

TEST(PreloadManager, ThreadThatMayNotContinueWaitsForIntegration)
{
    PreloadEventLog log;
    PreloadManager manager;
    FakePreloadOperation* first = NewFakeOperation("first", log);
    FakePreloadOperation* second = NewFakeOperation("second", log);
    first->m_LetsThreadContinue = false;
    first->SetAllowSceneActivation(false);
    manager.Enqueue(first);
    manager.Enqueue(second);

    // The first may neither let the thread go on nor activate, so the thread waits on the
    // integrated semaphore and the second is never taken during these frames.
    ASSERT_TRUE(RunFramesUntil(manager, [&] { return first->GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    for (int frame = 0; frame < 20; ++frame)
    {
        manager.IntegrateFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(PreloadManagerOperation::kStatusQueued, second->GetStatus());
    EXPECT_EQ((std::vector<std::string>{"first"}), log.EventsStartingWith("perform:"));

    // Allowing activation lets IntegrateStep finish the first and signal the thread, which then
    // performs the second.
    first->SetAllowSceneActivation(true);
    ASSERT_TRUE(RunFramesUntil(manager, [&] { return second->IsDone(); }));
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), log.EventsStartingWith("perform:"));
    first->Release();
    second->Release();
    manager.Shutdown();
}

TEST(PreloadManager, CompletesNextFrameFinishesEverythingAndRestoresPriority)
{
    PreloadEventLog log;
    PreloadManager manager;
    manager.SetThreadPriority(2);
    FakePreloadOperation* withheld = NewFakeOperation("withheld", log);
    FakePreloadOperation* urgent = NewFakeOperation("urgent", log);
    withheld->SetAllowSceneActivation(false);
    urgent->m_CompletesNextFrame = true;
    manager.Enqueue(withheld);
    manager.Enqueue(urgent);

    // The urgent operation turns this frame into FinishAll, which starts the thread, drains both
    // queues at priority 4 and restores 2.
    manager.IntegrateFrame();
    // Finishing everything overrides the withheld activation.
    EXPECT_TRUE(withheld->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_EQ(2, manager.GetThreadPriority());
    EXPECT_EQ(0u, manager.GetPendingCount());
    EXPECT_EQ(0u, manager.GetIntegrationCount());
    // Steps of a finish-all get 16 ms.
    ASSERT_FALSE(urgent->m_SliceLimits.empty());
    // Forced steps get kFinishAllTimeLimitMs instead of the frame budget.
    EXPECT_EQ(16, urgent->m_SliceLimits.back());
    withheld->Release();
    urgent->Release();
    manager.Shutdown();
}

TEST(PreloadManager, FrameBudgetFollowsThreadPriority)
{
    const struct
    {
        int priority;
        int budgetMs;
    } cases[] = {{-1, 4}, {0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {5, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.budgetMs, PreloadManager::GetIntegrationBudgetMs(c.priority)) << "priority " << c.priority;

    // The first slice of a frame gets the whole budget.
    for (int priority : {0, 2, 3})
    {
        PreloadEventLog log;
        PreloadManager manager;
        manager.SetThreadPriority(priority);
        FakePreloadOperation* operation = NewFakeOperation("a", log);
        manager.Enqueue(operation);
        // The first frame starts the thread; the next one meets the taken operation.
        manager.IntegrateFrame();
        // Waits until the thread has moved the operation into the integration queue, or it has
        // already finished, so the next frame slices it.
        while (manager.GetIntegrationCount() == 0 && !operation->IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        manager.IntegrateFrame();
        ASSERT_FALSE(operation->m_SliceLimits.empty());
        // Nothing has elapsed before the first step, so it gets the priority's whole budget.
        EXPECT_EQ(PreloadManager::GetIntegrationBudgetMs(priority), operation->m_SliceLimits.front()) << "priority " << priority;
        manager.FinishAll();
        operation->Release();
        manager.Shutdown();
    }
}

TEST(PreloadManager, ShutdownIntegratesPerformedAndReleasesNeverPerformed)
{
    PreloadEventLog log;
    PreloadGate gate;
    PreloadManager manager;
    FakePreloadOperation* running = NewFakeOperation("running", log);
    FakePreloadOperation* queued1 = NewFakeOperation("queued1", log);
    FakePreloadOperation* queued2 = NewFakeOperation("queued2", log);
    running->m_PerformGate = &gate;
    CoroutineCounts runningCounts, queuedCounts1, queuedCounts2;
    running->SetCoroutineCallback(CountCompletion, nullptr, &runningCounts, CountCleanup);
    queued1->SetCoroutineCallback(CountCompletion, nullptr, &queuedCounts1, CountCleanup);
    queued2->SetCoroutineCallback(CountCompletion, nullptr, &queuedCounts2, CountCleanup);
    manager.Enqueue(running);
    manager.Enqueue(queued1);
    manager.Enqueue(queued2);
    // The running operation is taken first and blocks at the gate, so the other two stay pending.
    ASSERT_TRUE(RunFramesUntil(manager, [&] { return !log.EventsStartingWith("perform:").empty(); }));

    // The blocked operation finishes only once shut-down has asked the thread to quit.
    std::thread opener([&] {
        while (!manager.GetThread().IsQuitSignaled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gate.Open();
    });
    // Shutdown integrates the running operation once its Perform returns; the thread then sees the
    // quit request and exits without taking another.
    manager.Shutdown();
    opener.join();

    EXPECT_FALSE(manager.IsThreadRunning());
    EXPECT_TRUE(running->IsDone());
    EXPECT_EQ(1, runningCounts.cleanups);
    for (FakePreloadOperation* queued : {queued1, queued2})
    {
        EXPECT_EQ(PreloadManagerOperation::kStatusQueued, queued->GetStatus());
        // The manager dropped its reference without performing them.
        EXPECT_EQ(1, queued->GetRetainCount());
        // Their callbacks were cancelled: cleanup ran once and completion never.
        EXPECT_FALSE(queued->HasCoroutineCallback());
    }
    EXPECT_EQ(1, queuedCounts1.cleanups);
    EXPECT_EQ(1, queuedCounts2.cleanups);
    EXPECT_EQ(0, queuedCounts1.completions + queuedCounts2.completions);
    EXPECT_EQ((std::vector<std::string>{"running"}), log.EventsStartingWith("perform:"));
    EXPECT_EQ((std::vector<std::string>{"running"}), log.EventsStartingWith("integrate:"));
    EXPECT_EQ(0u, manager.GetPendingCount());

    running->Release();
    queued1->Release();
    queued2->Release();
    // Each operation's last reference went with these releases.
    EXPECT_EQ(3u, log.EventsStartingWith("destroy:").size());
}

TEST(PreloadManager, ShutdownBeforeTheThreadStartedAndEnqueueAfterwards)
{
    PreloadEventLog log;
    CoroutineCounts counts;
    FakePreloadOperation* early = NewFakeOperation("early", log);
    FakePreloadOperation* late = NewFakeOperation("late", log);
    {
        PreloadManager manager;
        early->SetCoroutineCallback(CountCompletion, nullptr, &counts, CountCleanup);
        manager.Enqueue(early);
        // No frame ran, so no thread ever started, and shutdown releases the early operation
        // unperformed with its cleanup run once.
        manager.Shutdown();
        EXPECT_FALSE(manager.IsThreadRunning());
        EXPECT_EQ(1, early->GetRetainCount());
        EXPECT_EQ(1, counts.cleanups);

        // Nothing runs any more; the manager lets go of it when destroyed.
        manager.Enqueue(late);
        // After shutdown neither call starts a thread, and FinishAll returns instead of waiting.
        manager.IntegrateFrame();
        manager.FinishAll();
        EXPECT_FALSE(manager.IsThreadRunning());
        // Still pending, holding the manager's reference.
        EXPECT_EQ(2, late->GetRetainCount());
    }
    // The destructor's ReleasePendingOperations dropped the manager's reference.
    EXPECT_EQ(1, late->GetRetainCount());
    EXPECT_TRUE(log.EventsStartingWith("perform:").empty());
    EXPECT_EQ(0, counts.completions);
    early->Release();
    late->Release();
}

TEST(PreloadManager, CompletionResumesCoroutineOnlyWhileItsBehaviourLives)
{
    PreloadEventLog log;
    PreloadManager manager;
    GameObject* behaviour = NewObject<GameObject>();
    GameObject* destroyedBehaviour = NewObject<GameObject>();
    ASSERT_TRUE(behaviour != nullptr && destroyedBehaviour != nullptr);
    FakePreloadOperation* alive = NewFakeOperation("alive", log);
    FakePreloadOperation* gone = NewFakeOperation("gone", log);
    CoroutineCounts aliveCounts, goneCounts;
    alive->SetCoroutineCallback(CountCompletion, behaviour, &aliveCounts, CountCleanup);
    gone->SetCoroutineCallback(CountCompletion, destroyedBehaviour, &goneCounts, CountCleanup);
    // The test expects completion to reach only the callback whose behaviour object still exists,
    // while cleanup runs for both.
    DestroySingleObject(destroyedBehaviour);
    manager.Enqueue(alive);
    manager.Enqueue(gone);
    manager.FinishAll();

    EXPECT_EQ(1, aliveCounts.completions);
    EXPECT_EQ(1, aliveCounts.cleanups);
    EXPECT_EQ(0, goneCounts.completions);
    EXPECT_EQ(1, goneCounts.cleanups);
    alive->Release();
    gone->Release();
    DestroySingleObject(behaviour);
    manager.Shutdown();
}

namespace
{
class RecordingUnusedAssetCollector : public IUnusedAssetCollector
{
public:
    void CollectUnusedAssets(bool flag) override
    {
        calls++;
        lastFlag = flag;
    }
    int calls = 0;
    bool lastFlag = false;
};
}

TEST(PreloadManager, UnloadUnusedAssetsRunsTheCollectionThroughTheGlobalManager)
{
    RecordingUnusedAssetCollector collector;
    SetIUnusedAssetCollector(&collector);
    // The global manager does not exist until first use; creating the operation creates it.
    EXPECT_EQ(nullptr, GetPreloadManagerPtr());

    UnloadUnusedAssetsOperation* operation = CreateUnloadUnusedAssetsOperation(true);
    ASSERT_NE(nullptr, GetPreloadManagerPtr());
    // The caller's reference plus the manager's from Enqueue.
    EXPECT_EQ(2, operation->GetRetainCount());
    // An unused-asset operation keeps the loading thread waiting until it is integrated.
    EXPECT_FALSE(operation->LetsThreadContinue());
    GetPreloadManager().FinishAll();

    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    // Collection ran once, in the final half, with the operation's flag.
    EXPECT_EQ(1, collector.calls);
    EXPECT_TRUE(collector.lastFlag);
    EXPECT_EQ(1, operation->GetRetainCount());
    operation->Release();

    // The next CreateUnloadUnusedAssetsOperation builds a fresh global manager.
    DestroyPreloadManager();
    EXPECT_EQ(nullptr, GetPreloadManagerPtr());
    SetIUnusedAssetCollector(nullptr);

    // Without a collector the operation still completes.
    operation = CreateUnloadUnusedAssetsOperation(true);
    GetPreloadManager().FinishAll();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
    DestroyPreloadManager();
}

TEST(PreloadManager, ManyOperationsEnqueuedWhileFramesIntegrate)
{
    PreloadEventLog log;
    PreloadManager manager;
    const int kProducers = 4;
    const int kPerProducer = 50;
    std::vector<FakePreloadOperation*> operations[kProducers];
    std::atomic<int> enqueued{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        // Each producer writes only its own vector, which is read after join; priorities cycle 0,
        // 1, 2.
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
            {
                FakePreloadOperation* operation = NewFakeOperation(std::to_string(p) + "-" + std::to_string(i), log);
                operation->SetPriority(i % 3);
                operations[p].push_back(operation);
                manager.Enqueue(operation);
                enqueued++;
            }
        });
    }
    ASSERT_TRUE(RunFramesUntil(manager, [&] {
        // True only once all 200 are enqueued and both queues are empty, so no producer can still
        // add work.
        return enqueued.load() == kProducers * kPerProducer && manager.GetPendingCount() == 0 && manager.GetIntegrationCount() == 0;
    }));
    for (std::thread& producer : producers)
        producer.join();

    EXPECT_EQ(size_t(kProducers * kPerProducer), log.EventsStartingWith("integrate:").size());
    // Integration follows the order the thread performed in.
    EXPECT_EQ(log.EventsStartingWith("perform:"), log.EventsStartingWith("integrate:"));
    for (auto& list : operations)
        for (FakePreloadOperation* operation : list)
        {
            EXPECT_TRUE(operation->IsDone());
            operation->Release();
        }
    manager.Shutdown();
}

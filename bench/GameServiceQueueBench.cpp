// The game service's answer queue: records pushed from four threads at
// once, and one record delivered a frame to GameCenterPlatform (the queue's
// pop, the script strings made from the record's texts, the call and the
// handle release), while the four threads keep pushing. Beside them the
// anchor: a bare ScriptingInvocation::Invoke of the same static method with
// the same arguments.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Modules/GameCenter/Public/GameCenter.h"
#include "Modules/GameCenter/Public/GameCenterScriptingClasses.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Threads/CurrentThread.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
const int kProducers = 4;
// Producers pause while this many records wait, so the queue stays the
// size of a busy frame rather than growing without end.
const int kQueueCap = 256;
// Deliveries timed between two pauses of the clock.
const int kBatch = 128;

void DropAnswer(const char*, ScriptingArguments&)
{
}

ScriptingMethod* StartScripts()
{
    static ScriptingMethod* method = nullptr;
    if (method != nullptr)
        return method;
    CurrentThread::SetMainThread();
    TypeRegistry& registry = TypeRegistry::Get();
    registry.RegisterNonObjectTypes();
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    GameManager::RegisterClass(registry);
    GlobalGameManager::RegisterClass(registry);
    MonoManager::RegisterClass(registry);
    TextAsset::RegisterClass(registry);
    MonoScript::RegisterClass(registry);
    registry.InitializeAllTypes();
    if (!ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls))
    {
        fprintf(stderr, "The script runtime did not start.\n");
        exit(1);
    }
    MonoManager* manager = NewObject<MonoManager>();
    manager->m_AssemblyNames.push_back("MiruxEngine.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.GameCenterModule.dll");
    manager->LoadAssembliesAndBuildTables();
    method = GetGameCenterScriptingClasses().scoreCallbackWrapper;
    if (method == nullptr)
    {
        fprintf(stderr, "GameCenterPlatform.ScoreCallbackWrapper was not found.\n");
        exit(1);
    }
    return method;
}

void Push()
{
    GameCenter::QueueCallbackWithObject("ScoreCallbackWrapper", nullptr, {QueuedValue::Int(1)});
}

void Drain()
{
    while (GameCenter::GetQueuedCallbackCount() > 0)
        GameCenter::DeliverQueuedCallback();
}

// ns per push, each of four threads pushing; answers are dropped when the
// queue is emptied between runs.
void BM_PushFromFourThreads(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        StartScripts();
        GameCenter::SetPlatformMethodInvoker(&DropAnswer);
        Drain();
    }
    for (auto _ : state)
        Push();
    state.counters["per_push"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PushFromFourThreads)->Threads(kProducers)->Iterations(100000)->UseRealTime();

// ns per delivery into GameCenterPlatform while four threads keep pushing
// (each iteration is one frame's delivery step, which finds a record).
void BM_DeliverOneAFrameWhileFourThreadsPush(benchmark::State& state)
{
    StartScripts();
    GameCenter::SetPlatformMethodInvoker(nullptr);
    Drain();
    std::atomic<bool> stop{false};
    std::atomic<long> pushes{0};
    std::vector<std::thread> producers;
    for (int i = 0; i < kProducers; ++i)
        producers.emplace_back([&stop, &pushes]() {
            while (!stop.load(std::memory_order_relaxed))
            {
                if (GameCenter::GetQueuedCallbackCount() >= kQueueCap)
                {
                    std::this_thread::yield();
                    continue;
                }
                Push();
                pushes.fetch_add(1, std::memory_order_relaxed);
            }
        });
    while (GameCenter::GetQueuedCallbackCount() < kQueueCap / 2)
        std::this_thread::yield();
    // Frames are timed in batches that find their records waiting: the wait
    // for the producers is left out once per batch, not once per frame.
    while (state.KeepRunningBatch(kBatch))
    {
        state.PauseTiming();
        while (GameCenter::GetQueuedCallbackCount() < kBatch)
            std::this_thread::yield();
        state.ResumeTiming();
        for (int i = 0; i < kBatch; ++i)
            GameCenter::DeliverQueuedCallback();
    }
    stop.store(true);
    for (std::thread& producer : producers)
        producer.join();
    Drain();
    state.counters["per_delivery"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pushes"] = double(pushes.load());
}
BENCHMARK(BM_DeliverOneAFrameWhileFourThreadsPush)->UseRealTime();

// The anchor: the same static method called straight through ScriptingInvocation.
void BM_BareStaticInvoke(benchmark::State& state)
{
    ScriptingMethod* method = StartScripts();
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(nullptr);
    invocation.Arguments().AddInt(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(invocation.Invoke());
    state.counters["per_call"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareStaticInvoke);
}

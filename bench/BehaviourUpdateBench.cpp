// One update pass over 10,000 C# behaviours with an empty Update, per
// behaviour, beside its anchors: the behaviours' Update called from an array
// instead of the update lists, the same script method called through its
// compiled thunk alone and through the runtime's reflective invoke.
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "ScriptBenchSupport.h"

namespace
{
// Shared by all four benchmarks below: it is both the number of behaviours built once and the
// count passed to each per-behaviour report.
const int kBehaviourCount = 10000;

struct UpdateBench
{
    std::vector<MonoBehaviour*> behaviours;
};

// Builds the shared set on the first call only; later calls return it at once, so every benchmark
// times the same 10,000 behaviours whichever runs first.
UpdateBench& Bench()
{
    static UpdateBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    // Script components are started before the class lookup and the component creation that rely
    // on them.
    StartScriptComponentsForBench();
    ScriptingClass* klass = BenchCheckClass("EmptyUpdateBehaviour");
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        GameObject* gameObject = CreateGameObject("Scripted", "Transform", nullptr);
        // The cast is kept so the anchors can reach each behaviour's script cache and managed
        // instance.
        bench.behaviours.push_back(static_cast<MonoBehaviour*>(AddComponent(*gameObject, TypeOf<MonoBehaviour>(), klass)));
    }
    // Runs every Start once, outside the measurement.
    GetBehaviourManager().Update();
    return bench;
}

void ReportPerBehaviour(benchmark::State& state, int count)
{
    ReportPerItem(state, "per_behaviour", count);
}

void BM_BehaviourManagerUpdatePass(benchmark::State& state)
{
    // Called only for its set-up: the timed pass goes through the manager's own lists, not the
    // vector.
    Bench();
    for (auto _ : state)
        GetBehaviourManager().Update();
    ReportPerBehaviour(state, kBehaviourCount);
}
BENCHMARK(BM_BehaviourManagerUpdatePass);

void BM_DirectUpdateCalls(benchmark::State& state)
{
    UpdateBench& bench = Bench();
    for (auto _ : state)
    {
        for (MonoBehaviour* behaviour : bench.behaviours)
            behaviour->Update();
    }
    ReportPerBehaviour(state, kBehaviourCount);
}
BENCHMARK(BM_DirectUpdateCalls);

void BM_AnchorUnmanagedThunk(benchmark::State& state)
{
    UpdateBench& bench = Bench();
    // The thunk is taken from the first behaviour's cache and used for all of them, which holds
    // because every behaviour was made from the one class; a fresh null exception slot is passed
    // per call and not read.
    ScriptingVoidThunk thunk = bench.behaviours[0]->GetScriptCache()->GetUpdateThunk(MonoScriptCache::kUpdate);
    for (auto _ : state)
    {
        for (MonoBehaviour* behaviour : bench.behaviours)
        {
            ScriptingObject* exception = nullptr;
            thunk(behaviour->GetInstance(), &exception);
        }
    }
    ReportPerBehaviour(state, kBehaviourCount);
}
BENCHMARK(BM_AnchorUnmanagedThunk);

void BM_AnchorRuntimeInvoke(benchmark::State& state)
{
    UpdateBench& bench = Bench();
    // Update takes no arguments, so the invoke below passes null for them.
    ScriptingMethod* update = bench.behaviours[0]->GetScriptCache()->GetMethod(MonoScriptCache::kUpdate);
    for (auto _ : state)
    {
        for (MonoBehaviour* behaviour : bench.behaviours)
        {
            MonoObject* exception = nullptr;
            mono_runtime_invoke(update, behaviour->GetInstance(), nullptr, &exception);
        }
    }
    ReportPerBehaviour(state, kBehaviourCount);
}
BENCHMARK(BM_AnchorRuntimeInvoke);
}

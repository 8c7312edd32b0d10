// Bindings on the main road, called from C# loops: a transform's world
// position, the component fast path and a game object's transform, beside
// a bare internal call from the same kind of loop and the native position
// read alone.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "ScriptBenchSupport.h"

namespace
{
const int kCallsPerLoop = 1000;

struct BindingsBench
{
    ScriptingClass* loops = nullptr;
    ScriptingClass* calls = nullptr;
    GameObject* gameObject = nullptr;
    ScriptingObject* gameObjectWrapper = nullptr;
    ScriptingObject* transformWrapper = nullptr;
};

BindingsBench& Bench()
{
    static BindingsBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    StartScriptComponentsForBench();
    RegisterBareCallForBench();
    bench.loops = BenchCheckClass("BindingLoops");
    bench.calls = BenchCheckClass("Calls");
    // A child two levels down, so the position goes through its ancestors.
    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    GameObject* middle = CreateGameObject("Middle", "Transform", nullptr);
    bench.gameObject = CreateGameObject("Leaf", "Transform", nullptr);
    middle->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
    bench.gameObject->QueryComponent<Transform>()->SetParent(middle->QueryComponent<Transform>());
    bench.gameObjectWrapper = ScriptingWrapperFor(bench.gameObject);
    bench.transformWrapper = ScriptingWrapperFor(bench.gameObject->QueryComponent<Transform>());
    return bench;
}

// Seconds per call across the iterations' loops (printed with an SI prefix: "n" is ns).
void ReportPerCall(benchmark::State& state, int callsPerIteration)
{
    ReportPerItem(state, "per_call", callsPerIteration);
}

void RunLoop(benchmark::State& state, ScriptingClass* klass, const char* name, ScriptingObject* target)
{
    ScriptingInvocation loop(ScriptingFindMethod(klass, name, target != nullptr ? 2 : 1));
    if (target != nullptr)
        loop.Arguments().AddObject(target);
    loop.Arguments().AddInt(kCallsPerLoop);
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.Invoke());
    ReportPerCall(state, kCallsPerLoop);
}

void BM_TransformPositionFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    RunLoop(state, bench.loops, "PositionLoop", bench.transformWrapper);
}
BENCHMARK(BM_TransformPositionFromScript);

void BM_GetComponentFastPathFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    RunLoop(state, bench.loops, "FastPathLoop", bench.gameObjectWrapper);
}
BENCHMARK(BM_GetComponentFastPathFromScript);

void BM_GameObjectTransformFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    RunLoop(state, bench.loops, "TransformLoop", bench.gameObjectWrapper);
}
BENCHMARK(BM_GameObjectTransformFromScript);

void BM_AnchorBareInternalCallFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    RunLoop(state, bench.calls, "BareLoop", nullptr);
}
BENCHMARK(BM_AnchorBareInternalCallFromScript);

void BM_AnchorNativePositionRead(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    Transform* transform = bench.gameObject->QueryComponent<Transform>();
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerLoop; ++i)
            benchmark::DoNotOptimize(transform->GetPosition());
    }
    ReportPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_AnchorNativePositionRead);
}

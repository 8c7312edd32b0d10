// Bindings on the main road, called from C# loops: a transform's world
// position, the component fast path and a game object's transform, beside
// a bare internal call from the same kind of loop and the native position
// read alone.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "ScriptBenchSupport.h"

namespace
{
// Each C# loop makes this many calls per invoke, and per_call divides the iteration time by it.
const int kCallsPerLoop = 1000;

struct BindingsBench
{
    ScriptingClass* loops = nullptr;
    ScriptingClass* calls = nullptr;
    GameObject* gameObject = nullptr;
    ScriptingObject* gameObjectWrapper = nullptr;
    ScriptingObject* transformWrapper = nullptr;
};

// Builds the shared state on the first call from any of these benchmarks, so the script runtime
// starts once; later calls return it unchanged.
BindingsBench& Bench()
{
    static BindingsBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    const ScriptBenchLoops classes = StartScriptLoopsForBench("BindingLoops");
    bench.loops = classes.loops;
    bench.calls = classes.calls;
    // A child two levels down, so the position goes through its ancestors.
    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    GameObject* middle = CreateGameObject("Middle", "Transform", nullptr);
    bench.gameObject = CreateGameObject("Leaf", "Transform", nullptr);
    middle->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
    bench.gameObject->QueryComponent<Transform>()->SetParent(middle->QueryComponent<Transform>());
    // The wrappers are the script-side objects the loops take as their target: the game object for
    // the component and transform loops, its transform for the position loop.
    bench.gameObjectWrapper = ScriptingWrapperFor(bench.gameObject);
    bench.transformWrapper = ScriptingWrapperFor(bench.gameObject->QueryComponent<Transform>());
    return bench;
}

void BM_TransformPositionFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    // Two-argument loop: the transform wrapper, then the call count.
    RunScriptCallLoop(state, bench.loops, "PositionLoop", kCallsPerLoop, bench.transformWrapper);
}
BENCHMARK(BM_TransformPositionFromScript);

void BM_GetComponentFastPathFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    RunScriptCallLoop(state, bench.loops, "FastPathLoop", kCallsPerLoop, bench.gameObjectWrapper);
}
BENCHMARK(BM_GetComponentFastPathFromScript);

void BM_GameObjectTransformFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    RunScriptCallLoop(state, bench.loops, "TransformLoop", kCallsPerLoop, bench.gameObjectWrapper);
}
BENCHMARK(BM_GameObjectTransformFromScript);

void BM_AnchorBareInternalCallFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    // No target, so RunScriptCallLoop looks up the one-argument BareLoop and passes only the
    // count.
    RunScriptCallLoop(state, bench.calls, "BareLoop", kCallsPerLoop);
}
BENCHMARK(BM_AnchorBareInternalCallFromScript);

void BM_AnchorNativePositionRead(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    // The component is queried once outside the timing so only GetPosition is measured;
    // DoNotOptimize keeps each read from being dropped.
    Transform* transform = bench.gameObject->QueryComponent<Transform>();
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerLoop; ++i)
            benchmark::DoNotOptimize(transform->GetPosition());
    }
    // The same per_call counter as the script loops, so the native read lines up beside them.
    ReportPerItem(state, "per_call", kCallsPerLoop);
}
BENCHMARK(BM_AnchorNativePositionRead);
}

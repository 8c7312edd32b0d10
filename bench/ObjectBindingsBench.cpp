// Instantiate and DestroyImmediate of a 100-object hierarchy (a root, 9
// branches of 10 leaves, every object with a transform) from a C# loop,
// time per pair, beside the same clone and destruction called natively;
// and Random.value from a C# loop beside a bare internal call from the
// same kind of loop.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "ScriptBenchSupport.h"

namespace
{
// Twenty clone-and-destroy pairs per timed iteration. ReportPerItem divides by this to give time
// per pair.
const int kPairsPerLoop = 20;
// Script calls per timed iteration in the two call-loop benchmarks.
const int kCallsPerLoop = 1000;

struct ObjectBindingsBench
{
    ScriptingClass* loops = nullptr;
    ScriptingClass* calls = nullptr;
    GameObject* root = nullptr;
    ScriptingObject* rootWrapper = nullptr;
};

// Built on first use and shared by all four benchmarks. The hierarchy is 1 root + 9 branches + 90
// leaves = 100 objects.
ObjectBindingsBench& Bench()
{
    static ObjectBindingsBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    const ScriptBenchLoops classes = StartScriptLoopsForBench("ObjectLoops");
    bench.loops = classes.loops;
    bench.calls = classes.calls;
    // The root is parented to nothing. Branches and leaves are attached below it through their
    // transforms.
    bench.root = CreateGameObject("Crate", "Transform", nullptr);
    for (int branch = 0; branch < 9; ++branch)
    {
        GameObject* node = CreateGameObject("Branch", "Transform", nullptr);
        node->QueryComponent<Transform>()->SetParent(bench.root->QueryComponent<Transform>());
        for (int leaf = 0; leaf < 10; ++leaf)
        {
            GameObject* child = CreateGameObject("Leaf", "Transform", nullptr);
            child->QueryComponent<Transform>()->SetParent(node->QueryComponent<Transform>());
        }
    }
    // The root's scripting wrapper, handed to the C# loop as its object argument.
    bench.rootWrapper = ScriptingWrapperFor(bench.root);
    return bench;
}

void BM_InstantiateAndDestroy100FromScript(benchmark::State& state)
{
    ObjectBindingsBench& bench = Bench();
    // Arguments are added in the order the two-parameter method takes them: the root wrapper, then
    // the pair count.
    ScriptingInvocation loop(ScriptingFindMethod(bench.loops, "InstantiateAndDestroyLoop", 2));
    loop.Arguments().AddObject(bench.rootWrapper);
    loop.Arguments().AddInt(kPairsPerLoop);
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.Invoke());
    ReportPerItem(state, "per_pair", kPairsPerLoop);
}
BENCHMARK(BM_InstantiateAndDestroy100FromScript);

void BM_AnchorNativeCloneAndDestroy100(benchmark::State& state)
{
    ObjectBindingsBench& bench = Bench();
    for (auto _ : state)
    {
        for (int i = 0; i < kPairsPerLoop; ++i)
        {
            Object* clone = CloneObject(*bench.root);
            benchmark::DoNotOptimize(clone);
            // Each clone is destroyed right away, so the number of live objects is the same at the
            // start of every pair.
            DestroyObjectImmediate(clone);
        }
    }
    ReportPerItem(state, "per_pair", kPairsPerLoop);
}
BENCHMARK(BM_AnchorNativeCloneAndDestroy100);

void BM_RandomValueFromScript(benchmark::State& state)
{
    // Bench() starts the script loops on first use, so each call-loop benchmark can run alone.
    RunScriptCallLoop(state, Bench().loops, "RandomValueLoop", kCallsPerLoop);
}
BENCHMARK(BM_RandomValueFromScript);

void BM_AnchorBareInternalCallFromScript(benchmark::State& state)
{
    RunScriptCallLoop(state, Bench().calls, "BareLoop", kCallsPerLoop);
}
BENCHMARK(BM_AnchorBareInternalCallFromScript);
}

// Script objects from C# loops: the component fast path, a transform's
// world position read and written back, the null-aware comparison, the
// truth test and the instance identifier, each beside a bare internal call
// from the same kind of loop. Every case prints its time per operation and
// its ratio to the bare call ("vs_bare"), measured in the same run.
#include <chrono>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "ScriptBenchSupport.h"

namespace
{
// Operations each C# loop method performs per invocation; every per-operation time divides by it.
const int kCallsPerLoop = 1000;

// Process-wide state filled once by Bench(): the two script classes, wrappers for one probe game
// object and its Transform, and the anchor time every row's vs_bare divides by.
struct ObjectBench
{
    ScriptingClass* loops = nullptr;
    ScriptingClass* calls = nullptr;
    ScriptingObject* gameObjectWrapper = nullptr;
    ScriptingObject* transformWrapper = nullptr;
    double bareSecondsPerCall = 0.0;
};

// Times `loops` back-to-back invocations and divides by loops times kCallsPerLoop; 200 invocations
// in 4 ms give 0.004 / 200,000 = 20 ns per operation.
double SecondsPerCall(ScriptingInvocation& loop, int loops)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < loops; ++i)
        benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (double(loops) * kCallsPerLoop);
}

// Sets up on the first call and returns the same state afterwards, so benchmarks may call it
// freely and every row's ratio shares one anchor.
ObjectBench& Bench()
{
    static ObjectBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    const ScriptBenchLoops classes = StartScriptLoopsForBench("ScriptObjectLoops");
    bench.loops = classes.loops;
    bench.calls = classes.calls;
    GameObject* gameObject = CreateGameObject("Probe", "Transform", nullptr);
    bench.gameObjectWrapper = ScriptingWrapperFor(gameObject);
    bench.transformWrapper = ScriptingWrapperFor(gameObject->QueryComponent<Transform>());
    // The ratios' anchor: the best of a few runs, taken once for the process.
    ScriptingInvocation bare(ScriptingFindMethod(bench.calls, "BareLoop", 1));
    bare.Arguments().AddInt(kCallsPerLoop);
    // This first run is discarded as a warm-up, keeping compilation and first-call costs out of
    // the anchor; the minimum of the next five runs is kept.
    SecondsPerCall(bare, 200);
    double best = SecondsPerCall(bare, 200);
    for (int i = 0; i < 4; ++i)
    {
        const double run = SecondsPerCall(bare, 200);
        best = run < best ? run : best;
    }
    bench.bareSecondsPerCall = best;
    return bench;
}

// Times only the Invoke of each iteration, so the benchmark's own bookkeeping stays out of
// vs_bare.
void RunLoop(benchmark::State& state, ScriptingClass* klass, const char* name, ScriptingObject* target)
{
    ObjectBench& bench = Bench();
    // Loops with a target take (object, count) and the rest take (count), so the arity and the
    // argument order below must match.
    ScriptingInvocation loop(ScriptingFindMethod(klass, name, target != nullptr ? 2 : 1));
    if (target != nullptr)
        loop.Arguments().AddObject(target);
    loop.Arguments().AddInt(kCallsPerLoop);
    double seconds = 0.0;
    int64_t loops = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(loop.Invoke());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++loops;
    }
    ReportPerItem(state, "per_op", kCallsPerLoop);
    const double perOp = loops > 0 ? seconds / (double(loops) * kCallsPerLoop) : 0.0;
    // A value of 3 means an operation took three times the anchor's time per bare call; a zero
    // anchor yields 0 instead of a division by zero.
    state.counters["vs_bare"] = bench.bareSecondsPerCall > 0.0 ? perOp / bench.bareSecondsPerCall : 0.0;
}

void BM_GetComponentFromScript(benchmark::State& state)
{
    RunLoop(state, Bench().loops, "GetComponentLoop", Bench().gameObjectWrapper);
}
BENCHMARK(BM_GetComponentFromScript);

void BM_TransformPositionGetAndSetFromScript(benchmark::State& state)
{
    RunLoop(state, Bench().loops, "PositionGetSetLoop", Bench().transformWrapper);
}
BENCHMARK(BM_TransformPositionGetAndSetFromScript);

void BM_CompareWithNullFromScript(benchmark::State& state)
{
    RunLoop(state, Bench().loops, "NullCompareLoop", Bench().gameObjectWrapper);
}
BENCHMARK(BM_CompareWithNullFromScript);

void BM_TruthTestFromScript(benchmark::State& state)
{
    RunLoop(state, Bench().loops, "TruthTestLoop", Bench().gameObjectWrapper);
}
BENCHMARK(BM_TruthTestFromScript);

void BM_InstanceIDFromScript(benchmark::State& state)
{
    RunLoop(state, Bench().loops, "InstanceIDLoop", Bench().gameObjectWrapper);
}
BENCHMARK(BM_InstanceIDFromScript);

void BM_AnchorBareInternalCallFromScript(benchmark::State& state)
{
    // Runs the anchor's loop as a row, so its vs_bare compares this run's bare loop with the
    // best-of-five taken at startup.
    RunLoop(state, Bench().calls, "BareLoop", nullptr);
}
BENCHMARK(BM_AnchorBareInternalCallFromScript);
}

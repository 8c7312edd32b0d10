// Calls across the script boundary. A binding with the instance check
// (MiruxEngine.Object::get_hideFlags) called from a C# loop, beside a bare
// internal call from the same kind of loop; ScriptingInvocation::Invoke of a
// parameterless method beside the runtime's own invoke.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
const int kCallsPerLoop = 1000;

// Native body of the bare internal call: it returns a constant, so a loop over it measures the
// crossing and little else.
int32_t BenchBareCall()
{
    return 1;
}

// Filled once by Bench(): the checks assembly's Calls class and a script wrapper around a native
// TextAsset.
struct ScriptingBench
{
    ScriptingClass* calls = nullptr;
    ScriptingObject* wrapper = nullptr;
};

// One-time setup: registers the object types the wrapper's class chain needs and initialises them,
// starts the script runtime with the generated internal calls, then loads the core and checks
// assemblies; any failure prints a message and exits, since no row could run.
ScriptingBench& Bench()
{
    static ScriptingBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    TypeRegistry& registry = TypeRegistry::Get();
    registry.RegisterNonObjectTypes();
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    TextAsset::RegisterClass(registry);
    registry.InitializeAllTypes();

    if (!ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls))
    {
        fprintf(stderr, "The script runtime did not start.\n");
        exit(1);
    }
    // Added after the runtime starts and before any loop invokes it, so BareLoop's internal call
    // reaches BenchBareCall.
    ScriptingAddInternalCall("MiruxTests.NativeProbe::BareCall", reinterpret_cast<const void*>(&BenchBareCall));
    ScriptingImage* core = ScriptingOpenAssemblyImage(MIRUX_MANAGED_DIR "/MiruxEngine.CoreModule.dll");
    ScriptingImage* checks = ScriptingOpenAssemblyImage(MIRUX_MONO_CHECKS_DIR "/MiruxTests.Checks.dll");
    if (core == nullptr || checks == nullptr)
    {
        fprintf(stderr, "The script assemblies were not found.\n");
        exit(1);
    }
    bench.calls = ScriptingClassFromName(checks, "MiruxTests", "Calls");
    // A live native object behind the wrapper, so the binding's instance check finds a real
    // instance on every call.
    TextAsset* target = NewObject<TextAsset>();
    bench.wrapper = ScriptingCreateWrapperForObject(ScriptingClassFromName(core, "MiruxEngine", "Object"), target);
    return bench;
}

// Seconds per call across the iterations' loops (printed with an SI prefix: "n" is ns).
void ReportPerCall(benchmark::State& state, int callsPerIteration)
{
    // With both flags the counter reports seconds per call: iteration time divided by
    // callsPerIteration, so 20 µs per 1,000-call iteration prints as 20 ns.
    state.counters["per_call"] = benchmark::Counter(double(callsPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BindingWithInstanceCheckFromScript(benchmark::State& state)
{
    ScriptingBench& bench = Bench();
    // BindingLoop takes (object, count), so the wrapper is added first and the count second.
    ScriptingInvocation loop(ScriptingFindMethod(bench.calls, "BindingLoop", 2));
    loop.Arguments().AddObject(bench.wrapper);
    loop.Arguments().AddInt(kCallsPerLoop);
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.Invoke());
    ReportPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_BindingWithInstanceCheckFromScript);

void BM_BareInternalCallFromScript(benchmark::State& state)
{
    ScriptingBench& bench = Bench();
    ScriptingInvocation loop(ScriptingFindMethod(bench.calls, "BareLoop", 1));
    loop.Arguments().AddInt(kCallsPerLoop);
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.Invoke());
    ReportPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_BareInternalCallFromScript);

void BM_ScriptingInvocationInvoke(benchmark::State& state)
{
    ScriptingBench& bench = Bench();
    // One call per iteration, hence ReportPerCall with 1 below.
    ScriptingInvocation invocation(ScriptingFindMethod(bench.calls, "Nothing", 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(invocation.Invoke());
    ReportPerCall(state, 1);
}
BENCHMARK(BM_ScriptingInvocationInvoke);

void BM_RuntimeInvoke(benchmark::State& state)
{
    ScriptingBench& bench = Bench();
    ScriptingMethod* method = ScriptingFindMethod(bench.calls, "Nothing", 0);
    for (auto _ : state)
    {
        // Reset before each call so the out-parameter starts empty; no instance and no arguments
        // are passed, matching the parameterless method.
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(method, nullptr, nullptr, &exception));
    }
    ReportPerCall(state, 1);
}
BENCHMARK(BM_RuntimeInvoke);
}

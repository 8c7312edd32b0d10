// Serializable events from C# loops: MiruxEvent<float>.Invoke with one and
// with ten run-time listeners and with one stored float call, beside a
// plain C# Action<float> multicast of ten handlers. Each prints its time and
// the bytes allocated per invoke ("bytes_per_invoke"; the typed path
// allocates nothing), read from the collector's running total, since the
// runtime's per-thread count stays 0 under the Boehm collector.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "ScriptBenchSupport.h"

// The Boehm collector's count of bytes allocated since start-up.
extern "C" size_t GC_get_total_bytes(void);

namespace
{
const int kInvokesPerLoop = 1000;

ScriptingClass* Loops()
{
    static ScriptingClass* loops = nullptr;
    if (loops != nullptr)
        return loops;
    StartScriptComponentsForBench();
    loops = BenchCheckClass("ScriptEventLoops");
    GameObject* holder = CreateGameObject("Listener", "Transform", nullptr);
    ScriptingClass* listenerClass = BenchCheckClass("EventBenchListener");
    ScriptingObject* listener = ScriptingWrapperFor(AddComponent(*holder, TypeOf<MonoBehaviour>(), listenerClass));
    ScriptingInvocation prepare(ScriptingFindMethod(loops, "Prepare", 1));
    prepare.Arguments().AddObject(listener);
    prepare.Invoke();
    return loops;
}

void RunLoop(benchmark::State& state, const char* name)
{
    ScriptingInvocation loop(ScriptingFindMethod(Loops(), name, 1));
    loop.Arguments().AddInt(kInvokesPerLoop);
    int64_t loops = 0;
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        loop.Invoke();
        ++loops;
    }
    const double bytes = double(GC_get_total_bytes() - before);
    ReportPerItem(state, "per_invoke", kInvokesPerLoop);
    state.counters["bytes_per_invoke"] = loops > 0 ? bytes / (double(loops) * kInvokesPerLoop) : 0.0;
}

void BM_EventOneListener(benchmark::State& state)
{
    RunLoop(state, "OneListenerLoop");
}
BENCHMARK(BM_EventOneListener);

void BM_EventTenListeners(benchmark::State& state)
{
    RunLoop(state, "TenListenersLoop");
}
BENCHMARK(BM_EventTenListeners);

void BM_EventOneStoredFloatCall(benchmark::State& state)
{
    RunLoop(state, "StoredCallLoop");
}
BENCHMARK(BM_EventOneStoredFloatCall);

// A stored call without argument takes the array path, which boxes the
// float: the allocation count shows here.
void BM_EventOneStoredCallOnTheArrayPath(benchmark::State& state)
{
    RunLoop(state, "BoxingCallLoop");
}
BENCHMARK(BM_EventOneStoredCallOnTheArrayPath);

void BM_AnchorPlainActionTenHandlers(benchmark::State& state)
{
    RunLoop(state, "PlainActionLoop");
}
BENCHMARK(BM_AnchorPlainActionTenHandlers);
}

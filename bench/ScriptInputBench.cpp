// Input.GetTouch(0) per call and Input.touches with five touches (time and
// heap bytes per read), PlayerPrefs.GetInt and SetInt per call, each from a
// C# loop beside a bare internal call from the same kind of loop. The five
// touches began in the touch table's last published frame; the store is an
// in-memory one that is never written out.
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Device/UserDefaults.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Player/TouchTable.h"
#include "ScriptBenchSupport.h"

// The Boehm collector inside the runtime's library: bytes allocated since start.
extern "C" size_t GC_get_total_bytes(void);

namespace
{
const int kCallsPerLoop = 1000;
const int kTouches = 5;

struct ScriptInputBench
{
    ~ScriptInputBench()
    {
        SetPlayerPrefsStore(nullptr);
        delete store;
    }

    ScriptingClass* loops = nullptr;
    ScriptingClass* calls = nullptr;
    UserDefaults* store = nullptr;
};

ScriptInputBench& Bench()
{
    static ScriptInputBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    const ScriptBenchLoops classes = StartScriptLoopsForBench("InputLoops");
    bench.loops = classes.loops;
    bench.calls = classes.calls;

    InstallTouchTable();
    ResetTouchTable();
    std::vector<ShellTouch> touches(kTouches);
    for (int i = 0; i < kTouches; ++i)
    {
        touches[i].identifier = i + 1;
        touches[i].x = touches[i].previousX = 10.0f * float(i + 1);
        touches[i].y = touches[i].previousY = 20.0f;
    }
    const TouchView view = { &bench, 100.0f, 50.0f };
    RecordTouches(view, touches, nullptr);
    ProcessTouchFrame();

    // Never synchronised, so the path names no file.
    bench.store = new UserDefaults("/nonexistent/mirux-script-input-bench.defaults");
    SetPlayerPrefsStore(bench.store);
    PlayerPrefs::SetInt("bench", 1);
    return bench;
}

void BM_InputGetTouchFromScript(benchmark::State& state)
{
    RunScriptCallLoop(state, Bench().loops, "TouchLoop", kCallsPerLoop);
}
BENCHMARK(BM_InputGetTouchFromScript);

void BM_InputTouchesOfFiveFromScript(benchmark::State& state)
{
    ScriptInputBench& bench = Bench();
    RunScriptCallLoop(state, bench.loops, "TouchesLoop", kCallsPerLoop);
    // The runtime's collector counts every byte it hands out.
    ScriptingInvocation loop(ScriptingFindMethod(bench.loops, "TouchesLoop", 1));
    loop.Arguments().AddInt(kCallsPerLoop);
    const size_t before = GC_get_total_bytes();
    loop.Invoke();
    state.counters["bytes_per_call"] = double(GC_get_total_bytes() - before) / kCallsPerLoop;
}
BENCHMARK(BM_InputTouchesOfFiveFromScript);

void BM_PlayerPrefsGetIntFromScript(benchmark::State& state)
{
    RunScriptCallLoop(state, Bench().loops, "PrefsGetIntLoop", kCallsPerLoop);
}
BENCHMARK(BM_PlayerPrefsGetIntFromScript);

void BM_PlayerPrefsSetIntFromScript(benchmark::State& state)
{
    RunScriptCallLoop(state, Bench().loops, "PrefsSetIntLoop", kCallsPerLoop);
}
BENCHMARK(BM_PlayerPrefsSetIntFromScript);

void BM_AnchorBareInternalCallFromScript(benchmark::State& state)
{
    RunScriptCallLoop(state, Bench().calls, "BareLoop", kCallsPerLoop);
}
BENCHMARK(BM_AnchorBareInternalCallFromScript);
}

// Input.GetAxis("Horizontal") and Input.GetTouch(0) from C# loops, time per
// call, beside a bare internal call from the same kind of loop; and
// PlayerPrefs.Save of a store of 1,000 keys (one value changed before each
// save, so the whole file is written: temporary file, flush to disk,
// rename), beside the same bytes written the same way by plain system calls.
// The axes are the input manager's defaults; the touch is one that began in
// the touch table's last published frame. The store lives in a temporary
// folder, removed at the end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/Device/UserDefaults.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Player/TouchTable.h"
#include "ScriptBenchSupport.h"

namespace
{
const int kCallsPerLoop = 1000;
const int kStoredKeys = 1000;

struct InputBindingsBench
{
    ~InputBindingsBench()
    {
        SetPlayerPrefsStore(nullptr);
        delete store;
        for (const std::string& file : { storePath, storePath + ".anchor" })
            std::remove(file.c_str());
        rmdir(folder.c_str());
    }

    ScriptingClass* loops = nullptr;
    ScriptingClass* calls = nullptr;
    std::string folder;
    std::string storePath;
    UserDefaults* store = nullptr;
};

void RegisterInputManager(TypeRegistry& registry)
{
    InputManager::RegisterClass(registry);
}

InputBindingsBench& Bench()
{
    static InputBindingsBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    const ScriptBenchLoops classes = StartScriptLoopsForBench("InputLoops", &RegisterInputManager);
    bench.loops = classes.loops;
    bench.calls = classes.calls;

    InputManager* input = NewObject<InputManager>();
    input->Reset();
    SetManagerInContext(ManagerContext::kInputManager, input);

    InstallTouchTable();
    ResetTouchTable();
    ShellTouch touch;
    touch.identifier = 1;
    touch.x = touch.previousX = 10.0f;
    touch.y = touch.previousY = 20.0f;
    const TouchView view = { &bench, 100.0f, 50.0f };
    RecordTouches(view, std::vector<ShellTouch>(1, touch), nullptr);
    ProcessTouchFrame();

    char folder[] = "/tmp/mirux-input-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        fprintf(stderr, "No temporary folder for the preferences store.\n");
        exit(1);
    }
    bench.folder = folder;
    bench.storePath = bench.folder + "/bench.defaults";
    bench.store = new UserDefaults(bench.storePath);
    SetPlayerPrefsStore(bench.store);
    ScriptingInvocation fill(ScriptingFindMethod(bench.loops, "StoreKeys", 1));
    fill.Arguments().AddInt(kStoredKeys);
    fill.Invoke();
    return bench;
}

void BM_InputGetAxisHorizontalFromScript(benchmark::State& state)
{
    RunScriptCallLoop(state, Bench().loops, "AxisLoop", kCallsPerLoop);
}
BENCHMARK(BM_InputGetAxisHorizontalFromScript);

void BM_InputGetTouch0FromScript(benchmark::State& state)
{
    RunScriptCallLoop(state, Bench().loops, "TouchLoop", kCallsPerLoop);
}
BENCHMARK(BM_InputGetTouch0FromScript);

void BM_AnchorBareInternalCallFromScript(benchmark::State& state)
{
    RunScriptCallLoop(state, Bench().calls, "BareLoop", kCallsPerLoop);
}
BENCHMARK(BM_AnchorBareInternalCallFromScript);

void BM_PlayerPrefsSave1000KeysFromScript(benchmark::State& state)
{
    ScriptingMethod* save = ScriptingFindMethod(Bench().loops, "ChangeAndSave", 1);
    int value = 0;
    for (auto _ : state)
    {
        ScriptingInvocation call(save);
        call.Arguments().AddInt(++value);
        call.Invoke();
    }
}
BENCHMARK(BM_PlayerPrefsSave1000KeysFromScript)->Unit(benchmark::kMillisecond);

// The same bytes as the store's file, written as the store writes them.
void BM_AnchorAtomicWriteOfTheSameFile(benchmark::State& state)
{
    InputBindingsBench& bench = Bench();
    PlayerPrefs::Sync();
    std::ifstream in(bench.storePath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string target = bench.storePath + ".anchor";
    const std::string temporary = target + ".tmp";
    for (auto _ : state)
    {
        const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(write(descriptor, text.data(), text.size()));
        fsync(descriptor);
        close(descriptor);
        std::rename(temporary.c_str(), target.c_str());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_AnchorAtomicWriteOfTheSameFile)->Unit(benchmark::kMillisecond);
}

// Engine start and stop on the sample Data folder: in a fresh child process
// per iteration (the engine starts once per process), the start without and
// with graphics plus the first scene loaded and one frame, then the stop
// sequence. The iteration time is the start; the stop is a counter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Player/EngineStart.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Testing/BuildFolder.h"
#include "Runtime/Utilities/Time.h"

namespace
{
struct EngineStartBenchTimes
{
    double start;
    double stop;
};

std::string EngineStartBenchDataFolder()
{
    // The benchmark runs from build/bench; the player's Data folder sits beside it.
    return ExecutableAncestorFolder(2) + "/Classes";
}

bool RunEngineStartBenchChild(const std::string& applicationFolder, EngineStartBenchTimes& times)
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        EngineStartBenchTimes measured = {-1.0, -1.0};
        const double begin = GetTimeSinceStartup();
        if (PlayerInitEngineNoGraphics(core::string((applicationFolder + "/Data").c_str()), core::string(applicationFolder.c_str())) &&
            InitializeEngineGraphics())
        {
            PrepareFirstSceneLoad(false);
            PlayerLoop();
            const double started = GetTimeSinceStartup();
            PlayerCleanup(true);
            measured = {started - begin, GetTimeSinceStartup() - started};
        }
        const ssize_t written = write(channel[1], &measured, sizeof(measured));
        _exit(written == ssize_t(sizeof(measured)) ? 0 : 1);
    }
    close(channel[1]);
    const bool readAll = child > 0 && read(channel[0], &times, sizeof(times)) == ssize_t(sizeof(times));
    close(channel[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return readAll && WIFEXITED(status) && WEXITSTATUS(status) == 0 && times.start >= 0.0;
}

void BM_EngineColdStartAndStop(benchmark::State& state)
{
    const std::string applicationFolder = EngineStartBenchDataFolder();
    double stopTotal = 0.0;
    for (auto _ : state)
    {
        EngineStartBenchTimes times = {0.0, 0.0};
        if (!RunEngineStartBenchChild(applicationFolder, times))
        {
            state.SkipWithError("the engine did not start on the sample Data folder");
            return;
        }
        state.SetIterationTime(times.start);
        stopTotal += times.stop;
    }
    state.counters["stop_ms"] = benchmark::Counter(stopTotal * 1000.0 / double(state.iterations()));
}

BENCHMARK(BM_EngineColdStartAndStop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
}

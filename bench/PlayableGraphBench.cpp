// One director stage over playable graphs, against a bare loop of the same
// time advances. Items per second are playables.
//   BM_JobStage64Graphs: 64 all-native graphs of 16 plain playables (a root
//     with 15 inputs), one job per graph.
//   BM_MainThreadGraph1024: one graph of 1024 playables on the main thread.
//   BM_BareTimeAdvance1024: the anchor: 1024 playables' AdvanceTime in a plain
//     loop.
// Goal: the main-thread graph within 2x the bare loop per playable.
#include <benchmark/benchmark.h>

#include <vector>

#include "Modules/Director/PlayableGraphManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
const double kPlayableBenchStep = 1.0 / 60.0;

void StopPlayableBenchJobs(void*)
{
    ShutdownJobSystem();
    DestroyJobSystem();
}

RegisterRuntimeInitializeAndCleanup s_PlayableBenchJobs(nullptr, &StopPlayableBenchJobs);

PlayableGraph& MakePlayableBenchGraph(int playables)
{
    PlayableGraph& graph = *GetPlayableGraphManager().CreateGraph().GetTarget();
    graph.SetTimeUpdateMode(kDirectorUpdateScaledTime);
    Playable* root = Playable::CreatePlayable(graph);
    for (int i = 1; i < playables; i++)
        graph.Connect(Playable::CreatePlayable(graph), root, 0, -1);
    ScriptPlayableOutput::CreateScriptOutput(graph, "bench").GetTarget()->SetSourcePlayable(root);
    graph.Play();
    return graph;
}

void RunPlayableBenchStage(benchmark::State& state, int playables)
{
    PlayableGraphManager& manager = GetPlayableGraphManager();
    for (auto _ : state)
    {
        manager.SampleTime({1.0f, float(kPlayableBenchStep), float(kPlayableBenchStep)}, nullptr);
        manager.RunStage(2);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * playables);
}

void BM_JobStage64Graphs(benchmark::State& state)
{
    InitializeJobSystem();
    CreatePlayableGraphManager();
    for (int g = 0; g < 64; g++)
        MakePlayableBenchGraph(16);
    GetPlayableGraphManager().FlushPendingChanges();
    if (GetPlayableGraphManager().GetJobGraphs(2).size() != 64)
        state.SkipWithError("the graphs are not in the job list");
    RunPlayableBenchStage(state, 64 * 16);
    DestroyPlayableGraphManager();
}
BENCHMARK(BM_JobStage64Graphs)->UseRealTime();

void BM_MainThreadGraph1024(benchmark::State& state)
{
    CreatePlayableGraphManager();
    PlayableGraph& graph = MakePlayableBenchGraph(1024);
    GetPlayableGraphManager().FlushPendingChanges();
    graph.LeaveJobs();
    GetPlayableGraphManager().FlushPendingChanges();
    if (GetPlayableGraphManager().GetMainGraphs(2).size() != 1)
        state.SkipWithError("the graph is not in the main list");
    RunPlayableBenchStage(state, 1024);
    DestroyPlayableGraphManager();
}
BENCHMARK(BM_MainThreadGraph1024);

// The anchor: the same 1024 playables' clocks advanced in a plain loop, with
// no walk, weights, notifications or outputs around it.
void BM_BareTimeAdvance1024(benchmark::State& state)
{
    CreatePlayableGraphManager();
    PlayableGraph& graph = *GetPlayableGraphManager().CreateGraph().GetTarget();
    std::vector<Playable*> playables;
    for (int i = 0; i < 1024; i++)
        playables.push_back(Playable::CreatePlayable(graph));
    for (auto _ : state)
    {
        for (Playable* p : playables)
            p->AdvanceTime(kPlayableBenchStep);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
    DestroyPlayableGraphManager();
}
BENCHMARK(BM_BareTimeAdvance1024);
}

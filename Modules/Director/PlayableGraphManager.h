// The one object that drives every playable graph through the frame. It owns
// the time values graphs consume (a frame record with a smoothed audio clock,
// and a fixed-step record), the lock-free queue of pending graph changes
// applied at fixed points of the frame, the per-stage lists of playing graphs
// (all-native graphs evaluated one job each, the rest on the main thread) and
// the per-stage lists of output callbacks. It fills ten player-loop slots:
// two time samples, seven director stages and a deferred evaluation.
//
// Threading: QueueChange and the pools may be used from any thread; all else
// on the main thread. Stage lists are rebuilt only after a flush applied a
// change.
//
//   CreatePlayableGraphManager();             // engine start
//   PlayableGraph& g = *GetPlayableGraphManager().CreateGraph().GetTarget();
//   g.Play();                                 // applied at the next flush
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Director/PlayableGraph.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/LinkedList.h"
#include "Runtime/Interfaces/IDirector.h"

struct DirectorTimeRecord
{
    float timeScale = 1.0f;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float dspDeltaTime = 0.0f;
    uint64_t dspSmoothedSample = 0;
    double dspSmoothedFraction = 0.0;
    double dspDrift = 0.0;
    uint64_t dspEstimatedSample = 0;
    double dspEstimatedFraction = 0.0;
    uint32_t sampleRate = 0;
    uint32_t dspBufferSize = 0;
    uint64_t lastDspClock = 0;

    // Every field from dspDeltaTime on back to zero (no audio clock).
    void ClearAudioClock();
};

struct DirectorStageEntry
{
    DirectorTimeRecord time;
    PlayableGraph* graph;
};

struct OutputCallbackEntry
{
    OutputStageCallback callback;
    dynamic_array<PlayableOutput*> outputs;
};

// What the time steps read from the engine, so tests can drive them.
struct DirectorTimeInputs
{
    float timeScale;
    float deltaTime;
    float unscaledDeltaTime;
};

// The audio clock the frame record follows; null means no audio system.
struct DirectorAudioClock
{
    uint64_t clock;
    uint32_t sampleRate;
    uint32_t bufferSize;
};

class PlayableGraphManager : public IDirector
{
public:
    PlayableGraphManager();
    ~PlayableGraphManager() override;

    PlayableGraphHandle CreateGraph();
    // Bumps the handle now; the graph goes at the next flush.
    static void DestroyGraph(PlayableGraphHandle handle);
    // Lock-free, any thread; dropped for an invalid handle.
    static void QueueChange(PlayableGraphHandle handle, GraphChangeKind kind);
    void FlushPendingChanges();

    void SampleTime(const DirectorTimeInputs& time, const DirectorAudioClock* audio);
    void SampleFixedTime(const DirectorTimeInputs& time);
    void PrepareStage(int stage);
    void ProcessStage(int stage);
    // Flush, prepare, process: one director stage step.
    void RunStage(int stage);
    void EvaluateDeferred();
    void AddDeferredEvaluation(PlayableGraphHandle handle);
    // Slot 81's pass after stage 5: pending playables of playing graphs go.
    void PostPass();
    void NotifyPause(bool paused) override;
    // Both records' audio clock state back to zero.
    void ResetAudioClocks();

    const DirectorTimeRecord& GetFrameTime() const { return m_FrameTime; }
    const DirectorTimeRecord& GetFixedTime() const { return m_FixedTime; }
    const dynamic_array<DirectorStageEntry>& GetJobGraphs(int stage) const { return m_JobGraphs[stage]; }
    const dynamic_array<DirectorStageEntry>& GetMainGraphs(int stage) const { return m_MainGraphs[stage]; }
    const std::vector<OutputCallbackEntry>& GetOutputCallbacks(int stage) const { return m_OutputCallbacks[stage]; }
    List<PlayableGraph>& GetPlayingGraphs() { return m_PlayingGraphs; }
    List<PlayableGraph>& GetIdleGraphs() { return m_IdleGraphs; }
    // How many times the stage lists were rebuilt (diagnostics and tests).
    int GetStageListRebuildCount() const { return m_StageListRebuilds; }

    // The delta and clock a graph of `mode` takes from `record`.
    static double ChooseDelta(const DirectorTimeRecord& record, int32_t mode);
    static uint64_t ChooseClock(const DirectorTimeRecord& record, int32_t mode);
    static void EvaluateEntry(const DirectorStageEntry& entry, bool inJob);

private:
    void ApplyChange(PlayableGraph& graph, GraphChangeKind kind, bool& changed);
    void RebuildStageLists();
    void UpdateAudioClock(const DirectorAudioClock* audio);

    DirectorTimeRecord m_FrameTime;
    DirectorTimeRecord m_FixedTime;
    dynamic_array<DirectorStageEntry> m_JobGraphs[kDirectorStageCount];
    dynamic_array<DirectorStageEntry> m_MainGraphs[kDirectorStageCount];
    std::vector<OutputCallbackEntry> m_OutputCallbacks[kDirectorStageCount];
    List<PlayableGraph> m_PlayingGraphs;
    List<PlayableGraph> m_IdleGraphs;
    dynamic_array<PlayableGraphHandle> m_DeferredEvaluations;
    uint8_t m_Flushing;
    int m_StageListRebuilds;
};

// Creates the manager, fills its ten player-loop slots and registers its
// shutdown handlers; Destroy undoes it. Get requires a live manager.
void CreatePlayableGraphManager();
void DestroyPlayableGraphManager();
PlayableGraphManager& GetPlayableGraphManager();
PlayableGraphManager* GetPlayableGraphManagerIfCreated();

enum { kMaxFlushBatches = 10 };

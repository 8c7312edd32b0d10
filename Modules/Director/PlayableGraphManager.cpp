/*
 * Runs the director's side of each frame: player-loop steps sample engine and audio time into a
 * frame record and a fixed-step record, and each stage step flushes queued graph changes,
 * evaluates that stage's playing graphs and then calls the stage's output callbacks. Changes from
 * any thread are pushed onto a lock-free stack as heap nodes. A flush drains that stack oldest
 * first, moves graphs between the idle and playing lists or deletes them, and rebuilds the
 * per-stage lists only when a change counted. All-native graphs are evaluated one job each, with a
 * copy of the time record, while the main thread waits; the rest are evaluated on the main thread
 * afterwards.
 */
#include "Modules/Director/PlayableGraphManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Modules/Director/ScriptCallbackCache.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Threads/AtomicStack.h"

namespace
{
PlayableGraphManager* s_Manager = nullptr;

// The pending changes: {graph, kind} in the node's payload words, newest on
// top. Process-wide, so a graph may queue from a job before anybody flushes.
AtomicStack g_PendingChanges;

void PushChange(PlayableGraph* graph, GraphChangeKind kind)
{
    // The node is allocated here and freed by DrainChanges, so every pushed node must be drained.
    // Payload word 0 holds the graph and word 1 holds the kind widened to a pointer.
    AtomicNode* node = static_cast<AtomicNode*>(MIRUX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AtomicNode), 16));
    node->Link(nullptr);
    node->SetData(0, graph);
    node->SetData(1, reinterpret_cast<void*>(intptr_t(kind)));
    g_PendingChanges.Push(node);
}

struct PendingGraphChange
{
    PlayableGraph* graph;
    GraphChangeKind kind;
};

// The changes queued so far, oldest first (the stack gives newest first);
// the queue's nodes are freed.
void DrainChanges(dynamic_array<PendingGraphChange>& batch)
{
    batch.clear();
    // PopAll detaches the whole stack at once, so changes pushed while this loop runs wait for the
    // next drain instead of slipping into this batch.
    AtomicNode* node = g_PendingChanges.PopAll();
    while (node != nullptr)
    {
        AtomicNode* next = node->Next();
        batch.push_back({static_cast<PlayableGraph*>(node->GetData(0)), GraphChangeKind(intptr_t(node->GetData(1)))});
        MIRUX_FREE(kMemTempJobAlloc, node);
        node = next;
    }
    // The stack yields newest first, so reversing gives queue order. Example: pushes A, B, C pop
    // as C, B, A and are applied as A, B, C, which is why Play then Stop in one frame applies as
    // start then stop.
    std::reverse(batch.begin(), batch.end());
}

DirectorTimeInputs ReadEngineTime(bool fixedStep)
{
    // Without a time manager the step sees a time scale of 1 and zero deltas.
    DirectorTimeInputs inputs = {1.0f, 0.0f, 0.0f};
    if (TimeManager* time = GetTimeManager())
    {
        inputs.timeScale = time->GetTimeScale();
        // The fixed step swaps only deltaTime for the fixed delta; unscaledDeltaTime is still the
        // frame's.
        inputs.deltaTime = fixedStep ? time->GetFixedDeltaTime() : time->GetFrameClock().deltaTime;
        inputs.unscaledDeltaTime = time->GetFrameUnscaledDeltaTime();
    }
    return inputs;
}

void SampleDirectorTimeStep()
{
    DirectorAudioClock clock;
    DirectorAudioClock* audioClock = nullptr;
    // With no audio system the pointer stays null, and UpdateAudioClock then clears the frame
    // record's audio state instead of following a clock.
    if (IAudio* audio = GetIAudio())
    {
        clock.clock = audio->GetDSPClock();
        clock.sampleRate = uint32_t(audio->GetOutputSampleRate());
        clock.bufferSize = uint32_t(audio->GetDSPBufferSize());
        audioClock = &clock;
    }
    GetPlayableGraphManager().SampleTime(ReadEngineTime(false), audioClock);
}

void SampleDirectorFixedTimeStep()
{
    GetPlayableGraphManager().SampleFixedTime(ReadEngineTime(true));
}

template<int Stage>
void EvaluateStageStep()
{
    // Stages run only while the world plays; queued changes are still flushed by the deferred and
    // post passes, which have no such check.
    if (IsWorldPlaying())
        GetPlayableGraphManager().RunStage(Stage);
}

void EvaluateStage5Step()
{
    PlayableGraphManager& manager = GetPlayableGraphManager();
    if (IsWorldPlaying())
        manager.RunStage(5);
    // PostPass runs whether or not the world plays, so pending playable destroys and queued graph
    // changes are still applied.
    manager.PostPass();
}

void EvaluateStage6Step()
{
    // Stage 6 also needs a frame that renders and a valid graphics device.
    if (IsWorldPlaying() && ShouldRenderFrame() && GfxDeviceExists() && GetGfxDevice().IsValidState())
        GetPlayableGraphManager().RunStage(6);
}

void EvaluateDeferredStep()
{
    GetPlayableGraphManager().EvaluateDeferred();
}

// Each entry binds a player-loop slot id to its step; Create fills all ten slots and Destroy sets
// each one back to null.
const struct
{
    int slot;
    PlayerLoopFunction function;
} kDirectorSlots[] = {
    {kPlayerLoopSampleDirectorTime, &SampleDirectorTimeStep},
    {kPlayerLoopSampleDirectorFixedTime, &SampleDirectorFixedTimeStep},
    {kPlayerLoopEvaluateDirectorsStage0, &EvaluateStageStep<0>},
    {kPlayerLoopEvaluateDirectorsStage1, &EvaluateStageStep<1>},
    {kPlayerLoopEvaluateDirectorsStage2, &EvaluateStageStep<2>},
    {kPlayerLoopEvaluateDirectorsStage3, &EvaluateStageStep<3>},
    {kPlayerLoopEvaluateDirectorsStage4, &EvaluateStageStep<4>},
    {kPlayerLoopEvaluateDirectorsDeferred, &EvaluateDeferredStep},
    {kPlayerLoopEvaluateDirectorsStage5, &EvaluateStage5Step},
    {kPlayerLoopEvaluateDirectorsStage6, &EvaluateStage6Step},
};

// Shutdown lists 18 and 20; list 36, which nothing raises, would take the
// same handler.
void FlushAndClearScriptCallbacks()
{
    // The manager may already be gone, and then the handler does nothing; otherwise queued changes
    // are applied before the callback cache is cleared.
    if (s_Manager == nullptr)
        return;
    s_Manager->FlushPendingChanges();
    GetScriptCallbackCache().Clear();
}

// Splits whole samples from a fractional carry.
void AddSamples(uint64_t& whole, double& fraction, double samples)
{
    // Example: whole 100, fraction 0.7 and samples 750.6 give whole 850 and fraction 1.3; that is
    // over 1.0, so whole becomes 851 and fraction 0.3.
    const double integral = std::floor(samples);
    whole += uint64_t(integral);
    fraction += samples - integral;
    if (fraction > 1.0)
    {
        whole += 1;
        fraction -= std::floor(fraction);
    }
}

void EvaluateJobEntry(void* userData, unsigned index)
{
    // userData is the stage's job list, and the index picks one graph's entry along with that
    // entry's own copy of the time record.
    const DirectorStageEntry* entries = static_cast<const DirectorStageEntry*>(userData);
    PlayableGraphManager::EvaluateEntry(entries[index], true);
}
}

void DirectorTimeRecord::ClearAudioClock()
{
    dspDeltaTime = 0.0f;
    dspSmoothedSample = 0;
    dspSmoothedFraction = 0.0;
    dspDrift = 0.0;
    dspEstimatedSample = 0;
    dspEstimatedFraction = 0.0;
    sampleRate = 0;
    dspBufferSize = 0;
    lastDspClock = 0;
}

PlayableGraphManager::PlayableGraphManager() : m_DeferredEvaluations(kMemDynamicArray), m_Flushing(0), m_StageListRebuilds(0)
{
    for (int s = 0; s < kDirectorStageCount; s++)
    {
        m_JobGraphs[s].set_memory_label(kMemDirector);
        m_MainGraphs[s].set_memory_label(kMemDirector);
    }
    // The port storage pool is reset and the handle node pool initialized before any graph can be
    // created.
    PortStoragePool::Get().Reset();
    HandleNodePool::Initialize();
    m_DeferredEvaluations.reserve(10);
}

PlayableGraphManager::~PlayableGraphManager()
{
    // Flushing first applies queued destroys through ApplyChange, so no queued node still names a
    // graph that is deleted below.
    FlushPendingChanges();
    // Graphs nobody destroyed go with the manager.
    while (!m_IdleGraphs.empty() || !m_PlayingGraphs.empty())
    {
        // Graphs deleted here get no destroy evaluation of their outputs, unlike a queued destroy;
        // idle graphs are deleted before playing ones.
        PlayableGraph& graph = !m_IdleGraphs.empty() ? m_IdleGraphs.front() : m_PlayingGraphs.front();
        graph.RemoveFromList();
        graph.DestroyAllPlayables();
        MIRUX_DELETE(&graph, kMemDirector);
    }
    PortStoragePool::Get().Shutdown();
    HandleNodePool::Shutdown();
}

PlayableGraphHandle PlayableGraphManager::CreateGraph()
{
    PlayableGraph* graph = MIRUX_NEW(PlayableGraph, kMemDirector)();
    // A new graph starts in the idle list and joins the playing list only when a queued Play is
    // applied.
    m_IdleGraphs.push_back(*graph);
    return graph->GetHandle();
}

void PlayableGraphManager::DestroyGraph(PlayableGraphHandle handle)
{
    PlayableGraph* graph = handle.GetTarget();
    if (graph == nullptr)
        return;
    graph->SetResolver(nullptr);
    // The version bump and the null target make every copy of the handle invalid right away, so
    // QueueChange drops later requests for this graph while the object itself lives until the
    // flush.
    handle.node->BumpVersion();
    handle.node->target.store(nullptr, std::memory_order_relaxed);
    // Queued past the handle check: the handle is already invalid.
    PushChange(graph, kGraphChangeDestroy);
}

void PlayableGraphManager::QueueChange(PlayableGraphHandle handle, GraphChangeKind kind)
{
    if (PlayableGraph* graph = handle.GetTarget())
        PushChange(graph, kind);
}

void PlayableGraphManager::ApplyChange(PlayableGraph& graph, GraphChangeKind kind, bool& changed)
{
    // The frame id moves on for every applied change, so the start, stop or destroy evaluation
    // below counts as a new frame for playables shared by several outputs.
    graph.IncrementFrameId();
    switch (kind)
    {
        case kGraphChangePlay:
            // RemoveFromList works from either list, and the start evaluation runs before the
            // graph joins the playing list.
            graph.RemoveFromList();
            graph.EvaluateOutputs(kEvaluationStart, 0, 0, false, 0.0);
            m_PlayingGraphs.push_back(graph);
            changed = true;
            break;
        case kGraphChangeStop:
            graph.RemoveFromList();
            graph.EvaluateOutputs(kEvaluationStop, 0, 0, false, 0.0);
            m_IdleGraphs.push_back(graph);
            changed = true;
            break;
        case kGraphChangeDestroy:
            graph.RemoveFromList();
            graph.EvaluateOutputs(kEvaluationDestroy, 0, 0, false, 0.0);
            // Later QueueChange calls cannot reach this deleted graph, because DestroyGraph
            // invalidated the handle before queueing.
            graph.DestroyAllPlayables();
            MIRUX_DELETE(&graph, kMemDirector);
            changed = true;
            break;
        case kGraphChangeRecheckNative:
        {
            const bool before = graph.IsAllNative();
            graph.RecomputeAllNative();
            // Only a flip of the all-native flag counts as a change, so a recheck that finds
            // nothing new causes no rebuild.
            changed = changed || before != graph.IsAllNative();
            break;
        }
        case kGraphChangeLeaveJobs:
            // Leaving jobs always counts as a change, even when the graph was not in a job list.
            graph.ClearAllNative();
            changed = true;
            break;
    }
}

void PlayableGraphManager::FlushPendingChanges()
{
    // A flush started while another is running returns at once; changes queued in the meantime are
    // drained by a later round of the running flush.
    if (m_Flushing)
        return;
    m_Flushing = 1;
    bool changed = false;
    dynamic_array<PendingGraphChange> batch(kMemTempAlloc);
    // At most kMaxFlushBatches drains run per flush. Changes that keep queueing more, such as a
    // start that queues a stop that queues a start, are cut after ten rounds, and the rest stays
    // queued for the next flush.
    for (int round = 0; round < kMaxFlushBatches; round++)
    {
        DrainChanges(batch);
        if (batch.empty())
            break;
        for (const PendingGraphChange& change : batch)
            ApplyChange(*change.graph, change.kind, changed);
    }
    // The stage lists are rebuilt once, after all rounds, and only if some change counted.
    if (changed)
        RebuildStageLists();
    m_Flushing = 0;
}

void PlayableGraphManager::RebuildStageLists()
{
    m_StageListRebuilds++;
    for (int s = 0; s < kDirectorStageCount; s++)
    {
        m_JobGraphs[s].clear();
        m_MainGraphs[s].clear();
        m_OutputCallbacks[s].clear();
    }
    dynamic_array<OutputStageCallbackPair> pairs(kMemTempAlloc);
    for (PlayableGraph& graph : m_PlayingGraphs)
    {
        // A stage outside 0 to 6 falls back to stage 2.
        const int stage = graph.GetStage() >= 0 && graph.GetStage() < kDirectorStageCount ? graph.GetStage() : kDefaultDirectorStage;
        DirectorStageEntry entry;
        entry.graph = &graph;
        (graph.IsAllNative() ? m_JobGraphs : m_MainGraphs)[stage].push_back(entry);
        for (PlayableOutput& output : graph.GetOutputs())
        {
            pairs.clear();
            output.CollectStageCallbacks(pairs);
            for (const OutputStageCallbackPair& pair : pairs)
            {
                if (pair.stage < 0 || pair.stage >= kDirectorStageCount)
                    continue;
                std::vector<OutputCallbackEntry>& callbacks = m_OutputCallbacks[pair.stage];
                OutputCallbackEntry* found = nullptr;
                // Outputs are grouped by callback pointer with a linear search, so each stage
                // calls each distinct callback once, with all of its outputs in playing-list
                // order. Example: two script outputs sharing a callback give one entry holding two
                // outputs.
                for (OutputCallbackEntry& e : callbacks)
                {
                    if (e.callback == pair.callback)
                    {
                        found = &e;
                        break;
                    }
                }
                if (found == nullptr)
                {
                    callbacks.push_back({pair.callback, dynamic_array<PlayableOutput*>(kMemDynamicArray)});
                    found = &callbacks.back();
                }
                found->outputs.push_back(&output);
            }
        }
    }
}

void PlayableGraphManager::ResetAudioClocks()
{
    m_FrameTime.ClearAudioClock();
    m_FixedTime.ClearAudioClock();
}

void PlayableGraphManager::UpdateAudioClock(const DirectorAudioClock* audio)
{
    DirectorTimeRecord& t = m_FrameTime;
    if (audio == nullptr)
    {
        t.ClearAudioClock();
        return;
    }
    // The rate, buffer size and last clock are taken from the device at the first sample after a
    // clear and keep those values afterwards.
    if (t.sampleRate == 0)
        t.sampleRate = audio->sampleRate;
    if (t.dspBufferSize == 0)
        t.dspBufferSize = audio->bufferSize;
    const uint64_t clock = audio->clock;
    if (t.lastDspClock == 0)
        t.lastDspClock = clock;

    // This is the advance expected for this frame. Example: 48000 Hz times 1/64 s gives 750
    // samples.
    double samples = double(t.sampleRate) * double(t.unscaledDeltaTime);
    AddSamples(t.dspEstimatedSample, t.dspEstimatedFraction, samples);
    const int64_t estimateError = int64_t(clock - t.dspEstimatedSample);
    // When the estimate is more than two buffers away from the device clock, it jumps to the
    // clock. Example: on the first frame the estimate is 0 plus 750 against a clock of 96000; the
    // error of 95250 is over 2048, so the estimate becomes 96000.
    if (uint64_t(estimateError < 0 ? -estimateError : estimateError) > 2 * uint64_t(t.dspBufferSize))
    {
        t.dspEstimatedSample = clock;
        t.dspEstimatedFraction = 0.0;
    }
    // The first frame after a clear locks the smoothed clock to the device clock and advances
    // nothing, so dspDeltaTime is 0 on that frame.
    if (t.dspSmoothedSample == 0)
    {
        t.dspSmoothedFraction = 0.0;
        t.dspDrift = 0.0;
        t.dspSmoothedSample = clock;
        samples = 0.0;
    }
    // Drift changes only when the device clock moved. It becomes half the old drift plus half the
    // gap from the clock to the smoothed sample, taken in the low 32 bits as signed. Example:
    // clock 96750, smoothed 96000 and old drift 0 give a drift of 375.
    if (clock != t.lastDspClock)
        t.dspDrift = 0.5 * t.dspDrift + 0.5 * double(int32_t(uint32_t(clock) - uint32_t(t.dspSmoothedSample)));
    // Only drift beyond half a buffer is corrected, by half the drift per second of unscaled time;
    // with 1024-sample buffers a drift of 375 is within 512, so no correction applies. The advance
    // is clamped at zero so the smoothed clock never moves back.
    const double correction = std::fabs(t.dspDrift) > double(t.dspBufferSize / 2) ? t.dspDrift * double(t.unscaledDeltaTime) * 0.5 : 0.0;
    const double advance = samples + correction > 0.0 ? samples + correction : 0.0;
    AddSamples(t.dspSmoothedSample, t.dspSmoothedFraction, advance);
    // Example: an advance of 750 at 48000 Hz gives a dspDeltaTime of 1/64 s.
    t.dspDeltaTime = t.sampleRate != 0 ? float(advance / double(t.sampleRate)) : 0.0f;
    t.lastDspClock = clock;
}

void PlayableGraphManager::SampleTime(const DirectorTimeInputs& time, const DirectorAudioClock* audio)
{
    PortStoragePool::Get().Refill();
    m_FrameTime.timeScale = time.timeScale;
    m_FrameTime.deltaTime = time.deltaTime;
    m_FrameTime.unscaledDeltaTime = time.unscaledDeltaTime;
    UpdateAudioClock(audio);
    // Frame ids move on here only for graphs in stages 2 to 6, which read the frame record; stages
    // 0 and 1 move on in SampleFixedTime. Both use the lists from the last rebuild.
    for (int s = 2; s < kDirectorStageCount; s++)
    {
        for (DirectorStageEntry& e : m_JobGraphs[s])
            e.graph->IncrementFrameId();
        for (DirectorStageEntry& e : m_MainGraphs[s])
            e.graph->IncrementFrameId();
    }
}

void PlayableGraphManager::SampleFixedTime(const DirectorTimeInputs& time)
{
    m_FixedTime.timeScale = time.timeScale;
    m_FixedTime.deltaTime = time.deltaTime;
    m_FixedTime.unscaledDeltaTime = time.unscaledDeltaTime;
    for (int s = 0; s < 2; s++)
    {
        for (DirectorStageEntry& e : m_JobGraphs[s])
            e.graph->IncrementFrameId();
        for (DirectorStageEntry& e : m_MainGraphs[s])
            e.graph->IncrementFrameId();
    }
}

double PlayableGraphManager::ChooseDelta(const DirectorTimeRecord& record, int32_t mode)
{
    switch (mode)
    {
        // Manual mode and any unknown mode evaluate with a zero delta.
        case kDirectorUpdateAudioClock: return record.dspDeltaTime;
        case kDirectorUpdateScaledTime: return record.deltaTime;
        case kDirectorUpdateUnscaledTime: return record.unscaledDeltaTime;
        default: return 0.0;
    }
}

uint64_t PlayableGraphManager::ChooseClock(const DirectorTimeRecord& record, int32_t mode)
{
    // Only audio-clock graphs get the smoothed DSP sample; every other mode gets the estimated
    // sample.
    return mode == kDirectorUpdateAudioClock ? record.dspSmoothedSample : record.dspEstimatedSample;
}

void PlayableGraphManager::EvaluateEntry(const DirectorStageEntry& entry, bool inJob)
{
    PlayableGraph& graph = *entry.graph;
    const int32_t mode = graph.GetTimeUpdateMode();
    // The mode is read at evaluation time, so a change between scaled and unscaled time takes
    // effect on the next step without a rebuild.
    graph.EvaluateOutputs(kEvaluationFrame, ChooseClock(entry.time, mode), int32_t(entry.time.sampleRate), inJob, ChooseDelta(entry.time, mode));
}

void PlayableGraphManager::PrepareStage(int stage)
{
    // Stages 0 and 1 read the fixed-step record; the rest read the frame record.
    const DirectorTimeRecord& record = stage < 2 ? m_FixedTime : m_FrameTime;
    dynamic_array<DirectorStageEntry>& jobs = m_JobGraphs[stage];
    if (!jobs.empty())
    {
        // Each job gets its own copy of the record, so jobs never read manager fields. SyncFence
        // blocks until every job has finished, before any main-thread graph is evaluated.
        for (DirectorStageEntry& e : jobs)
            e.time = record;
        JobFence fence;
        ScheduleJobForEach(fence, EvaluateJobEntry, jobs.data(), int(jobs.size()), nullptr);
        SyncFence(fence);
    }
    for (size_t i = 0; i < m_MainGraphs[stage].size(); i++)
    {
        DirectorStageEntry entry = {record, m_MainGraphs[stage][i].graph};
        EvaluateEntry(entry, false);
    }
    // Outputs are told that their source changed only after both lists have been evaluated.
    for (dynamic_array<DirectorStageEntry>* list : {&m_JobGraphs[stage], &m_MainGraphs[stage]})
    {
        for (DirectorStageEntry& e : *list)
        {
            for (PlayableOutput& output : e.graph->GetOutputs())
                output.NotifySourceChanged();
        }
    }
}

void PlayableGraphManager::ProcessStage(int stage)
{
    std::vector<OutputCallbackEntry>& callbacks = m_OutputCallbacks[stage];
    for (size_t i = 0; i < callbacks.size(); i++)
        callbacks[i].callback(callbacks[i].outputs);
}

void PlayableGraphManager::RunStage(int stage)
{
    // The flush comes first, so changes queued since the last step, and any rebuild they cause,
    // take effect before this stage evaluates.
    FlushPendingChanges();
    PrepareStage(stage);
    ProcessStage(stage);
}

void PlayableGraphManager::AddDeferredEvaluation(PlayableGraphHandle handle)
{
    if (PlayableGraph* graph = handle.GetTarget())
    {
        // The handle is stored once per call, together with the pending mark the deferred pass
        // checks.
        graph->SetEvaluatePending(true);
        m_DeferredEvaluations.push_back(handle);
    }
}

void PlayableGraphManager::EvaluateDeferred()
{
    for (size_t i = 0; i < m_DeferredEvaluations.size(); i++)
    {
        // The handle is checked again because the graph may have been destroyed since it was
        // added; only graphs still marked pending are evaluated, with a zero delta.
        PlayableGraph* graph = m_DeferredEvaluations[i].GetTarget();
        if (graph != nullptr && graph->IsEvaluatePending())
            graph->Evaluate(0.0);
    }
    // The list is emptied on every pass, and the flush then applies whatever the evaluations
    // queued.
    m_DeferredEvaluations.clear();
    FlushPendingChanges();
}

void PlayableGraphManager::PostPass()
{
    // Only playing graphs drop their pending playables here; idle graphs keep theirs.
    for (PlayableGraph& graph : m_PlayingGraphs)
        graph.DestroyPendingPlayables();
    FlushPendingChanges();
}

void PlayableGraphManager::NotifyPause(bool paused)
{
    for (PlayableGraph& graph : m_PlayingGraphs)
    {
        for (Playable& playable : graph.GetPlayables())
            playable.OnPlayerPause(paused);
    }
}

void CreatePlayableGraphManager()
{
    // A second create is ignored.
    if (s_Manager != nullptr)
        return;
    s_Manager = MIRUX_NEW(PlayableGraphManager, kMemDirector)();
    SetIDirector(s_Manager);
    for (const auto& slot : kDirectorSlots)
        SetPlayerLoopSlot(slot.slot, slot.function);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeDestroyAllObjects.Register(&FlushAndClearScriptCallbacks);
    callbacks.afterAllObjectsDestroyed.Register(&FlushAndClearScriptCallbacks);
}

void DestroyPlayableGraphManager()
{
    if (s_Manager == nullptr)
        return;
    // Handlers and slots are removed before the delete, so no callback reaches the manager while
    // it is torn down; its destructor still flushes queued changes.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeDestroyAllObjects.Unregister(&FlushAndClearScriptCallbacks);
    callbacks.afterAllObjectsDestroyed.Unregister(&FlushAndClearScriptCallbacks);
    for (const auto& slot : kDirectorSlots)
        SetPlayerLoopSlot(slot.slot, nullptr);
    SetIDirector(nullptr);
    MIRUX_DELETE(s_Manager, kMemDirector);
    s_Manager = nullptr;
}

PlayableGraphManager& GetPlayableGraphManager()
{
    return *s_Manager;
}

PlayableGraphManager* GetPlayableGraphManagerIfCreated()
{
    return s_Manager;
}

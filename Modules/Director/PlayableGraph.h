// A set of playables connected through their ports and a list of outputs
// that name the playables whose subtrees produce results. The graph decides
// whether it plays, in which director stage it is evaluated and which clock
// drives it; its frame id lets a playable shared by several outputs advance
// once per frame. Play, stop and destroy requests are queued and applied by
// the graph manager at its next flush.
//
// Threading: main thread, except that an all-native graph is evaluated by one
// job while the main thread waits (see PlayableGraphManager).
#pragma once

#include <cstdint>

#include "Modules/Director/HandleNode.h"
#include "Modules/Director/Playable.h"
#include "Modules/Director/PlayableEvaluation.h"
#include "Modules/Director/PlayableOutput.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/LinkedList.h"

enum DirectorUpdateMode : int32_t
{
    kDirectorUpdateAudioClock = 0,
    kDirectorUpdateScaledTime = 1,
    kDirectorUpdateUnscaledTime = 2,
    kDirectorUpdateManual = 3,
};

enum PlayableGraphFlags : uint8_t
{
    kGraphPlaying = 1 << 0,
    kGraphEvaluatePending = 1 << 1,
    kGraphAllNative = 1 << 2,
    kGraphTopologyDirty = 1 << 3,
};

enum { kDirectorStageCount = 7, kDefaultDirectorStage = 2 };

class PlayableGraph : public ListElement
{
public:
    PlayableGraph();
    ~PlayableGraph();

    PlayableGraphHandle GetHandle();
    HandleNode* GetHandleNode() const { return m_HandleNode; }

    void Play();
    void Stop();
    bool IsPlaying() const { return (m_Flags & kGraphPlaying) != 0; }
    void SetTimeUpdateMode(int32_t mode);
    int32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    void SetStage(int32_t stage);
    int32_t GetStage() const { return m_Stage; }
    ScriptingObject* GetResolver() const { return static_cast<ScriptingObject*>(m_Resolver.object); }
    void SetResolver(ScriptingObject* resolver);
    int GetPlayableCount() const { return m_PlayableCount; }
    uint64_t GetFrameId() const { return m_FrameId; }
    void IncrementFrameId() { m_FrameId++; }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
    uint8_t GetFlags() const { return m_Flags; }
    bool IsAllNative() const { return (m_Flags & kGraphAllNative) != 0; }
    void SetTopologyDirty() { m_Flags |= kGraphTopologyDirty; }
    void SetEvaluatePending(bool pending) { m_Flags = pending ? (m_Flags | kGraphEvaluatePending) : (m_Flags & ~kGraphEvaluatePending); }
    bool IsEvaluatePending() const { return (m_Flags & kGraphEvaluatePending) != 0; }

    void RequestNativeRecheck();
    void LeaveJobs();
    void RecomputeAllNative();
    void ClearAllNative() { m_Flags &= ~kGraphAllNative; }

    // The graph owns the playable from now on.
    void AddPlayable(Playable& playable);
    void AddOutput(PlayableOutput& output);
    bool Connect(Playable* source, Playable* destination, int sourceOutputPort, int destinationInputPort);
    void Disconnect(Playable* playable, int inputPort);
    void DisconnectAllInputs(Playable& playable);
    void DisconnectAllOutputs(Playable& playable);
    static int FindInputIndex(const Playable& playable, const Playable* source);

    void DestroyPlayable(PlayableHandle handle);
    void DestroySubgraph(PlayableHandle handle);
    void DestroyPendingPlayables();
    void DestroyOutputs();
    void DestroyAllPlayables();
    int GetPendingDestroyCount() const { return int(m_PendingDestroys.size()); }

    int GetRootPlayableCount();
    PlayableHandle GetRootPlayable(int index);

    List<Playable>& GetPlayables() { return m_Playables; }
    List<PlayableOutput>& GetOutputs() { return m_Outputs; }
    int GetOutputCount() const { return int(m_Outputs.size_slow()); }

    void EvaluateOutputs(int32_t evaluationType, uint64_t clock, int32_t sampleRate, bool inJob, double deltaTime);
    // Explicit evaluation, then the outputs' stage callbacks.
    void Evaluate(double deltaTime);

    // The visitors. A visitor returns false to skip the playable's inputs.
    typedef bool (*Visitor)(TraversalNode& node);
    // Depth first from `root` (its weight in `node`); `allNative` is cleared
    // on the first script playable, which ends its branch in a job. A
    // playable already on the current path is not entered again, so a
    // cycle of connections ends instead of recursing forever.
    static void Visit(TraversalNode& node, Visitor visitor, bool& allNative);
    static bool PrepareVisitor(TraversalNode& node);

private:
    void RebuildRoots();
    void QueueChange(int kind);

    HandleNode* m_HandleNode;
    int32_t m_TimeUpdateMode;
    uint64_t m_FrameId;
    int32_t m_Stage;
    int32_t m_PlayableCount;
    double m_LastDeltaTime;
    List<Playable> m_Playables;
    dynamic_array<PlayableHandle> m_PendingDestroys;
    List<PlayableOutput> m_Outputs;
    dynamic_array<PlayableHandle> m_RootPlayables;
    uint8_t m_Flags;
    ScriptingGCHandle m_Resolver;
};

// Graph change kinds, applied in queue order at the manager's flush.
enum GraphChangeKind : int32_t
{
    kGraphChangePlay = 0,
    kGraphChangeStop = 1,
    kGraphChangeDestroy = 2,
    kGraphChangeRecheckNative = 3,
    kGraphChangeLeaveJobs = 4,
};

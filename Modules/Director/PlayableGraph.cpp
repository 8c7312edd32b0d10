/*
 * Implements PlayableGraph, which owns a list of playables and a list of outputs, keeps its play
 * state in flags and evaluates by walking from each output's source playable. Play, stop and job
 * changes are not applied here but queued to the graph manager under the graph's handle.
 * Destruction takes two steps: DestroyPlayable disconnects a playable, marks it destroying and
 * queues its handle, and DestroyPendingPlayables later unlinks and frees everything queued, which
 * Evaluate does after its stage callbacks. Adding, disconnecting or destroying a playable sets a
 * topology-dirty flag, and the next root query then rebuilds the root list.
 */
#include "Modules/Director/PlayableGraph.h"

#include <algorithm>

#include "Modules/Director/PlayableGraphManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

// The graph starts out assuming all playables are native and with dirty topology, so the first
// root query builds the list.
PlayableGraph::PlayableGraph()
    : m_HandleNode(nullptr), m_TimeUpdateMode(kDirectorUpdateAudioClock), m_FrameId(0xDEADBEEF), m_Stage(kDefaultDirectorStage),
      m_PlayableCount(0), m_LastDeltaTime(0.0), m_PendingDestroys(kMemDirector), m_RootPlayables(kMemDirector),
      m_Flags(kGraphAllNative | kGraphTopologyDirty)
{
}

PlayableGraph::~PlayableGraph()
{
    // The handle node goes back to the pool; the resolver's strong reference is dropped only if
    // one was taken.
    HandleNodePool::Release(kGraphHandleNodes, m_HandleNode);
    if (m_Resolver.HasHandle())
        m_Resolver.Release();
}

PlayableGraphHandle PlayableGraph::GetHandle()
{
    // The handle pairs the bound node with the node's version at this moment.
    HandleNode* node = HandleNodePool::Bind(kGraphHandleNodes, m_HandleNode, this);
    return PlayableGraphHandle(node, node->GetVersion());
}

void PlayableGraph::QueueChange(int kind)
{
    GetPlayableGraphManager().QueueChange(GetHandle(), GraphChangeKind(kind));
}

void PlayableGraph::Play()
{
    // Repeated Play calls do nothing.
    if (IsPlaying())
        return;
    // A graph marked all-native is rescanned, and a single script playable clears the flag; Play
    // never sets it.
    if (IsAllNative())
    {
        for (Playable& p : m_Playables)
        {
            if (!p.IsNative())
            {
                ClearAllNative();
                break;
            }
        }
    }
    // In manual mode nothing is queued to the manager, and only the playing flag is set.
    if (m_TimeUpdateMode != kDirectorUpdateManual)
        QueueChange(kGraphChangePlay);
    m_Flags |= kGraphPlaying;
}

void PlayableGraph::Stop()
{
    if (!IsPlaying())
        return;
    // Unlike Play, Stop queues its change in every time mode.
    QueueChange(kGraphChangeStop);
    m_Flags &= ~kGraphPlaying;
}

void PlayableGraph::SetTimeUpdateMode(int32_t mode)
{
    // Switching to manual queues a stop for the manager but leaves the playing flag as it is.
    if (mode == kDirectorUpdateManual)
        QueueChange(kGraphChangeStop);
    m_TimeUpdateMode = mode;
}

void PlayableGraph::SetStage(int32_t stage)
{
    // The stage can change only while the graph is stopped; otherwise the call is ignored.
    if (!IsPlaying())
        m_Stage = stage;
}

void PlayableGraph::SetResolver(ScriptingObject* resolver)
{
    // Any resolver already held is released before the new strong reference is taken, so passing
    // null just clears it.
    if (m_Resolver.HasHandle())
        m_Resolver.Release();
    if (resolver != nullptr)
        m_Resolver.AcquireStrong(resolver);
}

void PlayableGraph::RequestNativeRecheck()
{
    if (IsPlaying())
        QueueChange(kGraphChangeRecheckNative);
}

void PlayableGraph::LeaveJobs()
{
    // The manager is told to leave jobs only when a playing graph is still marked all-native; the
    // flag is cleared either way.
    if (IsPlaying() && IsAllNative())
        QueueChange(kGraphChangeLeaveJobs);
    ClearAllNative();
}

void PlayableGraph::RecomputeAllNative()
{
    // An empty graph counts as all-native, and once one playable is not native the && stops
    // calling IsNative.
    bool allNative = true;
    for (Playable& p : m_Playables)
        allNative = allNative && p.IsNative();
    m_Flags = allNative ? (m_Flags | kGraphAllNative) : (m_Flags & ~kGraphAllNative);
}

void PlayableGraph::AddPlayable(Playable& playable)
{
    m_Playables.push_back(playable);
    m_PlayableCount++;
    // A new playable has no connected outputs, so it is a new root and the cached roots are stale.
    SetTopologyDirty();
    playable.SetGraph(this);
}

void PlayableGraph::AddOutput(PlayableOutput& output)
{
    m_Outputs.push_back(output);
}

bool PlayableGraph::Connect(Playable* source, Playable* destination, int sourceOutputPort, int destinationInputPort)
{
    // A null destination counts as success and changes nothing.
    if (destination == nullptr)
        return true;
    // The output half is connected first; if it fails, the destination is never touched.
    if (source != nullptr && !source->ConnectOutput(destination, sourceOutputPort))
        return false;
    if (!destination->ConnectInput(source, destinationInputPort))
    {
        // Undo the output half so no port points at a destination that
        // does not list the source.
        if (source != nullptr)
        {
            // A port of -1 is undone at port 0. E.g. Connect(a, b, -1, 2) failing on b's input 2
            // disconnects a's output 0.
            const int port = sourceOutputPort == -1 ? 0 : sourceOutputPort;
            source->DisconnectOutput(port);
        }
        return false;
    }
    return true;
}

void PlayableGraph::Disconnect(Playable* playable, int inputPort)
{
    if (playable == nullptr)
        return;
    // An out-of-range port logs its number and changes nothing.
    if (!playable->IsValidInputIndex(inputPort))
    {
        ErrorString(FormatString("Attempt to disconnect invalid input (%d)", inputPort).c_str());
        return;
    }
    // The source is read before the input is cleared, because afterwards the port no longer names
    // it.
    Playable* source = playable->GetInput(inputPort);
    playable->DisconnectInput(inputPort);
    if (source != nullptr && source->GetOutputCount() > 0)
        source->DisconnectOutput(0);
    // PrepareVisitor picks this flag up in the next frame pass and marks the walk changed, so the
    // output receives SetSourceChanged.
    playable->SetFlag(kPlayableConnectionsChanged, true);
    SetTopologyDirty();
}

void PlayableGraph::DisconnectAllInputs(Playable& playable)
{
    // Only occupied ports are passed on, since Disconnect also clears the source's output.
    for (int i = 0; i < playable.GetInputCount(); i++)
    {
        if (playable.GetInput(i) != nullptr)
            Disconnect(&playable, i);
    }
}

void PlayableGraph::DisconnectAllOutputs(Playable& playable)
{
    // Each destination this playable feeds is disconnected from the destination's side, at the
    // input port that holds this playable, so Disconnect undoes both halves.
    for (int i = 0; i < playable.GetOutputCount(); i++)
    {
        Playable* destination = playable.GetOutput(i);
        if (destination == nullptr)
            continue;
        const int index = FindInputIndex(*destination, &playable);
        if (index >= 0)
            Disconnect(destination, index);
    }
}

// Linear scan that returns the first matching port or -1; a null source finds the first empty
// port.
int PlayableGraph::FindInputIndex(const Playable& playable, const Playable* source)
{
    for (int i = 0; i < playable.GetInputCount(); i++)
    {
        if (playable.GetInput(i) == source)
            return i;
    }
    return -1;
}

void PlayableGraph::DestroyPlayable(PlayableHandle handle)
{
    Playable* playable = handle.GetTarget();
    if (playable == nullptr)
        return;
    DisconnectAllInputs(*playable);
    DisconnectAllOutputs(*playable);
    // The playable stays allocated and listed until DestroyPendingPlayables; the flag keeps
    // RebuildRoots and DestroySubgraph from treating it as live.
    playable->SetFlag(kPlayableDestroying, true);
    m_PendingDestroys.push_back(handle);
    SetTopologyDirty();
}

void PlayableGraph::DestroySubgraph(PlayableHandle handle)
{
    Playable* playable = handle.GetTarget();
    if (playable == nullptr || playable->HasFlag(kPlayableDestroying))
        return;
    // Outputs are cut first; then each input not yet marked is destroyed depth-first before this
    // playable is queued.
    DisconnectAllOutputs(*playable);
    for (int i = 0; i < playable->GetInputCount(); i++)
    {
        Playable* input = playable->GetInput(i);
        if (input != nullptr && !input->HasFlag(kPlayableDestroying))
            DestroySubgraph(input->GetHandle());
    }
    DestroyPlayable(handle);
    SetTopologyDirty();
}

void PlayableGraph::DestroyPendingPlayables()
{
    for (PlayableOutput& output : m_Outputs)
        output.ClearSourceIfGone();

    // The queue is swapped into a local so the loop runs over a stable array; anything queued
    // meanwhile waits in m_PendingDestroys for the next call.
    dynamic_array<PlayableHandle> pending(kMemDirector);
    pending.swap(m_PendingDestroys);
    for (const PlayableHandle& handle : pending)
    {
        Playable* playable = handle.GetTarget();
        if (playable == nullptr)
            continue;
        playable->Invalidate();
        playable->RemoveFromList();
        // Only this loop lowers the count, and only AddPlayable raises it.
        m_PlayableCount--;
        MIRUX_DELETE(playable, kMemDirector);
    }
}

void PlayableGraph::DestroyOutputs()
{
    // front() is read again on each pass because RemoveFromList takes the output out of the list.
    while (!m_Outputs.empty())
    {
        PlayableOutput& output = m_Outputs.front();
        output.ReleaseOutput();
        output.RemoveFromList();
        MIRUX_DELETE(&output, kMemDirector);
    }
}

void PlayableGraph::DestroyAllPlayables()
{
    // Every playable is queued first and then freed in one pass; outputs are destroyed last.
    for (Playable& p : m_Playables)
        DestroyPlayable(p.GetHandle());
    DestroyPendingPlayables();
    DestroyOutputs();
}

void PlayableGraph::RebuildRoots()
{
    // Without a topology change the cached root handles are kept.
    if ((m_Flags & kGraphTopologyDirty) == 0)
        return;
    m_RootPlayables.clear();
    for (Playable& p : m_Playables)
    {
        if (p.HasFlag(kPlayableDestroying))
            continue;
        // A root is a live playable with no connected output port. E.g. if A feeds B and B feeds
        // nothing, the roots are [B].
        bool connected = false;
        for (int i = 0; i < p.GetOutputCount() && !connected; i++)
            connected = p.GetOutput(i) != nullptr;
        if (!connected)
            m_RootPlayables.push_back(p.GetHandle());
    }
    m_Flags &= ~kGraphTopologyDirty;
}

int PlayableGraph::GetRootPlayableCount()
{
    RebuildRoots();
    return int(m_RootPlayables.size());
}

PlayableHandle PlayableGraph::GetRootPlayable(int index)
{
    RebuildRoots();
    if (index < 0 || index >= int(m_RootPlayables.size()))
        return PlayableHandle::Null();
    return m_RootPlayables[size_t(index)];
}

// Depth-first walk from a root over its input ports that calls visitor on each playable before its
// inputs. The root seeds the frame with its own time, speed and play state, and its weight comes
// from node.weight. Each child sees weight and speed multiplied down the path, and it plays only
// if every playable above it plays. E.g. root speed 2 and input weight 0.5 into a child of speed
// 1.5 give the child effectiveSpeed 3 and effectiveWeight 0.5 times the root's.
void PlayableGraph::Visit(TraversalNode& node, Visitor visitor, bool& allNative)
{
    Playable& playable = *node.playable;
    EvaluationFrame& frame = *node.frame;
    if (node.parent == nullptr)
    {
        allNative = true;
        frame.rootTime = playable.GetTime();
        // The root can only lower the incoming play state; a paused frame stays paused.
        if (frame.effectivePlayState == kPlayStatePlaying)
            frame.effectivePlayState = playable.GetPlayState();
        frame.effectiveSpeed = float(playable.GetSpeed());
        frame.effectiveWeight = frame.weight = node.weight;
    }
    allNative = allNative && playable.IsNative();
    // Inside a job the walk stops at the first non-native playable, and allNative tells the caller
    // to leave jobs.
    if (!allNative && frame.inJob)
        return;
    // A visitor that returns false prunes this playable's inputs.
    if (!visitor(node))
        return;

    // The parent's effective values are saved because the shared frame is overwritten for each
    // child.
    const float effectiveWeight = frame.effectiveWeight;
    const float effectiveSpeed = frame.effectiveSpeed;
    const int32_t effectivePlayState = frame.effectivePlayState;
    // The on-path mark makes inputs that lead back to an ancestor get skipped, so a cycle cannot
    // recurse forever.
    playable.SetFlag(kPlayableOnWalkPath, true);
    for (int i = 0; i < playable.GetInputCount(); i++)
    {
        const PlayablePort port = playable.GetPorts().inputs[size_t(i)];
        Playable* child = port.playable;
        if (child == nullptr || child->HasFlag(kPlayableOnWalkPath))
            continue;
        TraversalNode childNode = {node.frame, child, &node, port.weight, 0};
        frame.weight = port.weight;
        frame.effectiveWeight = effectiveWeight * port.weight;
        frame.effectiveSpeed = effectiveSpeed * float(child->GetSpeed());
        frame.effectivePlayState = effectivePlayState == kPlayStatePlaying && child->GetPlayState() == kPlayStatePlaying ? kPlayStatePlaying : kPlayStatePaused;
        Visit(childNode, visitor, allNative);
        // changed rises toward the root, so the root knows whether any visited playable was
        // rewired.
        node.changed |= childNode.changed;
    }
    playable.SetFlag(kPlayableOnWalkPath, false);
}

namespace
{
// Start and explicit passes send graph-start; the change callbacks run once whenever the effective
// state differs from the last one sent; stop passes send graph-stop last.
void DeliverNotifications(Playable& playable, const EvaluationFrame& frame)
{
    if (frame.evaluationType == kEvaluationStart || frame.evaluationType == kEvaluationExplicit)
        playable.NotifyGraphStart();
    if (frame.effectivePlayState != playable.GetLastNotifiedPlayState())
    {
        playable.SetLastNotifiedPlayState(frame.effectivePlayState);
        playable.OnPlayStateChanged(frame.effectivePlayState);
        playable.NotifyPlayStateChanged(frame);
    }
    if (frame.evaluationType == kEvaluationStop)
        playable.NotifyGraphStop();
}
}

// Start, stop and destroy passes only deliver notifications and always go on into inputs. A frame
// pass handles each playable once per frame id, so a playable that feeds two parents is advanced
// on the first visit and pruned on the second. While playing it advances time by deltaTime times
// effectiveSpeed (0.1 at speed 3 adds 0.3) and runs PrepareFrame.
bool PlayableGraph::PrepareVisitor(TraversalNode& node)
{
    Playable& playable = *node.playable;
    EvaluationFrame& frame = *node.frame;
    if (frame.evaluationType == kEvaluationStart || frame.evaluationType == kEvaluationStop || frame.evaluationType == kEvaluationDestroy)
    {
        DeliverNotifications(playable, frame);
        return true;
    }
    if (playable.GetLastFrameId() == frame.frameId)
        return false;
    playable.SetLastFrameId(frame.frameId);
    if (frame.effectivePlayState == kPlayStatePlaying)
        playable.AdvanceTime(frame.deltaTime * double(frame.effectiveSpeed));
    // Root time is read again after advancing, so the frame carries this frame's time and not the
    // value Visit seeded.
    if (node.parent == nullptr)
        frame.rootTime = playable.GetTime();
    DeliverNotifications(playable, frame);
    if (frame.effectivePlayState == kPlayStatePlaying)
        playable.PrepareFrame(node);
    if (playable.HasFlag(kPlayableConnectionsChanged))
    {
        node.changed = 1;
        playable.SetFlag(kPlayableConnectionsChanged, false);
    }
    playable.SetLastFrameId(frame.frameId);
    return true;
}

void PlayableGraph::EvaluateOutputs(int32_t evaluationType, uint64_t clock, int32_t sampleRate, bool inJob, double deltaTime)
{
    EvaluationFrame frame;
    frame.frameId = m_FrameId;
    frame.deltaTime = deltaTime;
    frame.clock = clock;
    frame.sampleRate = sampleRate;
    // Stop and destroy passes run paused, so DeliverNotifications reports a paused state to every
    // playable it reaches.
    frame.effectivePlayState = evaluationType == kEvaluationStop || evaluationType == kEvaluationDestroy ? kPlayStatePaused : kPlayStatePlaying;
    frame.evaluationType = evaluationType;
    frame.inJob = inJob ? 1 : 0;
    m_LastDeltaTime = deltaTime;

    if (m_Outputs.empty())
        WarningString("PlayableGraph being evaluated with no outputs. Playables will not be updated");

    for (PlayableOutput& output : m_Outputs)
    {
        Playable* source = output.GetSourcePlayable();
        // PrepareOutputFrame runs even for an output that has no source.
        output.PrepareOutputFrame(frame);
        if (source == nullptr)
            continue;
        // Each output walks its own copy of the base frame, so values changed in one walk do not
        // carry into the next output.
        EvaluationFrame outputFrame = frame;
        TraversalNode root = {&outputFrame, source, nullptr, 1.0f, 0};
        bool allNative = true;
        Visit(root, PrepareVisitor, allNative);
        // A non-native playable met inside a job takes the graph out of job mode.
        if (!allNative && inJob)
            LeaveJobs();
        if (root.changed)
            output.SetSourceChanged();
    }
}

void PlayableGraph::Evaluate(double deltaTime)
{
    // A new frame id lets every playable advance once in this explicit pass.
    m_FrameId++;
    EvaluateOutputs(kEvaluationExplicit, 0, 0, false, deltaTime);

    // Each distinct callback of a stage runs once with all its outputs, in
    // stage order and then in the order the outputs registered.
    struct StagedCallback
    {
        OutputStageCallback callback;
        PlayableOutput* output;
    };
    dynamic_array<StagedCallback> stages[kDirectorStageCount];
    dynamic_array<OutputStageCallbackPair> pairs(kMemTempAlloc);
    for (PlayableOutput& output : m_Outputs)
    {
        pairs.clear();
        output.CollectStageCallbacks(pairs);
        for (const OutputStageCallbackPair& pair : pairs)
        {
            // Callbacks for stages outside the valid range are dropped.
            if (pair.stage >= 0 && pair.stage < kDirectorStageCount)
                stages[pair.stage].push_back({pair.callback, &output});
        }
    }
    dynamic_array<PlayableOutput*> group(kMemTempAlloc);
    for (dynamic_array<StagedCallback>& stage : stages)
    {
        for (size_t i = 0; i < stage.size(); i++)
        {
            OutputStageCallback callback = stage[i].callback;
            if (callback == nullptr)
                continue;
            group.clear();
            // Later entries with the same callback are gathered and nulled, so the outer loop
            // skips them. E.g. [f:A, g:B, f:C] calls f with A and C, then g with B.
            for (size_t j = i; j < stage.size(); j++)
            {
                if (stage[j].callback == callback)
                {
                    group.push_back(stage[j].output);
                    stage[j].callback = nullptr;
                }
            }
            callback(group);
        }
    }
    SetEvaluatePending(false);
    // Queued destroys are carried out after every stage callback has run.
    DestroyPendingPlayables();
}

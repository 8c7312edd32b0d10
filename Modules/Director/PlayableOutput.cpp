/*
 * Implements the base playable output and the script output. An output keeps its source as a
 * handle. SetSourcePlayable filters by kind and raises a change flag, NotifySourceChanged later
 * delivers OnSourceChanged once and clears the flag, and ClearSourceIfGone drops a source that no
 * longer resolves. The script output registers ProcessScriptOutputs for stage 2. That callback
 * walks each output's subtree from the source, or from one of its inputs, calling ProcessFrame on
 * playing playables and pruning the rest. The frame id and delta it uses come from the start
 * playable and its graph.
 */
#include "Modules/Director/PlayableOutput.h"

#include <cstring>

#include "Modules/Director/Playable.h"
#include "Modules/Director/PlayableGraph.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// A pointer-to-member selects which core class to read, and the result is null while the core
// classes are not built.
ScriptingClass* CoreClassOrNull(ScriptingClass* CoreModuleScriptingClasses::*member)
{
    const CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClassesIfBuilt();
    return classes != nullptr ? classes->*member : nullptr;
}

bool ProcessVisitor(TraversalNode& node)
{
    // Returning false stops the walk below this node, so a paused playable's whole subtree is
    // skipped.
    if (node.playable->GetPlayState() != kPlayStatePlaying)
        return false;
    node.playable->ProcessFrame(node);
    return true;
}
}

// A port of -1 means the source itself, and the weight starts at 1.
PlayableOutput::PlayableOutput(uint32_t nameHash, PlayableGraph* graph)
    : m_HandleNode(nullptr), m_Graph(graph), m_Source(PlayableHandle::Null()), m_Weight(1.0f), m_NameHash(nameHash),
      m_SourceInputPort(-1), m_ReferenceObject(0), m_SourceChanged(0)
{
}

ScriptingClass* PlayableOutput::GetPlayableOutputType() const
{
    return CoreClassOrNull(&CoreModuleScriptingClasses::playableOutput);
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        // Clearing does not raise the change flag, so a cleared source never triggers
        // OnSourceChanged.
        m_Source = PlayableHandle::Null();
        return true;
    }
    // Kind Any passes every output. Any other kind must equal the output's accepted kind, or
    // nothing changes.
    if (playable->GetKind() != kPlayableKindAny && playable->GetKind() != GetAcceptedPlayableKind())
        return false;
    // The flag is raised even when the same playable is set again.
    m_SourceChanged = 1;
    m_Source = playable->GetHandle();
    return true;
}

PlayableOutputHandle PlayableOutput::GetHandle()
{
    // Binds this output to its pooled node, passing the stored node pointer, and pairs the node
    // with its current version.
    HandleNode* node = HandleNodePool::Bind(kOutputHandleNodes, m_HandleNode, this);
    return PlayableOutputHandle(node, node->GetVersion());
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* playable = m_Source.GetTarget();
    // A playable marked as destroying counts as no source even while its handle is still valid.
    return playable != nullptr && !playable->HasFlag(kPlayableDestroying) ? playable : nullptr;
}

void PlayableOutput::SetUserData(ScriptingObject* object)
{
    // Any earlier object is released first, so passing null only drops the old user data.
    if (m_UserData.HasHandle())
        m_UserData.Release();
    if (object != nullptr)
        m_UserData.AcquireStrong(object);
}

void PlayableOutput::ReleaseOutput()
{
    // OnDestroy runs before the handle node goes back to the pool.
    OnDestroy();
    HandleNodePool::Release(kOutputHandleNodes, m_HandleNode);
    if (m_UserData.HasHandle())
        m_UserData.Release();
}

void PlayableOutput::ClearSourceIfGone()
{
    // Uses the null path of SetSourcePlayable, so dropping a vanished source does not raise the
    // change flag.
    if (GetSourcePlayable() == nullptr)
        SetSourcePlayable(nullptr);
}

void PlayableOutput::NotifySourceChanged()
{
    // One-shot: OnSourceChanged runs once per raised flag, then the flag is cleared.
    if (m_SourceChanged == 0)
        return;
    OnSourceChanged();
    m_SourceChanged = 0;
}

ScriptingClass* ScriptPlayableOutput::GetPlayableOutputType() const
{
    return CoreClassOrNull(&CoreModuleScriptingClasses::scriptPlayableOutput);
}

bool ScriptPlayableOutput::IsPlayableOutputOfType(ScriptingClass* klass) const
{
    return klass == CoreClassOrNull(&CoreModuleScriptingClasses::scriptPlayableOutput) || klass == GetPlayableOutputType();
}

void ScriptPlayableOutput::CollectStageCallbacks(dynamic_array<OutputStageCallbackPair>& pairs)
{
    // Registers the processing callback for stage 2, the stage the graph manager runs it in.
    pairs.push_back({&ScriptPlayableOutput::ProcessScriptOutputs, 2});
}

PlayableOutputHandle ScriptPlayableOutput::CreateScriptOutput(PlayableGraph& graph, const char* name)
{
    // A null name hashes like an empty string.
    const char* text = name != nullptr ? name : "";
    const uint32_t hash = CRC32End(CRC32Update(CRC32Begin(), text, strlen(text)));
    ScriptPlayableOutput* output = MIRUX_NEW(ScriptPlayableOutput, kMemDirector)(hash, &graph);
    graph.AddOutput(*output);
    return output->GetHandle();
}

void ScriptPlayableOutput::ProcessScriptOutputs(const dynamic_array<PlayableOutput*>& outputs)
{
    for (PlayableOutput* output : outputs)
    {
        if (output == nullptr)
            continue;
        Playable* source = output->GetSourcePlayable();
        if (source == nullptr)
            continue;
        Playable* start = source;
        // A parent node for the source, used only when the walk starts at an input. Its frame
        // pointer is filled in once the frame exists below.
        TraversalNode parent = {nullptr, source, nullptr, 1.0f, 0};
        TraversalNode* startParent = nullptr;
        const int port = output->GetSourceInputPort();
        // Only a port in range picks an input. For example, with two inputs, port 1 starts at
        // input 1, while -1 or 5 start at the source.
        if (port >= 0 && port < source->GetInputCount())
        {
            start = source->GetInput(port);
            // An empty input port skips this output entirely rather than falling back to the
            // source.
            if (start == nullptr)
                continue;
            startParent = &parent;
        }
        EvaluationFrame frame;
        // The frame id is the start playable's last one and the delta is its graph's last delta,
        // so processing sees the timing of the last evaluation.
        frame.frameId = start->GetLastFrameId();
        frame.deltaTime = start->GetGraph() != nullptr ? start->GetGraph()->GetLastDeltaTime() : 0.0;
        frame.userData = output->GetUserData();
        parent.frame = &frame;
        TraversalNode node = {&frame, start, startParent, 1.0f, 0};
        bool allNative = true;
        PlayableGraph::Visit(node, ProcessVisitor, allNative);
    }
}

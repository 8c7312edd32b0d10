// The exit of a playable graph: a source playable (optionally one of its
// inputs) whose subtree produces a result, a weight and a user-data object.
// Each output tells the graph manager which callbacks must run for it in
// which director stage; the script output's callback calls "ProcessFrame" on
// the playables of its source's subtree.
//
// Threading: main thread only.
#pragma once

#include <cstdint>

#include "Modules/Director/HandleNode.h"
#include "Modules/Director/PlayableEvaluation.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/LinkedList.h"

class Object;
class Playable;
class PlayableGraph;
class PlayableOutput;

// Called once per stage with every output that registered it.
typedef void (*OutputStageCallback)(const dynamic_array<PlayableOutput*>& outputs);

struct OutputStageCallbackPair
{
    OutputStageCallback callback;
    int stage;
};

class PlayableOutput : public ListElement
{
public:
    PlayableOutput(uint32_t nameHash, PlayableGraph* graph);
    virtual ~PlayableOutput() {}

    virtual void OnDestroy() {}
    virtual ScriptingClass* GetPlayableOutputType() const;
    virtual bool IsPlayableOutputOfType(ScriptingClass* klass) const { return klass == GetPlayableOutputType(); }
    virtual int32_t GetAcceptedPlayableKind() const = 0;
    virtual void CollectStageCallbacks(dynamic_array<OutputStageCallbackPair>& pairs) = 0;
    // False, changing nothing, for a playable of a kind this output refuses.
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnTargetDestroyed(Object*) {}
    virtual void SetSourceInputPort(int index) { m_SourceInputPort = index; }
    virtual void OnSourceChanged() = 0;
    virtual void PrepareOutputFrame(EvaluationFrame&) {}

    PlayableOutputHandle GetHandle();
    PlayableGraph* GetGraph() const { return m_Graph; }
    // The source while its handle is valid and it is not being destroyed.
    Playable* GetSourcePlayable() const;
    PlayableHandle GetSourceHandle() const { return m_Source; }
    int GetSourceInputPort() const { return m_SourceInputPort; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetWeight() const { return m_Weight; }
    uint32_t GetNameHash() const { return m_NameHash; }
    void SetReferenceObject(int32_t instanceID) { m_ReferenceObject = instanceID; }
    int32_t GetReferenceObject() const { return m_ReferenceObject; }
    void SetUserData(ScriptingObject* object);
    ScriptingObject* GetUserData() const { return static_cast<ScriptingObject*>(m_UserData.object); }
    bool GetSourceChanged() const { return m_SourceChanged != 0; }
    void SetSourceChanged() { m_SourceChanged = 1; }

    // Before the graph deletes it: OnDestroy, handle back to its pool,
    // user data released.
    void ReleaseOutput();
    void ClearSourceIfGone();
    void NotifySourceChanged();

private:
    HandleNode* m_HandleNode;
    PlayableGraph* m_Graph;
    PlayableHandle m_Source;
    float m_Weight;
    uint32_t m_NameHash;
    int32_t m_SourceInputPort;
    int32_t m_ReferenceObject;
    ScriptingGCHandle m_UserData;
    uint8_t m_SourceChanged;
};

// The output of script playables: accepts any kind, processes its source's
// subtree in stage 2.
class ScriptPlayableOutput : public PlayableOutput
{
public:
    using PlayableOutput::PlayableOutput;

    ScriptingClass* GetPlayableOutputType() const override;
    bool IsPlayableOutputOfType(ScriptingClass* klass) const override;
    int32_t GetAcceptedPlayableKind() const override { return 3; }
    void CollectStageCallbacks(dynamic_array<OutputStageCallbackPair>& pairs) override;
    void OnSourceChanged() override {}

    // Linked at the end of the graph's outputs, named by the CRC-32 of `name`.
    static PlayableOutputHandle CreateScriptOutput(PlayableGraph& graph, const char* name);
    static void ProcessScriptOutputs(const dynamic_array<PlayableOutput*>& outputs);
};

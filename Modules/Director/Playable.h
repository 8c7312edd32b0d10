// A node of a playable graph: a local clock (time, duration, speed, end
// mode), a play state, weighted input ports that connect other playables and
// output ports. Animation and audio playables derive from it and override
// some of its virtual operations. A playable may hold a script instance (a
// PlayableBehaviour); frame preparation, processing and the life-cycle
// notifications are then forwarded to it through the script callback cache.
//
// Threading: port and script operations on the main thread; frame preparation
// of native playables may run in a job while the main thread waits.
#pragma once

#include <cstdint>

#include "Modules/Director/HandleNode.h"
#include "Modules/Director/PlayableEvaluation.h"
#include "Modules/Director/PortStorage.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Containers/LinkedList.h"

class PlayableGraph;
class IAnimatedPropertyEvaluator;
class Object;

enum PlayableKind : int32_t
{
    kPlayableKindAnimation = 0,
    kPlayableKindAudio = 1,
    kPlayableKindAny = 3,
};

enum PlayState : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
};

enum PlayableEndMode : int32_t
{
    kHoldAtEnd = 0,
    kLoopAtEnd = 1,
    kFinishAtEnd = 2,
};

enum PlayableFlags : uint32_t
{
    kPlayableDestroying = 1 << 0,
    kPlayableTimeSet = 1 << 1,
    kPlayablePropagateSetTime = 1 << 2,
    kPlayableGraphStartSent = 1 << 3,
    kPlayableGraphStopSent = 1 << 4,
    kPlayableDone = 1 << 5,
    kPlayableTimeAdvanced = 1 << 6,
    kPlayableConnectionsChanged = 1 << 7,
    kPlayableLooped = 1 << 8,
    kPlayableHeldAtEnd = 1 << 9,
    // Engine-internal: on the path of the walk in progress (cycle guard).
    kPlayableOnWalkPath = 1 << 10,
};

// What scripts may change through the handle: animation playables fix their
// inputs and weights.
enum PlayablePermissions : uint8_t
{
    kPlayableInputsFixed = 1 << 0,
    kPlayableWeightsFixed = 1 << 1,
};

extern const char* const kNegativeInputCountMessage;
extern const char* const kNegativeOutputCountMessage;

class Playable : public ListElement
{
public:
    explicit Playable(int32_t kind);
    Playable(ScriptingClass* scriptClass, int32_t kind);

    // Returns the ports to their pool and the handle node to its pool.
    virtual ~Playable();
    virtual bool IsNative() const { return m_CallbackCode == 0; }
    // A negative count is refused (false); the script layer raises the
    // argument exception with the message above.
    virtual bool SetInputCount(int count);
    virtual bool SetOutputCount(int count);
    virtual void SetInputWeight(int index, float weight);
    virtual float GetInputWeight(int index) const;
    virtual void PrepareFrame(const TraversalNode& node);
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    virtual void SetPlayState(int32_t state) { m_PlayState = state; }
    virtual int32_t GetPlayState() const { return m_PlayState; }
    virtual void BroadcastToInputs(int a, int b);
    virtual void ProcessFrame(const TraversalNode& node);
    virtual ScriptingClass* GetPlayableType() const;
    bool IsPlayableOfType(ScriptingClass* klass) const { return klass == GetPlayableType(); }
    virtual void OnPlayerPause(bool) {}
    virtual void OnPlayStateChanged(int32_t) {}
    virtual void Invalidate();
    virtual void AdvanceTime(double delta);
    virtual bool ConnectInput(Playable* source, int index);
    virtual bool ConnectOutput(Playable* destination, int index);
    virtual void DisconnectInput(int index);
    virtual void DisconnectOutput(int index);

    PlayableHandle GetHandle();
    HandleNode* GetHandleNode() const { return m_HandleNode; }

    void SetSpeed(double speed) { m_Speed = speed; }
    double GetSpeed() const { return m_Speed; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetDuration() const { return m_Duration; }
    double GetPreviousTime() const { return m_PreviousTime; }
    void SetPropagateSetTime(bool propagate);
    bool GetPropagateSetTime() const { return HasFlag(kPlayablePropagateSetTime); }
    void SetEndMode(int32_t mode) { m_EndMode = mode; }
    int32_t GetEndMode() const { return m_EndMode; }
    int32_t GetKind() const { return m_Kind; }

    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    uint8_t GetPermissions() const { return m_Permissions; }
    void SetPermissions(uint8_t permissions) { m_Permissions = permissions; }
    bool IsDone() const { return HasFlag(kPlayableDone); }

    int GetInputCount() const { return int(m_Ports->inputs.size()); }
    int GetOutputCount() const { return int(m_Ports->outputs.size()); }
    bool IsValidInputIndex(int index) const { return index >= 0 && index < GetInputCount(); }
    bool IsValidOutputIndex(int index) const { return index >= 0 && index < GetOutputCount(); }
    // Null for an invalid index or an unconnected port.
    Playable* GetInput(int index) const { return IsValidInputIndex(index) ? m_Ports->inputs[index].playable : nullptr; }
    Playable* GetOutput(int index) const { return IsValidOutputIndex(index) ? m_Ports->outputs[index].playable : nullptr; }
    const PortStorage& GetPorts() const { return *m_Ports; }

    PlayableGraph* GetGraph() const { return m_Graph; }
    void SetGraph(PlayableGraph* graph) { m_Graph = graph; }
    uint64_t GetLastFrameId() const { return m_LastFrameId; }
    void SetLastFrameId(uint64_t id) { m_LastFrameId = id; }
    int32_t GetLastNotifiedPlayState() const { return m_LastNotifiedPlayState; }
    void SetLastNotifiedPlayState(int32_t state) { m_LastNotifiedPlayState = state; }

    // Script instance.
    ScriptingObject* GetScriptInstance() const;
    void SetScriptInstance(ScriptingObject* instance);
    int16_t GetCallbackCode() const { return m_CallbackCode; }
    void SetAnimatedProperties(Object* clip);

    PlayableFrameInfo MakeFrameInfo(const EvaluationFrame& frame) const;
    // Graph notifications (the evaluation sends them).
    void NotifyGraphStart();
    void NotifyGraphStop();
    void NotifyPlayStateChanged(const EvaluationFrame& frame);

    // The generic script playable: kind 3, owned by `graph`.
    static Playable* CreatePlayable(PlayableGraph& graph);

private:
    void Init(ScriptingClass* scriptClass, ScriptingObject* instance, int32_t kind);
    void ResolveCallbacksIfNeeded();
    // Calls `method` on the script instance when the code names an entry
    // that has it; `frame` adds the frame info, `userData` the third argument.
    void InvokeScriptCallback(int method, const EvaluationFrame* frame, bool withUserData);
    void MarkConnectionsChanged();

    PortStorage* m_Ports;
    IAnimatedPropertyEvaluator* m_AnimatedProperties;
    uint64_t m_LastFrameId;
    double m_Time;
    double m_PreviousTime;
    double m_Duration;
    double m_Speed;
    int32_t m_PlayState;
    int32_t m_LastNotifiedPlayState;
    int32_t m_Kind;
    HandleNode* m_HandleNode;
    int16_t m_CallbackCode;
    ScriptingGCHandle m_ScriptInstance;
    PlayableGraph* m_Graph;
    uint32_t m_Flags;
    uint8_t m_Permissions;
    int32_t m_EndMode;
};

/*
 * Implements a playable's ports, local clock, handle and script forwarding. Ports live in a pooled
 * PortStorage taken from class 0 at construction and released, together with the handle node, in
 * the destructor. ConnectInput may swap that storage for a larger class through Grow, so
 * references into the old port arrays must be re-read after a connect. Time moves either through
 * SetTime, which marks the next step as explicitly set, or through AdvanceTime, which applies the
 * end mode. Script callbacks are looked up through a callback code resolved from the instance's
 * class, and only a positive code invokes anything.
 */
#include "Modules/Director/Playable.h"

#include <cfloat>
#include <cmath>

#include "Modules/Director/PlayableGraph.h"
#include "Modules/Director/ScriptCallbackCache.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Utilities/Format.h"

const char* const kNegativeInputCountMessage = "Playable Input Count cannot be a negative number.";
const char* const kNegativeOutputCountMessage = "Playable Output Count cannot be a negative number.";

namespace
{
const PlayablePort kUnconnectedPort = {0.0f, nullptr};

// Grows in place, keeping the size class: explicit counts never move ports.
bool ResizePorts(dynamic_array<PlayablePort>& ports, int count)
{
    if (count < 0)
        return false;
    // Reserving grows the array inside the same PortStorage, so the size class is kept and only
    // the new tail is filled with unconnected ports. A smaller count just drops the tail.
    ports.reserve(size_t(count));
    const size_t oldSize = ports.size();
    ports.resize_uninitialized(size_t(count));
    for (size_t i = oldSize; i < ports.size(); i++)
        ports[i] = kUnconnectedPort;
    return true;
}
}

Playable::Playable(int32_t kind)
{
    Init(nullptr, nullptr, kind);
}

Playable::Playable(ScriptingClass* scriptClass, int32_t kind)
{
    Init(scriptClass, nullptr, kind);
}

void Playable::Init(ScriptingClass* scriptClass, ScriptingObject* instance, int32_t kind)
{
    // Every playable starts with class 0 storage and one unconnected output, so GetOutputCount is
    // 1 before any SetOutputCount.
    m_Ports = PortStorage::Acquire(0);
    m_Ports->outputs.push_back(kUnconnectedPort);
    m_AnimatedProperties = nullptr;
    m_LastFrameId = ~uint64_t(0);
    m_Time = 0.0;
    m_PreviousTime = 0.0;
    // With a DBL_MAX duration and kFinishAtEnd, time plus delta stays below the duration, so a new
    // playable is not marked done by ordinary steps.
    m_Duration = DBL_MAX;
    m_Speed = 1.0;
    m_PlayState = kPlayStatePlaying;
    m_LastNotifiedPlayState = -1;
    m_Kind = kind;
    m_HandleNode = nullptr;
    m_CallbackCode = 0;
    m_Graph = nullptr;
    m_Flags = kPlayableConnectionsChanged;
    m_Permissions = 0;
    m_EndMode = kFinishAtEnd;

    // Given only a class, a new script object is created. Any instance is then held strongly and
    // its callback code resolved once here.
    if (instance == nullptr && scriptClass != nullptr)
        instance = ScriptingObjectNew(scriptClass);
    if (instance != nullptr)
    {
        m_ScriptInstance.AcquireStrong(instance);
        m_CallbackCode = GetScriptCallbackCache().Resolve(ScriptingObjectGetClass(instance));
    }
}

Playable::~Playable()
{
    // Releasing the handle node bumps its version, so every handle given out earlier becomes
    // invalid.
    PortStorage::Release(m_Ports);
    m_Ports = nullptr;
    HandleNodePool::Release(kPlayableHandleNodes, m_HandleNode);
}

PlayableHandle Playable::GetHandle()
{
    // After the first call Bind reuses m_HandleNode, so repeated calls return equal handles until
    // Release or Invalidate bumps the version.
    HandleNode* node = HandleNodePool::Bind(kPlayableHandleNodes, m_HandleNode, this);
    return PlayableHandle(node, node->GetVersion());
}

bool Playable::SetInputCount(int count)
{
    return ResizePorts(m_Ports->inputs, count);
}

bool Playable::SetOutputCount(int count)
{
    return ResizePorts(m_Ports->outputs, count);
}

void Playable::SetInputWeight(int index, float weight)
{
    if (weight < 0.0f || !IsValidInputIndex(index))
        return;
    m_Ports->inputs[index].weight = weight;
}

float Playable::GetInputWeight(int index) const
{
    // -1 cannot come from a real port here, because SetInputWeight refuses negatives and the other
    // writes in this file store 0 or 1.
    return IsValidInputIndex(index) ? m_Ports->inputs[index].weight : -1.0f;
}

void Playable::SetTime(double time)
{
    m_Time = time;
    // The flag makes the next AdvanceTime keep this time instead of moving it.
    m_Flags |= kPlayableTimeSet;
    if (!HasFlag(kPlayablePropagateSetTime))
        return;
    // Each input goes through its own virtual SetTime, which recurses further only if that input
    // also has propagation on.
    for (int i = 0; i < GetInputCount(); i++)
    {
        if (Playable* input = m_Ports->inputs[i].playable)
            input->SetTime(time);
    }
}

void Playable::SetPropagateSetTime(bool propagate)
{
    SetFlag(kPlayablePropagateSetTime, propagate);
}

void Playable::BroadcastToInputs(int a, int b)
{
    for (int i = 0; i < GetInputCount(); i++)
    {
        if (Playable* input = m_Ports->inputs[i].playable)
            input->BroadcastToInputs(a, b);
    }
}

void Playable::AdvanceTime(double delta)
{
    // The looped and held flags describe only the latest step, so both are cleared first.
    m_Flags &= ~(kPlayableLooped | kPlayableHeldAtEnd);
    const bool timeSet = HasFlag(kPlayableTimeSet);
    // If the time was set since the last step, the clock does not move, and kPlayableTimeAdvanced
    // ends up false for this frame.
    if (!timeSet)
    {
        m_PreviousTime = m_Time;
        if (m_EndMode == kFinishAtEnd)
        {
            // Clamps to the duration: time 1.8, delta 0.5 and duration 2 give 2, which sets
            // kPlayableDone. Done is never cleared here.
            m_Time = m_Time + delta < m_Duration ? m_Time + delta : m_Duration;
            if (std::fabs(m_Time - m_Duration) <= 1e-30)
                m_Flags |= kPlayableDone;
        }
        else
        {
            double t = m_Time + delta;
            // Looping wraps with fmod: 1.8 plus 0.5 against a duration of 2 gives 2.3, which wraps
            // to 0.3. A duration within 1e-6 of zero resets the time to 0.
            if (m_EndMode == kLoopAtEnd && t >= m_Duration)
                t = std::fabs(m_Duration) > 1e-6 ? std::fmod(t, m_Duration) : 0.0;
            else if (m_EndMode == kHoldAtEnd && t > m_Duration)
                t = m_Duration;
            // A wrap is detected when the new time does not exceed the previous one, for example
            // 0.3 <= 1.8.
            if (m_EndMode == kLoopAtEnd && t <= m_PreviousTime)
                m_Flags |= kPlayableLooped;
            if (m_EndMode == kHoldAtEnd && t == m_Duration)
                m_Flags |= kPlayableHeldAtEnd;
            m_Time = t;
        }
    }
    // kPlayableTimeSet is consumed here, so one SetTime holds the clock for exactly one
    // AdvanceTime.
    SetFlag(kPlayableTimeAdvanced, !timeSet);
    m_Flags &= ~kPlayableTimeSet;
}

void Playable::MarkConnectionsChanged()
{
    m_Flags |= kPlayableConnectionsChanged;
    // A playable not yet in a graph only sets its own flag.
    if (m_Graph != nullptr)
        m_Graph->SetTopologyDirty();
}

bool Playable::ConnectInput(Playable* source, int index)
{
    dynamic_array<PlayablePort>* inputs = &m_Ports->inputs;
    // Index -1 appends a new input with weight 1. Any other index must already exist, and only its
    // playable is replaced while its weight is kept.
    if (index == -1)
    {
        // Grows when the append would leave no spare slot. With class 0's capacity of 4, appending
        // at size 3 triggers Grow to class 1. Grow may return a different storage, so the inputs
        // pointer is re-read.
        if (inputs->size() + 1 >= inputs->capacity())
        {
            m_Ports = PortStorage::Grow(m_Ports);
            inputs = &m_Ports->inputs;
        }
        inputs->push_back({1.0f, source});
    }
    else if (IsValidInputIndex(index))
    {
        (*inputs)[index].playable = source;
    }
    else
    {
        return false;
    }
    MarkConnectionsChanged();
    return true;
}

bool Playable::ConnectOutput(Playable* destination, int index)
{
    if (index == -1)
        index = 0;
    if (!IsValidOutputIndex(index))
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    // An occupied output is refused; it has to be disconnected before it can be connected again.
    if (m_Ports->outputs[index].playable != nullptr)
    {
        ErrorString(FormatString("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", index).c_str());
        return false;
    }
    m_Ports->outputs[index].playable = destination;
    MarkConnectionsChanged();
    return true;
}

void Playable::DisconnectInput(int index)
{
    if (!IsValidInputIndex(index))
    {
        ErrorString(FormatString("Attempt to disconnect invalid input (%d)", index).c_str());
        return;
    }
    m_Ports->inputs[index] = {1.0f, nullptr};
    MarkConnectionsChanged();
}

void Playable::DisconnectOutput(int index)
{
    if (!IsValidOutputIndex(index))
    {
        ErrorString(FormatString("Attempt to disconnect invalid output (%d)", index).c_str());
        return;
    }
    m_Ports->outputs[index] = {1.0f, nullptr};
    MarkConnectionsChanged();
}

ScriptingClass* Playable::GetPlayableType() const
{
    if (ScriptingObject* instance = GetScriptInstance())
        return ScriptingObjectGetClass(instance);
    const CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClassesIfBuilt();
    return classes != nullptr ? classes->playable : nullptr;
}

ScriptingObject* Playable::GetScriptInstance() const
{
    return static_cast<ScriptingObject*>(m_ScriptInstance.object);
}

void Playable::ResolveCallbacksIfNeeded()
{
    // Only a code of 0 is resolved again. A negative code stays and keeps InvokeScriptCallback
    // silent.
    if (m_CallbackCode == 0)
    {
        if (ScriptingObject* instance = GetScriptInstance())
            m_CallbackCode = GetScriptCallbackCache().Resolve(ScriptingObjectGetClass(instance));
    }
}

void Playable::InvokeScriptCallback(int method, const EvaluationFrame* frame, bool withUserData)
{
    if (m_CallbackCode <= 0)
        return;
    ScriptingMethod* target = GetScriptCallbackCache().Get(m_CallbackCode).methods[method];
    ScriptingObject* instance = GetScriptInstance();
    if (target == nullptr || instance == nullptr)
        return;
    ScriptingInvocation invocation(instance, target);
    // The handle always goes first, and GetHandle binds a node if the playable had none yet.
    PlayableHandle handle = GetHandle();
    invocation.Arguments().AddStruct(&handle);
    PlayableFrameInfo info;
    // Frame info is added only when there is a frame. With withUserData and no frame, the null
    // user data becomes the second argument instead of the third.
    if (frame != nullptr)
    {
        info = MakeFrameInfo(*frame);
        invocation.Arguments().AddStruct(&info);
    }
    if (withUserData)
        invocation.Arguments().AddObject(frame != nullptr ? frame->userData : nullptr);
    invocation.Invoke(); // an exception is logged by the invocation
}

PlayableFrameInfo Playable::MakeFrameInfo(const EvaluationFrame& frame) const
{
    PlayableFrameInfo info;
    info.frameId = frame.frameId;
    info.deltaTime = frame.deltaTime;
    info.weight = frame.weight;
    info.effectiveWeight = frame.effectiveWeight;
    info.effectiveSpeed = frame.effectiveSpeed;
    info.flags = 0;
    if (frame.evaluationType == kEvaluationExplicit)
        info.flags |= kFrameInfoEvaluatedExplicitly;
    // A playable whose last AdvanceTime did not move the clock reports its time as explicitly set.
    if (!HasFlag(kPlayableTimeAdvanced))
        info.flags |= kFrameInfoTimeSetExplicitly;
    if (HasFlag(kPlayableLooped))
        info.flags |= kFrameInfoLooped;
    if (HasFlag(kPlayableHeldAtEnd))
        info.flags |= kFrameInfoHeldAtEnd;
    return info;
}

void Playable::PrepareFrame(const TraversalNode& node)
{
    // Native playables (most of a graph) have nothing to forward.
    if (m_CallbackCode <= 0 && m_ScriptInstance.object == nullptr && m_AnimatedProperties == nullptr)
        return;
    ResolveCallbacksIfNeeded();
    if (m_AnimatedProperties != nullptr)
    {
        // Animated properties are evaluated only when the callback code is nonzero. With code 0
        // this returns before any callback as well.
        if (m_CallbackCode == 0)
            return;
        // Properties are written into the instance at the current time before the script's
        // PrepareFrame runs, so the script sees the new values.
        m_AnimatedProperties->Evaluate(GetScriptInstance(), float(GetTime()));
    }
    InvokeScriptCallback(kScriptPrepareFrame, node.frame, false);
}

void Playable::ProcessFrame(const TraversalNode& node)
{
    if (m_CallbackCode <= 0 && m_ScriptInstance.object == nullptr)
        return;
    ResolveCallbacksIfNeeded();
    InvokeScriptCallback(kScriptProcessFrame, node.frame, true);
}

void Playable::SetScriptInstance(ScriptingObject* instance)
{
    m_ScriptInstance.Release();
    if (instance == nullptr)
    {
        m_CallbackCode = 0;
        return;
    }
    m_ScriptInstance.AcquireStrong(instance);
    m_CallbackCode = GetScriptCallbackCache().Resolve(ScriptingObjectGetClass(instance));
    // OnPlayableCreate is sent only for a positive code, followed by the graph's LeaveJobs, the
    // same call CreatePlayable makes for a non-native playable.
    if (m_CallbackCode > 0)
    {
        InvokeScriptCallback(kScriptOnPlayableCreate, nullptr, false);
        if (m_Graph != nullptr)
            m_Graph->LeaveJobs();
    }
}

void Playable::SetAnimatedProperties(Object* clip)
{
    IAnimation* animation = GetIAnimation();
    // Any previous evaluator is destroyed first. Without an animation module or a script instance,
    // the playable ends up with none.
    if (m_AnimatedProperties != nullptr && animation != nullptr)
        animation->DestroyAnimatedPropertyEvaluator(m_AnimatedProperties);
    m_AnimatedProperties = nullptr;
    if (animation != nullptr && GetScriptInstance() != nullptr)
        m_AnimatedProperties = animation->CreateAnimatedPropertyEvaluator(clip, GetScriptInstance());
}

void Playable::NotifyGraphStart()
{
    if (HasFlag(kPlayableGraphStartSent))
        return;
    ResolveCallbacksIfNeeded();
    InvokeScriptCallback(kScriptOnGraphStart, nullptr, false);
    // Done is cleared on start, so a playable that finished can finish again in the next run.
    m_Flags &= ~(kPlayableGraphStartSent | kPlayableGraphStopSent | kPlayableDone);
    m_Flags |= kPlayableGraphStartSent;
}

void Playable::NotifyGraphStop()
{
    // A stop needs a prior start and is sent at most once per start.
    if (!HasFlag(kPlayableGraphStartSent) || HasFlag(kPlayableGraphStopSent))
        return;
    ResolveCallbacksIfNeeded();
    InvokeScriptCallback(kScriptOnGraphStop, nullptr, false);
    m_Flags &= ~kPlayableGraphStartSent;
    m_Flags |= kPlayableGraphStopSent;
}

void Playable::NotifyPlayStateChanged(const EvaluationFrame& frame)
{
    ResolveCallbacksIfNeeded();
    InvokeScriptCallback(frame.effectivePlayState == kPlayStatePlaying ? kScriptOnBehaviourPlay : kScriptOnBehaviourPause, &frame, false);
}

void Playable::Invalidate()
{
    // Stop and destroy are sent while the script instance is still held, before it is released
    // below.
    NotifyGraphStop();
    InvokeScriptCallback(kScriptOnPlayableDestroy, nullptr, false);
    if (m_AnimatedProperties != nullptr)
    {
        if (IAnimation* animation = GetIAnimation())
            animation->DestroyAnimatedPropertyEvaluator(m_AnimatedProperties);
        m_AnimatedProperties = nullptr;
    }
    // Bumping the version invalidates existing handles without returning the node. The node stays
    // with the playable until the destructor releases it.
    if (GetScriptInstance() != nullptr || m_ScriptInstance.HasHandle())
    {
        m_ScriptInstance.Release();
        m_CallbackCode = 0;
        if (m_HandleNode != nullptr)
            m_HandleNode->BumpVersion();
    }
}

Playable* Playable::CreatePlayable(PlayableGraph& graph)
{
    // Kind 3 with no script class gives callback code 0, so IsNative is true here and LeaveJobs is
    // not called.
    Playable* playable = MIRUX_NEW(Playable, kMemDirector)(kPlayableKindAny);
    graph.AddPlayable(*playable);
    if (!playable->IsNative())
        graph.LeaveJobs();
    return playable;
}

/*
 * Implements the native side of the script PlayableHandle, PlayableGraph and PlayableOutputHandle
 * internal calls listed in MIRUX_PLAYABLE_BINDINGS. Most calls first turn their handle into a
 * target through one of the Checked helpers, which run the matching validator and give null when
 * it fails. On null the call returns a neutral default (0, 0.0, null, false or the null handle)
 * and does not touch the target. At the end the binding table is expanded twice: once to define
 * one registrar per entry, and once inside RegisterPlayableBindings to call them all.
 */
#include "Modules/Director/PlayableBindings.h"

#include "Modules/Director/Playable.h"
#include "Modules/Director/PlayableGraph.h"
#include "Modules/Director/PlayableHandleChecks.h"
#include "Modules/Director/PlayableOutput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// A checked playable's object (null, with the exception raised, otherwise).
Playable* CheckedPlayable(const PlayableHandle* handle)
{
    // Passing false, unlike the true used where a null handle is allowed, makes a null handle fail
    // the check here.
    return PlayableHandleValidateArgument(*handle, false) ? handle->GetTarget() : nullptr;
}

PlayableGraph* CheckedGraph(const PlayableGraphHandle* handle)
{
    return PlayableGraphValidate(*handle) ? handle->GetTarget() : nullptr;
}

PlayableOutput* CheckedOutput(const PlayableOutputHandle* handle)
{
    return PlayableOutputValidate(*handle) ? handle->GetTarget() : nullptr;
}

ScriptingObject* TypeObjectOf(ScriptingClass* klass)
{
    // A playable or output with no type class answers null instead of asking for the System.Type
    // of nothing.
    return klass != nullptr ? ScriptingClassGetSystemTypeObject(klass) : nullptr;
}

// PlayableHandle

ScriptingBool PlayableHandle_IsValidInternal(const PlayableHandle* handle)
{
    // Unlike the calls below, this does not run the argument validator, so an invalid handle
    // simply answers false.
    return ScriptingBoolFromNative(handle->IsValid());
}

// The script side asks only after IsValid answered true; a handle deleted in
// between must not reach a freed playable, so it is checked (null passes)
// and answers null.
ScriptingObject* PlayableHandle_GetScriptInstance(const PlayableHandle* handle)
{
    if (!PlayableHandleValidateArgument(*handle, true))
        return nullptr;
    Playable* playable = handle->GetTarget();
    return playable != nullptr ? playable->GetScriptInstance() : nullptr;
}

void PlayableHandle_SetScriptInstance(const PlayableHandle* handle, ScriptingObject* instance)
{
    if (Playable* playable = CheckedPlayable(handle))
        playable->SetScriptInstance(instance);
}

ScriptingObject* PlayableHandle_GetPlayableTypeOf(const PlayableHandle* handle)
{
    Playable* playable = CheckedPlayable(handle);
    return playable != nullptr ? TypeObjectOf(playable->GetPlayableType()) : nullptr;
}

int32_t PlayableHandle_GetPlayStateInternal(const PlayableHandle* handle)
{
    Playable* playable = CheckedPlayable(handle);
    // A failed check answers play state 0.
    return playable != nullptr ? playable->GetPlayState() : 0;
}

void PlayableHandle_SetPlayStateInternal(const PlayableHandle* handle, int32_t state)
{
    if (Playable* playable = CheckedPlayable(handle))
        playable->SetPlayState(state);
}

void PlayableHandle_SetSpeedInternal(const PlayableHandle* handle, double speed)
{
    if (Playable* playable = CheckedPlayable(handle))
        playable->SetSpeed(speed);
}

double PlayableHandle_GetTimeInternal(const PlayableHandle* handle)
{
    Playable* playable = CheckedPlayable(handle);
    return playable != nullptr ? playable->GetTime() : 0.0;
}

void PlayableHandle_SetTimeInternal(const PlayableHandle* handle, double time)
{
    if (Playable* playable = CheckedPlayable(handle))
        playable->SetTime(time);
}

void PlayableHandle_SetDurationInternal(const PlayableHandle* handle, double duration)
{
    if (Playable* playable = CheckedPlayable(handle))
        playable->SetDuration(duration);
}

void PlayableHandle_SetPropagateSetTimeInternal(const PlayableHandle* handle, ScriptingBool propagate)
{
    if (Playable* playable = CheckedPlayable(handle))
        playable->SetPropagateSetTime(ScriptingBoolToNative(propagate));
}

void PlayableHandle_GetGraphInternal(const PlayableHandle* handle, PlayableGraphHandle* graph)
{
    *graph = PlayableGraphHandle::Null();
    // The out-value was already set to the null graph, so every failure leaves it null, including
    // a playable that belongs to no graph.
    Playable* playable = CheckedPlayable(handle);
    if (playable != nullptr && playable->GetGraph() != nullptr)
        *graph = playable->GetGraph()->GetHandle();
}

int32_t PlayableHandle_GetInputCountInternal(const PlayableHandle* handle)
{
    Playable* playable = CheckedPlayable(handle);
    return playable != nullptr ? playable->GetInputCount() : 0;
}

void PlayableHandle_SetInputCountInternal(const PlayableHandle* handle, int32_t count)
{
    Playable* playable = CheckedPlayable(handle);
    if (playable == nullptr)
        return;
    // The negative-count exception is raised only after the handle check, so a bad handle is
    // reported first when both arguments are wrong.
    if (count < 0)
    {
        ScriptingRaiseArgumentException("%s", kNegativeInputCountMessage);
        return;
    }
    playable->SetInputCount(count);
}

void PlayableHandle_GetInputInternal(const PlayableHandle* handle, int32_t index, PlayableHandle* input)
{
    Playable* playable = CheckedPlayable(handle);
    // On a failed check *input is left as the caller passed it, unlike GetGraphInternal, which
    // always writes null first.
    if (playable == nullptr)
        return;
    Playable* source = playable->GetInput(index);
    *input = source != nullptr ? source->GetHandle() : PlayableHandle::Null();
}

void PlayableHandle_SetInputWeightFromIndexInternal(const PlayableHandle* handle, int32_t index, float weight)
{
    Playable* playable = CheckedPlayable(handle);
    if (playable == nullptr)
        return;
    // Refused weight changes are logged as an error rather than raised, and the weight stays as it
    // was.
    if (!PlayableCanSetWeights(*handle))
    {
        ErrorString("Cannot change weights on playables where canSetWeights is false.");
        return;
    }
    playable->SetInputWeight(index, weight);
}

float PlayableHandle_GetInputWeightFromIndexInternal(const PlayableHandle* handle, int32_t index)
{
    Playable* playable = CheckedPlayable(handle);
    return playable != nullptr ? playable->GetInputWeight(index) : 0.0f;
}

void PlayableHandle_SetInputWeightInternal(const PlayableHandle* handle, const PlayableHandle* input, float weight)
{
    Playable* playable = CheckedPlayable(handle);
    if (playable == nullptr)
        return;
    // The input handle is held to the same strict check as the owner before its port is searched
    // for by identity.
    Playable* source = CheckedPlayable(input);
    if (source == nullptr)
        return;
    // FindInputIndex gives the first port that holds source, or -1 if source is not connected, and
    // then the weight is dropped without a message. E.g. inputs [A, B, A] with source A give index
    // 0, so only the first A's weight changes.
    const int index = PlayableGraph::FindInputIndex(*playable, source);
    if (index >= 0)
        playable->SetInputWeight(index, weight);
}

// PlayableGraph

ScriptingBool PlayableGraph_IsValidInternal(const PlayableGraphHandle* handle)
{
    return ScriptingBoolFromNative(handle->IsValid());
}

ScriptingBool PlayableGraph_IsPlayingInternal(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = CheckedGraph(handle);
    // An invalid graph reads as not playing.
    return ScriptingBoolFromNative(graph != nullptr && graph->IsPlaying());
}

ScriptingObject* PlayableGraph_GetResolverInternal(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = CheckedGraph(handle);
    return graph != nullptr ? graph->GetResolver() : nullptr;
}

int32_t PlayableGraph_GetPlayableCountInternal(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = CheckedGraph(handle);
    return graph != nullptr ? graph->GetPlayableCount() : 0;
}

ScriptingBool PlayableGraph_CreateScriptOutputInternal(const PlayableGraphHandle* handle, ScriptingString* name, PlayableOutputHandle* output)
{
    PlayableGraph* graph = CheckedGraph(handle);
    if (graph == nullptr)
        return 0;
    // The script string is copied into a native string that lives to the end of the call, so c_str
    // stays valid while the output is created.
    const core::string text = ScriptingStringToCoreString(name);
    *output = ScriptPlayableOutput::CreateScriptOutput(*graph, text.c_str());
    // 1 means only that the graph passed its check; the output handle is whatever
    // CreateScriptOutput returned.
    return 1;
}

ScriptingBool PlayableGraph_CreatePlayableHandleInternal(const PlayableGraphHandle* handle, PlayableHandle* playable)
{
    PlayableGraph* graph = CheckedGraph(handle);
    if (graph == nullptr)
        return 0;
    *playable = Playable::CreatePlayable(*graph)->GetHandle();
    return 1;
}

ScriptingBool PlayableGraph_ConnectInternal(const PlayableGraphHandle* handle, const PlayableHandle* source, int32_t sourceOutputPort,
    const PlayableHandle* destination, int32_t destinationInputPort)
{
    PlayableGraph* graph = CheckedGraph(handle);
    if (graph == nullptr)
        return 0;
    // An invalid source skips the membership test and goes on to Connect as its target; a valid
    // source must belong to this graph.
    if (source->IsValid() && !PlayableGraphContainsPlayable(*handle, *source))
        return 0;
    // The destination is held to more: it must be in this graph, pass the strict argument check
    // and allow input changes, in that order.
    if (!PlayableGraphContainsPlayable(*handle, *destination))
        return 0;
    if (!PlayableHandleValidateArgument(*destination, false))
        return 0;
    if (!PlayableCanChangeInputs(*destination))
    {
        ErrorString("Cannot change inputs on playables where canChangeInputs is false.");
        return 0;
    }
    return ScriptingBoolFromNative(graph->Connect(source->GetTarget(), destination->GetTarget(), sourceOutputPort, destinationInputPort));
}

int32_t PlayableGraph_GetRootPlayableCountInternal(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = CheckedGraph(handle);
    return graph != nullptr ? graph->GetRootPlayableCount() : 0;
}

void PlayableGraph_GetRootPlayableInternal(int32_t index, const PlayableGraphHandle* handle, PlayableHandle* root)
{
    *root = PlayableHandle::Null();
    // GetRootPlayable also answers the null handle for an out-of-range index, so the pre-set null
    // covers both failures.
    if (PlayableGraph* graph = CheckedGraph(handle))
        *root = graph->GetRootPlayable(index);
}

// PlayableOutputHandle

ScriptingBool PlayableOutputHandle_IsValidInternal(const PlayableOutputHandle* handle)
{
    return ScriptingBoolFromNative(handle->IsValid());
}

ScriptingObject* PlayableOutputHandle_GetPlayableOutputTypeOf(const PlayableOutputHandle* handle)
{
    PlayableOutput* output = CheckedOutput(handle);
    return output != nullptr ? TypeObjectOf(output->GetPlayableOutputType()) : nullptr;
}

void PlayableOutputHandle_SetInternalReferenceObject(const PlayableOutputHandle* handle, ScriptingObject* object)
{
    PlayableOutput* output = CheckedOutput(handle);
    if (output == nullptr)
        return;
    // A null or non-Object script value becomes reference 0; otherwise the output keeps only the
    // object's instance ID.
    Object* native = ScriptingWrapperToNativeOrNull<Object>(object);
    output->SetReferenceObject(native != nullptr ? native->GetInstanceID() : 0);
}

void PlayableOutputHandle_GetSourcePlayableInternal(const PlayableOutputHandle* handle, PlayableHandle* source)
{
    PlayableOutput* output = CheckedOutput(handle);
    // On a failed check *source is left as the caller passed it.
    if (output == nullptr)
        return;
    Playable* playable = output->GetSourcePlayable();
    *source = playable != nullptr ? playable->GetHandle() : PlayableHandle::Null();
}

// The source handle is checked too (a deleted playable would be read
// through its node); null is allowed and means no source.
void PlayableOutputHandle_SetSourcePlayableInternal(const PlayableOutputHandle* handle, const PlayableHandle* source)
{
    PlayableOutput* output = CheckedOutput(handle);
    if (output == nullptr || !PlayableHandleValidateArgument(*source, true))
        return;
    output->SetSourcePlayable(source->GetTarget());
}

int32_t PlayableOutputHandle_GetSourceInputPortInternal(const PlayableOutputHandle* handle)
{
    PlayableOutput* output = CheckedOutput(handle);
    return output != nullptr ? output->GetSourceInputPort() : 0;
}

void PlayableOutputHandle_SetSourceInputPortInternal(const PlayableOutputHandle* handle, int32_t port)
{
    if (PlayableOutput* output = CheckedOutput(handle))
        output->SetSourceInputPort(port);
}

void PlayableOutputHandle_SetWeightInternal(const PlayableOutputHandle* handle, float weight)
{
    if (PlayableOutput* output = CheckedOutput(handle))
        output->SetWeight(weight);
}
}

// Defines one registrar per table row. E.g. (PlayableHandle, GetTimeInternal) gives
// Register_MiruxEngine_Playables_PlayableHandle_INTERNAL_CALL_GetTimeInternal, which binds the
// script name MiruxEngine.Playables.PlayableHandle::INTERNAL_CALL_GetTimeInternal to
// PlayableHandle_GetTimeInternal above.
#define MIRUX_DEFINE_PLAYABLE_REGISTRAR(type, name) \
    MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Playables_##type##_INTERNAL_CALL_##name, \
        "MiruxEngine.Playables." #type "::INTERNAL_CALL_" #name, type##_##name)
MIRUX_PLAYABLE_BINDINGS(MIRUX_DEFINE_PLAYABLE_REGISTRAR)
#undef MIRUX_DEFINE_PLAYABLE_REGISTRAR

void RegisterPlayableBindings()
{
// The same table drives the calls, so each defined registrar is called exactly once, in table
// order. A new row needs only a native function named type_name above.
#define MIRUX_CALL_PLAYABLE_REGISTRAR(type, name) Register_MiruxEngine_Playables_##type##_INTERNAL_CALL_##name();
    MIRUX_PLAYABLE_BINDINGS(MIRUX_CALL_PLAYABLE_REGISTRAR)
#undef MIRUX_CALL_PLAYABLE_REGISTRAR
}

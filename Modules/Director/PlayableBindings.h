// The natives behind MiruxEngine.Playables.PlayableHandle, PlayableGraph and
// PlayableOutputHandle. Every call checks the handles it is given
// (PlayableHandleChecks) before it changes anything. RegisterAllInternalCalls
// calls the registrars.
//
// Threading: main thread.
#pragma once

// X-macro table of (script type, call name) pairs. The declarations below, the registrar
// definitions and RegisterPlayableBindings all expand it, so one row adds a declaration, a
// registrar and its call together. Each row needs a native function named type_name in
// PlayableBindings.cpp.
#define MIRUX_PLAYABLE_BINDINGS(X) \
    X(PlayableHandle, IsValidInternal) \
    X(PlayableHandle, GetScriptInstance) \
    X(PlayableHandle, SetScriptInstance) \
    X(PlayableHandle, GetPlayableTypeOf) \
    X(PlayableHandle, GetPlayStateInternal) \
    X(PlayableHandle, SetPlayStateInternal) \
    X(PlayableHandle, SetSpeedInternal) \
    X(PlayableHandle, GetTimeInternal) \
    X(PlayableHandle, SetTimeInternal) \
    X(PlayableHandle, SetDurationInternal) \
    X(PlayableHandle, SetPropagateSetTimeInternal) \
    X(PlayableHandle, GetGraphInternal) \
    X(PlayableHandle, GetInputCountInternal) \
    X(PlayableHandle, SetInputCountInternal) \
    X(PlayableHandle, GetInputInternal) \
    X(PlayableHandle, SetInputWeightFromIndexInternal) \
    X(PlayableHandle, GetInputWeightFromIndexInternal) \
    X(PlayableHandle, SetInputWeightInternal) \
    X(PlayableGraph, IsValidInternal) \
    X(PlayableGraph, IsPlayingInternal) \
    X(PlayableGraph, GetResolverInternal) \
    X(PlayableGraph, GetPlayableCountInternal) \
    X(PlayableGraph, CreateScriptOutputInternal) \
    X(PlayableGraph, CreatePlayableHandleInternal) \
    X(PlayableGraph, ConnectInternal) \
    X(PlayableGraph, GetRootPlayableCountInternal) \
    X(PlayableGraph, GetRootPlayableInternal) \
    X(PlayableOutputHandle, IsValidInternal) \
    X(PlayableOutputHandle, GetPlayableOutputTypeOf) \
    X(PlayableOutputHandle, SetInternalReferenceObject) \
    X(PlayableOutputHandle, GetSourcePlayableInternal) \
    X(PlayableOutputHandle, SetSourcePlayableInternal) \
    X(PlayableOutputHandle, GetSourceInputPortInternal) \
    X(PlayableOutputHandle, SetSourceInputPortInternal) \
    X(PlayableOutputHandle, SetWeightInternal)

// Each row becomes a void() declaration named
// Register_MiruxEngine_Playables_<type>_INTERNAL_CALL_<name>, which matches the definitions the
// .cpp builds from the same table.
#define MIRUX_DECLARE_PLAYABLE_REGISTRAR(type, name) void Register_MiruxEngine_Playables_##type##_INTERNAL_CALL_##name();
MIRUX_PLAYABLE_BINDINGS(MIRUX_DECLARE_PLAYABLE_REGISTRAR)
#undef MIRUX_DECLARE_PLAYABLE_REGISTRAR

// Every registrar above, in table order.
void RegisterPlayableBindings();

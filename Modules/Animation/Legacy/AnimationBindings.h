// The natives of the legacy animation script API: MiruxEngine.Animation,
// MiruxEngine.AnimationState (a tracked reference to an engine state, made
// on first request and cut loose when the state goes), MiruxEngine.AnimationClip
// and MiruxEngine.Motion. One registrar per script-side name;
// RegisterAllInternalCalls calls them.
//
// Threading: main thread only.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

class AnimationState;

// The state's script handle, made on first request.
ScriptingObject* AnimationStateWrapperFor(AnimationState* state);

void Register_MiruxEngine_Animation_get_clip();
void Register_MiruxEngine_Animation_set_clip();
void Register_MiruxEngine_Animation_get_playAutomatically();
void Register_MiruxEngine_Animation_set_playAutomatically();
void Register_MiruxEngine_Animation_INTERNAL_CALL_Stop();
void Register_MiruxEngine_Animation_Internal_StopByName();
void Register_MiruxEngine_Animation_INTERNAL_CALL_Sample();
void Register_MiruxEngine_Animation_get_isPlaying();
void Register_MiruxEngine_Animation_IsPlaying();
void Register_MiruxEngine_Animation_Play();
void Register_MiruxEngine_Animation_Blend();
void Register_MiruxEngine_Animation_AddClip();
void Register_MiruxEngine_Animation_PlayDefaultAnimation();
void Register_MiruxEngine_Animation_GetState();
void Register_MiruxEngine_Animation_GetStateAtIndex();
void Register_MiruxEngine_Animation_GetStateCount();
void Register_MiruxEngine_AnimationState_set_enabled();
void Register_MiruxEngine_AnimationState_set_weight();
void Register_MiruxEngine_AnimationState_set_wrapMode();
void Register_MiruxEngine_AnimationState_get_time();
void Register_MiruxEngine_AnimationState_set_time();
void Register_MiruxEngine_AnimationState_get_normalizedTime();
void Register_MiruxEngine_AnimationState_set_normalizedTime();
void Register_MiruxEngine_AnimationState_get_speed();
void Register_MiruxEngine_AnimationState_set_speed();
void Register_MiruxEngine_AnimationState_get_normalizedSpeed();
void Register_MiruxEngine_AnimationState_set_normalizedSpeed();
void Register_MiruxEngine_AnimationState_get_length();
void Register_MiruxEngine_AnimationState_get_clip();
void Register_MiruxEngine_AnimationState_get_name();
void Register_MiruxEngine_AnimationState_set_blendMode();
void Register_MiruxEngine_AnimationClip_SampleAnimation();
void Register_MiruxEngine_AnimationClip_Internal_CreateAnimationClip();
void Register_MiruxEngine_AnimationClip_get_length();
void Register_MiruxEngine_AnimationClip_get_frameRate();
void Register_MiruxEngine_AnimationClip_get_wrapMode();
void Register_MiruxEngine_AnimationClip_set_wrapMode();
void Register_MiruxEngine_AnimationClip_get_legacy();
void Register_MiruxEngine_AnimationClip_get_empty();
void Register_MiruxEngine_AnimationClip_get_hasRootMotion();
void Register_MiruxEngine_Motion_get_isLooping();

// The script classes of "MiruxEngine.AnimationModule.dll" the engine creates
// or tests against: the event record, the animation playables, the state
// handle, the animator's value types, and the state machine behaviour base
// with its sharing attribute. AnimationState, Animator, AnimatorClipInfo and
// AnimatorControllerParameter are optional; a missing required entry is
// logged by the look-up and stays null, and users test a slot before use.
//
// Threading: built on the main thread; read from any attached thread.
//
//   ScriptingObject* wrapper = ScriptingObjectNew(GetAnimationModuleScriptingClasses().animationState);
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

struct AnimationModuleScriptingClasses
{
    ScriptingClass* animationEvent;
    ScriptingClass* animationClipPlayable;
    ScriptingClass* animationLayerMixerPlayable;
    ScriptingClass* animationMixerPlayable;
    ScriptingClass* animationOffsetPlayable;
    ScriptingClass* animationPlayableOutput;
    ScriptingClass* animatorControllerPlayable;
    ScriptingClass* animationState;
    ScriptingClass* animator;
    ScriptingClass* animatorClipInfo;
    ScriptingClass* animatorControllerParameter;
    ScriptingClass* animatorStateInfo;
    ScriptingClass* animatorTransitionInfo;
    ScriptingClass* humanBone;
    ScriptingClass* sharedBetweenAnimatorsAttribute;
    ScriptingClass* skeletonBone;
    ScriptingClass* stateMachineBehaviour;
};

enum { kAnimationModuleScriptingClassesSlotCount = 17 };

// Builds the table when it is not built yet.
const AnimationModuleScriptingClasses& GetAnimationModuleScriptingClasses();
// Null while the table is not built; never builds.
const AnimationModuleScriptingClasses* GetAnimationModuleScriptingClassesIfBuilt();
void BuildAnimationModuleScriptingClasses();
void ReleaseAnimationModuleScriptingClasses();

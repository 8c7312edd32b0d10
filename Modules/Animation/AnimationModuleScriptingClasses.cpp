/*
 * Builds the module's table of script classes by looking each one up by assembly, namespace and
 * class name. It reaches the table through one ScriptingClassTable instantiation that carries the
 * fill function. Most slots come from ScriptingRequireClass; AnimationState, Animator,
 * AnimatorClipInfo and AnimatorControllerParameter come from ScriptingFindClass. The public build,
 * release, get and if-built functions each forward to that one table type, and the getter hands it
 * this file's own build and release functions.
 */
#include "Modules/Animation/AnimationModuleScriptingClasses.h"

#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingClassTable.h"

// Tests walk the struct as a plain array of kAnimationModuleScriptingClassesSlotCount pointers, so
// a field added to the struct without raising the count stops compilation here instead of leaving
// a slot unread.
static_assert(sizeof(AnimationModuleScriptingClasses) == kAnimationModuleScriptingClassesSlotCount * sizeof(void*), "one pointer per slot");

namespace
{
void FillAnimationModuleScriptingClasses(AnimationModuleScriptingClasses& table)
{
    const char* const assembly = "MiruxEngine.AnimationModule.dll";
    const char* const space = "MiruxEngine";
    // Every playable and the playable output are looked up in the Animations namespace; all other
    // classes are in the root namespace.
    const char* const animations = "MiruxEngine.Animations";
    table.animationEvent = ScriptingRequireClass(assembly, space, "AnimationEvent");
    table.animationClipPlayable = ScriptingRequireClass(assembly, animations, "AnimationClipPlayable");
    table.animationLayerMixerPlayable = ScriptingRequireClass(assembly, animations, "AnimationLayerMixerPlayable");
    table.animationMixerPlayable = ScriptingRequireClass(assembly, animations, "AnimationMixerPlayable");
    table.animationOffsetPlayable = ScriptingRequireClass(assembly, animations, "AnimationOffsetPlayable");
    table.animationPlayableOutput = ScriptingRequireClass(assembly, animations, "AnimationPlayableOutput");
    table.animatorControllerPlayable = ScriptingRequireClass(assembly, animations, "AnimatorControllerPlayable");
    // The lookup switches to ScriptingFindClass for exactly the four entries the header calls
    // optional.
    table.animationState = ScriptingFindClass(assembly, space, "AnimationState");
    table.animator = ScriptingFindClass(assembly, space, "Animator");
    table.animatorClipInfo = ScriptingFindClass(assembly, space, "AnimatorClipInfo");
    table.animatorControllerParameter = ScriptingFindClass(assembly, space, "AnimatorControllerParameter");
    table.animatorStateInfo = ScriptingRequireClass(assembly, space, "AnimatorStateInfo");
    table.animatorTransitionInfo = ScriptingRequireClass(assembly, space, "AnimatorTransitionInfo");
    table.humanBone = ScriptingRequireClass(assembly, space, "HumanBone");
    table.sharedBetweenAnimatorsAttribute = ScriptingRequireClass(assembly, space, "SharedBetweenAnimatorsAttribute");
    table.skeletonBone = ScriptingRequireClass(assembly, space, "SkeletonBone");
    table.stateMachineBehaviour = ScriptingRequireClass(assembly, space, "StateMachineBehaviour");
}

typedef ScriptingClassTable<AnimationModuleScriptingClasses, &FillAnimationModuleScriptingClasses> AnimationModuleTable;
}

void BuildAnimationModuleScriptingClasses()
{
    AnimationModuleTable::Build();
}

void ReleaseAnimationModuleScriptingClasses()
{
    AnimationModuleTable::Release();
}

const AnimationModuleScriptingClasses& GetAnimationModuleScriptingClasses()
{
    return AnimationModuleTable::Get(&BuildAnimationModuleScriptingClasses, &ReleaseAnimationModuleScriptingClasses);
}

const AnimationModuleScriptingClasses* GetAnimationModuleScriptingClassesIfBuilt()
{
    return AnimationModuleTable::IfBuilt();
}

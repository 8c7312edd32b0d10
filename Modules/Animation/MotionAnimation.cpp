/*
 * Implements the module object behind IAnimation, along with its start and stop.
 * AnimationModuleCreate publishes a new MotionAnimation and registers two script callbacks. One
 * builds the module's script-class table once assemblies load; the other flags each newly built
 * script cache. AnimationModuleDestroy unregisters them in reverse order and frees the module. The
 * class table is built lazily, and only when the assembly's StateMachineBehaviour class can be
 * found.
 */
#include "Modules/Animation/MotionAnimation.h"

#include "Modules/Animation/AnimationModuleScriptingClasses.h"
#include "Modules/Animation/Binding/AnimatedPropertyEvaluator.h"
#include "Modules/Animation/Clip/AnimationClip.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleCallbacks.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Components/MonoScriptCache.h"

IAnimatedPropertyEvaluator* MotionAnimation::CreateAnimatedPropertyEvaluator(Object* clip, MonoObject* scriptObject)
{
    // A null clip, or any object that is not an AnimationClip, gives null, so the caller gets no
    // evaluator.
    AnimationClip* animationClip = dynamic_cast<AnimationClip*>(clip);
    if (animationClip == nullptr)
        return nullptr;
    const AnimationClip::FloatCurves& curves = animationClip->GetFloatCurves();
    // Built from the clip's float curves and the script object, allocated with the animation label
    // that the destroy operation frees with.
    return MIRUX_NEW(AnimatedPropertyEvaluator, kMemAnimation)(curves.data(), curves.size(), scriptObject);
}

void MotionAnimation::DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator*& evaluator)
{
    MIRUX_DELETE(evaluator, kMemAnimation);
    // Nulls the caller's pointer so it does not keep the freed address.
    evaluator = nullptr;
}

namespace
{
// Scripts can run without the module's assembly (tools, other modules'
// hosts): then no class can derive from its base, and building the table
// would only report its required classes missing.
const AnimationModuleScriptingClasses* AnimationModuleClassesWhenLoaded()
{
    // Once the table is built, it is returned without looking the class up again.
    if (const AnimationModuleScriptingClasses* built = GetAnimationModuleScriptingClassesIfBuilt())
        return built;
    // If the class is absent from the module's assembly, no table is built and null is returned.
    if (ScriptingFindClass("MiruxEngine.AnimationModule.dll", "MiruxEngine", "StateMachineBehaviour") == nullptr)
        return nullptr;
    return &GetAnimationModuleScriptingClasses();
}

// Built on the main thread as the assemblies load, so that script caches
// built later on the loading thread find the table made.
void PrepareAnimationModuleScriptingClasses()
{
    // Called only to build the table; the result is dropped.
    AnimationModuleClassesWhenLoaded();
}
}

void MarkStateMachineBehaviourClass(MonoScriptCache* cache)
{
    // Caches with no class are ignored.
    if (cache == nullptr || cache->GetClass() == nullptr)
        return;
    const AnimationModuleScriptingClasses* classes = AnimationModuleClassesWhenLoaded();
    if (classes == nullptr)
        return;
    ScriptingClass* klass = cache->GetClass();
    // Each flag is set only when its table entry exists; otherwise it is left as it was.
    if (classes->stateMachineBehaviour != nullptr)
        cache->SetIsStateMachineScript(ScriptingClassIsSubclassOf(klass, classes->stateMachineBehaviour));
    if (classes->sharedBetweenAnimatorsAttribute != nullptr)
        cache->SetSharedBetweenAnimators(ScriptingClassHasAttribute(klass, classes->sharedBetweenAnimatorsAttribute));
}

void AnimationModuleCreate()
{
    // IAnimation is published before the listeners are registered.
    SetIAnimation(MIRUX_NEW(MotionAnimation, kMemAnimation)());
    GlobalCallbacks::Get().didLoadScriptAssemblies.Register(&PrepareAnimationModuleScriptingClasses);
    GlobalCallbacks::Get().didBuildScriptCache.Register(&MarkStateMachineBehaviourClass);
}

void AnimationModuleDestroy()
{
    GlobalCallbacks::Get().didBuildScriptCache.Unregister(&MarkStateMachineBehaviourClass);
    GlobalCallbacks::Get().didLoadScriptAssemblies.Unregister(&PrepareAnimationModuleScriptingClasses);
    // Freed only when an IAnimation is set, so a second destroy just clears it again.
    if (MotionAnimation* module = static_cast<MotionAnimation*>(GetIAnimation()))
        MIRUX_DELETE(module, kMemAnimation);
    SetIAnimation(nullptr);
}

void RegisterAnimationModule()
{
    // Create and destroy run as the module's callbacks.
    AddModuleCallbacks(GetModuleCallbacks(), &AnimationModuleCreate, &AnimationModuleDestroy);
}

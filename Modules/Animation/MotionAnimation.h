// The animation module as the rest of the engine reaches it: MotionAnimation
// behind IAnimation, made by the module's create callback and freed by its
// destroy callback (RegisterAnimationModule, called from the generated
// module list). The create callback also has the module's table of script
// classes built when the assemblies load, and starts marking state machine
// behaviour classes as their script caches are built. The legacy update
// lists start with the Animation class, not here.
//
// Threading: main thread only, except the evaluators (AnimatedPropertyEvaluator.h).
#pragma once

#include "Runtime/Interfaces/IAnimation.h"

class MonoScriptCache;

class MotionAnimation : public IAnimation
{
public:
    // Operation 4: binds the clip's float curves to the script object's fields.
    IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, MonoObject* scriptObject) override;
    // Operation 5: frees it with the animation label.
    void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator*& evaluator) override;
};

void RegisterAnimationModule();
void AnimationModuleCreate();
void AnimationModuleDestroy();

// The script-cache listener: flags a class deriving from
// StateMachineBehaviour, and one carrying SharedBetweenAnimatorsAttribute.
void MarkStateMachineBehaviourClass(MonoScriptCache* cache);

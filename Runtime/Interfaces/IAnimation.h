// The animation module (its module object) as the engine core and the other
// modules reach it. The core never links to the module: the module publishes
// its object with SetIAnimation when it is created and clears the slot when it
// is destroyed; a build without it leaves the slot null, and every caller
// tests it.
//
// Threading: the slot is written on the main thread during start and
// shut-down only; readers on other threads read it while it is stable.
//
//   if (IAnimation* animation = GetIAnimation())
//       ...
#pragma once

class AnimatedPropertyEvaluator;
class AnimationClip;

class IAnimation
{
public:
    virtual ~IAnimation() {}

    // An evaluator that drives fields of the script object from the clip's
    // float curves (a playable's animated properties); null when the clip
    // binds none. The module that made it releases it.
    virtual AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(AnimationClip* clip, void* scriptObject)
    {
        (void)clip;
        (void)scriptObject;
        return nullptr;
    }
    virtual void ReleaseAnimatedPropertyEvaluator(AnimatedPropertyEvaluator* evaluator) { (void)evaluator; }
    virtual void EvaluateAnimatedProperties(AnimatedPropertyEvaluator* evaluator, void* scriptObject, float time)
    {
        (void)evaluator;
        (void)scriptObject;
        (void)time;
    }
};

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* value);

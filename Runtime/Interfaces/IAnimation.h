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
//   {
//       IAnimatedPropertyEvaluator* evaluator = animation->CreateAnimatedPropertyEvaluator(clip, scriptObject);
//       if (evaluator != nullptr)
//           evaluator->Evaluate(scriptObject, time);
//       animation->DestroyAnimatedPropertyEvaluator(evaluator);
//   }
#pragma once

class Object;
// The script runtime's object, named without its headers (the same type the
// scripting bridge calls ScriptingObject).
typedef struct _MonoObject MonoObject;

// Drives plain fields of one script object from a clip's float curves.
class IAnimatedPropertyEvaluator
{
public:
    virtual ~IAnimatedPropertyEvaluator() {}
    // Writes every bound curve's value at `time` into the object's fields;
    // `instance` is the script object the evaluator was bound against.
    virtual void Evaluate(MonoObject* instance, float time) = 0;
};

class IAnimation
{
public:
    virtual ~IAnimation() {}
    // An evaluator binding the float curves of `clip` (an AnimationClip) to
    // the fields of `scriptObject`'s class; null for a null clip.
    virtual IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, MonoObject* scriptObject) = 0;
    // Destroys the evaluator (null is allowed) and sets the pointer to null.
    virtual void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator*& evaluator) = 0;
};

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* value);

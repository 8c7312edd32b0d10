// Drives plain fields of one script object (a script playable's behaviour)
// from a clip's float curves: each curve whose attribute names a bool or
// floating-point field by a dotted path keeps its binding and its own copy
// of the curve; the rest are left out. Made and destroyed through the
// module object (IAnimation), so code outside the module never links it.
//
// Threading: created on an attached thread (binding asks the runtime);
// Evaluate writes the object's memory and the curves' caches, one thread at
// a time.
#pragma once

#include <cstddef>
#include <vector>

#include "Modules/Animation/Binding/ScriptFieldBinding.h"
#include "Modules/Animation/Clip/CurveRecords.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Interfaces/IAnimation.h"

class AnimatedPropertyEvaluator : public IAnimatedPropertyEvaluator
{
public:
    struct Record
    {
        ScriptFieldBinding binding;
        AnimationCurve curve;
    };

    // Binds every curve of `curves` it can against `scriptObject`'s class;
    // a null object gives an evaluator without records.
    AnimatedPropertyEvaluator(const FloatCurve* curves, size_t count, MonoObject* scriptObject);

    void Evaluate(MonoObject* instance, float time) override;

    typedef std::vector<Record, stl_allocator<Record, kMemAnimation> > Records;
    const Records& GetRecords() const { return m_Records; }

private:
    Records m_Records;
};

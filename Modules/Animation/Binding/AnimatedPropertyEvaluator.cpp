/*
 * Binds each curve's attribute path against the script object once, keeping only the curves that
 * bind; Evaluate then samples every kept curve at one time and writes into an instance.
 */
#include "Modules/Animation/Binding/AnimatedPropertyEvaluator.h"

AnimatedPropertyEvaluator::AnimatedPropertyEvaluator(const FloatCurve* curves, size_t count, MonoObject* scriptObject)
{
    if (scriptObject == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        const FloatCurve& curve = curves[i];
        ScriptFieldBinding binding;
        if (!BindScriptField(curve.attribute.c_str(), scriptObject, binding))
            continue;
        m_Records.push_back(Record{binding, curve.curve});
    }
}

void AnimatedPropertyEvaluator::Evaluate(MonoObject* instance, float time)
{
    if (instance == nullptr)
        return;
    for (Record& record : m_Records)
    {
        // A one-key curve gives that key's value at any time, so curve evaluation is skipped.
        const float value = record.curve.GetKeyCount() == 1 ? record.curve.GetKey(0).value : record.curve.Evaluate(time);
        WriteScriptField(record.binding, instance, value);
    }
}

/*
 * Backs the script AnimationCurve, whose native curve the script object owns through its cached
 * wrapper pointer. Init copies the script keyframes in byte for byte, keeps those at finite times,
 * stable-sorts them by time and assigns them to a curve allocated from kMemAnimation. Evaluate,
 * length and the key readers fetch the curve through ScriptingHolderToNativeOrThrow and fall back
 * to 0 or null when it gives none. Cleanup clears the pointer and frees the curve.
 */
#include "Runtime/Mono/Bindings/Math/AnimationCurveBindings.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// The script-side Keyframe: time, value, in and out tangent.
const int32_t kScriptKeyframeSize = 16;
// The memcpy calls in Init and GetKeys depend on this equality between the script and native
// keyframe layouts.
static_assert(sizeof(Keyframe) == kScriptKeyframeSize, "the script keyframe is the native one");

void AnimationCurve_Init(ScriptingObject* self, ScriptingArray* keys)
{
    if (self == nullptr)
    {
        ScriptingRaiseNullReferenceException("GetRef");
        return;
    }
    // Must come from kMemAnimation, which Cleanup deletes with.
    AnimationCurve* curve = MIRUX_NEW(AnimationCurve, kMemAnimation)();
    const uint32_t count = ScriptingArrayLengthSafe(keys);
    // The curve drops keys at times that are not finite anyway; they go
    // before the sort, whose ordering NaN would break. Keys at equal times
    // keep the script's order.
    dynamic_array<Keyframe> sorted(kMemTempAlloc);
    // An upper bound, since keys at non-finite times are skipped below.
    sorted.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Keyframe key;
        memcpy(&key, ScriptingArrayElementPtr(keys, i, kScriptKeyframeSize), kScriptKeyframeSize);
        if (IsFinite(key.time))
            sorted.push_back(key);
    }
    // Example: keys at times 2, NaN, 1 (a), 1 (b) give the sequence 2, 1a, 1b after filtering and
    // 1a, 1b, 2 after sorting.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    curve->Assign(sorted.begin(), sorted.end());
    // Stored last, so the object owns a curve only once its keys are in place.
    ScriptingWrapperSetCachedPtr(self, curve);
}

void AnimationCurve_Cleanup(ScriptingObject* self)
{
    AnimationCurve* curve = static_cast<AnimationCurve*>(ScriptingWrapperGetCachedPtr(self));
    // A second Cleanup lands here and does nothing.
    if (curve == nullptr)
        return;
    // Cleared before the delete, so later calls fail the holder lookup instead of reaching freed
    // memory.
    ScriptingWrapperSetCachedPtr(self, nullptr);
    MIRUX_DELETE(curve, kMemAnimation);
}

float AnimationCurve_Evaluate(ScriptingObject* self, float time)
{
    AnimationCurve* curve = ScriptingHolderToNativeOrThrow<AnimationCurve>(self);
    // Yields 0 when the helper returns no curve.
    return curve != nullptr ? curve->Evaluate(time) : 0.0f;
}

int32_t AnimationCurve_get_length(ScriptingObject* self)
{
    AnimationCurve* curve = ScriptingHolderToNativeOrThrow<AnimationCurve>(self);
    return curve != nullptr ? curve->GetKeyCount() : 0;
}

void AnimationCurve_INTERNAL_CALL_GetKey_Internal(ScriptingObject* self, int32_t index, Keyframe* key)
{
    // Tested before the holder is looked up, so -1 raises "GetKey" even on a cleaned-up curve.
    if (index < 0)
    {
        ScriptingRaiseIndexOutOfRangeException("GetKey");
        return;
    }
    AnimationCurve* curve = ScriptingHolderToNativeOrThrow<AnimationCurve>(self);
    if (curve == nullptr)
        return;
    // For a curve with 3 keys, indices 0 to 2 are read and 3 raises.
    if (index >= curve->GetKeyCount())
    {
        ScriptingRaiseIndexOutOfRangeException("GetKey");
        return;
    }
    *key = curve->GetKey(index);
}

ScriptingArray* AnimationCurve_GetKeys(ScriptingObject* self)
{
    AnimationCurve* curve = ScriptingHolderToNativeOrThrow<AnimationCurve>(self);
    if (curve == nullptr)
        return nullptr;
    const uint32_t count = uint32_t(curve->GetKeyCount());
    // A new array on every call; an empty curve gives a zero-length array.
    ScriptingArray* keys = ScriptingArrayNew(GetCoreModuleScriptingClasses().keyframe, kScriptKeyframeSize, count);
    for (uint32_t i = 0; i < count; ++i)
        memcpy(ScriptingArrayElementPtr(keys, i, kScriptKeyframeSize), &curve->GetKey(int(i)), kScriptKeyframeSize);
    return keys;
}
}

// Each registrar binds one script-side name to its function.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationCurve_Init, "MiruxEngine.AnimationCurve::Init", AnimationCurve_Init)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationCurve_Cleanup, "MiruxEngine.AnimationCurve::Cleanup", AnimationCurve_Cleanup)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationCurve_Evaluate, "MiruxEngine.AnimationCurve::Evaluate", AnimationCurve_Evaluate)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationCurve_get_length, "MiruxEngine.AnimationCurve::get_length", AnimationCurve_get_length)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationCurve_INTERNAL_CALL_GetKey_Internal, "MiruxEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal",
    AnimationCurve_INTERNAL_CALL_GetKey_Internal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationCurve_GetKeys, "MiruxEngine.AnimationCurve::GetKeys", AnimationCurve_GetKeys)

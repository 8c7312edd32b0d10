/*
 * Native functions behind the legacy animation script API. Each one unwraps its script argument to
 * the engine object, returns a neutral value (null, zero or false) or does nothing when that gives
 * null, and otherwise forwards to Animation, AnimationState, AnimationClip or Motion.
 * AnimationState script objects come from AnimationStateWrapperFor, which keeps one wrapper per
 * state in the state's own GC handle. SampleClipOnGameObject writes a clip's curves straight onto
 * a game object at one time. The registrars at the end pair each function with its script-side
 * name.
 */
#include "Modules/Animation/Legacy/AnimationBindings.h"

#include <cmath>

#include "Modules/Animation/AnimationModuleScriptingClasses.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/motion/ClipMuscleConstant.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/Transform/Transform.h"

namespace
{

// A null script string becomes an empty core::string, so every name-taking call below passes a
// valid string to the engine.
core::string AnimationBindingString(ScriptingString* text)
{
    return text != nullptr ? ScriptingStringToCoreString(text) : core::string();
}

// ---------------------------------------------------------------------------
// MiruxEngine.Animation

ScriptingObject* Animation_get_clip(ScriptingObject* self)
{
    Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self);
    // The component holds its clip as a persistent pointer, so it is dereferenced before wrapping;
    // without a component, no wrapper is made and null is returned.
    return animation != nullptr ? ScriptingWrapperForFast(animation->GetClip().Dereference()) : nullptr;
}

void Animation_set_clip(ScriptingObject* self, ScriptingObject* clip)
{
    if (Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self))
        animation->SetClip(PPtr<AnimationClip>::FromInstanceID(ScriptingWrapperGetInstanceID(clip)));
}

ScriptingBool Animation_get_playAutomatically(ScriptingObject* self)
{
    Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self);
    return ScriptingBoolFromNative(animation != nullptr && animation->GetPlayAutomatically());
}

void Animation_set_playAutomatically(ScriptingObject* self, ScriptingBool value)
{
    if (Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self))
        animation->SetPlayAutomatically(ScriptingBoolToNative(value));
}

void Animation_INTERNAL_CALL_Stop(ScriptingObject* self)
{
    if (Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self))
        animation->Stop();
}

void Animation_Internal_StopByName(ScriptingObject* self, ScriptingString* name)
{
    if (Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self))
        animation->Stop(AnimationBindingString(name));
}

void Animation_INTERNAL_CALL_Sample(ScriptingObject* self)
{
    if (Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self))
        animation->Sample();
}

ScriptingBool Animation_get_isPlaying(ScriptingObject* self)
{
    Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self);
    // Without a component this reports false, so scripts see "not playing".
    return ScriptingBoolFromNative(animation != nullptr && animation->IsPlaying());
}

ScriptingBool Animation_IsPlaying(ScriptingObject* self, ScriptingString* name)
{
    Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self);
    return ScriptingBoolFromNative(animation != nullptr && animation->IsPlaying(AnimationBindingString(name)));
}

ScriptingBool Animation_Play(ScriptingObject* self, ScriptingString* name, int32_t mode)
{
    Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self);
    // The mode integer is passed through unchecked; its meaning is decided inside Animation::Play.
    return ScriptingBoolFromNative(animation == nullptr || animation->Play(AnimationBindingString(name), mode));
}

void Animation_Blend(ScriptingObject* self, ScriptingString* name, float targetWeight, float fadeLength)
{
    if (Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self))
        animation->Blend(AnimationBindingString(name), targetWeight, fadeLength);
}

void Animation_AddClip(ScriptingObject* self, ScriptingObject* clip, ScriptingString* newName, int32_t firstFrame, int32_t lastFrame,
                       ScriptingBool addLoopFrame)
{
    Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self);
    if (animation == nullptr)
        return;
    // Both the component and the source clip must unwrap; if either is missing the call returns
    // without adding anything.
    AnimationClip* source = ScriptingWrapperToNativeOrThrow<AnimationClip>(clip);
    if (source == nullptr)
        return;
    // The frame range and loop-frame flag go through unchecked.
    animation->AddClip(*source, AnimationBindingString(newName), firstFrame, lastFrame, ScriptingBoolToNative(addLoopFrame));
}

ScriptingBool Animation_PlayDefaultAnimation(ScriptingObject* self, int32_t mode)
{
    Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self);
    return ScriptingBoolFromNative(animation != nullptr && animation->PlayDefaultAnimation(mode));
}

ScriptingObject* Animation_GetState(ScriptingObject* self, ScriptingString* name)
{
    Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self);
    // A name with no matching state gives a null state, which AnimationStateWrapperFor turns into
    // a null script object.
    return animation != nullptr ? AnimationStateWrapperFor(animation->GetState(AnimationBindingString(name))) : nullptr;
}

ScriptingObject* Animation_GetStateAtIndex(ScriptingObject* self, int32_t index)
{
    Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self);
    if (animation == nullptr)
        return nullptr;
    // EnsureStates runs before the list is read. GetStateCount does the same, so a script loop
    // that asks for the count and then indexes sees the same list.
    animation->EnsureStates();
    const Animation::States& states = animation->GetStates();
    // The size_t cast is safe only after the negative test. With 3 states, index 3 or -1 raises
    // the script exception, and null is returned to the caller.
    if (index < 0 || size_t(index) >= states.size())
    {
        ScriptingRaiseMiruxException("Animation State out of bounds!");
        return nullptr;
    }
    return AnimationStateWrapperFor(states[size_t(index)]);
}

int32_t Animation_GetStateCount(ScriptingObject* self)
{
    Animation* animation = ScriptingWrapperToNativeOrThrow<Animation>(self);
    if (animation == nullptr)
        return 0;
    animation->EnsureStates();
    // The state count is narrowed to int32_t for the script side.
    return int32_t(animation->GetStates().size());
}

// ---------------------------------------------------------------------------
// MiruxEngine.AnimationState

#define MIRUX_ANIMATION_STATE_OR_RETURN(value) \
    AnimationState* state = ScriptingHolderToNativeOrThrow<AnimationState>(self); \
    if (state == nullptr) \
        return value;

// Each AnimationState function begins with MIRUX_ANIMATION_STATE_OR_RETURN. It unwraps through the
// holder path rather than the wrapper path used for Animation, and returns the given value, or
// nothing in void functions, when no state is bound.
void AnimationState_set_enabled(ScriptingObject* self, ScriptingBool enabled)
{
    MIRUX_ANIMATION_STATE_OR_RETURN()
    state->SetEnabled(ScriptingBoolToNative(enabled));
}

void AnimationState_set_weight(ScriptingObject* self, float weight)
{
    MIRUX_ANIMATION_STATE_OR_RETURN()
    state->SetWeightRaw(weight);
}

void AnimationState_set_wrapMode(ScriptingObject* self, int32_t mode)
{
    MIRUX_ANIMATION_STATE_OR_RETURN()
    state->SetWrapMode(mode);
}

float AnimationState_get_time(ScriptingObject* self)
{
    MIRUX_ANIMATION_STATE_OR_RETURN(0.0f)
    return float(state->GetTime());
}

void AnimationState_set_time(ScriptingObject* self, float time)
{
    MIRUX_ANIMATION_STATE_OR_RETURN()
    state->SetTime(time);
}

float AnimationState_get_normalizedTime(ScriptingObject* self)
{
    MIRUX_ANIMATION_STATE_OR_RETURN(0.0f)
    return float(state->GetTime()) / state->GetRangeStop();
}

void AnimationState_set_normalizedTime(ScriptingObject* self, float time)
{
    MIRUX_ANIMATION_STATE_OR_RETURN()
    state->SetTime(double(time * state->GetRangeStop()));
}

float AnimationState_get_speed(ScriptingObject* self)
{
    MIRUX_ANIMATION_STATE_OR_RETURN(0.0f)
    return state->GetSpeed();
}

void AnimationState_set_speed(ScriptingObject* self, float speed)
{
    MIRUX_ANIMATION_STATE_OR_RETURN()
    state->SetSpeed(speed);
}

float AnimationState_get_normalizedSpeed(ScriptingObject* self)
{
    MIRUX_ANIMATION_STATE_OR_RETURN(0.0f)
    return state->GetSpeed() / state->GetRangeStop();
}

void AnimationState_set_normalizedSpeed(ScriptingObject* self, float speed)
{
    MIRUX_ANIMATION_STATE_OR_RETURN()
    state->SetSpeedAndPlaybackSpeed(speed * state->GetRangeStop());
}

float AnimationState_get_length(ScriptingObject* self)
{
    MIRUX_ANIMATION_STATE_OR_RETURN(0.0f)
    return state->GetRangeStop();
}

ScriptingObject* AnimationState_get_clip(ScriptingObject* self)
{
    MIRUX_ANIMATION_STATE_OR_RETURN(nullptr)
    return ScriptingWrapperForFast(state->GetClip());
}

ScriptingString* AnimationState_get_name(ScriptingObject* self)
{
    MIRUX_ANIMATION_STATE_OR_RETURN(nullptr)
    return ScriptingStringNew(state->GetName().c_str());
}

void AnimationState_set_blendMode(ScriptingObject* self, int32_t mode)
{
    MIRUX_ANIMATION_STATE_OR_RETURN()
    state->SetBlendMode(mode);
}

#undef MIRUX_ANIMATION_STATE_OR_RETURN

// ---------------------------------------------------------------------------
// MiruxEngine.AnimationClip and MiruxEngine.Motion

// A game object without an animator: each curve bound on its own and
// written at the clip's wrapped time.
void SampleClipOnGameObject(AnimationClip& clip, GameObject& gameObject, float time)
{
    // Every curve is bound relative to the object's Transform, so an object without one is left
    // untouched.
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    // The time is wrapped once into the clip's range by the clip's wrap mode, and every curve
    // below is evaluated at that one wrapped time.
    const std::pair<float, float> range = clip.GetRange();
    const float wrapped = WrapStateTime(range.first, range.second, clip.GetWrapMode(), double(time));
    // The channel count is shared by every BindOne call in this function and accumulates across
    // all curves.
    int32_t channels = 0;
    // Builds the curve ID from the path, type, attribute and script, plus a hash of path and
    // attribute. It binds relative to the root; a curve whose binding returns false is skipped.
    const auto bind = [&](const core::string& path, const Type* type, const char* attribute, const Object* script, BoundCurve& bound) {
        const CurveID id{ path.c_str(), type, attribute, script, CurveIDHash(path.c_str(), attribute) };
        return BindOne(id, *root, bound, channels);
    };
    // A single BoundCurve is reused, and each successful bind overwrites its target.
    BoundCurve bound;
    for (const QuaternionCurve& curve : clip.GetRotationCurves())
    {
        // Curves with no keys are skipped before binding. Sampled quaternions are normalised,
        // because an interpolated value need not have unit length.
        if (curve.curve.GetKeyCount() > 0 && bind(curve.path, TypeOf<Transform>(), "m_LocalRotation", nullptr, bound))
            static_cast<Transform*>(bound.target)->SetLocalRotation(NormalizeSafe(curve.curve.EvaluateClamp(wrapped)));
    }
    for (const Vector3Curve& curve : clip.GetEulerCurves())
    {
        // Euler curves are scaled by the same factor the blending code names
        // kBlendDegreesToRadians and converted in ZXY order. This loop runs after the quaternion
        // loop, so if a path has both, the Euler value is the one left.
        if (curve.curve.GetKeyCount() > 0 && bind(curve.path, TypeOf<Transform>(), "m_LocalEuler", nullptr, bound))
            static_cast<Transform*>(bound.target)->SetLocalRotation(EulerToQuaternion(curve.curve.EvaluateClamp(wrapped) * 0.017453292f, kOrderZXY));
    }
    for (const Vector3Curve& curve : clip.GetPositionCurves())
    {
        if (curve.curve.GetKeyCount() > 0 && bind(curve.path, TypeOf<Transform>(), "m_LocalPosition", nullptr, bound))
            static_cast<Transform*>(bound.target)->SetLocalPosition(curve.curve.EvaluateClamp(wrapped));
    }
    for (const Vector3Curve& curve : clip.GetScaleCurves())
    {
        if (curve.curve.GetKeyCount() > 0 && bind(curve.path, TypeOf<Transform>(), "m_LocalScale", nullptr, bound))
            static_cast<Transform*>(bound.target)->SetLocalScale(curve.curve.EvaluateClamp(wrapped));
    }
    for (const FloatCurve& curve : clip.GetFloatCurves())
    {
        // Non-transform curves bind through their own class type, attribute and optional script,
        // and WriteFloat stores the value into whatever was bound.
        if (curve.curve.GetKeyCount() > 0 && bind(curve.path, curve.classType, curve.attribute.c_str(), curve.script.Dereference(), bound))
            WriteFloat(bound, curve.curve.EvaluateClamp(wrapped));
    }
}

void AnimationClip_SampleAnimation(ScriptingObject* self, ScriptingObject* gameObject, float time)
{
    AnimationClip* clip = ScriptingWrapperToNativeOrThrow<AnimationClip>(self);
    if (clip == nullptr)
        return;
    GameObject* target = ScriptingWrapperToNativeOrThrow<GameObject>(gameObject);
    if (target == nullptr)
        return;
    // Both the clip and the target must unwrap; otherwise sampling is silently skipped.
    SampleClipOnGameObject(*clip, *target, time);
}

void AnimationClip_Internal_CreateAnimationClip(ScriptingObject* self)
{
    // The clip is reset to defaults and tied to the calling script object before AwakeFromLoad
    // runs in create-from-code mode.
    AnimationClip* clip = NewObject<AnimationClip>(kMemBaseObject);
    clip->Reset();
    ScriptingBindWrapper(self, clip);
    clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

float AnimationClip_get_length(ScriptingObject* self)
{
    AnimationClip* clip = ScriptingWrapperToNativeOrThrow<AnimationClip>(self);
    // The getters below read back zero or false when the wrapper has no clip.
    return clip != nullptr ? clip->GetLength() : 0.0f;
}

float AnimationClip_get_frameRate(ScriptingObject* self)
{
    AnimationClip* clip = ScriptingWrapperToNativeOrThrow<AnimationClip>(self);
    return clip != nullptr ? clip->GetSampleRate() : 0.0f;
}

int32_t AnimationClip_get_wrapMode(ScriptingObject* self)
{
    AnimationClip* clip = ScriptingWrapperToNativeOrThrow<AnimationClip>(self);
    return clip != nullptr ? clip->GetWrapMode() : 0;
}

void AnimationClip_set_wrapMode(ScriptingObject* self, int32_t mode)
{
    if (AnimationClip* clip = ScriptingWrapperToNativeOrThrow<AnimationClip>(self))
        clip->SetWrapMode(mode);
}

ScriptingBool AnimationClip_get_legacy(ScriptingObject* self)
{
    AnimationClip* clip = ScriptingWrapperToNativeOrThrow<AnimationClip>(self);
    return ScriptingBoolFromNative(clip != nullptr && clip->IsLegacy());
}

ScriptingBool AnimationClip_get_empty(ScriptingObject* self)
{
    AnimationClip* clip = ScriptingWrapperToNativeOrThrow<AnimationClip>(self);
    return ScriptingBoolFromNative(clip != nullptr && clip->IsEmpty());
}

ScriptingBool AnimationClip_get_hasRootMotion(ScriptingObject* self)
{
    AnimationClip* clip = ScriptingWrapperToNativeOrThrow<AnimationClip>(self);
    // Clips without a muscle clip report no root motion.
    if (clip == nullptr || !clip->HasMuscleClip())
        return 0;
    const int32_t* index = clip->GetMuscleClip()->m_IndexArray;
    bool motion = false;
    bool rootValues = false;
    // Entries 0–6 of the index array and entries 7–13 are scanned separately, and any non-negative
    // entry in either set makes the result true; later entries are never read.
    for (int i = 0; i < 7; ++i)
        motion = motion || index[i] >= 0;
    for (int i = 7; i < 14; ++i)
        rootValues = rootValues || index[i] >= 0;
    return ScriptingBoolFromNative(motion || rootValues);
}

ScriptingBool Motion_get_isLooping(ScriptingObject* self)
{
    Motion* motion = ScriptingWrapperToNativeOrThrow<Motion>(self);
    return ScriptingBoolFromNative(motion != nullptr && motion->IsLooping());
}
}

// Returns the cached wrapper while the state's GC handle still holds a live object. Otherwise it
// creates an instance of the AnimationState script class, stores the native pointer in it, and
// takes a strong handle so later calls return that same object. It yields null for a null state,
// an unregistered class or a failed allocation.
ScriptingObject* AnimationStateWrapperFor(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    ScriptingGCHandle& handle = state->GetScriptHandle();
    if (ScriptingObject* live = ScriptingGCHandleGetObject(handle))
        return live;
    ScriptingClass* klass = GetAnimationModuleScriptingClasses().animationState;
    if (klass == nullptr)
        return nullptr;
    ScriptingObject* wrapper = ScriptingObjectNew(klass);
    if (wrapper == nullptr)
        return nullptr;
    // The cached pointer is set before the handle is acquired, so the wrapper already reaches its
    // state when it is first returned.
    ScriptingWrapperSetCachedPtr(wrapper, state);
    handle.AcquireStrong(wrapper);
    return wrapper;
}

// Each registrar links a "Class::member" script name to one function above. The header declares
// one Register_ function for each of these lines.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_get_clip, "MiruxEngine.Animation::get_clip", Animation_get_clip)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_set_clip, "MiruxEngine.Animation::set_clip", Animation_set_clip)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_get_playAutomatically, "MiruxEngine.Animation::get_playAutomatically", Animation_get_playAutomatically)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_set_playAutomatically, "MiruxEngine.Animation::set_playAutomatically", Animation_set_playAutomatically)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_INTERNAL_CALL_Stop, "MiruxEngine.Animation::INTERNAL_CALL_Stop", Animation_INTERNAL_CALL_Stop)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_Internal_StopByName, "MiruxEngine.Animation::Internal_StopByName", Animation_Internal_StopByName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_INTERNAL_CALL_Sample, "MiruxEngine.Animation::INTERNAL_CALL_Sample", Animation_INTERNAL_CALL_Sample)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_get_isPlaying, "MiruxEngine.Animation::get_isPlaying", Animation_get_isPlaying)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_IsPlaying, "MiruxEngine.Animation::IsPlaying", Animation_IsPlaying)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_Play, "MiruxEngine.Animation::Play", Animation_Play)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_Blend, "MiruxEngine.Animation::Blend", Animation_Blend)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_AddClip, "MiruxEngine.Animation::AddClip", Animation_AddClip)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_PlayDefaultAnimation, "MiruxEngine.Animation::PlayDefaultAnimation", Animation_PlayDefaultAnimation)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_GetState, "MiruxEngine.Animation::GetState", Animation_GetState)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_GetStateAtIndex, "MiruxEngine.Animation::GetStateAtIndex", Animation_GetStateAtIndex)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Animation_GetStateCount, "MiruxEngine.Animation::GetStateCount", Animation_GetStateCount)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_set_enabled, "MiruxEngine.AnimationState::set_enabled", AnimationState_set_enabled)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_set_weight, "MiruxEngine.AnimationState::set_weight", AnimationState_set_weight)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_set_wrapMode, "MiruxEngine.AnimationState::set_wrapMode", AnimationState_set_wrapMode)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_get_time, "MiruxEngine.AnimationState::get_time", AnimationState_get_time)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_set_time, "MiruxEngine.AnimationState::set_time", AnimationState_set_time)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_get_normalizedTime, "MiruxEngine.AnimationState::get_normalizedTime", AnimationState_get_normalizedTime)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_set_normalizedTime, "MiruxEngine.AnimationState::set_normalizedTime", AnimationState_set_normalizedTime)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_get_speed, "MiruxEngine.AnimationState::get_speed", AnimationState_get_speed)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_set_speed, "MiruxEngine.AnimationState::set_speed", AnimationState_set_speed)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_get_normalizedSpeed, "MiruxEngine.AnimationState::get_normalizedSpeed", AnimationState_get_normalizedSpeed)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_set_normalizedSpeed, "MiruxEngine.AnimationState::set_normalizedSpeed", AnimationState_set_normalizedSpeed)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_get_length, "MiruxEngine.AnimationState::get_length", AnimationState_get_length)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_get_clip, "MiruxEngine.AnimationState::get_clip", AnimationState_get_clip)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_get_name, "MiruxEngine.AnimationState::get_name", AnimationState_get_name)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationState_set_blendMode, "MiruxEngine.AnimationState::set_blendMode", AnimationState_set_blendMode)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationClip_SampleAnimation, "MiruxEngine.AnimationClip::SampleAnimation", AnimationClip_SampleAnimation)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationClip_Internal_CreateAnimationClip, "MiruxEngine.AnimationClip::Internal_CreateAnimationClip", AnimationClip_Internal_CreateAnimationClip)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationClip_get_length, "MiruxEngine.AnimationClip::get_length", AnimationClip_get_length)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationClip_get_frameRate, "MiruxEngine.AnimationClip::get_frameRate", AnimationClip_get_frameRate)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationClip_get_wrapMode, "MiruxEngine.AnimationClip::get_wrapMode", AnimationClip_get_wrapMode)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationClip_set_wrapMode, "MiruxEngine.AnimationClip::set_wrapMode", AnimationClip_set_wrapMode)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationClip_get_legacy, "MiruxEngine.AnimationClip::get_legacy", AnimationClip_get_legacy)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationClip_get_empty, "MiruxEngine.AnimationClip::get_empty", AnimationClip_get_empty)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AnimationClip_get_hasRootMotion, "MiruxEngine.AnimationClip::get_hasRootMotion", AnimationClip_get_hasRootMotion)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Motion_get_isLooping, "MiruxEngine.Motion::get_isLooping", Motion_get_isLooping)

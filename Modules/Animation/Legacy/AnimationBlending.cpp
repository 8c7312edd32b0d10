// Blending and writing of the legacy Animation component's sampled curves.
#include <cmath>
#include <memory>
#include <vector>

#include "Modules/Animation/Legacy/Animation.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Weights at or below this count as off; in LayerWeights, a total at or below it zeroes every
// weight.
const float kBlendWeightEpsilon = 0.0001f;
const float kBlendDegreesToRadians = 0.017453292f;
// A blended quaternion shorter than this cannot be normalised meaningfully and is replaced by
// identity.
const float kBlendMinimumRotationLength = 0.00001f;
// The interest bit of transform changes physics listens to.
const uint32_t kBlendPhysicsInterest = 64;

// Blend mode 0 states are mixed by weight; StateIsAdditive picks mode 1, so a state belongs to at
// most one of the two passes.
bool StateTakesPart(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kBlendWeightEpsilon && state.GetBlendMode() == 0;
}

bool StateIsAdditive(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kBlendWeightEpsilon && state.GetBlendMode() == 1;
}

// Bound-curve tables are untyped. The bound kind decides which curve type each pointer is cast to,
// so the kind and the stored curve must match.
Vector3f SampleVector(const void* curve, float time)
{
    return static_cast<const AnimationCurveVector3*>(curve)->EvaluateClamp(time);
}

Quaternionf SampleRotation(int32_t kind, const void* curve, float time)
{
    if (kind == kBoundCurveLocalEuler)
        return EulerToQuaternion(SampleVector(curve, time) * kBlendDegreesToRadians, kOrderZXY);
    return static_cast<const AnimationCurveQuaternion*>(curve)->EvaluateClamp(time);
}

float SampleScalar(const void* curve, float time)
{
    return static_cast<const AnimationCurve*>(curve)->EvaluateClamp(time);
}

// The first key is the reference pose for additive rotation, so the curve must have at least one
// key.
Quaternionf FirstKeyRotation(int32_t kind, const void* curve)
{
    if (kind == kBoundCurveLocalEuler)
    {
        const AnimationCurveVector3& euler = *static_cast<const AnimationCurveVector3*>(curve);
        return EulerToQuaternion(euler.GetKey(0).value * kBlendDegreesToRadians, kOrderZXY);
    }
    return static_cast<const AnimationCurveQuaternion*>(curve)->GetKey(0).value;
}

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length < kBlendMinimumRotationLength ? Quaternionf::identity : q / length;
}

// Normalised layered weights: the highest layer takes what it weighs, lower
// layers share what it leaves, and the sum is always 1.
void LayerWeights(AnimationState* const* states, const bool* contributes, size_t count, float* weights)
{
    float remaining = 1.0f;
    size_t i = 0;
    while (i < count)
    {
        // One group: the contributing states of a run of one layer.
        size_t end = i;
        float sum = 0.0f;
        do
        {
            if (contributes[end])
                sum += states[end]->GetWeight();
            ++end;
        } while (end < count && states[end]->GetLayer() == states[end - 1]->GetLayer());
        // A run summing above 1 is scaled down to fit: weights 1.5 and 0.5 become 0.75 and 0.25. A
        // run summing below 1 keeps its raw weights.
        const float scale = remaining / std::max(sum, 1.0f);
        // The run takes sum times what was left; a sum of 1 or more leaves nothing for later runs,
        // and the negative remainder is clamped to 0.
        remaining = remaining - sum * remaining;
        if (!(remaining > 0.0f))
            remaining = 0.0f;
        for (size_t k = i; k < end; ++k)
            weights[k] = contributes[k] ? states[k]->GetWeight() * scale : 0.0f;
        i = end;
    }
    float total = 0.0f;
    for (size_t k = 0; k < count; ++k)
        total += weights[k];
    // The final pass rescales the weights to total 1. If almost nothing contributed, every weight
    // becomes 0 instead of dividing by a tiny total.
    const float factor = total > kBlendWeightEpsilon ? 1.0f / total : 0.0f;
    for (size_t k = 0; k < count; ++k)
        weights[k] *= factor;
}

// The mix of one bound curve over the states that have a curve for it.
struct BlendAccumulator
{
    Vector3f vector = Vector3f(0.0f, 0.0f, 0.0f);
    // The rotation sum starts as the zero quaternion, so the first sample's dot product is 0 and
    // is added with a positive weight.
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    float scalar = 0.0f;

    void Add(int32_t kind, const void* curve, float time, float weight)
    {
        if (kind == kBoundCurveLocalPosition || kind == kBoundCurveLocalScale)
            vector = vector + SampleVector(curve, time) * weight;
        else if (kind == kBoundCurveLocalRotation || kind == kBoundCurveLocalEuler)
        {
            const Quaternionf sample = SampleRotation(kind, curve, time);
            // A sample in the opposite hemisphere to the running sum is added negated, so q and -q
            // reinforce each other instead of cancelling.
            rotation = rotation + sample * (Dot(rotation, sample) < 0.0f ? -weight : weight);
        }
        else
            scalar += SampleScalar(curve, time) * weight;
    }
};

// Writes bypass change notification; NotifyAffectedTransforms sends one notification per root
// afterwards.
void WriteBlended(const BoundCurve& bound, const BlendAccumulator& mix, uint64_t interest)
{
    Transform* transform = static_cast<Transform*>(bound.target);
    switch (bound.kind)
    {
    case kBoundCurveLocalPosition:
        transform->SetLocalPositionWithoutNotification(mix.vector, interest);
        break;
    case kBoundCurveLocalScale:
        transform->SetLocalScaleWithoutNotification(mix.vector, interest);
        break;
    case kBoundCurveLocalRotation:
    case kBoundCurveLocalEuler:
        transform->SetLocalRotationWithoutNotification(NormalizedOrIdentity(mix.rotation), interest);
        break;
    default:
        WriteFloat(bound, mix.scalar);
        break;
    }
}
}

// Collects the normal-mode states that take part into the fixed active array and gives each bound
// curve a bitmask of the active states with a curve for it. Returns false, leaving the count and
// masks untouched, once more than kMaxActiveStates states take part.
bool Animation::SelectActiveStates()
{
    int32_t count = 0;
    bool changed = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!StateTakesPart(*state))
            continue;
        if (count == kMaxActiveStates)
            return false;
        changed = changed || m_ActiveStates[count] != state;
        m_ActiveStates[count++] = state;
    }
    // An unchanged list keeps the existing masks, so they are rebuilt only when the set or order
    // of states changes.
    if (!changed && count == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = count;
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        uint32_t mask = 0;
        for (int32_t k = 0; k < count; ++k)
        {
            const void** table = m_ActiveStates[k]->GetBoundCurves();
            if (table != nullptr && table[i] != nullptr)
                mask |= 1u << k;
        }
        m_BoundCurves[i].stateMask = mask;
    }
    return true;
}

// Relies on masks that SelectActiveStates built for the current active list. Consecutive curves
// with the same mask reuse one weight computation; layer weights are recomputed only when the mask
// differs from the previous curve's.
void Animation::SampleFast()
{
    const uint64_t interest = m_AnimatePhysics ? kBlendPhysicsInterest : 0;
    float weights[kMaxActiveStates];
    bool contributes[kMaxActiveStates];
    uint32_t weightsMask = 0;
    bool haveWeights = false;
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const BoundCurve& bound = m_BoundCurves[i];
        if (bound.stateMask == 0 || bound.kind == kBoundCurveUnbound)
            continue;
        if (!haveWeights || bound.stateMask != weightsMask)
        {
            for (int32_t k = 0; k < m_ActiveStateCount; ++k)
                contributes[k] = (bound.stateMask & (1u << k)) != 0;
            LayerWeights(m_ActiveStates, contributes, size_t(m_ActiveStateCount), weights);
            weightsMask = bound.stateMask;
            haveWeights = true;
        }
        BlendAccumulator mix;
        for (int32_t k = 0; k < m_ActiveStateCount; ++k)
        {
            if ((bound.stateMask & (1u << k)) != 0)
                mix.Add(bound.kind, m_ActiveStates[k]->GetBoundCurves()[i], m_ActiveStates[k]->GetWrappedTime(), weights[k]);
        }
        WriteBlended(bound, mix, interest);
    }
}

void Animation::SampleGeneral()
{
    const uint64_t interest = m_AnimatePhysics ? kBlendPhysicsInterest : 0;
    const size_t count = m_AnimationStates.size();
    std::vector<float> weights(count);
    std::unique_ptr<bool[]> contributes(new bool[count]);
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const BoundCurve& bound = m_BoundCurves[i];
        // Unlike SampleFast, this recomputes layer weights for every curve over all states, using
        // heap arrays sized to the state count, so it has no fixed limit on states.
        if (bound.kind <= kBoundCurveUnbound)
            continue;
        for (size_t s = 0; s < count; ++s)
        {
            const void** table = m_AnimationStates[s]->GetBoundCurves();
            contributes[s] = StateTakesPart(*m_AnimationStates[s]) && table != nullptr && table[i] != nullptr;
        }
        LayerWeights(m_AnimationStates.data(), contributes.get(), count, weights.data());
        BlendAccumulator mix;
        bool added = false;
        for (size_t s = 0; s < count; ++s)
        {
            // States whose normalised share falls to the epsilon or below are skipped; a curve
            // with no remaining state is left as it was.
            if (!contributes[s] || !(weights[s] > kBlendWeightEpsilon))
                continue;
            mix.Add(bound.kind, m_AnimationStates[s]->GetBoundCurves()[i], m_AnimationStates[s]->GetWrappedTime(), weights[s]);
            added = true;
        }
        if (added)
            WriteBlended(bound, mix, interest);
    }
}

// Applies additive states on top of the values already on the transforms, so it must run after the
// normal blend. Each state's raw weight, clamped to [0,1], is used without any layer
// normalisation.
void Animation::SampleAdditive()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : m_AnimationStates)
    {
        if (StateIsAdditive(*state))
            additive.push_back(state);
    }
    if (additive.empty())
        return;
    const uint64_t interest = m_AnimatePhysics ? kBlendPhysicsInterest : 0;
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const BoundCurve& bound = m_BoundCurves[i];
        // Only transform kinds from LocalPosition through LocalEuler are handled here; float
        // curves get no additive pass.
        if (bound.kind < kBoundCurveLocalPosition || bound.kind > kBoundCurveLocalEuler)
            continue;
        Transform* transform = static_cast<Transform*>(bound.target);
        bool added = false;
        if (bound.kind == kBoundCurveLocalPosition || bound.kind == kBoundCurveLocalScale)
        {
            Vector3f value = bound.kind == kBoundCurveLocalPosition ? transform->GetLocalPosition() : transform->GetLocalScale();
            for (AnimationState* state : additive)
            {
                const void** table = state->GetBoundCurves();
                if (table == nullptr || table[i] == nullptr)
                    continue;
                const AnimationCurveVector3& curve = *static_cast<const AnimationCurveVector3*>(table[i]);
                const float w = std::min(1.0f, std::max(0.0f, state->GetWeight()));
                // Adds the offset from the first key: first key y=1, sample y=3 and weight 0.5 add
                // 1, so current y=0 becomes 1.
                value = value + (curve.EvaluateClamp(state->GetWrappedTime()) - curve.GetKey(0).value) * w;
                added = true;
            }
            if (added && bound.kind == kBoundCurveLocalPosition)
                transform->SetLocalPositionWithoutNotification(value, interest);
            else if (added)
                transform->SetLocalScaleWithoutNotification(value, interest);
            continue;
        }
        Quaternionf q = transform->GetLocalRotation();
        for (AnimationState* state : additive)
        {
            const void** table = state->GetBoundCurves();
            if (table == nullptr || table[i] == nullptr)
                continue;
            const float w = std::min(1.0f, std::max(0.0f, state->GetWeight()));
            const Quaternionf s = SampleRotation(bound.kind, table[i], state->GetWrappedTime());
            const Quaternionf r = FirstKeyRotation(bound.kind, table[i]);
            // The delta from the first key to the sample is flipped to w ≥ 0, then scaled by
            // blending its components toward identity. Weight 0 gives identity, and weight 1 gives
            // the full delta.
            Quaternionf d = Conjugate(r) * s;
            if (d.w < 0.0f)
                d = d * -1.0f;
            Quaternionf scaled(w * d.x, w * d.y, w * d.z, w * (d.w - 1.0f) + 1.0f);
            // Each additive delta is multiplied onto the right of the current rotation in state
            // order.
            q = q * NormalizedOrIdentity(scaled);
            added = true;
        }
        if (added)
            transform->SetLocalRotationWithoutNotification(NormalizedOrIdentity(q), interest);
    }
}

void Animation::NotifyAffectedTransforms()
{
    // One notification per affected root, carrying the animated channel bits plus the physics bit
    // when physics is animated, covers all the WithoutNotification writes above.
    const uint32_t flags = uint32_t(m_AnimatedTransformChannels) | (m_AnimatePhysics ? kBlendPhysicsInterest : 0u);
    for (Transform* transform : m_AffectedRootTransforms)
        transform->SendTransformChanged(flags);
}

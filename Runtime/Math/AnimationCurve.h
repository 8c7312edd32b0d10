// Keyframed curves: a list of keys sorted by strictly increasing time, each
// with a value and an incoming and outgoing slope, evaluated as a cubic
// Hermite spline between neighbouring keys. One template serves float
// (AnimationCurve), Vector3f (AnimationCurveVector3) and Quaternionf
// (AnimationCurveQuaternion). A slope component of +infinity (never
// -infinity) makes the segment it bounds stepped: it holds the left value.
//
// Evaluation remembers the cubic coefficients of the last segment in a Cache,
// with the wrap modes before the first and after the last key folded into
// the cached interval, so steadily increasing times mostly cost three
// multiply-adds. Wrap modes are stored as InternalWrapMode; the script API's
// numbers convert through SetPreInfinity / GetPreInfinity.
//
// Threading: no lock. Evaluate and EvaluateClamp write the cache they use;
// threads evaluating one curve at once pass a cache each, and nobody changes
// the keys meanwhile. A caller's cache belongs to the keys it was filled
// from: after they change, reset it (Cache::Invalidate) before reusing it.
//
// Limits: the cached path treats segments shorter than 0.0001 s as 0.0001 s
// long; the uncached path uses the true length. Refusals come back as return
// values (AddKey -1, GetSubCurve false); only a key index outside the curve
// given to RemoveKeys or RecalculateSplineSlope is logged, and ignored.
//
//   AnimationCurve curve;
//   curve.AddKey(Keyframe(0.0f, 0.0f));
//   curve.AddKey(Keyframe(1.0f, 2.0f));
//   curve.SetPostInfinity(2);                 // script "loop"
//   float v = curve.Evaluate(1.25f);          // same as at 0.25
//
// Serialization: the Transfer templates below use only the pass interface,
// so this room needs no serialization library; a caller that runs a pass
// over a Vector3f or Quaternionf curve includes
// Runtime/Serialize/MathSerializeTraits.h.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"

// Component access for the value types a curve holds.
template<class T>
struct AnimationCurveValueTraits;

template<>
struct AnimationCurveValueTraits<float>
{
    static constexpr int kComponentCount = 1;
    // A stepped component makes only itself constant.
    static constexpr bool kStepsAsWhole = false;
    static float& Component(float& v, int) { return v; }
    static float Component(const float& v, int) { return v; }
    static float Zero() { return 0.0f; }
};

template<>
struct AnimationCurveValueTraits<Vector3f>
{
    static constexpr int kComponentCount = 3;
    static constexpr bool kStepsAsWhole = false;
    static float& Component(Vector3f& v, int i) { return v[i]; }
    static float Component(const Vector3f& v, int i) { return v[i]; }
    static Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};

template<>
struct AnimationCurveValueTraits<Quaternionf>
{
    static constexpr int kComponentCount = 4;
    // Holding some components of a rotation and not others would tear it.
    static constexpr bool kStepsAsWhole = true;
    static float& Component(Quaternionf& v, int i) { return v[i]; }
    static float Component(const Quaternionf& v, int i) { return v[i]; }
    // Not the identity: slopes and coefficients start at nothing.
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl()
        : time(0.0f), value(AnimationCurveValueTraits<T>::Zero()), inSlope(AnimationCurveValueTraits<T>::Zero()),
          outSlope(AnimationCurveValueTraits<T>::Zero())
    {
    }
    KeyframeTpl(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(AnimationCurveValueTraits<T>::Zero()), outSlope(AnimationCurveValueTraits<T>::Zero())
    {
    }
    KeyframeTpl(float inTime, const T& inValue, const T& inInSlope, const T& inOutSlope)
        : time(inTime), value(inValue), inSlope(inInSlope), outSlope(inOutSlope)
    {
    }

    static const char* GetTypeString() { return "Keyframe"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

typedef KeyframeTpl<float> Keyframe;

// How a curve continues outside its keys. kWrapDefault is what the script
// value 0 becomes; every evaluation treats it as repeat.
enum InternalWrapMode : int32_t
{
    kInternalWrapPingPong = 0,
    kInternalWrapRepeat = 1,
    kInternalWrapClamp = 2,
    kInternalWrapDefault = 3,
};

// Script-side wrap values to and from the stored mode.
InternalWrapMode WrapModeToInternal(int scriptWrapMode);
int WrapModeFromInternal(int internalWrapMode);

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;

    // The cubic of one segment: value = ((a·x + b)·x + c)·x + d, x = t − time,
    // for time ≤ t < timeEnd (absolute, already shifted by any wrap offset).
    struct Cache
    {
        int32_t index;
        float time;
        float timeEnd;
        T coeff[4];

        Cache() { Invalidate(); }
        // No time falls inside an invalid cache.
        void Invalidate()
        {
            index = 0;
            time = std::numeric_limits<float>::infinity();
            timeEnd = -std::numeric_limits<float>::infinity();
            for (T& c : coeff)
                c = AnimationCurveValueTraits<T>::Zero();
        }
    };

    AnimationCurveTpl() : m_PreInfinity(kInternalWrapClamp), m_PostInfinity(kInternalWrapClamp), m_RotationOrder(4) {}

    static const char* GetTypeString() { return "AnimationCurve"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Curve, "m_Curve");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(m_RotationOrder, "m_RotationOrder");
        if (transfer.IsReading())
            InvalidateCache();
    }

    // Value with the wrap modes (float curves only); null `cache` means the
    // curve's own evaluation cache.
    float Evaluate(float time, Cache* cache = nullptr) const;
    // Value with the curve clamped at both ends; null `cache` means the
    // curve's own clamp cache. A curve without keys gives zero.
    T EvaluateClamp(float time, Cache* cache = nullptr) const;
    // Wraps and evaluates without filling any cache (float curves only).
    float EvaluateWithoutCache(float time) const;
    // The time inside [first, last] that `time` maps to (float curves only).
    float WrapTime(float time) const;

    // Left and right key of the segment holding `time`, probing up to three
    // keys either side of cache.index first.
    void FindIndexForSampling(const Cache& cache, float time, int& lhs, int& rhs) const;
    // Fills `cache` for the segment between keys lhs and rhs, shifted by timeOffset.
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;
    void InvalidateCache()
    {
        m_EvaluationCache.Invalidate();
        m_ClampCache.Invalidate();
    }

    // (first key time, last key time); (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;

    int GetKeyCount() const { return int(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    // Changing a key this way leaves the caches to the caller (InvalidateCache).
    Keyframe& GetKey(int index) { return m_Curve[index]; }
    const dynamic_array<Keyframe>& GetKeys() const { return m_Curve; }

    // The index the key was inserted at; -1 when a key already has its time.
    int AddKey(const Keyframe& key);
    // Erases keys [first, last) (float curves only).
    void RemoveKeys(int first, int last);
    // All keys replaced by a copy of [begin, end) without its invalid keys.
    void Assign(const Keyframe* begin, const Keyframe* end);
    // Drops keys whose time or any value component is infinite or NaN.
    void RemoveInvalidKeys();

    // The segment's left key for first < time < last, else -1.
    int FindSegmentIndex(float time) const;
    // The key nearest `time` (the earlier one on a tie); -1 without keys.
    int FindClosestKeyIndex(float time) const;
    // [start, end] of this curve, shifted so that `start` becomes time 0.
    bool GetSubCurve(AnimationCurveTpl& out, float start, float end) const;
    // The key at `time` on the segment left–right that keeps its shape.
    static Keyframe InterpolateKeyframe(const Keyframe& left, const Keyframe& right, float time);

    // Closes the curve with a key at `time` repeating the first key.
    void AddLoopKey(float time);
    // Smooth slopes at `index` from its neighbours (wrapping at the ends);
    // bias -1..1 leans towards the previous or the next segment.
    void RecalculateSplineSlope(int index, float bias);
    // Flips the last rotation key onto the previous one's hemisphere
    // (quaternion curves only).
    void EnsureQuaternionContinuityOfLastKey();
    // Every segment becomes its chord (float curves only); caches untouched.
    void SetTangentsLinear();
    // Times multiplied, slopes divided by `factor` (float curves only).
    void ScaleTime(float factor);

    // Script-side wrap values.
    void SetPreInfinity(int scriptWrapMode);
    void SetPostInfinity(int scriptWrapMode);
    int GetPreInfinity() const { return WrapModeFromInternal(m_PreInfinity); }
    int GetPostInfinity() const { return WrapModeFromInternal(m_PostInfinity); }

    // Carried for the animation clips that own the curve; evaluation ignores it.
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

private:
    // Evaluation writes only the caches; a const curve still evaluates.
    mutable Cache m_EvaluationCache;
    mutable Cache m_ClampCache;
    dynamic_array<Keyframe> m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVector3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuaternion;

// Members that exist for one instance only (defined in AnimationCurve.cpp).
template<> float AnimationCurveTpl<float>::Evaluate(float time, Cache* cache) const;
template<> float AnimationCurveTpl<float>::EvaluateWithoutCache(float time) const;
template<> float AnimationCurveTpl<float>::WrapTime(float time) const;
template<> void AnimationCurveTpl<float>::RemoveKeys(int first, int last);
template<> void AnimationCurveTpl<float>::SetTangentsLinear();
template<> void AnimationCurveTpl<float>::ScaleTime(float factor);
template<> void AnimationCurveTpl<Quaternionf>::EnsureQuaternionContinuityOfLastKey();

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

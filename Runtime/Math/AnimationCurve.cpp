/*
 * Evaluates and edits keyframed Hermite curves. Evaluate and EvaluateClamp first test whether the
 * time lies in the cached interval. If it does not, FindIndexForSampling finds the segment, using
 * the cached key index as a hint. CalculateCacheData then turns that segment into cubic
 * coefficients, and CurveCubic computes the value. Wrap modes work in two ways: repeat folds the
 * time into the key range and shifts the cached interval by the fold offset, while clamp stores a
 * constant cubic. Most key edits invalidate both member caches. The three value types are
 * instantiated explicitly at the end.
 */
#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr float kCurveInfinity = std::numeric_limits<float>::infinity();
// The cached cubic would divide by the cube of a vanishing segment length.
constexpr float kCurveMinSegmentLength = 0.0001f;
// The clamp-before-start cache reaches this far back from the time that filled it.
constexpr float kCurveClampCacheBackReach = 1000.0f;

// Only +infinity steps; -infinity is an ordinary (huge) slope.
inline bool CurveIsStepSlope(float slope)
{
    // Steps are detected by exact comparison, so a large finite slope still gives a smooth
    // segment.
    return slope == kCurveInfinity;
}

template<class T>
inline T CurveCubic(const typename AnimationCurveTpl<T>::Cache& cache, float time)
{
    // x is measured from the cached segment start, which already includes any wrap offset, so a
    // wrapped cache matches unwrapped times.
    const float x = time - cache.time;
    return ((cache.coeff[0] * x + cache.coeff[1]) * x + cache.coeff[2]) * x + cache.coeff[3];
}

template<class T>
inline void CurveSetConstantCache(typename AnimationCurveTpl<T>::Cache& cache, int index, float start, float end, const T& value)
{
    // Zeroing the first three coefficients makes CurveCubic return `value` for every time in
    // [start, end), even times before `start`.
    cache.index = index;
    cache.time = start;
    cache.timeEnd = end;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = AnimationCurveValueTraits<T>::Zero();
    cache.coeff[3] = value;
}

// first + the positive remainder of (time − first) by range.
inline float CurveRepeatTime(float time, float first, float range)
{
    // For example, time 2.5, first 0 and range 1 give 0.5. Time -0.25 gives floor(-0.25) = -1, so
    // the result is -0.25 + 1 = 0.75, which lies inside the range.
    const float offset = time - first;
    return first + (offset - range * std::floor(offset / range));
}

template<class T>
bool CurveValueIsFinite(const T& value)
{
    for (int i = 0; i < AnimationCurveValueTraits<T>::kComponentCount; ++i)
    {
        if (!IsFinite(AnimationCurveValueTraits<T>::Component(value, i)))
            return false;
    }
    return true;
}

inline float CurveHermite(float s, float y1, float t1, float t2, float y2)
{
    // s runs from 0 to 1 across the segment, and t1 and t2 are slopes already multiplied by the
    // segment length. At s=0 only the y1 term survives, and at s=1 only the y2 term survives.
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * y1 + (s3 - 2.0f * s2 + s) * t1 + (s3 - s2) * t2 + (3.0f * s2 - 2.0f * s3) * y2;
}
}

InternalWrapMode WrapModeToInternal(int scriptWrapMode)
{
    // Only 0, 2 and 4 have their own modes; any other script value clamps.
    switch (scriptWrapMode)
    {
    case 0: return kInternalWrapDefault;
    case 2: return kInternalWrapRepeat;
    case 4: return kInternalWrapPingPong;
    default: return kInternalWrapClamp;
    }
}

int WrapModeFromInternal(int internalWrapMode)
{
    // Clamp and any unknown value report 8, so script 1 round-trips to 8.
    switch (internalWrapMode)
    {
    case kInternalWrapPingPong: return 4;
    case kInternalWrapRepeat: return 2;
    case kInternalWrapDefault: return 0;
    default: return 8;
    }
}

// ---------------------------------------------------------------------------
// Evaluation

template<>
float AnimationCurveTpl<float>::Evaluate(float time, Cache* cache) const
{
    Cache& c = cache != nullptr ? *cache : m_EvaluationCache;
    const int count = GetKeyCount();
    // A single key is constant, and this is checked before the cache so a stale cache cannot
    // override it.
    if (count == 1)
        return m_Curve[0].value;
    if (c.time <= time && time < c.timeEnd)
        return CurveCubic<float>(c, time);
    if (count == 0)
        return 0.0f;

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    // Without finite end times, no segment or wrap can be computed.
    if (!IsFinite(first) || !IsFinite(last))
        return 0.0f;

    int lhs, rhs;
    if (time >= last)
    {
        if (m_PostInfinity == kInternalWrapRepeat)
        {
            // Repeat folds the time into the key range. The Clamp guards against rounding that
            // lands just outside it. The cache is then shifted by the fold distance, so later
            // times in the same lap hit it. For keys at 0 and 1, time 1.25 gives wrapped 0.25, and
            // the cached segment becomes [1.0, 2.0).
            const float wrapped = Clamp(CurveRepeatTime(time, first, last - first), first, last);
            FindIndexForSampling(c, wrapped, lhs, rhs);
            CalculateCacheData(c, lhs, rhs, time - wrapped);
            return CurveCubic<float>(c, time);
        }
        if (m_PostInfinity == kInternalWrapClamp)
        {
            // Clamp caches the last value from the last key to +infinity, so every later time hits
            // this cache.
            CurveSetConstantCache<float>(c, count - 1, last, kCurveInfinity, m_Curve[count - 1].value);
            return c.coeff[3];
        }
        // Ping-pong and the default mode are not cached here; they go through WrapTime instead.
        return EvaluateWithoutCache(time);
    }
    if (time >= first)
    {
        FindIndexForSampling(c, time, lhs, rhs);
        CalculateCacheData(c, lhs, rhs, 0.0f);
        return CurveCubic<float>(c, time);
    }
    if (m_PreInfinity == kInternalWrapRepeat)
    {
        const float wrapped = CurveRepeatTime(time, first, last - first);
        FindIndexForSampling(c, wrapped, lhs, rhs);
        CalculateCacheData(c, lhs, rhs, time - wrapped);
        return CurveCubic<float>(c, time);
    }
    if (m_PreInfinity == kInternalWrapClamp)
    {
        // The constant cache spans 1000 s back from this time up to the first key, so any earlier
        // time within that reach hits the cache.
        CurveSetConstantCache<float>(c, 0, time - kCurveClampCacheBackReach, first, m_Curve[0].value);
        return c.coeff[3];
    }
    return EvaluateWithoutCache(time);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClamp(float time, Cache* cache) const
{
    // This uses its own member cache, so mixing wrapped and clamped evaluation on one curve does
    // not evict either cache.
    Cache& c = cache != nullptr ? *cache : m_ClampCache;
    const int count = GetKeyCount();
    if (count == 1)
        return m_Curve[0].value;
    if (c.time <= time && time < c.timeEnd)
        return CurveCubic<T>(c, time);
    if (count == 0)
        return AnimationCurveValueTraits<T>::Zero();

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    // The comparison is strict, unlike Evaluate. A time exactly on the last key therefore goes
    // through segment lookup.
    if (time > last)
    {
        CurveSetConstantCache<T>(c, count - 1, last, kCurveInfinity, m_Curve[count - 1].value);
    }
    else if (time < first)
    {
        CurveSetConstantCache<T>(c, 0, time - kCurveClampCacheBackReach, first, m_Curve[0].value);
    }
    else
    {
        int lhs, rhs;
        FindIndexForSampling(c, time, lhs, rhs);
        CalculateCacheData(c, lhs, rhs, 0.0f);
    }
    // Every branch has just refilled the cache, and constant caches give the end value through
    // their zeroed cubic terms.
    return CurveCubic<T>(c, time);
}

template<>
float AnimationCurveTpl<float>::EvaluateWithoutCache(float time) const
{
    const int count = GetKeyCount();
    if (count == 0)
        return 0.0f;
    if (count == 1)
        return m_Curve[0].value;

    const float wrapped = WrapTime(time);
    int lhs, rhs;
    // The member cache is read only as a search hint and is never written here.
    FindIndexForSampling(m_EvaluationCache, wrapped, lhs, rhs);
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    if (CurveIsStepSlope(left.outSlope) || CurveIsStepSlope(right.inSlope))
        return left.value;

    const float dx = right.time - left.time;
    float s = 0.0f, t1 = 0.0f, t2 = 0.0f;
    // A zero-length segment keeps s at 0, so the result is the left value.
    if (dx != 0.0f)
    {
        // Normalising to s and scaling the slopes by dx puts the segment into Hermite's unit
        // interval.
        s = (wrapped - left.time) / dx;
        t1 = dx * left.outSlope;
        t2 = dx * right.inSlope;
    }
    return CurveHermite(s, left.value, t1, t2, right.value);
}

template<>
float AnimationCurveTpl<float>::WrapTime(float time) const
{
    const int count = GetKeyCount();
    // With no keys, the time is returned unchanged.
    if (count == 0)
        return time;
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    const float range = last - first;

    int mode;
    if (time < first)
        mode = m_PreInfinity;
    else if (time > last)
        mode = m_PostInfinity;
    else
        return time;

    if (mode == kInternalWrapClamp)
        return time < first ? first : last;
    // Time is folded into twice the range and mirrored. For first 0 and range 1, time 1.25 gives c
    // = 0.25 and a result of 0.75. Time 2.25 gives c = -0.75 and a result of 0.25.
    if (mode == kInternalWrapPingPong)
    {
        const float offset = time - first;
        const float c = offset - 2.0f * range * std::floor(offset / (2.0f * range)) - range;
        return first + (range - std::fabs(c));
    }
    // Repeat, default and any other mode value fold with repeat.
    return CurveRepeatTime(time, first, range);
}

template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float time, int& lhs, int& rhs) const
{
    const int count = GetKeyCount();
    const int hint = cache.index;
    // A cache filled from other keys may name a key this curve does not have.
    if (hint >= 0 && hint < count)
    {
        // When the time lies after the hinted key, up to three following keys are tried. For keys
        // at 0..4, hint 1 and time 2.5, the first probe fails at key 2 and the second succeeds at
        // key 3, giving lhs 2 and rhs 3.
        if (m_Curve[hint].time < time)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (hint + 1 + i < count && time < m_Curve[hint + 1 + i].time)
                {
                    lhs = hint + i;
                    rhs = std::min(lhs + 1, count - 1);
                    return;
                }
            }
        }
        else
        {
            // Otherwise the search walks back from the hint itself through two earlier keys,
            // looking for one at or before the time.
            for (int i = 0; i < 3; ++i)
            {
                if (hint - i >= 0 && m_Curve[hint - i].time <= time)
                {
                    lhs = hint - i;
                    rhs = std::min(lhs + 1, count - 1);
                    return;
                }
            }
        }
    }

    // As a fallback, a binary search finds the first key strictly later than the time.
    const Keyframe* after = std::upper_bound(m_Curve.begin(), m_Curve.end(), time,
        [](float t, const Keyframe& key) { return t < key.time; });
    // A time before the first key (rounding in a wrap, NaN) samples the first segment.
    lhs = std::max(int(after - m_Curve.begin()) - 1, 0);
    // At or past the last key, lhs and rhs both become the last index.
    rhs = std::min(lhs + 1, count - 1);
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    typedef AnimationCurveValueTraits<T> Traits;
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    // The interval is stored in absolute time, including the wrap offset, which is what the hit
    // test in Evaluate compares against.
    cache.time = left.time + timeOffset;
    cache.timeEnd = right.time + timeOffset;
    cache.index = lhs;

    const float dx = std::max(right.time - left.time, kCurveMinSegmentLength);
    const float dx2 = dx * dx;
    const float dx3 = dx2 * dx;

    bool wholeStepped = false;
    // For quaternions, one stepped component freezes all four.
    if (Traits::kStepsAsWhole)
    {
        for (int i = 0; i < Traits::kComponentCount; ++i)
        {
            if (CurveIsStepSlope(Traits::Component(left.outSlope, i)) || CurveIsStepSlope(Traits::Component(right.inSlope, i)))
                wholeStepped = true;
        }
    }

    for (int i = 0; i < Traits::kComponentCount; ++i)
    {
        const float m1 = Traits::Component(left.outSlope, i);
        const float m2 = Traits::Component(right.inSlope, i);
        const float y1 = Traits::Component(left.value, i);
        const float dy = Traits::Component(right.value, i) - y1;
        if (wholeStepped || CurveIsStepSlope(m1) || CurveIsStepSlope(m2))
        {
            Traits::Component(cache.coeff[0], i) = 0.0f;
            Traits::Component(cache.coeff[1], i) = 0.0f;
            Traits::Component(cache.coeff[2], i) = 0.0f;
        }
        else
        {
            // These are the Hermite coefficients expressed in seconds. For values 0 to 2 with zero
            // slopes and dx 1, a = -4, b = 6 and c = d = 0, so x = 0.5 gives -0.5 + 1.5 = 1.
            Traits::Component(cache.coeff[0], i) = (m1 * dx + m2 * dx - 2.0f * dy) / dx3;
            Traits::Component(cache.coeff[1], i) = (3.0f * dy - 2.0f * m1 * dx - m2 * dx) / dx2;
            Traits::Component(cache.coeff[2], i) = m1;
        }
        // The constant term is always the left value, so a stepped segment holds it.
        Traits::Component(cache.coeff[3], i) = y1;
    }
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // The inverted pair fails IsFinite checks, such as the one in GetSubCurve.
    if (m_Curve.empty())
        return std::make_pair(kCurveInfinity, -kCurveInfinity);
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

// ---------------------------------------------------------------------------
// Keys

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    // The caches are cleared even when the key is refused.
    InvalidateCache();
    const Keyframe* at = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
        [](const Keyframe& k, float t) { return k.time < t; });
    // An exact time match is refused, which keeps times strictly increasing.
    if (at != m_Curve.end() && at->time == key.time)
        return -1;
    const size_t index = size_t(at - m_Curve.begin());
    // Inserting at the lower bound keeps the keys sorted.
    m_Curve.insert(m_Curve.begin() + index, key);
    return int(index);
}

template<>
void AnimationCurveTpl<float>::RemoveKeys(int first, int last)
{
    // The range is half-open, so first == last erases nothing.
    if (first < 0 || last < first || last > GetKeyCount())
    {
        ErrorString("AnimationCurve: the key range to remove lies outside the curve.");
        return;
    }
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::Assign(const Keyframe* begin, const Keyframe* end)
{
    m_Curve.assign(begin, end);
    RemoveInvalidKeys();
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    // Surviving keys are compacted forward in their original order.
    size_t kept = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        if (IsFinite(m_Curve[i].time) && CurveValueIsFinite(m_Curve[i].value))
            m_Curve[kept++] = m_Curve[i];
    }
    m_Curve.resize_uninitialized(kept);
}

template<class T>
int AnimationCurveTpl<T>::FindSegmentIndex(float time) const
{
    const int count = GetKeyCount();
    // Times on or outside the end keys have no interior segment.
    if (count == 0 || time <= m_Curve[0].time || time >= m_Curve[count - 1].time)
        return -1;
    const Keyframe* at = std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
        [](const Keyframe& k, float t) { return k.time < t; });
    const int index = int(at - m_Curve.begin()) - 1;
    // For keys 0, 1 and 2, time 1.5 gives a lower bound of 2 and segment 1. Time exactly 1 gives
    // segment 0, whose right end is that key.
    return std::max(std::min(index, count - 2), 0);
}

template<class T>
int AnimationCurveTpl<T>::FindClosestKeyIndex(float time) const
{
    const int count = GetKeyCount();
    const Keyframe* at = std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
        [](const Keyframe& k, float t) { return k.time < t; });
    // A time past every key gives the last index. With no keys, count - 1 is -1.
    if (at == m_Curve.end())
        return count - 1;
    const int p = int(at - m_Curve.begin());
    const int q = std::max(p - 1, 0);
    // The strict comparison sends ties to the earlier key. For keys 0 and 1, time 0.5 gives 0.
    return std::fabs(m_Curve[p].time - time) < std::fabs(m_Curve[q].time - time) ? p : q;
}

template<class T>
typename AnimationCurveTpl<T>::Keyframe AnimationCurveTpl<T>::InterpolateKeyframe(const Keyframe& left, const Keyframe& right, float time)
{
    typedef AnimationCurveValueTraits<T> Traits;
    // The segment counts as flat only when the two values match and left's in and out slopes are
    // zero in every component.
    bool flat = true;
    for (int i = 0; i < Traits::kComponentCount; ++i)
    {
        if (Traits::Component(left.value, i) != Traits::Component(right.value, i) || Traits::Component(left.inSlope, i) != 0.0f
            || Traits::Component(left.outSlope, i) != 0.0f)
        {
            flat = false;
        }
    }
    if (flat)
    {
        Keyframe key = left;
        key.time = time;
        return key;
    }

    const float dt = right.time - left.time;
    const float s = (time - left.time) / dt;
    // Just outside the segment, the result is a zero-slope key holding that end's value.
    if (s < -0.00001f)
        return Keyframe(time, left.value);
    if (s > 1.00001f)
        return Keyframe(time, right.value);

    Keyframe key(time, left.value);
    bool anyStepped = false;
    for (int i = 0; i < Traits::kComponentCount; ++i)
    {
        const float y1 = Traits::Component(left.value, i);
        const float y2 = Traits::Component(right.value, i);
        const float m1 = Traits::Component(left.outSlope, i);
        const float m2 = Traits::Component(right.inSlope, i);
        float value, slope;
        // A stepped component keeps the left value and an infinite slope, so both halves after the
        // split stay stepped.
        if (CurveIsStepSlope(m1) || CurveIsStepSlope(m2))
        {
            anyStepped = true;
            value = y1;
            slope = kCurveInfinity;
        }
        else
        {
            const float t1 = dt * m1;
            const float t2 = dt * m2;
            const float s2 = s * s;
            value = CurveHermite(s, y1, t1, t2, y2);
            // This is the derivative of the Hermite form with respect to s. Dividing it by dt
            // gives the slope per second.
            const float derivative = (6.0f * s2 - 6.0f * s) * y1 + (3.0f * s2 - 4.0f * s + 1.0f) * t1 + (3.0f * s2 - 2.0f * s) * t2
                + (6.0f * s - 6.0f * s2) * y2;
            // Below about 1e-5 degrees of a second the division would explode.
            slope = dt > 1.7453293e-7f ? derivative / dt : 5729578.0f;
        }
        Traits::Component(key.value, i) = value;
        Traits::Component(key.inSlope, i) = slope;
        Traits::Component(key.outSlope, i) = slope;
    }
    // A quaternion with any stepped component keeps the whole left rotation.
    if (Traits::kStepsAsWhole && anyStepped)
        key.value = left.value;
    return key;
}

template<class T>
bool AnimationCurveTpl<T>::GetSubCurve(AnimationCurveTpl& out, float start, float end) const
{
    const int count = GetKeyCount();
    if (count == 0 || !IsFinite(m_Curve[0].time) || !IsFinite(m_Curve[count - 1].time))
        return false;
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    // Both ends are clamped into the key range before the nearest keys are found.
    const float s = Clamp(start, first, last);
    const float e = Clamp(end, first, last);
    int i = FindClosestKeyIndex(s);
    int j = FindClosestKeyIndex(e);
    // Ranges of 0.001 s or less are refused.
    if (std::fabs(s - e) <= 0.001f)
        return false;

    dynamic_array<Keyframe> keys(kMemDynamicArray);
    keys.reserve(j < i ? 3 : size_t(j - i + 3));

    // When the start lies within 0.001 s of a key, that key is copied and interior copying starts
    // after it.
    if (std::fabs(s - m_Curve[i].time) <= 0.001f)
    {
        keys.push_back(m_Curve[i]);
        ++i;
    }
    else
    {
        // Keys out of order (from a damaged file) can leave no segment.
        const int segment = FindSegmentIndex(s);
        if (segment < 0)
            return false;
        // Otherwise a split key is made at s, and i moves past a nearest key lying before s. For
        // keys 0..3 with range 0.4..2.6, this gives keys at 0.4, 1, 2 and 2.6, which become 0,
        // 0.6, 1.6 and 2.2 after the shift.
        keys.push_back(InterpolateKeyframe(m_Curve[segment], m_Curve[segment + 1], s));
        if (s > m_Curve[i].time)
            ++i;
    }

    Keyframe endKey;
    if (std::fabs(e - m_Curve[j].time) <= 0.001f)
    {
        endKey = m_Curve[j];
    }
    else
    {
        const int segment = FindSegmentIndex(e);
        if (segment < 0)
            return false;
        endKey = InterpolateKeyframe(m_Curve[segment], m_Curve[segment + 1], e);
        // When the nearest key lies before e, j moves past it so the copy [i, j) includes it.
        if (e > m_Curve[j].time)
            ++j;
    }
    if (i < j)
        keys.insert(keys.end(), m_Curve.begin() + i, m_Curve.begin() + j);
    keys.push_back(endKey);

    // The requested start, not the clamped one: a range opening before the
    // first key keeps that distance.
    for (Keyframe& key : keys)
        key.time -= start;

    // Assign also drops any keys that have become non-finite.
    out.Assign(keys.begin(), keys.end());
    const std::pair<float, float> range = out.GetRange();
    // Success needs at least one key and a finite range.
    return out.GetKeyCount() > 0 && IsFinite(range.first) && IsFinite(range.second);
}

// ---------------------------------------------------------------------------
// Editing

template<class T>
void AnimationCurveTpl<T>::AddLoopKey(float time)
{
    const int count = GetKeyCount();
    if (count == 0 || !IsFinite(m_Curve[0].time) || !IsFinite(m_Curve[count - 1].time))
        return;
    const Keyframe& firstKey = m_Curve[0];
    // The new key copies the first key's value and uses its out slope on both sides. If a key
    // already sits at `time`, AddKey refuses, but both end slopes are still recalculated.
    AddKey(Keyframe(time, firstKey.value, firstKey.outSlope, firstKey.outSlope));
    // The end slopes are recalculated because RecalculateSplineSlope wraps, which lets the first
    // and last keys see each other's neighbours.
    RecalculateSplineSlope(0, 0.0f);
    RecalculateSplineSlope(GetKeyCount() - 1, 0.0f);
}

template<class T>
void AnimationCurveTpl<T>::RecalculateSplineSlope(int index, float bias)
{
    typedef AnimationCurveValueTraits<T> Traits;
    const int count = GetKeyCount();
    if (count < 2)
        return;
    if (index < 0 || index >= count)
    {
        ErrorString("AnimationCurve: the key index for the slope lies outside the curve.");
        return;
    }
    // The first key's previous neighbour is count-2 and the last key's next neighbour is 1,
    // treating the last and first keys as one point of a loop.
    const int prev = index == 0 ? count - 2 : index - 1;
    const int next = index == count - 1 ? 1 : index + 1;
    const Keyframe& p = m_Curve[prev];
    const Keyframe& n = m_Curve[next];
    Keyframe& key = m_Curve[index];
    const float dtPrev = key.time - p.time;
    const float dtNext = n.time - key.time;
    for (int i = 0; i < Traits::kComponentCount; ++i)
    {
        const float v = Traits::Component(key.value, i);
        // Neighbours within 0.00001 s contribute a slope of 0.
        const float s1 = std::fabs(dtPrev) > 0.00001f ? (v - Traits::Component(p.value, i)) / dtPrev : 0.0f;
        const float s2 = std::fabs(dtNext) > 0.00001f ? (Traits::Component(n.value, i) - v) / dtNext : 0.0f;
        // Bias 0 averages the two chords; bias 1 uses only the previous chord and -1 only the
        // next. For chords 2 and 4, bias 0 gives 3.
        const float slope = (1.0f + bias) * 0.5f * s1 + (1.0f - bias) * 0.5f * s2;
        Traits::Component(key.inSlope, i) = slope;
        Traits::Component(key.outSlope, i) = slope;
    }
    InvalidateCache();
}

template<>
void AnimationCurveTpl<Quaternionf>::EnsureQuaternionContinuityOfLastKey()
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    Quaternionf& lastValue = m_Curve[count - 1].value;
    // q and -q are the same rotation. A negative dot product means the key lies on the far
    // hemisphere, and interpolating towards it would take the long way round.
    if (Dot(lastValue, m_Curve[count - 2].value) < 0.0f)
        lastValue = -lastValue;
    RecalculateSplineSlope(count - 1, 0.0f);
}

template<>
void AnimationCurveTpl<float>::SetTangentsLinear()
{
    const int count = GetKeyCount();
    for (int i = 0; i + 1 < count; ++i)
    {
        // For example, values 0 then 2 over 0.5 s give a chord slope of 4 on both adjoining sides.
        const float chord = (m_Curve[i + 1].value - m_Curve[i].value) / (m_Curve[i + 1].time - m_Curve[i].time);
        m_Curve[i].outSlope = chord;
        m_Curve[i + 1].inSlope = chord;
    }
}

template<>
void AnimationCurveTpl<float>::ScaleTime(float factor)
{
    for (Keyframe& key : m_Curve)
    {
        // Slopes shrink by the same factor as times grow, so values keep their shape. With factor
        // 2, keys at 0 and 1 with slope 2 become keys at 0 and 2 with slope 1.
        key.time *= factor;
        key.inSlope /= factor;
        key.outSlope /= factor;
    }
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int scriptWrapMode)
{
    m_PreInfinity = WrapModeToInternal(scriptWrapMode);
    // The cached wrap intervals depend on the mode, so both caches are dropped.
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int scriptWrapMode)
{
    m_PostInfinity = WrapModeToInternal(scriptWrapMode);
    InvalidateCache();
}

// Explicit instantiations match the extern declarations in the header, so other files use these
// definitions.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;

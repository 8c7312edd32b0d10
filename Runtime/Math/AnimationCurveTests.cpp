/*
 * Unit tests for AnimationCurve and its Vector3 and Quaternion forms: wrap-mode conversion,
 * evaluation at and beyond the key range, caches that must agree with uncached evaluation, key
 * editing, splitting and sub-curves, tangent helpers, and the serialized layout. MakeCurve and
 * MakeWavyCurve build curves through Assign and the script-value wrap setters. The serialization
 * helpers write a curve with StreamWriter and a TypeTreeGenerator, then read it back either raw
 * with StreamReader or checked with SafeTypeTreeReader against that tree. Tests share only the
 * constants and helpers; each builds its own curves and caches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A slope of positive infinity marks a stepped segment in the tests below; negative infinity does
// not step.
const float kInf = std::numeric_limits<float>::infinity();
// NaN serves as an invalid key time, value or slope.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Script-side wrap values.
const int kScriptDefault = 0;
const int kScriptClamp = 1;
const int kScriptLoop = 2;
// Script values outside these four (3, 5, 8, -1) behave like clamp, per the conversion table
// below.
const int kScriptPingPong = 4;

// Assign filters out keys with a non-finite time or value, so test data with such keys shrinks
// here; both ends default to clamp.
AnimationCurve MakeCurve(std::vector<Keyframe> keys, int pre = kScriptClamp, int post = kScriptClamp)
{
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}

// A smooth curve over [1, 3] with uneven keys and slopes.
AnimationCurve MakeWavyCurve(int pre, int post)
{
    // Keyframe arguments are time, value, in-slope, out-slope; the keys span 1 to 3, so one wrap
    // period is 2 seconds.
    return MakeCurve({ Keyframe(1.0f, 0.0f, 0.0f, 2.0f), Keyframe(1.5f, 1.0f, 0.5f, -1.0f), Keyframe(2.25f, -0.5f, 0.0f, 0.0f),
                         Keyframe(3.0f, 2.0f, 3.0f, 1.0f) },
        pre, post);
}
}

// Setters take script values and getters convert back, so the tables decide what a curve reports.
TEST(AnimationCurveWrapMode, ScriptValuesConvertByTheTables)
{
    // Script 1 and every unknown script value land on internal 2, the clamp mode.
    const int toInternal[][2] = { { 0, 3 }, { 1, 2 }, { 2, 1 }, { 3, 2 }, { 4, 0 }, { 8, 2 }, { -1, 2 }, { 5, 2 } };
    for (const auto& row : toInternal)
        EXPECT_EQ(row[1], WrapModeToInternal(row[0])) << "script value " << row[0];

    // Internal 2 and any value outside 0..3 give script 8, so script 1 does not round-trip: set as
    // 1, it reads back as 8.
    const int toScript[][2] = { { 0, 4 }, { 1, 2 }, { 2, 8 }, { 3, 0 }, { 4, 8 }, { -7, 8 } };
    for (const auto& row : toScript)
        EXPECT_EQ(row[1], WrapModeFromInternal(row[0])) << "internal mode " << row[0];

    // A default curve reports 8 at both ends, the script form of internal clamp, and rotation
    // order 4.
    AnimationCurve curve;
    EXPECT_EQ(8, curve.GetPreInfinity());
    EXPECT_EQ(8, curve.GetPostInfinity());
    EXPECT_EQ(4, curve.GetRotationOrder());
    // Ping-pong goes 4 to 0 and back to 4; default goes 0 to 3 and back to 0.
    curve.SetPreInfinity(kScriptPingPong);
    curve.SetPostInfinity(kScriptDefault);
    EXPECT_EQ(4, curve.GetPreInfinity());
    EXPECT_EQ(0, curve.GetPostInfinity());
}

TEST(AnimationCurveEvaluate, ValuesAtTheEdges)
{
    // Each case holds its own copy of a curve, so cases cannot share a cache.
    struct Case
    {
        const char* name;
        AnimationCurve curve;
        float time;
        float expected;
    };
    // Span of the wavy curve's keys (3 − 1), used to place times a fraction of a period outside
    // it.
    const float range = 2.0f;
    const AnimationCurve wavyLoop = MakeWavyCurve(kScriptLoop, kScriptLoop);
    const AnimationCurve wavyPingPong = MakeWavyCurve(kScriptPingPong, kScriptPingPong);
    const AnimationCurve wavyClamp = MakeWavyCurve(kScriptClamp, kScriptClamp);
    // Key 0 steps out with +inf, the last key steps in with +inf, and the middle key keeps zero
    // slopes.
    const AnimationCurve stepped = MakeCurve({ Keyframe(0.0f, 1.0f, 0.0f, kInf), Keyframe(1.0f, 5.0f), Keyframe(2.0f, 9.0f, kInf, 0.0f) });
    // Loop far after: 3 + 11.2 = 14.2 lies 13.2 past the start, and 13.2 mod 2 = 1.2 maps to 2.2 =
    // 1 + 0.6·2. Ping-pong two ranges after: 4.6 past the end is two whole ranges plus 0.6, which
    // mirrors back to 3 − 0.6 = 2.4.
    const Case cases[] = {
        { "empty", AnimationCurve(), 0.5f, 0.0f },
        { "empty far out", AnimationCurve(), -100.0f, 0.0f },
        { "one key before", MakeCurve({ Keyframe(2.0f, 7.0f) }, kScriptLoop, kScriptLoop), -30.0f, 7.0f },
        { "one key after", MakeCurve({ Keyframe(2.0f, 7.0f) }, kScriptPingPong, kScriptPingPong), 30.0f, 7.0f },
        { "clamp after", wavyClamp, 8.0f, 2.0f },
        { "clamp before", wavyClamp, -4.0f, 0.0f },
        { "clamp at last", wavyClamp, 3.0f, 2.0f },
        { "loop after", wavyLoop, 3.0f + 0.25f * range, wavyClamp.EvaluateWithoutCache(1.0f + 0.25f * range) },
        { "loop far after", wavyLoop, 3.0f + 5.6f * range, wavyClamp.EvaluateWithoutCache(1.0f + 0.6f * range) },
        { "loop before", wavyLoop, 1.0f - 0.25f * range, wavyClamp.EvaluateWithoutCache(1.0f + 0.75f * range) },
        { "ping-pong after", wavyPingPong, 3.0f + 0.25f * range, wavyClamp.EvaluateWithoutCache(3.0f - 0.25f * range) },
        { "ping-pong before", wavyPingPong, 1.0f - 0.25f * range, wavyClamp.EvaluateWithoutCache(1.0f + 0.25f * range) },
        { "ping-pong two ranges after", wavyPingPong, 3.0f + 2.3f * range, wavyClamp.EvaluateWithoutCache(3.0f - 0.3f * range) },
        { "script default loops", MakeWavyCurve(kScriptDefault, kScriptDefault), 3.0f + 0.25f * range,
            wavyClamp.EvaluateWithoutCache(1.0f + 0.25f * range) },
        { "out slope +inf holds", stepped, 0.9f, 1.0f },
        { "in slope +inf holds", stepped, 1.7f, 5.0f },
        { "stepped at key", stepped, 1.0f, 5.0f },
    };
    // Each case runs with a fresh caller cache, then without one, then with the now-filled cache.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurve::Cache cache;
        EXPECT_NEAR(c.expected, c.curve.Evaluate(c.time, &cache), 1e-4f);
        EXPECT_NEAR(c.expected, c.curve.Evaluate(c.time), 1e-4f);
        // Evaluating again may come from the cache; it must agree.
        EXPECT_NEAR(c.expected, c.curve.Evaluate(c.time, &cache), 1e-4f);
    }
}

// A key time of NaN or ±inf at either end makes the whole curve read as zero, even at a time
// between the keys.
TEST(AnimationCurveEvaluate, NonFiniteEndTimesEvaluateToZero)
{
    // Assign drops such keys, so they are planted directly.
    const float badTimes[] = { kNaN, kInf, -kInf };
    for (float bad : badTimes)
    {
        for (int end = 0; end < 2; ++end)
        {
            AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 2.0f), Keyframe(1.0f, 3.0f) });
            // GetKey returns a writable key, so this bypasses Assign's filtering.
            curve.GetKey(end).time = bad;
            // Edits through GetKey go behind the cache, so it is invalidated before evaluating.
            curve.InvalidateCache();
            EXPECT_EQ(0.0f, curve.Evaluate(0.5f)) << bad << " at key " << end;
        }
    }
}

// Clamped ends are cached as one constant span, so far-out times keep hitting the same cache
// entry.
TEST(AnimationCurveEvaluate, ClampCachesCoverTheOpenEnds)
{
    AnimationCurve curve = MakeWavyCurve(kScriptClamp, kScriptClamp);
    AnimationCurve::Cache cache;
    // Past the end the span starts at the last key (3) and runs to +inf, with only the constant
    // term coeff[3] set to the end value.
    EXPECT_EQ(2.0f, curve.Evaluate(3.0f + 5.0f, &cache));
    EXPECT_EQ(3.0f, cache.time);
    EXPECT_EQ(kInf, cache.timeEnd);
    EXPECT_EQ(2.0f, cache.coeff[3]);
    EXPECT_EQ(0.0f, cache.coeff[0]);

    // Before the start the span ends at the first key (1) and starts 1000 s before the requested
    // time: −4 − 1000 = −1004.
    EXPECT_EQ(0.0f, curve.Evaluate(1.0f - 5.0f, &cache));
    EXPECT_FLOAT_EQ(1.0f - 1005.0f, cache.time);
    EXPECT_EQ(1.0f, cache.timeEnd);

    // A repeated segment is cached at its absolute place in time.
    curve.SetPostInfinity(kScriptLoop);
    // The cache is owned by the caller, so it is cleared by hand after the wrap mode changes.
    cache.Invalidate();
    // 5.2 is 4.2 past the start of the range, two periods plus 0.2, which wraps to 1.2 in segment
    // 0 (1 to 1.5); shifted by two periods that segment becomes 5 to 5.5.
    curve.Evaluate(3.0f + 2.0f + 0.2f, &cache);
    EXPECT_EQ(0, cache.index);
    EXPECT_FLOAT_EQ(5.0f, cache.time);
    EXPECT_FLOAT_EQ(5.5f, cache.timeEnd);
    // Later times in that copy stay on the cached path.
    const AnimationCurve::Cache filled = cache;
    // 5.4 lies inside the cached 5 to 5.5 span, so the cache is not refilled.
    curve.Evaluate(5.4f, &cache);
    EXPECT_EQ(filled.time, cache.time);
}

TEST(AnimationCurveEvaluate, OnlyPositiveInfinitySteps)
{
    const AnimationCurve minusInfinity = MakeCurve({ Keyframe(0.0f, 1.0f, 0.0f, -kInf), Keyframe(1.0f, 5.0f) });
    // With −inf the Hermite terms blow up instead of holding; uncached evaluation yields −inf
    // here.
    EXPECT_EQ(-kInf, minusInfinity.EvaluateWithoutCache(0.5f));
    EXPECT_NE(1.0f, minusInfinity.Evaluate(0.5f));

    // The uncached path honours a stepped right in-slope too.
    const AnimationCurve steppedIn = MakeCurve({ Keyframe(0.0f, 1.0f), Keyframe(1.0f, 5.0f, kInf, 0.0f) });
    EXPECT_EQ(1.0f, steppedIn.EvaluateWithoutCache(0.99f));
    EXPECT_EQ(1.0f, steppedIn.Evaluate(0.99f));
}

TEST(AnimationCurveEvaluate, CachedAgreesWithUncached)
{
    // All 16 pre/post pairs, including script default, which loops.
    const int modes[] = { kScriptClamp, kScriptLoop, kScriptPingPong, kScriptDefault };
    for (int pre : modes)
    {
        for (int post : modes)
        {
            SCOPED_TRACE(testing::Message() << "pre " << pre << " post " << post);
            const AnimationCurve curve = MakeWavyCurve(pre, post);
            AnimationCurve::Cache cache;
            // Forwards, backwards and jumping, so hits, probes and searches all run.
            for (int i = 0; i <= 400; ++i)
            {
                // 401 steps of 0.0275 cover −5 to 6, crossing the pre-wrap, the keyed range 1 to 3
                // and several post periods.
                const float forward = -5.0f + 0.0275f * float(i);
                EXPECT_NEAR(curve.EvaluateWithoutCache(forward), curve.Evaluate(forward, &cache), 2e-4f) << forward;
            }
            for (int i = 400; i >= 0; --i)
            {
                const float backward = -5.0f + 0.0275f * float(i);
                EXPECT_NEAR(curve.EvaluateWithoutCache(backward), curve.Evaluate(backward, &cache), 2e-4f) << backward;
            }
            for (int i = 0; i < 200; ++i)
            {
                // Pseudo-random jumps over −6 to 9 defeat the cache's neighbour probing and force
                // full searches.
                const float jump = -6.0f + std::fmod(float(i) * 2.71828f, 15.0f);
                EXPECT_NEAR(curve.EvaluateWithoutCache(jump), curve.Evaluate(jump, &cache), 2e-4f) << jump;
            }
        }
    }
}

TEST(AnimationCurveEvaluate, MinimumSegmentLengthOnlyOnTheCachedPath)
{
    // Keys 0.00005 s apart: the cached cubic is built as if they were 0.0001 s apart.
    const AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 0.0f), Keyframe(0.00005f, 1.0f) });
    // With both slopes zero the blend is 3x² − 2x³, so halfway (x = 1/2) gives 0.5 on the uncached
    // path.
    EXPECT_NEAR(0.5f, curve.EvaluateWithoutCache(0.000025f), 1e-4f);
    // x = dx/4 of a 0.0001 s segment: 3·(1/4)² − 2·(1/4)³.
    EXPECT_NEAR(0.15625f, curve.Evaluate(0.000025f), 1e-3f);
}

TEST(AnimationCurveEvaluate, StaleCacheIndexIsIgnored)
{
    const AnimationCurve curve = MakeWavyCurve(kScriptClamp, kScriptClamp);
    AnimationCurve::Cache cache;
    // An index past the 4 keys must be ignored, not trusted.
    cache.index = 57;
    EXPECT_NEAR(curve.EvaluateWithoutCache(2.0f), curve.Evaluate(2.0f, &cache), 1e-5f);
    int lhs = -1, rhs = -1;
    cache.index = -1;
    // Index −1 forces a search; 2.5 lies between the keys at 2.25 and 3, giving 2 and 3.
    curve.FindIndexForSampling(cache, 2.5f, lhs, rhs);
    EXPECT_EQ(2, lhs);
    EXPECT_EQ(3, rhs);
    // Before the first key (rounding in a wrap, NaN) the first segment is used.
    curve.FindIndexForSampling(cache, 0.5f, lhs, rhs);
    EXPECT_EQ(0, lhs);
    EXPECT_EQ(1, rhs);
    cache.index = 1;
    // NaN matches no segment; the only promise is indices inside the key array.
    curve.FindIndexForSampling(cache, kNaN, lhs, rhs);
    EXPECT_TRUE(lhs >= 0 && lhs <= 3 && rhs >= 0 && rhs <= 3);
}

// For every hint, valid or not, lookup must land on the same segment a plain search finds.
TEST(AnimationCurveEvaluate, FindIndexForSamplingProbesAndSearches)
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < 12; ++i)
        keys.push_back(Keyframe(float(i), float(i * i)));
    const AnimationCurve curve = MakeCurve(keys);
    for (int hint = -1; hint < 12; ++hint)
    {
        for (float t = 0.0f; t <= 11.0f; t += 0.5f)
        {
            AnimationCurve::Cache cache;
            cache.index = hint;
            int lhs = -1, rhs = -1;
            curve.FindIndexForSampling(cache, t, lhs, rhs);
            const int expected = int(std::floor(t));
            EXPECT_EQ(expected, lhs) << "hint " << hint << " t " << t;
            // At t = 11, the last key, both indices are 11; on any other key time the left index
            // is that key.
            EXPECT_EQ(std::min(expected + 1, 11), rhs) << "hint " << hint << " t " << t;
        }
    }
}

// Vector and quaternion curves step per component, with the same rule of +inf only.
TEST(AnimationCurveEvaluateClamp, VectorAndQuaternionCurves)
{
    AnimationCurveVector3 positions;
    KeyframeTpl<Vector3f> start(0.0f, Vector3f(0.0f, 0.0f, 0.0f));
    start.outSlope = Vector3f(kInf, 0.0f, -kInf);
    positions.AddKey(start);
    positions.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(4.0f, 4.0f, 4.0f)));
    // At 1.0 the y component with zero slopes blends to halfway, 2; x holds its start value, and
    // z, with −inf, is not held.
    const Vector3f middle = positions.EvaluateClamp(1.0f);
    EXPECT_EQ(0.0f, middle.x);   // stepped component
    EXPECT_NEAR(2.0f, middle.y, 1e-5f);
    EXPECT_NE(0.0f, middle.z);   // -infinity is no step
    EXPECT_EQ(Vector3f(4.0f, 4.0f, 4.0f), positions.EvaluateClamp(2.0f));
    // EvaluateClamp holds the end values outside the keys whatever the wrap settings.
    EXPECT_EQ(Vector3f(4.0f, 4.0f, 4.0f), positions.EvaluateClamp(50.0f));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), positions.EvaluateClamp(-50.0f));

    AnimationCurveQuaternion rotations;
    KeyframeTpl<Quaternionf> first(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    first.outSlope = Quaternionf(0.0f, 0.0f, kInf, 0.0f);
    rotations.AddKey(first);
    rotations.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f)));
    // One stepped component holds the whole rotation.
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), rotations.EvaluateClamp(0.5f));
    rotations.GetKey(0).outSlope = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    // Needed because the earlier EvaluateClamp cached the stepped segment.
    rotations.InvalidateCache();
    // x and w at 0.5 each show a plain componentwise blend; the result is not renormalised, since
    // its length is about 0.707.
    const Quaternionf blended = rotations.EvaluateClamp(0.5f);
    EXPECT_NEAR(0.5f, blended.x, 1e-5f);
    EXPECT_NEAR(0.5f, blended.w, 1e-5f);

    // An empty curve gives the zero value, and a single key gives its value at any time.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), AnimationCurveVector3().EvaluateClamp(1.0f));
    const AnimationCurve single = MakeCurve({ Keyframe(1.0f, 3.0f) });
    EXPECT_EQ(3.0f, single.EvaluateClamp(-9.0f));
}

TEST(AnimationCurveEvaluateClamp, AgreesWithClampedEvaluate)
{
    const AnimationCurve curve = MakeWavyCurve(kScriptClamp, kScriptClamp);
    // Separate caches, so neither call can reuse the other's segment.
    AnimationCurve::Cache evaluateCache, clampCache;
    for (float t = -1.0f; t <= 5.0f; t += 0.01f)
        EXPECT_NEAR(curve.Evaluate(t, &evaluateCache), curve.EvaluateClamp(t, &clampCache), 1e-5f) << t;
}

// AddKey returns the index the key was inserted at, or −1 when a key already has that time.
TEST(AnimationCurveKeys, AddKeyKeepsOrderAndRefusesDuplicates)
{
    AnimationCurve curve;
    // Inserting before the key at 2.0 puts the new key at 0; 3.0 goes to 2, and 1.5 goes between,
    // to 1.
    EXPECT_EQ(0, curve.AddKey(Keyframe(2.0f, 20.0f)));
    EXPECT_EQ(0, curve.AddKey(Keyframe(1.0f, 10.0f)));
    EXPECT_EQ(2, curve.AddKey(Keyframe(3.0f, 30.0f)));
    EXPECT_EQ(1, curve.AddKey(Keyframe(1.5f, 15.0f)));
    ASSERT_EQ(4, curve.GetKeyCount());
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
        EXPECT_LT(curve.GetKey(i).time, curve.GetKey(i + 1).time);

    // Fills the curve's cache on the segment from 1 to 1.5.
    EXPECT_NEAR(12.5f, curve.Evaluate(1.25f), 1.0f);
    // A key changed behind the cache's back, then a refused insert: the
    // refusal still invalidates, so the change shows.
    curve.GetKey(1).value = 100.0f;
    EXPECT_EQ(-1, curve.AddKey(Keyframe(1.5f, -1.0f)));
    EXPECT_EQ(4, curve.GetKeyCount());
    EXPECT_EQ(100.0f, curve.GetKey(1).value);
    // Between 10 and 100 with zero slopes the midpoint is 55, far above the stale value near 12.5.
    EXPECT_GT(curve.Evaluate(1.25f), 40.0f);

    // Two-argument keys get zero slopes; quaternion keys get all-zero quaternion slopes.
    const Keyframe plain(4.0f, 1.0f);
    EXPECT_EQ(0.0f, plain.inSlope);
    EXPECT_EQ(0.0f, plain.outSlope);
    const KeyframeTpl<Quaternionf> rotation(0.0f, Quaternionf::identity);
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), rotation.inSlope);
}

TEST(AnimationCurveKeys, AssignDropsInvalidKeysButNotInvalidSlopes)
{
    // Keys with NaN time, +inf value, −inf time and −inf value are dropped; the key with NaN and
    // +inf slopes stays, leaving times 0 and 2.
    const Keyframe keys[] = { Keyframe(0.0f, 1.0f), Keyframe(kNaN, 2.0f), Keyframe(1.0f, kInf), Keyframe(2.0f, 3.0f, kNaN, kInf),
        Keyframe(-kInf, 4.0f), Keyframe(3.0f, -kInf) };
    AnimationCurve curve;
    curve.Assign(keys, keys + 6);
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(2.0f, curve.GetKey(1).time);

    AnimationCurveVector3 vectors;
    // One NaN component is enough to drop a vector key.
    const KeyframeTpl<Vector3f> vectorKeys[] = { KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, kNaN, 0.0f)),
        KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 2.0f, 3.0f)) };
    vectors.Assign(vectorKeys, vectorKeys + 2);
    ASSERT_EQ(1, vectors.GetKeyCount());
    EXPECT_EQ(1.0f, vectors.GetKey(0).time);
}

TEST(AnimationCurveKeys, RemoveKeysAndRange)
{
    AnimationCurve curve = MakeWavyCurve(kScriptClamp, kScriptClamp);
    // GetRange is the first and last key time.
    EXPECT_EQ(std::make_pair(1.0f, 3.0f), curve.GetRange());
    EXPECT_NEAR(curve.EvaluateWithoutCache(2.0f), curve.Evaluate(2.0f), 1e-5f);
    // The range is half-open: indices 1 and 2 go, and the keys at 1 and 3 remain.
    curve.RemoveKeys(1, 3);
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(3.0f, curve.GetKey(1).time);
    // The cache of the removed segment is gone.
    EXPECT_NEAR(curve.EvaluateWithoutCache(2.0f), curve.Evaluate(2.0f), 1e-5f);

    {
        LogCapture log;
        // Both out-of-range calls log once each and leave the keys as they are.
        curve.RemoveKeys(1, 5);
        curve.RemoveKeys(-1, 1);
        EXPECT_EQ(2u, log.Entries().size());
    }
    EXPECT_EQ(2, curve.GetKeyCount());
    curve.RemoveKeys(0, 2);
    // An empty curve reports the inverted range (+inf, −inf).
    EXPECT_EQ(std::make_pair(kInf, -kInf), curve.GetRange());
}

TEST(AnimationCurveKeys, SegmentAndClosestKeyLookups)
{
    const AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 0.0f), Keyframe(1.0f, 0.0f), Keyframe(2.0f, 0.0f), Keyframe(4.0f, 0.0f) });
    // Times at or before the first key, and at or after the last, give −1; a time on an inner key
    // (1.0) belongs to the segment that ends there.
    const float segmentTimes[][2] = { { -1.0f, -1 }, { 0.0f, -1 }, { 0.5f, 0 }, { 1.0f, 0 }, { 1.01f, 1 }, { 3.9f, 2 }, { 4.0f, -1 }, { 9.0f, -1 } };
    for (const auto& row : segmentTimes)
        EXPECT_EQ(int(row[1]), curve.FindSegmentIndex(row[0])) << row[0];
    EXPECT_EQ(-1, AnimationCurve().FindSegmentIndex(0.0f));

    // Ties go to the earlier key (0.5 gives 0, 3.0 gives 2), and times outside the range clamp to
    // the end keys.
    const float closestTimes[][2] = { { -5.0f, 0 }, { 0.4f, 0 }, { 0.5f, 0 }, { 0.6f, 1 }, { 3.0f, 2 }, { 3.1f, 3 }, { 4.0f, 3 }, { 50.0f, 3 } };
    for (const auto& row : closestTimes)
        EXPECT_EQ(int(row[1]), curve.FindClosestKeyIndex(row[0])) << row[0];
}

TEST(AnimationCurveInterpolateKeyframe, KeepsTheSegmentShape)
{
    const Keyframe left(1.0f, 0.0f, 0.0f, 2.0f);
    const Keyframe right(3.0f, 4.0f, -1.0f, 0.0f);
    const AnimationCurve curve = MakeCurve({ left, right });
    // The split key takes the curve's value and its tangent at that time, checked against a
    // central difference.
    const Keyframe mid = AnimationCurve::InterpolateKeyframe(left, right, 1.7f);
    EXPECT_EQ(1.7f, mid.time);
    EXPECT_NEAR(curve.EvaluateWithoutCache(1.7f), mid.value, 1e-5f);
    const float h = 0.001f;
    EXPECT_NEAR((curve.EvaluateWithoutCache(1.7f + h) - curve.EvaluateWithoutCache(1.7f - h)) / (2.0f * h), mid.outSlope, 1e-2f);
    EXPECT_EQ(mid.inSlope, mid.outSlope);

    // Splitting leaves the curve's shape as it was.
    AnimationCurve split = curve;
    split.AddKey(mid);
    for (float t = 1.0f; t <= 3.0f; t += 0.05f)
        EXPECT_NEAR(curve.EvaluateWithoutCache(t), split.EvaluateWithoutCache(t), 1e-3f) << t;

    // Outside the pair, the nearer key's value is held with a flat slope on the side facing the
    // pair.
    const Keyframe before = AnimationCurve::InterpolateKeyframe(left, right, 0.0f);
    EXPECT_EQ(0.0f, before.value);
    EXPECT_EQ(0.0f, before.outSlope);
    const Keyframe after = AnimationCurve::InterpolateKeyframe(left, right, 3.5f);
    EXPECT_EQ(4.0f, after.value);
    EXPECT_EQ(0.0f, after.inSlope);

    const Keyframe flatLeft(0.0f, 2.0f, 0.0f, 0.0f);
    // Equal end values give a flat key with value 2 and slope 0, even though the right key's
    // slopes are 7.
    const Keyframe flat = AnimationCurve::InterpolateKeyframe(flatLeft, Keyframe(1.0f, 2.0f, 7.0f, 7.0f), 0.25f);
    EXPECT_EQ(0.25f, flat.time);
    EXPECT_EQ(2.0f, flat.value);
    EXPECT_EQ(0.0f, flat.inSlope);

    // Keys 1e-7 apart still give both slopes the same finite value checked here.
    const Keyframe tiny = AnimationCurve::InterpolateKeyframe(Keyframe(0.0f, 0.0f), Keyframe(1e-7f, 1.0f), 0.5e-7f);
    EXPECT_EQ(5729578.0f, tiny.inSlope);
    EXPECT_EQ(5729578.0f, tiny.outSlope);

    // A stepped segment splits into a key that holds the left value and keeps +inf on both sides.
    const Keyframe stepped = AnimationCurve::InterpolateKeyframe(Keyframe(0.0f, 1.0f, 0.0f, kInf), Keyframe(1.0f, 5.0f), 0.5f);
    EXPECT_EQ(1.0f, stepped.value);
    EXPECT_EQ(kInf, stepped.inSlope);
    EXPECT_EQ(kInf, stepped.outSlope);

    KeyframeTpl<Quaternionf> q1(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    q1.outSlope = Quaternionf(kInf, 0.0f, 0.0f, 0.0f);
    const KeyframeTpl<Quaternionf> q2(1.0f, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f));
    // Only the stepped component keeps infinity; the other slope components stay finite, and the
    // value is held.
    const KeyframeTpl<Quaternionf> q = AnimationCurveQuaternion::InterpolateKeyframe(q1, q2, 0.5f);
    EXPECT_EQ(q1.value, q.value);
    EXPECT_EQ(kInf, q.outSlope.x);
    EXPECT_NE(kInf, q.outSlope.w);
}

TEST(AnimationCurveSubCurve, CutsAndShiftsByTheRequestedStart)
{
    const AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 0.0f, 0.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, -1.0f), Keyframe(2.0f, 0.5f),
        Keyframe(3.0f, 2.0f) });

    AnimationCurve out = MakeCurve({ Keyframe(9.0f, 9.0f) });
    // A 0.0005 s window is refused, and out keeps its old key at 9.
    EXPECT_FALSE(curve.GetSubCurve(out, 1.0f, 1.0005f));
    ASSERT_EQ(1, out.GetKeyCount());
    EXPECT_EQ(9.0f, out.GetKey(0).time);
    EXPECT_FALSE(AnimationCurve().GetSubCurve(out, 0.0f, 1.0f));
    // Both ends clamp onto the last key, leaving an empty window, so the call is refused.
    EXPECT_FALSE(curve.GetSubCurve(out, 5.0f, 6.0f)); // both ends clamp onto the last key

    // Interior cut: interpolated ends, the keys between kept.
    ASSERT_TRUE(curve.GetSubCurve(out, 0.5f, 2.5f));
    ASSERT_EQ(4, out.GetKeyCount());
    const float times[] = { 0.0f, 0.5f, 1.5f, 2.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(times[i], out.GetKey(i).time);
    for (float t = 0.5f; t <= 2.5f; t += 0.1f)
        EXPECT_NEAR(curve.EvaluateWithoutCache(t), out.EvaluateWithoutCache(t - 0.5f), 1e-3f) << t;

    // Ends on keys are copied as they are.
    ASSERT_TRUE(curve.GetSubCurve(out, 1.0f, 3.0f));
    ASSERT_EQ(3, out.GetKeyCount());
    EXPECT_EQ(0.0f, out.GetKey(0).time);
    EXPECT_EQ(-1.0f, out.GetKey(0).outSlope);
    EXPECT_EQ(2.0f, out.GetKey(2).time);

    // A start before the first key is subtracted as requested, not as clamped.
    ASSERT_TRUE(curve.GetSubCurve(out, -2.0f, 1.0f));
    ASSERT_EQ(2, out.GetKeyCount());
    EXPECT_EQ(2.0f, out.GetKey(0).time);
    EXPECT_EQ(3.0f, out.GetKey(1).time);
}

TEST(AnimationCurveEditing, LoopKeyAndSplineSlopes)
{
    AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 1.0f, 0.0f, 4.0f), Keyframe(1.0f, 3.0f), Keyframe(2.0f, 2.0f) });
    // Appends a key at time 3 with the first key's value and sets the slopes at both ends.
    curve.AddLoopKey(3.0f);
    ASSERT_EQ(4, curve.GetKeyCount());
    EXPECT_EQ(1.0f, curve.GetKey(3).value);
    // Both ends look across the loop: first key's neighbours are keys 2 and 1,
    // the last key's are 2 and 1 — plain differences, no period added.
    const float firstSlope = 0.5f * ((1.0f - 2.0f) / (0.0f - 2.0f)) + 0.5f * ((3.0f - 1.0f) / 1.0f);
    // These come to 1.25 for the first key and −1 for the last.
    const float lastSlope = 0.5f * ((1.0f - 2.0f) / 1.0f) + 0.5f * ((3.0f - 1.0f) / (1.0f - 3.0f));
    EXPECT_FLOAT_EQ(firstSlope, curve.GetKey(0).inSlope);
    EXPECT_FLOAT_EQ(firstSlope, curve.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ(lastSlope, curve.GetKey(3).inSlope);

    // Key 1's segments have slopes (3 − 1)/1 = 2 before and (2 − 3)/1 = −1 after; a weight of 1 or
    // −1 picks one of them.
    curve.RecalculateSplineSlope(1, 1.0f); // all weight on the previous segment
    EXPECT_FLOAT_EQ(2.0f, curve.GetKey(1).outSlope);
    curve.RecalculateSplineSlope(1, -1.0f);
    EXPECT_FLOAT_EQ(-1.0f, curve.GetKey(1).inSlope);
    {
        LogCapture log;
        // Index 4 is past the four keys, so the call logs once.
        curve.RecalculateSplineSlope(4, 0.0f);
        EXPECT_EQ(1u, log.Entries().size());
    }

    AnimationCurve empty;
    empty.AddLoopKey(1.0f);
    EXPECT_EQ(0, empty.GetKeyCount());
}

TEST(AnimationCurveEditing, LinearTangentsAndTimeScale)
{
    AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 0.0f, 5.0f, 5.0f), Keyframe(2.0f, 4.0f), Keyframe(3.0f, 1.0f) });
    // Each slope becomes its segment's straight-line slope; key 0's in-slope has no segment and
    // stays 5.
    curve.SetTangentsLinear();
    EXPECT_EQ(5.0f, curve.GetKey(0).inSlope);
    EXPECT_EQ(2.0f, curve.GetKey(0).outSlope);
    EXPECT_EQ(2.0f, curve.GetKey(1).inSlope);
    EXPECT_EQ(-3.0f, curve.GetKey(1).outSlope);
    EXPECT_EQ(-3.0f, curve.GetKey(2).inSlope);

    const float before = curve.Evaluate(1.3f);
    // Scaling time by 2 doubles key times and halves slopes (2 becomes 1), so the value at 2·t
    // matches the old value at t.
    curve.ScaleTime(2.0f);
    EXPECT_EQ(6.0f, curve.GetKey(2).time);
    EXPECT_EQ(1.0f, curve.GetKey(0).outSlope);
    EXPECT_NEAR(before, curve.Evaluate(2.6f), 1e-5f);
}

TEST(AnimationCurveEditing, QuaternionContinuityFlipsTheLastKey)
{
    AnimationCurveQuaternion curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.6f, 0.0f, -0.8f)));
    // The last key has dot −0.8 with the key before it, so it is negated to take the short way.
    curve.EnsureQuaternionContinuityOfLastKey();
    EXPECT_EQ(Quaternionf(-0.0f, -0.6f, -0.0f, 0.8f), curve.GetKey(1).value);
    // The in-slope y becomes −0.3, half the new y difference of −0.6 over one second.
    EXPECT_FLOAT_EQ(0.5f * -0.6f, curve.GetKey(1).inSlope.y);

    // Now the dot is +0.8, so a second call leaves the key as it is.
    curve.EnsureQuaternionContinuityOfLastKey();
    EXPECT_EQ(0.8f, curve.GetKey(1).value.w);
}

// ---------------------------------------------------------------------------
// Serialized form

namespace
{
// Streams the curve as "m_Curve" into bytes, then builds a type tree whose root holds it as
// "curve".
template<class Curve>
void CurveWrite(Curve& curve, dynamic_array<uint8_t>& bytes, TypeTree& tree)
{
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(0);
    writer.GetCachedWriter().Open(&memory);
    writer.Transfer(curve, "m_Curve");
    // Finish flushes the cached writer into bytes before they are inspected.
    writer.GetCachedWriter().Finish();

    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "Holder", nullptr, kNoTransferFlags);
    generator.Transfer(curve, "curve");
    generator.EndTransfer();
}

// Reads the raw stream with no type tree, so the layout must match exactly.
template<class Curve>
void CurveStreamRead(Curve& curve, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader memory(bytes);
    StreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    reader.Transfer(curve, "m_Curve");
    reader.GetCachedReader().Close();
}

// Reads through SafeTypeTreeReader, matching the root and child names the generator used.
template<class Curve>
void CurveCheckedRead(Curve& curve, dynamic_array<uint8_t>& bytes, const TypeTree& tree)
{
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(0, kMemTempAlloc, tree.Root(), &memory, 0, bytes.size());
    reader.BeginTransfer("Base", "Holder", nullptr);
    reader.Transfer(curve, "curve");
    reader.EndTransfer();
    reader.EndReadObject();
}

// Child names in tree order, used to check field order.
std::vector<std::string> CurveChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}
}

TEST(AnimationCurveSerialize, StreamLayoutAndRoundTrip)
{
    AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 1.0f, 0.5f, kInf), Keyframe(2.0f, 3.0f, -1.0f, 2.0f) }, kScriptPingPong, kScriptLoop);
    curve.SetRotationOrder(1);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    CurveWrite(curve, bytes, tree);

    // A 4-byte key count, 16 bytes per float key (time, value, in, out), then pre, post and
    // rotation order: 4 + 32 + 12 = 48.
    ASSERT_EQ(4u + 2u * 16u + 12u, bytes.size());
    EXPECT_EQ(2, StreamValueAt<int32_t>(bytes, 0));
    EXPECT_EQ(2.0f, StreamValueAt<float>(bytes, 4 + 16));
    EXPECT_EQ(kInf, StreamValueAt<float>(bytes, 4 + 12));
    // The stream holds internal wrap values: script ping-pong 4 is stored as 0 and script loop 2
    // as 1.
    EXPECT_EQ(0, StreamValueAt<int32_t>(bytes, 36));   // ping-pong
    EXPECT_EQ(1, StreamValueAt<int32_t>(bytes, 40));   // repeat
    EXPECT_EQ(1, StreamValueAt<int32_t>(bytes, 44));

    // The reader replaces the keys and drops the caches filled from the old ones.
    AnimationCurve streamed = MakeCurve({ Keyframe(0.0f, 50.0f), Keyframe(2.0f, 60.0f) });
    EXPECT_NEAR(55.0f, streamed.Evaluate(1.0f), 1e-4f);
    EXPECT_NEAR(55.0f, streamed.EvaluateClamp(1.0f), 1e-4f);
    CurveStreamRead(streamed, bytes);
    AnimationCurve checked;
    CurveCheckedRead(checked, bytes, tree);
    for (const AnimationCurve* read : { &streamed, &checked })
    {
        ASSERT_EQ(2, read->GetKeyCount());
        EXPECT_EQ(kInf, read->GetKey(0).outSlope);
        EXPECT_EQ(-1.0f, read->GetKey(1).inSlope);
        EXPECT_EQ(4, read->GetPreInfinity());
        EXPECT_EQ(2, read->GetPostInfinity());
        EXPECT_EQ(1, read->GetRotationOrder());
        // Key 0's +inf out-slope holds 1.0 at the midpoint, so a stale cache would show 55
        // instead.
        EXPECT_EQ(1.0f, read->Evaluate(1.0f));
        EXPECT_EQ(1.0f, read->EvaluateClamp(1.0f));
    }
}

TEST(AnimationCurveSerialize, TypeTreesOfTheThreeInstances)
{
    struct Case
    {
        const char* valueType;
        int keyBytes;
    };
    // Key sizes: the time plus three values of 4, 12 and 16 bytes, giving 16, 40 and 52.
    const Case cases[] = { { "float", 16 }, { "Vector3f", 40 }, { "Quaternionf", 52 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.valueType);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree(kMemTypeTree);
        if (std::string(c.valueType) == "float")
        {
            AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 1.0f) });
            CurveWrite(curve, bytes, tree);
        }
        else if (std::string(c.valueType) == "Vector3f")
        {
            AnimationCurveVector3 curve;
            curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
            CurveWrite(curve, bytes, tree);
            AnimationCurveVector3 read;
            CurveCheckedRead(read, bytes, tree);
            ASSERT_EQ(1, read.GetKeyCount());
            EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), read.GetKey(0).value);
        }
        else
        {
            AnimationCurveQuaternion curve;
            curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)));
            CurveWrite(curve, bytes, tree);
            AnimationCurveQuaternion read;
            // Read raw, so the stream layout alone must rebuild the quaternion key, with its zero
            // slopes.
            CurveStreamRead(read, bytes);
            ASSERT_EQ(1, read.GetKeyCount());
            EXPECT_EQ(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f), read.GetKey(0).value);
            EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), read.GetKey(0).inSlope);
        }
        EXPECT_EQ(size_t(4 + c.keyBytes + 12), bytes.size());

        const TypeTreeIterator curveNode = tree.Root().FindChildByPath("curve");
        EXPECT_STREQ("AnimationCurve", curveNode.Type());
        EXPECT_EQ(2, curveNode.GetNode()->m_Version);
        // The curve node is version 2, and its fields must appear in this order.
        EXPECT_EQ(std::vector<std::string>({ "m_Curve", "m_PreInfinity", "m_PostInfinity", "m_RotationOrder" }), CurveChildNames(curveNode));
        EXPECT_STREQ("vector", curveNode.FindChildByPath("m_Curve").Type());
        const TypeTreeIterator key = curveNode.FindChildByPath("m_Curve.Array.data");
        EXPECT_STREQ("Keyframe", key.Type());
        EXPECT_EQ(2, key.GetNode()->m_Version);
        EXPECT_EQ(std::vector<std::string>({ "time", "value", "inSlope", "outSlope" }), CurveChildNames(key));
        EXPECT_STREQ("float", key.FindChildByPath("time").Type());
        EXPECT_STREQ(c.valueType, key.FindChildByPath("value").Type());
        EXPECT_STREQ(c.valueType, key.FindChildByPath("outSlope").Type());
        EXPECT_STREQ("int", curveNode.FindChildByPath("m_RotationOrder").Type());
    }
}

TEST(AnimationCurveSerialize, CorruptKeyCountReadsNoKeys)
{
    AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 1.0f), Keyframe(1.0f, 2.0f) });
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    CurveWrite(curve, bytes, tree);
    // Overwrites the key count with the largest int32, far more keys than the 48 bytes can hold.
    SetStreamValueAt<int32_t>(bytes, 0, 0x7FFFFFFF);

    LogCapture log;
    AnimationCurve streamed;
    // Both readers end with an empty curve rather than a partial one, and log about it.
    CurveStreamRead(streamed, bytes);
    EXPECT_EQ(0, streamed.GetKeyCount());
    EXPECT_EQ(0.0f, streamed.Evaluate(0.5f));
    AnimationCurve checked;
    CurveCheckedRead(checked, bytes, tree);
    EXPECT_EQ(0, checked.GetKeyCount());
    EXPECT_FALSE(log.Entries().empty());
}

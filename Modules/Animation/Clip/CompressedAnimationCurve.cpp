/*
 * Packs a quaternion curve into a compact form and unpacks it again. Key times become
 * hundredth-of-a-second deltas measured from the earliest time at or below zero. Values are packed
 * as quaternions, and slopes are packed as 6-bit floats, with out-slopes left out when every key's
 * out-slope matches its in-slope byte for byte. Decompression bounds the key count by the values
 * held and infers separate out-slopes from the slope item count.
 */
#include "Modules/Animation/Clip/CompressedAnimationCurve.h"

#include <algorithm>
#include <cstring>

namespace
{
const int kCompressedSlopeBits = 6;

// Hundredths of a second, saturating instead of overflowing the integer.
uint32_t CompressedCurveHundredths(float seconds)
{
    // Negative, zero and NaN input gives 0; 4294967040 is the largest float below 2^32, so
    // anything at or above it saturates.
    const float scaled = seconds * 100.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 4294967040.0f ? UINT32_MAX : uint32_t(scaled);
}

bool CompressedCurveSlopesEqual(const Quaternionf& a, const Quaternionf& b)
{
    return std::memcmp(&a, &b, sizeof(Quaternionf)) == 0;
}
}

void CompressedAnimationCurve::CompressQuatCurve(const QuaternionCurve& source)
{
    const AnimationCurveQuaternion& curve = source.curve;
    const size_t keyCount = size_t(curve.GetKeyCount());

    // start never exceeds 0; for example, keys at -0.5 and 1.0 give start -0.5 and hundredths 0
    // and 150.
    float start = 0.0f;
    for (size_t i = 0; i < keyCount; ++i)
        start = std::min(start, curve.GetKey(int(i)).time);
    dynamic_array<uint32_t> times(kMemTempAlloc);
    times.resize_uninitialized(keyCount);
    uint32_t previous = 0;
    for (size_t i = 0; i < keyCount; ++i)
    {
        const uint32_t hundredths = CompressedCurveHundredths(curve.GetKey(int(i)).time - start);
        // The first entry is absolute and later entries are deltas from the previous key, so 0 and
        // 150 are stored as 0, 150.
        times[i] = i == 0 ? hundredths : hundredths - previous;
        previous = hundredths;
    }
    m_Times.PackInts(times.data(), keyCount);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_uninitialized(keyCount);
    bool outSlopesRepeatInSlopes = true;
    dynamic_array<Quaternionf> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(keyCount * 2);
    for (size_t i = 0; i < keyCount; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = curve.GetKey(int(i));
        values[i] = key.value;
        slopes[i] = key.inSlope;
        slopes[keyCount + i] = key.outSlope;
        // Comparing bytes makes -0 against +0, or differing NaN payloads, count as different
        // slopes.
        outSlopesRepeatInSlopes = outSlopesRepeatInSlopes && CompressedCurveSlopesEqual(key.inSlope, key.outSlope);
    }
    m_Values.PackQuats(reinterpret_cast<const float*>(values.data()), keyCount);
    // With matching slopes only the first keyCount quaternions, the in-slopes, are packed at 4
    // floats each; otherwise both halves are packed, so 3 keys give 12 or 24 floats.
    const size_t slopeFloats = (outSlopesRepeatInSlopes ? keyCount : keyCount * 2) * 4;
    m_Slopes.PackFloats(reinterpret_cast<const float*>(slopes.data()), 1, sizeof(float), int(slopeFloats), kCompressedSlopeBits, false);

    m_PreInfinity = WrapModeToInternal(curve.GetPreInfinity());
    m_PostInfinity = WrapModeToInternal(curve.GetPostInfinity());
    m_Path = source.path;
}

void CompressedAnimationCurve::DecompressQuatCurve(QuaternionCurve& destination) const
{
    // Every key needs its 32-bit value, so the bytes of the values bound the
    // key count whatever the times claim.
    const size_t keyLimit = m_Values.GetItemsHeld();
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_initialized(std::min<size_t>(m_Times.m_NumItems, keyLimit), 0);
    // The key count is whatever UnpackInts reports, at most the smaller of the stored time count
    // and the values held.
    const size_t keyCount = m_Times.UnpackInts(deltas.data(), deltas.size());

    dynamic_array<KeyframeTpl<Quaternionf> > keys(kMemTempAlloc);
    keys.resize_initialized(keyCount, KeyframeTpl<Quaternionf>());
    uint64_t sum = 0;
    for (size_t i = 0; i < keyCount; ++i)
    {
        sum += deltas[i];
        // Summing in 64 bits keeps many deltas from overflowing; a sum of 150 hundredths becomes
        // 1.5 s.
        keys[i].time = float(double(sum) * 0.01);
    }

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_initialized(keyCount, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    const size_t valueCount = m_Values.UnpackQuats(reinterpret_cast<float*>(values.data()), keyCount);
    for (size_t i = 0; i < valueCount; ++i)
        keys[i].value = values[i];

    // Exactly 8 floats per key means both in- and out-slopes were packed; any other count is read
    // as in-slopes only, which are then used for both.
    const bool separateOutSlopes = keyCount > 0 && m_Slopes.m_NumItems == keyCount * 8;
    const size_t slopeGroups = separateOutSlopes ? keyCount * 2 : keyCount;
    dynamic_array<Quaternionf> slopes(kMemTempAlloc);
    slopes.resize_initialized(slopeGroups, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    m_Slopes.UnpackFloats(reinterpret_cast<float*>(slopes.data()), 4, sizeof(Quaternionf), 0, int(slopeGroups));
    for (size_t i = 0; i < keyCount; ++i)
    {
        keys[i].inSlope = slopes[i];
        keys[i].outSlope = separateOutSlopes ? slopes[keyCount + i] : slopes[i];
    }

    destination.curve.Assign(keys.begin(), keys.end());
    destination.curve.SetPreInfinity(WrapModeFromInternal(m_PreInfinity));
    destination.curve.SetPostInfinity(WrapModeFromInternal(m_PostInfinity));
    destination.path = m_Path;
}

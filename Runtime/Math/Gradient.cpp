/*
 * Implements a gradient whose colour and alpha keys share one m_Keys array: colour keys use r, g,
 * b and alpha keys use a. Each list has its own 16-bit fixed-point time array. Setters clamp the
 * count, convert times to 0–65535, sort stably by time, and then restore at least two keys.
 * Evaluation handles four positions at once: it starts from white, applies the colour list and
 * then the alpha list, and blends or holds according to m_Mode. BuildOptimizedGradient samples the
 * gradient at each distinct key time into a fixed table with reciprocal time steps.
 */
#include "Runtime/Math/Gradient.h"

#include <limits>

namespace
{
// Worked example: 0.5 → 32767.5 + 0.5 = 32768.
uint16_t GradientTimeToFixed(float time)
{
    // NaN and negative times land on 0 rather than in an undefined conversion.
    if (!(time > 0.0f))
        return 0;
    if (time > 1.0f)
        time = 1.0f;
    return uint16_t(time * 65535.0f + 0.5f);
}

// A negative count means no keys; larger counts are cut to the array size.
int GradientLimitKeyCount(int count)
{
    if (count < 0)
        return 0;
    return count > Gradient::kMaxKeyCount ? int(Gradient::kMaxKeyCount) : count;
}

// Stable in-place sort by neighbour swaps: an out-of-order pair is swapped
// and the walk steps back one place, so equal keys keep their order.
template<class OutOfOrder, class SwapPair>
void GradientNeighbourSort(int count, OutOfOrder outOfOrder, SwapPair swapPair)
{
    int i = 0;
    // Stepping back after a swap lets a moved key keep sinking. Times 3, 1, 2 become 1, 3, 2, then
    // 1, 2, 3, after which the walk runs to the end.
    while (i < count - 1)
    {
        if (outOfOrder(i, i + 1))
        {
            swapPair(i, i + 1);
            if (i > 0)
                --i;
        }
        else
        {
            ++i;
        }
    }
}

// One key list (the colour keys in r, g, b or the alpha keys in a) into the
// four lanes of `out`, which the caller set to 1.
void GradientEvaluateKeyList(const ColorRGBAf* keys, const uint16_t* times, int count, bool fixed, bool alphaList,
                             const float positions[4], GradientColors4& out)
{
    count = GradientLimitKeyCount(count);
    // Fewer than two keys leave the lanes as the caller set them.
    if (count < 2)
        return;

    const float firstTime = times[0];
    const float lastTime = times[count - 1];
    float scaled[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        const float t = positions[lane] * 65535.0f;
        // Positions are scaled to key time units and clamped to the first and last key times, so
        // positions outside the keys take the end colours.
        scaled[lane] = t < firstTime ? firstTime : (t > lastTime ? lastTime : t);
    }

    auto anyLaneAtOrBefore = [&scaled](float keyTime)
    {
        return scaled[0] <= keyTime || scaled[1] <= keyTime || scaled[2] <= keyTime || scaled[3] <= keyTime;
    };
    int start = -1;
    if (fixed && anyLaneAtOrBefore(times[0]))
        start = 0;
    // Blend mode starts at k = 1 because each step reads key k − 1. The start is the first key at
    // or after the smallest lane position.
    for (int k = 1; start < 0 && k < count; ++k)
    {
        if (anyLaneAtOrBefore(times[k]))
            start = k;
    }
    // Only NaN positions find no key; their channels stay 1.
    if (start < 0)
        return;

    bool done[4] = { false, false, false, false };
    // Keys are walked once, in order. A lane is finished after the first key whose time is at or
    // past its position, so it keeps the value written there. Earlier keys write values that f
    // clamped at 1 makes equal to the key itself, and later keys overwrite them.
    for (int k = start; k < count && !(done[0] && done[1] && done[2] && done[3]); ++k)
    {
        const float keyTime = times[k];
        const ColorRGBAf& key = keys[k];
        for (int lane = 0; lane < 4; ++lane)
        {
            if (done[lane])
                continue;
            ColorRGBAf value = key;
            if (!fixed)
            {
                const float previousTime = times[k - 1];
                const ColorRGBAf& previous = keys[k - 1];
                // The 1e-6 floor keeps the division finite when neighbouring keys share a time.
                const float span = keyTime - previousTime > 0.000001f ? keyTime - previousTime : 0.000001f;
                // Keys at 0 and 65535 with position 0.25 give scaled 16383.75 and f ≈ 0.25, a
                // quarter of the way from the previous key.
                float f = (scaled[lane] - previousTime) / span;
                if (f > 1.0f)
                    f = 1.0f;
                value = ColorRGBAf(previous.r + f * (key.r - previous.r), previous.g + f * (key.g - previous.g),
                                   previous.b + f * (key.b - previous.b), previous.a + f * (key.a - previous.a));
            }
            if (alphaList)
            {
                out.a[lane] = value.a;
            }
            else
            {
                out.r[lane] = value.r;
                out.g[lane] = value.g;
                out.b[lane] = value.b;
            }
        }
        for (int lane = 0; lane < 4; ++lane)
            done[lane] = keyTime >= scaled[lane];
    }
}

// Channels a list does not write, and lanes no key reaches, stay at 1.
GradientColors4 GradientWhite4()
{
    GradientColors4 colors;
    for (int lane = 0; lane < 4; ++lane)
    {
        colors.r[lane] = 1.0f;
        colors.g[lane] = 1.0f;
        colors.b[lane] = 1.0f;
        colors.a[lane] = 1.0f;
    }
    return colors;
}
}

// The default is two white opaque keys at times 0 and 65535 in both lists, with all other slots
// zeroed.
Gradient::Gradient()
    : m_NumColorKeys(2)
    , m_NumAlphaKeys(2)
    , m_Mode(kGradientModeBlend)
{
    for (int i = 0; i < kMaxKeyCount; ++i)
    {
        m_Keys[i] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[1] = 65535;
    m_AlphaTimes[1] = 65535;
}

void Gradient::SetColorKeys(const ColorKey* keys, int count)
{
    // A null array counts as zero keys, which ValidateColorKeys then turns into two keys.
    const int used = keys != nullptr ? GradientLimitKeyCount(count) : 0;
    m_NumColorKeys = uint8_t(used);
    for (int i = 0; i < used; ++i)
    {
        // Only r, g and b are written, so the alpha keys sharing these slots are untouched.
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorTimes[i] = GradientTimeToFixed(keys[i].time);
    }
    GradientNeighbourSort(used,
        [this](int i, int j) { return m_ColorTimes[i] > m_ColorTimes[j]; },
        [this](int i, int j) { SwapColorKeys(i, j); });
    // With fewer than two keys, slot 0's colour is copied to slot 1 and the times become 0 and
    // 65535.
    ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const AlphaKey* keys, int count)
{
    const int used = keys != nullptr ? GradientLimitKeyCount(count) : 0;
    m_NumAlphaKeys = uint8_t(used);
    for (int i = 0; i < used; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaTimes[i] = GradientTimeToFixed(keys[i].time);
    }
    GradientNeighbourSort(used,
        [this](int i, int j) { return m_AlphaTimes[i] > m_AlphaTimes[j]; },
        [this](int i, int j)
        {
            // Moves only alpha and alpha time, leaving the colour channels of both slots in place.
            const float alpha = m_Keys[i].a;
            m_Keys[i].a = m_Keys[j].a;
            m_Keys[j].a = alpha;
            const uint16_t time = m_AlphaTimes[i];
            m_AlphaTimes[i] = m_AlphaTimes[j];
            m_AlphaTimes[j] = time;
        });
    ValidateAlphaKeys();
}

void Gradient::ValidateColorKeys()
{
    // Stored counts come from files: the arrays hold 8.
    if (m_NumColorKeys > kMaxKeyCount)
        m_NumColorKeys = kMaxKeyCount;
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys > kMaxKeyCount)
        m_NumAlphaKeys = kMaxKeyCount;
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

void Gradient::SwapColorKeys(int i, int j)
{
    if (i < 0 || j < 0 || i >= kMaxKeyCount || j >= kMaxKeyCount)
        return;
    ColorRGBAf& x = m_Keys[i];
    ColorRGBAf& y = m_Keys[j];
    // Only r, g, b and the colour times move; each slot's alpha and alpha time stay put.
    const ColorRGBAf saved = x;
    x.r = y.r;
    x.g = y.g;
    x.b = y.b;
    y.r = saved.r;
    y.g = saved.g;
    y.b = saved.b;
    const uint16_t time = m_ColorTimes[i];
    m_ColorTimes[i] = m_ColorTimes[j];
    m_ColorTimes[j] = time;
}

GradientColors4 Gradient::EvaluateBlended(const Gradient& gradient, const float positions[4])
{
    GradientColors4 colors = GradientWhite4();
    GradientEvaluateKeyList(gradient.m_Keys, gradient.m_ColorTimes, gradient.m_NumColorKeys, false, false, positions, colors);
    GradientEvaluateKeyList(gradient.m_Keys, gradient.m_AlphaTimes, gradient.m_NumAlphaKeys, false, true, positions, colors);
    return colors;
}

GradientColors4 Gradient::EvaluateFixed(const Gradient& gradient, const float positions[4])
{
    GradientColors4 colors = GradientWhite4();
    GradientEvaluateKeyList(gradient.m_Keys, gradient.m_ColorTimes, gradient.m_NumColorKeys, true, false, positions, colors);
    GradientEvaluateKeyList(gradient.m_Keys, gradient.m_AlphaTimes, gradient.m_NumAlphaKeys, true, true, positions, colors);
    return colors;
}

void Gradient::EvaluateColor32(const Gradient& gradient, const float positions[4], ColorRGBA32 out[4])
{
    // Any mode other than blend is evaluated as fixed.
    const GradientColors4 colors = gradient.m_Mode == kGradientModeBlend ? EvaluateBlended(gradient, positions)
                                                                         : EvaluateFixed(gradient, positions);
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = ColorRGBA32::FromFloatColor(colors.GetColor(lane));
}

ColorRGBA32 Gradient::EvaluateColor32(const Gradient& gradient, float position)
{
    // The single position fills all four lanes, and lane 0 is returned.
    const float positions[4] = { position, position, position, position };
    ColorRGBA32 colors[4];
    EvaluateColor32(gradient, positions, colors);
    return colors[0];
}

void BuildOptimizedGradient(const Gradient& gradient, OptimizedGradient& out)
{
    float times[OptimizedGradient::kMaxEntryCount];
    int count = 0;
    const int colorKeyCount = GradientLimitKeyCount(gradient.GetColorKeyCount());
    const int alphaKeyCount = GradientLimitKeyCount(gradient.GetAlphaKeyCount());
    // Key times are converted back to 0–1 floats.
    for (int i = 0; i < colorKeyCount; ++i)
        times[count++] = gradient.GetColorTime(i) / 65535.0f;
    for (int i = 0; i < alphaKeyCount; ++i)
        times[count++] = gradient.GetAlphaTime(i) / 65535.0f;

    for (int i = 0; i < count; ++i)
    {
        for (int j = i + 1; j < count;)
        {
            // The last time moves into the hole and count shrinks. j does not advance, so the
            // moved time is checked too. This disturbs the order, which the sort below restores.
            if (times[j] == times[i])
                times[j] = times[--count];
            else
                ++j;
        }
    }

    // Fixed mode holds a key's colour up to and including its time, so each
    // entry samples just before it.
    if (gradient.GetMode() != kGradientModeBlend)
    {
        // One fixed-point step back lands inside the interval that the key ends. A key at 0 goes
        // slightly negative, which evaluation clamps to the first key.
        for (int i = 0; i < count; ++i)
            times[i] -= 1.0f / 65535.0f;
    }

    if (count < 2)
    {
        // With one or no distinct times, a 1 is appended.
        times[count++] = 1.0f;
    }
    else
    {
        GradientNeighbourSort(count,
            [&times](int i, int j) { return times[i] > times[j]; },
            [&times](int i, int j)
            {
                const float t = times[i];
                times[i] = times[j];
                times[j] = t;
            });
        // A full table has its last time replaced by 1 instead of appended, so this branch always
        // ends at 1.
        if (count > OptimizedGradient::kMaxEntryCount - 1)
            times[count - 1] = 1.0f;
        else
            times[count++] = 1.0f;
    }

    // Rounded up to a multiple of four because each evaluation fills four lanes, e.g. count 5 → 8;
    // the padding entries have time 1.
    const int paddedCount = (count + 3) & ~3;
    for (int i = 0; i < OptimizedGradient::kMaxEntryCount; ++i)
    {
        out.m_Colors[i] = ColorRGBA32();
        out.m_Times[i] = i < count ? times[i] : 1.0f;
        out.m_InvTimeSteps[i] = 0.0f;
    }
    for (int i = 0; i < paddedCount; i += 4)
        Gradient::EvaluateColor32(gradient, &out.m_Times[i], &out.m_Colors[i]);

    out.m_Count = count;
    for (int k = 1; k < count; ++k)
    {
        const float step = out.m_Times[k] - out.m_Times[k - 1];
        // A zero step, such as a lone key time of 1 followed by the appended 1, gives infinity.
        // m_InvTimeSteps[0] stays 0.
        out.m_InvTimeSteps[k] = step > 0.0f ? 1.0f / step : std::numeric_limits<float>::infinity();
    }
}

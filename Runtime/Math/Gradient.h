// The colour gradient of particle colours, line and trail renderers and the
// script API: up to eight colour keys and eight alpha keys over [0, 1],
// blended or held (fixed mode), evaluated four positions at a time; and
// OptimizedGradient, the merged key table particle kernels read.
//
// Key i of the array carries colour key i in r, g, b and alpha key i in a;
// the two lists have their own times (16 bits, fraction × 65535) and counts.
// The setters limit a list to 8 keys, sort it by time (stable) and complete
// a list of fewer than 2 keys; a serialized read completes short lists too
// and limits stored counts above 8 to 8. Evaluation of a list with fewer
// than 2 keys gives white / opaque.
//
// Serialized as "Gradient" version 2: "key0"-"key7" ("ColorRGBA"),
// "ctime0"-"ctime7", "atime0"-"atime7" ("UInt16"), "m_Mode" ("int"),
// "m_NumColorKeys", "m_NumAlphaKeys" ("UInt8"), aligned to 4. Version 1
// stored the keys as byte colours.
//
// Threading: no lock and no shared state; a gradient must not change while
// another thread evaluates it.
//
//   Gradient gradient;
//   const Gradient::ColorKey colors[] = { { ColorRGBAf(1, 0, 0), 0.0f }, { ColorRGBAf(0, 0, 1), 1.0f } };
//   gradient.SetColorKeys(colors, 2);
//   const ColorRGBA32 middle = Gradient::EvaluateColor32(gradient, 0.5f);   // (128, 0, 128, 255)
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"

enum GradientMode
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1,
};

// Four evaluated colours, channel-major: lane i of every channel belongs to
// position i.
struct GradientColors4
{
    float r[4];
    float g[4];
    float b[4];
    float a[4];

    ColorRGBAf GetColor(int lane) const { return ColorRGBAf(r[lane], g[lane], b[lane], a[lane]); }
};

class Gradient
{
public:
    enum { kMaxKeyCount = 8 };

    // r, g, b and time; the colour's a is ignored.
    struct ColorKey
    {
        ColorRGBAf color;
        float time;
    };
    struct AlphaKey
    {
        float alpha;
        float time;
    };

    Gradient();

    // The first 8 keys (none for a negative count or null keys), sorted by
    // time; fewer than 2 become two keys of key 0's value at 0 and 65535.
    void SetColorKeys(const ColorKey* keys, int count);
    void SetAlphaKeys(const AlphaKey* keys, int count);
    // Complete a list of fewer than 2 keys; a count above 8 becomes 8.
    void ValidateColorKeys();
    void ValidateAlphaKeys();
    // Exchanges the r, g, b and the colour times of two keys (indices 0-7).
    void SwapColorKeys(int i, int j);

    const ColorRGBAf& GetKey(int i) const { return m_Keys[i]; }
    uint16_t GetColorTime(int i) const { return m_ColorTimes[i]; }
    uint16_t GetAlphaTime(int i) const { return m_AlphaTimes[i]; }
    int GetColorKeyCount() const { return m_NumColorKeys; }
    int GetAlphaKeyCount() const { return m_NumAlphaKeys; }
    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }

    // Positions in [0, 1]; keys are expected in ascending time order. The
    // loops stop once every lane has found its key, so the cost follows the
    // furthest position, not the key count.
    static GradientColors4 EvaluateBlended(const Gradient& gradient, const float positions[4]);
    static GradientColors4 EvaluateFixed(const Gradient& gradient, const float positions[4]);
    // The byte forms use the blended evaluation for mode 0, fixed otherwise.
    // Lane 0 of the evaluation of `position` in all four lanes, as bytes.
    static ColorRGBA32 EvaluateColor32(const Gradient& gradient, float position);
    // Four positions, each converted to bytes.
    static void EvaluateColor32(const Gradient& gradient, const float positions[4], ColorRGBA32 out[4]);

    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    ColorRGBAf m_Keys[kMaxKeyCount];
    uint16_t m_ColorTimes[kMaxKeyCount];
    uint16_t m_AlphaTimes[kMaxKeyCount];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

template<class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxKeyCount] = { "key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7" };
    static const char* const kColorTimeNames[kMaxKeyCount] = { "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7" };
    static const char* const kAlphaTimeNames[kMaxKeyCount] = { "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7" };

    transfer.SetVersion(2);
    bool byteKeys = false;
    if constexpr (TransferFunction::IsReading())
        byteKeys = transfer.IsVersionSmallerOrEqual(1);
    for (int i = 0; i < kMaxKeyCount; ++i)
    {
        if (byteKeys)
        {
            ColorRGBA32 stored = ColorRGBA32::FromFloatColor(m_Keys[i]);
            transfer.Transfer(stored, kKeyNames[i]);
            m_Keys[i] = stored.ToFloatColor();
        }
        else
        {
            transfer.Transfer(m_Keys[i], kKeyNames[i]);
        }
    }
    for (int i = 0; i < kMaxKeyCount; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i]);
    for (int i = 0; i < kMaxKeyCount; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i]);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        ValidateColorKeys();
        ValidateAlphaKeys();
    }
}

// The merged key table of a gradient: the colours at every distinct key time
// (colour and alpha times together), so a kernel finds a position's segment
// by comparing against the times and blends with the inverse step.
struct OptimizedGradient
{
    enum { kMaxEntryCount = 16 };

    // The gradient at each time, up to the padded count; the rest zero.
    ColorRGBA32 m_Colors[kMaxEntryCount];
    // Ascending; every entry after the valid ones is 1.0, so the table reads
    // as padded to a multiple of 4 (and beyond).
    float m_Times[kMaxEntryCount];
    // Entry k ≥ 1: 1 / (time[k] − time[k−1]), +infinity for equal times.
    float m_InvTimeSteps[kMaxEntryCount];
    // Valid entries (before the padding), at most 16.
    int32_t m_Count;
};

void BuildOptimizedGradient(const Gradient& gradient, OptimizedGradient& out);

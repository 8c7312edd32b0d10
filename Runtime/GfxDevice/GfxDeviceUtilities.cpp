/*
 * Small pure helpers of the device core: a shader level looked up from a requirement mask, an
 * aspect-preserving centred rectangle, a vertical flip of a rectangle clamped to its target, and a
 * test of whether a uniform name denotes an array.
 */
#include "Runtime/GfxDevice/GfxDeviceUtilities.h"

#include <algorithm>
#include <cstring>

namespace
{
bool HoldsAll(uint32_t mask, uint32_t bits)
{
    // True only when every bit of bits is set in mask; bits 0 always holds.
    return (mask & bits) == bits;
}
}

namespace SystemInfo
{
// The level is an index into kLevels: the first chain picks the largest full mask held, the later
// tests can only raise it, and -1 (no bit 0 and no full mask) ends as index 2. Example: 0x4001
// holds bit 0, index 0; bit 0x4000 lifts it to 5, so 45.
int GetGraphicsShaderLevel(uint32_t m)
{
    static const int kLevels[8] = { 20, 25, 30, 35, 40, 45, 46, 50 };
    int level;
    if (HoldsAll(m, 0x3dff7))
        level = 7;
    else if (HoldsAll(m, 0x1ff7))
        level = 4;
    else if (HoldsAll(m, 0xff7))
        level = 3;
    else if (HoldsAll(m, 0xe3))
        level = 2;
    else if (HoldsAll(m, 0x21))
        level = 1;
    else if ((m & 1) != 0)
        level = 0;
    else
        level = -1;

    // A mask holding 0xcff7 lifts a level of 3 or less to index 5; 0xcff7 gives 45 though it also
    // holds 0xff7.
    if (level <= 3 && HoldsAll(m, 0xcff7))
        level = 5;
    if (level <= 5 && HoldsAll(m, 0x31ff7))
        level = 6;
    if (level <= 6)
    {
        if (level < 2 && (m & 0x10) != 0)
            level = 2;
        if (level < 3 && (m & 0xc00) != 0)
            level = 3;
        if (level < 4 && (m & 0x1000) != 0)
            level = 4;
        if (level < 5 && (m & 0x4000) != 0)
            level = 5;
        if (level < 6 && (m & 0x20000) != 0)
            level = 6;
        // Either both 0x4000 and 0x20000, or 0x40000 alone, gives the top index 7 (50) whatever
        // was found before.
        if (HoldsAll(m, 0x24000) || (m & 0x40000) != 0)
            level = 7;
    }
    if (level == -1)
        level = 2;
    return kLevels[level];
}
}

GfxViewport AspectFitRect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    // Widened to 64 bits so the cross products cannot overflow int.
    const int64_t a = sourceWidth, b = sourceHeight, c = targetWidth, d = targetHeight;
    int64_t width, height;
    // Compares aspect ratios by cross-multiplying, avoiding division: a/b < c/d becomes a*d < b*c.
    // Equal ratios take the full-width branch.
    if (a * d < b * c)
    {
        width = b != 0 ? a * d / b : 0;
        height = d;
    }
    else
    {
        width = c;
        height = a != 0 ? b * c / a : 0;
    }
    GfxViewport rect;
    rect.width = int32_t(width);
    rect.height = int32_t(height);
    // Halving truncates, so an odd leftover puts the extra pixel on the far side.
    rect.x = int32_t((c - width) / 2);
    rect.y = int32_t((d - height) / 2);
    return rect;
}

GfxViewport FlipRectForTarget(const GfxViewport& rect, int targetHeight)
{
    // The mirrored rectangle spans from targetHeight - y - height to targetHeight - y; both ends
    // are clamped so a rectangle partly outside yields only its part inside, with height never
    // negative.
    const int bottom = targetHeight - rect.y - rect.height;
    const int top = targetHeight - rect.y;
    GfxViewport flipped = rect;
    flipped.y = std::max(0, std::min(bottom, top));
    flipped.height = std::max(0, std::max(bottom, top) - flipped.y);
    return flipped;
}

bool IsUniformArray(const char* name, int nameLength, int arraySize, bool& endsWithArraySuffix)
{
    // At least one character must precede "[0]", so a name of exactly "[0]" does not count as a
    // suffix.
    endsWithArraySuffix = nameLength >= 4 && std::memcmp(name + nameLength - 3, "[0]", 3) == 0;
    return endsWithArraySuffix || arraySize > 1;
}

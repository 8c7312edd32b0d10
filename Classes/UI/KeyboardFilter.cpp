/*
 * Decides whether UTF-16 text holds a pictographic character. KeyboardTextHasPictograph walks the
 * text by code point, groups each code point with the extending code points after it into one
 * sequence, and passes each sequence to KeyboardSequenceIsPictograph, stopping at the first hit. A
 * sequence counts when it starts with a supplementary code point from U+1D000 to U+1F9FF, when its
 * second unit is the enclosing keycap, or when its first unit lies in the sorted table of
 * basic-plane ranges. Unpaired surrogates are read as single units and never count as
 * supplementary.
 */
#include "Classes/UI/KeyboardFilter.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace
{
// An inclusive range of UTF-16 units; entries must stay sorted and must not overlap, or the binary
// search below misses them.
struct KeyboardUnitRange
{
    char16_t first;
    char16_t last;
};

// Pictographic symbols of the basic plane, by first unit; sorted.
const KeyboardUnitRange kKeyboardPictographRanges[] =
{
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049},
    {0x2122, 0x2122}, {0x2139, 0x2139}, {0x2194, 0x2199}, {0x21A9, 0x21AA},
    {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3},
    {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0},
    {0x25FB, 0x25FE}, {0x2600, 0x2604}, {0x260E, 0x260E}, {0x2611, 0x2611},
    {0x2614, 0x2615}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F},
    {0x2638, 0x263A}, {0x2648, 0x2653}, {0x2660, 0x2660}, {0x2663, 0x2663},
    {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B}, {0x267F, 0x267F},
    {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C},
    {0x26A0, 0x26A1}, {0x26AA, 0x26AB}, {0x26B0, 0x26B1}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1},
    {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA},
    {0x26FD, 0x26FD}, {0x2702, 0x2702}, {0x2705, 0x2705}, {0x2708, 0x270D},
    {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
    {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734},
    {0x2744, 0x2744}, {0x2747, 0x2747}, {0x274C, 0x274C}, {0x274E, 0x274E},
    {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2763, 0x2764}, {0x2795, 0x2797},
    {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935},
    {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
};

const char16_t kKeyboardEnclosingKeycap = 0x20E3;

// Well-known UTF-16 surrogate bounds: high units lead a pair and low units trail it.
bool KeyboardIsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool KeyboardIsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

uint32_t KeyboardCombineSurrogates(char16_t high, char16_t low)
{
    // Example: high 0xD83C and low 0xDF00 give 0x10000 + (0x3C << 10) + 0x300 = 0x1F300.
    return 0x10000 + ((static_cast<uint32_t>(high) - 0xD800) << 10) + (low - 0xDC00);
}

// The code point at units[i] and the number of units it takes.
uint32_t KeyboardCodePointAt(const std::u16string& text, size_t i, size_t& width)
{
    // Precondition: i < text.size(). A high surrogate at the end of the text, or one not followed
    // by a low unit, falls through and is read alone with width 1.
    if (KeyboardIsHighSurrogate(text[i]) && i + 1 < text.size() && KeyboardIsLowSurrogate(text[i + 1]))
    {
        width = 2;
        return KeyboardCombineSurrogates(text[i], text[i + 1]);
    }
    width = 1;
    return text[i];
}

// Marks that stay with the character before them.
bool KeyboardIsExtendingCodePoint(uint32_t codePoint)
{
    // A sequence keeps growing while the next code point is in one of these ranges; 0x20E3, the
    // enclosing keycap, lies inside 0x20D0 to 0x20FF, so "1" plus keycap forms one sequence of two
    // units.
    return (codePoint >= 0x0300 && codePoint <= 0x036F)
        || (codePoint >= 0x1AB0 && codePoint <= 0x1AFF)
        || (codePoint >= 0x1DC0 && codePoint <= 0x1DFF)
        || (codePoint >= 0x20D0 && codePoint <= 0x20FF)
        || (codePoint >= 0xFE00 && codePoint <= 0xFE0F)
        || (codePoint >= 0xFE20 && codePoint <= 0xFE2F)
        || (codePoint >= 0x1F3FB && codePoint <= 0x1F3FF)
        || (codePoint >= 0xE0100 && codePoint <= 0xE01EF);
}
}

bool KeyboardSequenceIsPictograph(const char16_t* units, size_t count)
{
    if (count == 0)
        return false;
    // A leading high surrogate decides the answer by its pair alone, so the keycap and table
    // checks below never see supplementary sequences; a lone high surrogate gives false.
    if (KeyboardIsHighSurrogate(units[0]))
    {
        if (count < 2 || !KeyboardIsLowSurrogate(units[1]))
            return false;
        const uint32_t codePoint = KeyboardCombineSurrogates(units[0], units[1]);
        return codePoint >= 0x1D000 && codePoint <= 0x1F9FF;
    }
    // Any first unit followed by the keycap counts, not only digits.
    if (count >= 2 && units[1] == kKeyboardEnclosingKeycap)
        return true;

    const char16_t first = units[0];
    const KeyboardUnitRange* end = std::end(kKeyboardPictographRanges);
    // Finds the first range whose last unit is not below the unit, then checks that range also
    // starts at or before it. Example: 0x2196 lands on {0x2194, 0x2199} and counts; 0x00AA lands
    // on {0x00AE, 0x00AE}, whose first unit is above it, so it does not.
    const KeyboardUnitRange* found = std::lower_bound(std::begin(kKeyboardPictographRanges), end, first,
        [](const KeyboardUnitRange& range, char16_t unit) { return range.last < unit; });
    return found != end && found->first <= first;
}

bool KeyboardTextHasPictograph(const std::u16string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t width = 0;
        KeyboardCodePointAt(text, start, width);
        size_t end = start + width;
        // Extending code points join the sequence even when they are supplementary, taking two
        // units. A text that starts with an extending mark gets that mark as its own first
        // sequence.
        while (end < text.size())
        {
            size_t nextWidth = 0;
            const uint32_t next = KeyboardCodePointAt(text, end, nextWidth);
            if (!KeyboardIsExtendingCodePoint(next))
                break;
            end += nextWidth;
        }
        if (KeyboardSequenceIsPictograph(text.data() + start, end - start))
            return true;
        start = end;
    }
    return false;
}

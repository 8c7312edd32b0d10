/*
 * Converts between UTF-8, UTF-16 and 32-bit code points. Both UTF-8 readers go through
 * ReadUtf8Sequence, which sizes a sequence from its lead byte, checks it with IsLegalUtf8Sequence
 * and decodes it by shift-and-add minus a per-length offset. The converters advance caller-owned
 * source and target pointers one whole character at a time. On any stop they leave the source at
 * the start of the character they could not take. The buffer wrappers fix the mode at lenient, run
 * a converter and turn its result into a boolean and a unit count, treating only an illegal
 * sequence as failure.
 */
#include "Runtime/Utilities/UnicodeConversion.h"

namespace
{
const uint32_t kUnicodeReplacementCharacter = 0xFFFD;
const uint32_t kUnicodeMaxBmp = 0xFFFF;
const uint32_t kUnicodeMaxLegal = 0x10FFFF;
const uint32_t kUnicodeHighSurrogateFirst = 0xD800;
const uint32_t kUnicodeHighSurrogateLast = 0xDBFF;
const uint32_t kUnicodeLowSurrogateFirst = 0xDC00;
const uint32_t kUnicodeLowSurrogateLast = 0xDFFF;
// (high << 10) + low - this is the code point of a surrogate pair.
const uint32_t kUnicodeSurrogatePairOffset = 0x35FDC00;

// What accumulating a sequence adds from its lead and continuation marks, by
// trailing-byte count.
const uint32_t kUtf8SequenceOffsets[6] = { 0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u };
// The lead byte's mark by sequence length 1 to 4.
const uint8_t kUtf8FirstByteMarks[5] = { 0x00, 0x00, 0xC0, 0xE0, 0xF0 };

// Continuation bytes 80 to BF also give 0, so they reach the legality test as one-byte sequences
// and are refused there; leads F8 and above give 4 or 5, lengths the legality test refuses.
size_t Utf8TrailingByteCount(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Worked: E2 82 AC with 2 trailing bytes sums to 0xE412C, and taking off the table's 0xE2080
// leaves 0x20AC; the bytes must already be legal, since the marks are subtracted rather than
// masked off.
uint32_t DecodeUtf8Sequence(const uint8_t* bytes, size_t trailing)
{
    uint32_t value = 0;
    for (size_t i = 0; i <= trailing; ++i)
        value = (value << 6) + bytes[i];
    return value - kUtf8SequenceOffsets[trailing];
}

bool IsUnicodeSurrogateValue(uint32_t value)
{
    return value >= kUnicodeHighSurrogateFirst && value <= kUnicodeLowSurrogateLast;
}

// Steps shared by both UTF-8 decoders: checks one sequence at `source`;
// on success gives its code point and length.
ConversionResult ReadUtf8Sequence(const uint8_t* source, const uint8_t* sourceEnd, uint32_t& value, size_t& length)
{
    const size_t trailing = Utf8TrailingByteCount(*source);
    // The length check comes before the legality test, so a tail shorter than its lead asks for is
    // reported as exhausted even when its bytes are bad; for example 'a' F5 stops at F5 as
    // exhausted.
    if (trailing >= size_t(sourceEnd - source))
        return kConversionSourceExhausted;
    if (!IsLegalUtf8Sequence(source, trailing + 1))
        return kConversionSourceIllegal;
    value = DecodeUtf8Sequence(source, trailing);
    length = trailing + 1;
    return kConversionComplete;
}
}

bool IsLegalUtf8Sequence(const uint8_t* bytes, size_t length)
{
    if (length < 1 || length > 4)
        return false;
    const uint8_t lead = bytes[0];
    // Refuses continuation bytes as leads, C0 and C1 (which could only start overlong two-byte
    // forms) and every lead above F4.
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
        return false;
    // Starts at the third byte; the second is checked below together with its lead-specific
    // bounds.
    for (size_t i = 2; i < length; ++i)
    {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return false;
    }
    if (length >= 2)
    {
        const uint8_t second = bytes[1];
        // The narrower ranges after E0, ED, F0 and F4 still lie inside the
        // continuation range, so an ASCII byte never ends up inside a character.
        if (second < 0x80 || second > 0xBF)
            return false;
        // E0 and F0 refuse overlong three- and four-byte forms, ED refuses encoded surrogates D800
        // to DFFF, and F4 refuses values above U+10FFFF.
        switch (lead)
        {
            case 0xE0: return second >= 0xA0;
            case 0xED: return second <= 0x9F;
            case 0xF0: return second >= 0x90;
            case 0xF4: return second <= 0x8F;
            default: return true;
        }
    }
    return true;
}

ConversionResult Utf8ToUtf16(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart, ConversionMode mode)
{
    ConversionResult result = kConversionComplete;
    const uint8_t* source = *sourceStart;
    uint16_t* target = *targetStart;
    // Each pass reads one sequence and writes exactly one unit, so the output never has more units
    // than the input has bytes.
    while (source < sourceEnd)
    {
        uint32_t value = 0;
        size_t length = 0;
        result = ReadUtf8Sequence(source, sourceEnd, value, length);
        if (result != kConversionComplete)
            break;

        // The legality test already refuses encoded surrogates and values above
        // U+10FFFF; the strict refusals stay for the rule's sake.
        const bool strictRefusal = mode == kConversionStrict && (value > kUnicodeMaxLegal || IsUnicodeSurrogateValue(value));
        if (strictRefusal)
        {
            result = kConversionSourceIllegal;
            break;
        }
        // Values beyond the BMP become one U+FFFD in both modes rather than a surrogate pair.
        if (value > kUnicodeMaxBmp || IsUnicodeSurrogateValue(value))
            *target++ = uint16_t(kUnicodeReplacementCharacter);
        else
            *target++ = uint16_t(value);
        // The source moves only after the unit is written, so after a break it still points at the
        // sequence that stopped the loop.
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult Utf8ToUtf32(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint32_t** targetStart)
{
    ConversionResult result = kConversionComplete;
    const uint8_t* source = *sourceStart;
    uint32_t* target = *targetStart;
    // Same loop as the UTF-16 reader but with no mode and no replacement: each decoded code point
    // is stored as it is.
    while (source < sourceEnd)
    {
        uint32_t value = 0;
        size_t length = 0;
        result = ReadUtf8Sequence(source, sourceEnd, value, length);
        if (result != kConversionComplete)
            break;
        *target++ = value;
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult Utf16ToUtf8(const uint16_t** sourceStart, const uint16_t* sourceEnd, uint8_t** targetStart, uint8_t* targetEnd, ConversionMode mode)
{
    ConversionResult result = kConversionComplete;
    const uint16_t* source = *sourceStart;
    uint8_t* target = *targetStart;
    while (source < sourceEnd)
    {
        // Kept so that a refused surrogate or a character that does not fit rewinds the source to
        // its first unit, pair included.
        const uint16_t* sequenceStart = source;
        uint32_t value = *source++;
        if (value >= kUnicodeHighSurrogateFirst && value <= kUnicodeHighSurrogateLast)
        {
            // A high surrogate that ends the input is written as it is.
            if (source < sourceEnd)
            {
                const uint32_t low = *source;
                if (low >= kUnicodeLowSurrogateFirst && low <= kUnicodeLowSurrogateLast)
                {
                    // Worked: D83D DE00 gives 0x360F400 + 0xDE00 = 0x361D200, minus the offset
                    // 0x35FDC00, which is 0x1F600; a high surrogate not followed by a low one
                    // keeps its own value and is encoded as three bytes.
                    value = (value << 10) + low - kUnicodeSurrogatePairOffset;
                    ++source;
                }
                else if (mode == kConversionStrict)
                {
                    source = sequenceStart;
                    result = kConversionSourceIllegal;
                    break;
                }
            }
        }
        else if (mode == kConversionStrict && value >= kUnicodeLowSurrogateFirst && value <= kUnicodeLowSurrogateLast)
        {
            source = sequenceStart;
            result = kConversionSourceIllegal;
            break;
        }

        // The byte count follows from the value: 0x7FF gives 2, 0x20AC gives 3, and a paired
        // 0x1F600 gives 4.
        const size_t byteCount = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
        // Checked before any byte is written, so a character that does not fit leaves no partial
        // bytes in the target.
        if (byteCount > size_t(targetEnd - target))
        {
            source = sequenceStart;
            result = kConversionTargetFull;
            break;
        }
        // Fills from the last byte back, 6 bits each: 0x20AC gives AC, then 82, and the remaining
        // 0x2 goes with mark E0 into the lead E2.
        for (size_t i = byteCount - 1; i > 0; --i)
        {
            target[i] = uint8_t(0x80 | (value & 0x3F));
            value >>= 6;
        }
        target[0] = uint8_t(kUtf8FirstByteMarks[byteCount] | value);
        target += byteCount;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool ConvertUtf8ToUtf16Buffer(const char* utf8, size_t byteLength, uint16_t* utf16, size_t& unitCount)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(utf8);
    uint16_t* target = utf16;
    // Lenient, and only an illegal sequence counts as failure; an input that ends inside a
    // sequence still reports the units written before it.
    if (Utf8ToUtf16(&source, source + byteLength, &target, kConversionLenient) == kConversionSourceIllegal)
    {
        unitCount = 0;
        return false;
    }
    unitCount = size_t(target - utf16);
    return true;
}

bool ConvertUtf16ToUtf8Buffer(const uint16_t* utf16, size_t unitCount, char* utf8, size_t& byteCount)
{
    const uint16_t* source = utf16;
    uint8_t* begin = reinterpret_cast<uint8_t*>(utf8);
    uint8_t* target = begin;
    // The target end is 4 bytes per input unit: a single unit needs at most 3 bytes and a pair 4
    // for its 2 units, so the converter cannot stop for a full target, and in lenient mode it
    // never returns illegal either.
    if (Utf16ToUtf8(&source, utf16 + unitCount, &target, begin + 4 * unitCount, kConversionLenient) == kConversionSourceIllegal)
    {
        byteCount = 0;
        return false;
    }
    byteCount = size_t(target - begin);
    return true;
}

bool ConvertUtf8ToUtf32Buffer(const char* utf8, size_t byteLength, uint32_t* codePoints, size_t& codePointCount)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(utf8);
    uint32_t* target = codePoints;
    // The UTF-32 reader has no mode; an encoded surrogate or a value above U+10FFFF is still
    // illegal here through the legality test.
    if (Utf8ToUtf32(&source, source + byteLength, &target) == kConversionSourceIllegal)
    {
        codePointCount = 0;
        return false;
    }
    codePointCount = size_t(target - codePoints);
    return true;
}

bool ConvertUtf8StringToUtf32(const core::string& text, dynamic_array<uint32_t>& codePoints)
{
    // Sized to one value per byte, the most code points the text can hold.
    codePoints.resize_uninitialized(text.size());
    if (codePoints.size() != text.size())
    {
        // The array could not grow (already reported); leave no stale values behind.
        codePoints.clear();
        return false;
    }
    size_t count = 0;
    const bool legal = ConvertUtf8ToUtf32Buffer(text.c_str(), text.size(), codePoints.data(), count);
    // Shrinks the array to the values written; after an illegal sequence the count is 0, so the
    // array ends up empty even if characters were decoded before it.
    codePoints.resize_uninitialized(count);
    return legal;
}

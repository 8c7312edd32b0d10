/*
 * Implements the locale-independent comparisons, prefix and suffix tests, number parsing, joining
 * and trimming declared in the header. The case-insensitive variants run both bytes through
 * ToLower and then widen them as unsigned chars, so only 'A'-'Z' fold and bytes above 0x7F order
 * after ASCII. Comparisons return the difference of the first unequal bytes rather than just -1 or
 * 1. The string results are built under kMemString whatever label the inputs carry.
 */
#include "Runtime/Utilities/StringHelpers.h"

#include <cstdlib>
#include <cstring>

namespace
{
inline int StringHelpersFoldedByte(char c)
{
    // Folding happens before the unsigned cast, so a byte such as 0xC4 compares as 196 rather than
    // as a negative char.
    return static_cast<unsigned char>(ToLower(c));
}
}

int StrCmp(const char* a, const char* b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    // Stopping at a's NUL is enough: if b ends first, its 0 differs from a's byte and ends the
    // loop too.
    while (*pa != 0 && *pa == *pb)
    {
        pa++;
        pb++;
    }
    return int(*pa) - int(*pb);
}

int StrICmp(const char* a, const char* b)
{
    for (;; a++, b++)
    {
        const int ca = StringHelpersFoldedByte(*a);
        const int cb = StringHelpersFoldedByte(*b);
        // Once ca equals cb, ca == 0 means both texts ended together, and the result is 0.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

int StrNCmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        const int ca = static_cast<unsigned char>(a[i]);
        const int cb = static_cast<unsigned char>(b[i]);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        const int ca = StringHelpersFoldedByte(a[i]);
        const int cb = StringHelpersFoldedByte(b[i]);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

bool BeginsWith(const char* text, const char* prefix)
{
    for (; *prefix != 0; text++, prefix++)
    {
        // A shorter text stops the loop at its NUL, which differs from the pending prefix byte, so
        // no byte past the text is read.
        if (*text != *prefix)
            return false;
    }
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    for (; *prefix != 0; text++, prefix++)
    {
        if (ToLower(*text) != ToLower(*prefix))
            return false;
    }
    return true;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // The length test comes first because textLength - suffixLength would wrap around for a longer
    // suffix; an empty suffix always matches.
    return suffixLength <= textLength && memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (suffixLength > textLength)
        return false;
    const char* tail = text + textLength - suffixLength;
    for (size_t i = 0; i < suffixLength; i++)
    {
        if (ToLower(tail[i]) != ToLower(suffix[i]))
            return false;
    }
    return true;
}

const char* FindSubstring(const char* text, const char* pattern)
{
    return strstr(text, pattern);
}

bool IsAllAscii(const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; i++)
    {
        if (units[i] >= 0x80)
            return false;
    }
    return true;
}

long StringToInt(const char* text)
{
    // strtol rather than atol: out-of-range text saturates instead of being undefined.
    return strtol(text, nullptr, 10);
}

uint64_t StringToUInt64(const char* text)
{
    return uint64_t(strtoull(text, nullptr, 10));
}

float StringToFloat(const char* text, size_t* consumed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        p++;
    }
    double value = 0.0;
    // Digits accumulate in a double, and the sign is applied only at the end. Parsing stops at the
    // first other character, so "1e5" reads as 1 with 1 character consumed.
    for (; *p >= '0' && *p <= '9'; p++)
        value = value * 10.0 + double(*p - '0');
    if (*p == '.')
    {
        p++;
        double factor = 0.1;
        for (; *p >= '0' && *p <= '9'; p++)
        {
            value += double(*p - '0') * factor;
            factor *= 0.1;
        }
    }
    if (consumed != nullptr)
        *consumed = size_t(p - text);
    return float(negative ? -value : value);
}

core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b)
{
    // The early returns copy the other part under kMemString as well, so the label never depends
    // on which branch ran.
    if (a.empty())
        return core::string(b.c_str(), b.size(), kMemString);
    if (b.empty())
        return core::string(a.c_str(), a.size(), kMemString);
    const size_t separatorLength = strlen(separator);
    core::string result(kMemString);
    result.reserve(a.size() + separatorLength + b.size());
    result.append(a);
    result.append(separator, separatorLength);
    result.append(b);
    return result;
}

core::string Trim(const core::string& text, const char* characters)
{
    const size_t setLength = strlen(characters);
    const char* p = text.c_str();
    size_t first = 0;
    size_t last = text.size();
    // memchr searches only the set's setLength bytes, not its terminator, so a NUL inside the text
    // is never trimmed and an empty set trims nothing.
    while (first < last && memchr(characters, p[first], setLength) != nullptr)
        first++;
    // last > first keeps the second scan off characters the first scan already passed; an
    // all-trimmed text gives first == last and an empty result.
    while (last > first && memchr(characters, p[last - 1], setLength) != nullptr)
        last--;
    return core::string(p + first, last - first, kMemString);
}

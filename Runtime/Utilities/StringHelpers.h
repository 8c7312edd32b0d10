// String comparison and conversion helpers that never depend on the C
// locale: case-insensitive operations fold only the ASCII letters 'A'-'Z';
// every other byte (0x80 and above included) compares as an unsigned byte.
// All functions are reentrant and keep no state.
//
//   if (StrICmp(argument, "batchmode") == 0) ...
//   std::vector<core::string> parts;
//   SplitString(path, '/', parts);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"

inline char ToLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Differences of the first unequal bytes, as unsigned values; 0 when equal.
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
// At most n bytes; stops early at a NUL in a or at the first difference.
int StrNCmp(const char* a, const char* b, size_t n);
int StrNICmp(const char* a, const char* b, size_t n);

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

// The first occurrence of pattern in text, or null.
const char* FindSubstring(const char* text, const char* pattern);
// True when every UTF-16 code unit is below 0x80 (also for count 0).
bool IsAllAscii(const uint16_t* units, size_t count);

// Leading white space, sign and decimal digits; 0 when there are none.
long StringToInt(const char* text);
uint64_t StringToUInt64(const char* text);
// Sign, digits, an optional '.' and fraction digits; no white space, exponent
// or special words. consumed, when given, receives the characters read.
float StringToFloat(const char* text, size_t* consumed = nullptr);

// a + separator + b; the separator only when both parts are non-empty.
core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b);
// The text without leading and trailing characters of the set.
core::string Trim(const core::string& text, const char* characters);

// Appends the non-empty pieces between separators to out (not cleared). With
// maxPieces above 0, at most maxPieces pieces: the last one is the rest of the
// text, separators included. 0 or less means no limit.
template<class TContainer>
void SplitString(const core::string& text, char separator, TContainer& out, int maxPieces = 0)
{
    const size_t size = text.size();
    if (maxPieces == 1)
    {
        if (size != 0)
            out.push_back(text);
        return;
    }
    size_t start = 0;
    int count = 0;
    while (start < size)
    {
        const size_t hit = text.find(separator, start);
        if (hit == core::string::npos)
            break;
        if (hit > start)
        {
            out.push_back(text.substr(start, hit - start));
            count++;
        }
        start = hit + 1;
        if (maxPieces > 0 && count == maxPieces - 1)
            break;
    }
    if (start < size)
        out.push_back(text.substr(start));
}

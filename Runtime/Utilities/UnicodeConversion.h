// Text between UTF-8 (the encoding of core::string), UTF-16 (script strings
// and the text system's 16-bit strings) and 32-bit code points, by the Unicode
// rules for well-formed UTF-8 and for surrogate pairs.
//
// The converters advance a source and a target pointer and return how they
// stopped; the buffer wrappers turn that into a boolean and a count. UTF-8
// input is never decoded beyond U+FFFF into UTF-16: such characters become
// U+FFFD (no surrogate pairs are produced).
//
// Threading: pure functions; they touch only the buffers given.
// Limits: the UTF-8 to UTF-16 and UTF-32 targets have no end; callers give one
// output unit per input byte, which always suffices.
//
//   uint16_t units[5];
//   size_t count = 0;
//   bool legal = ConvertUtf8ToUtf16Buffer("caf\xC3\xA9", 5, units, count);   // true, 4
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"

enum ConversionResult
{
    kConversionComplete = 0,
    // The input ends inside a multi-byte sequence.
    kConversionSourceExhausted = 1,
    kConversionTargetFull = 2,
    kConversionSourceIllegal = 3,
};

enum ConversionMode
{
    kConversionStrict = 0,
    // Characters UTF-16 cannot hold become U+FFFD; unpaired surrogates pass through.
    kConversionLenient = 1,
};

// One sequence of 1 to 4 bytes; any other length is illegal. Refuses overlong
// forms, encoded surrogates, values above U+10FFFF and bad continuation bytes.
bool IsLegalUtf8Sequence(const uint8_t* bytes, size_t length);

// On return the source points at the first unconverted byte (the start of the
// offending or incomplete sequence) and the target one past the last unit.
ConversionResult Utf8ToUtf16(const uint8_t** source, const uint8_t* sourceEnd, uint16_t** target, ConversionMode mode);
ConversionResult Utf8ToUtf32(const uint8_t** source, const uint8_t* sourceEnd, uint32_t** target);
ConversionResult Utf16ToUtf8(const uint16_t** source, const uint16_t* sourceEnd, uint8_t** target, uint8_t* targetEnd, ConversionMode mode);

// Lenient. False with count 0 on an illegal sequence; otherwise true with the
// units written, also when the input ends inside a sequence (that sequence is
// dropped). `utf16` holds at least `byteLength` units.
bool ConvertUtf8ToUtf16Buffer(const char* utf8, size_t byteLength, uint16_t* utf16, size_t& unitCount);
// Lenient, which refuses nothing: true with the bytes written (false with
// count 0 would mean an illegal sequence). `utf8` holds at least 4 bytes per
// input unit; no terminator is written.
bool ConvertUtf16ToUtf8Buffer(const uint16_t* utf16, size_t unitCount, char* utf8, size_t& byteCount);
// False with count 0 on an illegal sequence, else true with the code points
// written. `codePoints` holds at least `byteLength` values.
bool ConvertUtf8ToUtf32Buffer(const char* utf8, size_t byteLength, uint32_t* codePoints, size_t& codePointCount);
// The array ends up holding the code points (none after an illegal sequence).
bool ConvertUtf8StringToUtf32(const core::string& text, dynamic_array<uint32_t>& codePoints);

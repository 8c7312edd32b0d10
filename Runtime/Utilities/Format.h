// Turning values into engine strings: printf-style formatting into a bounded
// stack buffer, "{0}"-style ordered placeholders, fixed number conversions,
// human-readable byte sizes and hexadecimal encodings.
//
// Threading: every function is reentrant; work buffers live on the caller's
// stack (the ordered formatter moves to TempAlloc from 2,000 characters on).
// Limits: printf-style output is cut at kFormatStringMaxLength characters;
// FormatOrdered reads at most kFormatOrderedMaxArguments arguments.
// Results are allocated under kMemString.
//
//   core::string a = FormatString("%d objects", count);
//   core::string b = FormatOrdered("Loading {0} from {1}", name, path, nullptr);
//   core::string c = FormatBytes(1572863);                   // "1.5 MB"
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"

enum
{
    kFormatStringBufferSize = 10240,
    kFormatStringMaxLength = kFormatStringBufferSize - 1,
    kFormatOrderedMaxArguments = 10,
    // From this output length on the ordered formatter works in TempAlloc.
    kFormatOrderedStackLimit = 2000,
};

core::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Arguments are C strings ended by a null pointer. "{{" and "}}" write one
// brace; "{d}" with one digit d inserts argument d; a digit with no such
// argument keeps the placeholder as written; "{" before anything else drops
// everything up to the next "}". With no arguments the pattern is returned
// unchanged.
core::string FormatOrdered(const char* pattern, ...) __attribute__((sentinel));

core::string IntToString(int32_t value);
core::string UIntToString(uint32_t value);
core::string Int64ToString(int64_t value);
core::string UInt64ToString(uint64_t value);
// Six decimals, C numeric locale.
core::string FloatToString(double value);

// Units of 1024 switching at 512 B, 512 KB and 512 MB; "Unknown" below 0.
core::string FormatBytes(int64_t bytes);

// Two lower-case digits per byte, high nibble first, into out[0 .. 2 * count);
// no terminator is written.
void BytesToHex(const void* bytes, size_t count, char* out);
// Reads exactly 2 * count characters of text (the caller guarantees them) into
// count bytes. Nothing is validated: characters that are not hex digits give
// meaningless bytes.
void HexStringToBytes(const char* text, size_t count, void* out);

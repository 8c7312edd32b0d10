/*
 * Builds core::string values under kMemString: printf-style formatting through a 10,240-byte stack
 * buffer, number and byte-size conversions through FormatNumberText's smaller buffer, the "{d}"
 * ordered formatter, and raw hex encoding and decoding. FormatString forwards to FormatStringV.
 * FormatOrdered collects its null-ended arguments, then calls WalkOrderedPattern twice, first to
 * measure and then to write into a buffer of exactly that size, on the stack or in TempAlloc.
 */
#include "Runtime/Utilities/Format.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
const char kFormatHexDigits[] = "0123456789abcdef";

// Output of a number conversion. Wide enough for "%f" of the largest double
// (309 integer digits, sign, point and six decimals), which a 255-character
// buffer would cut.
const size_t kFormatNumberBufferSize = 320;

core::string FormatNumberText(const char* format, ...) __attribute__((format(printf, 1, 2)));

core::string FormatNumberText(const char* format, ...)
{
    char buffer[kFormatNumberBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length it would have written, and a negative value on an encoding
    // error, which gives an empty string.
    const int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
        return core::string(kMemString);
    // When the output did not fit, the buffer holds only its first sizeof(buffer) - 1 characters
    // plus the terminator.
    const size_t kept = size_t(length) < sizeof(buffer) ? size_t(length) : sizeof(buffer) - 1;
    return core::string(buffer, kept, kMemString);
}

// Parallel arrays for the first count arguments; lengths are measured once so both walks use the
// same values.
struct FormatOrderedArguments
{
    const char* text[kFormatOrderedMaxArguments];
    size_t length[kFormatOrderedMaxArguments];
    int count;
};

// One pass over the pattern: with out == nullptr it only measures. Both passes
// take exactly the same decisions, so the measured length is what is written.
size_t WalkOrderedPattern(const char* pattern, const FormatOrderedArguments& args, char* out)
{
    size_t written = 0;
    auto put = [&](const char* text, size_t length)
    {
        if (out != nullptr)
            memcpy(out + written, text, length);
        written += length;
    };

    const char* p = pattern;
    while (*p != '\0')
    {
        const char c = *p;
        if (c == '{' && p[1] == '{')
        {
            put("{", 1);
            p += 2;
        }
        else if (c == '}' && p[1] == '}')
        {
            put("}", 1);
            p += 2;
        }
        else if (c == '{')
        {
            // With "{5" and one argument there is no '}', so inner runs to the end of the pattern
            // and "{5}" is written.
            const char* close = strchr(p + 1, '}');
            const char* afterPlaceholder = close != nullptr ? close + 1 : p + strlen(p);
            // Only the first character after '{' is read as an index: "{12}" with arguments x and
            // y inserts y and skips "2}".
            if (p[1] >= '0' && p[1] <= '9')
            {
                const int index = p[1] - '0';
                if (index < args.count)
                {
                    put(args.text[index], args.length[index]);
                }
                else
                {
                    // Unknown placeholders stay visible so a missing argument is noticed.
                    const char* inner = p + 1;
                    const size_t innerLength = close != nullptr ? size_t(close - inner) : strlen(inner);
                    put("{", 1);
                    put(inner, innerLength);
                    put("}", 1);
                }
            }
            // Jumping past the closing brace drops whatever followed the digit, or the whole
            // placeholder when no digit came first ("{ab" writes nothing).
            p = afterPlaceholder;
        }
        else
        {
            // A lone '}' is plain text and is copied.
            put(p, 1);
            ++p;
        }
    }
    return written;
}
}

core::string FormatStringV(const char* format, va_list args)
{
    char buffer[kFormatStringBufferSize];
    va_list copy;
    // The copy leaves the caller's list untouched; the caller still calls va_end on it.
    va_copy(copy, args);
    const int length = vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (length < 0)
        return core::string(kMemString);
    // The length can exceed what was written when the output was cut; vsnprintf keeps at most
    // 10,239 characters, so that is the most kept.
    const size_t kept = size_t(length) < size_t(kFormatStringMaxLength) ? size_t(length) : size_t(kFormatStringMaxLength);
    return core::string(buffer, kept, kMemString);
}

core::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = FormatStringV(format, args);
    va_end(args);
    return result;
}

core::string FormatOrdered(const char* pattern, ...)
{
    if (pattern == nullptr)
        return core::string(kMemString);

    FormatOrderedArguments args;
    args.count = 0;
    va_list list;
    va_start(list, pattern);
    // An eleventh argument and the null after it are never read.
    while (args.count < kFormatOrderedMaxArguments)
    {
        const char* text = va_arg(list, const char*);
        if (text == nullptr)
            break;
        args.text[args.count] = text;
        args.length[args.count] = strlen(text);
        ++args.count;
    }
    va_end(list);

    // Without arguments no brace rules apply, so "{{" and "}}" stay doubled.
    if (args.count == 0)
        return core::string(pattern, strlen(pattern), kMemString);

    const size_t length = WalkOrderedPattern(pattern, args, nullptr);
    char stackBuffer[kFormatOrderedStackLimit];
    char* buffer = stackBuffer;
    // length + 1 leaves room for the terminator: 1,998 characters stay on the stack, 2,000 go to
    // TempAlloc.
    if (length + 1 >= sizeof(stackBuffer))
    {
        buffer = static_cast<char*>(MallocWithLabel(length + 1, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        // A failed allocation gives an empty string.
        if (buffer == nullptr)
            return core::string(kMemString);
    }
    WalkOrderedPattern(pattern, args, buffer);
    buffer[length] = '\0';
    core::string result(buffer, length, kMemString);
    // Only the heap buffer is freed; stackBuffer ends with the call.
    if (buffer != stackBuffer)
        FreeWithLabel(buffer, kMemTempAlloc);
    return result;
}

core::string IntToString(int32_t value)
{
    return FormatNumberText("%i", value);
}

core::string UIntToString(uint32_t value)
{
    return FormatNumberText("%u", value);
}

core::string Int64ToString(int64_t value)
{
    return FormatNumberText("%lli", static_cast<long long>(value));
}

core::string UInt64ToString(uint64_t value)
{
    return FormatNumberText("%llu", static_cast<unsigned long long>(value));
}

core::string FloatToString(double value)
{
    return FormatNumberText("%f", value);
}

core::string FormatBytes(int64_t bytes)
{
    // Any negative count, INT64_MIN included, gives "Unknown".
    if (bytes < 0)
        return core::string("Unknown", size_t(7), kMemString);
    if (bytes <= 511)
        return FormatNumberText("%lld B", static_cast<long long>(bytes));
    // 512 gives 0.5 KB; 524287 gives 511.999..., which "%.1f" rounds to "512.0 KB".
    if (bytes < 524288)
        return FormatNumberText("%01.1f KB", double(bytes) / 1024.0);
    // Whole kilobytes (or megabytes) first: the integer step truncates before
    // the fraction is formed.
    if (bytes <= 536870911)
        return FormatNumberText("%01.1f MB", double(bytes / 1024) / 1024.0);
    // 536870912 is 512 whole megabytes, 512 / 1024 = 0.5, printed as "0.50 GB".
    return FormatNumberText("%01.2f GB", double(bytes / 1048576) / 1024.0);
}

void BytesToHex(const void* bytes, size_t count, char* out)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        // The high nibble goes first: 0xab becomes 'a' then 'b'.
        out[2 * i] = kFormatHexDigits[in[i] >> 4];
        out[2 * i + 1] = kFormatHexDigits[in[i] & 0xF];
    }
}

namespace
{
unsigned HexStringCharacterValue(char c)
{
    // Going through unsigned char keeps bytes above 0x7F from turning negative.
    const unsigned code = static_cast<unsigned char>(c);
    if (code >= '0' && code <= '9')
        return code - '0';
    // Upper-case letters map to 10 through 35, so 'B' gives 11 just as 'b' does below.
    if (code >= 'A' && code <= 'Z')
        return code - 'A' + 10;
    // "a"-"f" land on 10-15; anything else is garbage in, garbage out.
    return code - 87u;
}
}

void HexStringToBytes(const char* text, size_t count, void* out)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned high = HexStringCharacterValue(text[2 * i]);
        const unsigned low = HexStringCharacterValue(text[2 * i + 1]);
        // For hex digits high is at most 15, so "aB" gives 10 * 16 | 11 = 0xab; the mask keeps
        // only the low eight bits when high is larger.
        bytes[i] = uint8_t(((high * 16u) & 0xFFu) | low);
    }
}

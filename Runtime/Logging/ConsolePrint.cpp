/*
 * Formats printf-style console text and offers it first to an installed callback, which can
 * swallow it. Otherwise it writes the text to the chosen stream (standard output when none is
 * set), with a flush after every write. The callback and the stream sit in atomics, so a reader on
 * another thread sees the last value stored. ConsolePrintLongText splits text into lines and
 * pieces and passes each to ConsolePrint as the argument of "%s\n", so the text is never read as a
 * format.
 */
#include "Runtime/Logging/ConsolePrint.h"

#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/CoreString.h"

namespace
{
std::atomic<ConsoleCallback> s_ConsoleCallback{nullptr};
std::atomic<FILE*> s_ConsoleOutputStream{nullptr};

const int kConsoleLongTextDefaultLineLength = 1023;

bool IsConsoleLineBreak(char c)
{
    return c == '\r' || c == '\n';
}
}

void SetConsoleCallback(ConsoleCallback callback)
{
    s_ConsoleCallback.store(callback, std::memory_order_release);
}

ConsoleCallback GetConsoleCallback()
{
    return s_ConsoleCallback.load(std::memory_order_acquire);
}

void SetConsoleOutputStream(FILE* stream)
{
    s_ConsoleOutputStream.store(stream, std::memory_order_release);
}

FILE* GetConsoleOutputStream()
{
    return s_ConsoleOutputStream.load(std::memory_order_acquire);
}

void ConsolePrintV(int level, const char* format, va_list args)
{
    if (format == nullptr)
        return;

    // With no callback installed the text goes straight to the stream.
    if (ConsoleCallback callback = GetConsoleCallback())
    {
        // The callback may consume the list; the default output needs it intact.
        va_list callbackArgs;
        va_copy(callbackArgs, args);
        const bool defaultOutputFollows = callback(level, format, callbackArgs);
        va_end(callbackArgs);
        if (!defaultOutputFollows)
            return;
    }

    char buffer[kConsoleBufferSize];
    // vsnprintf returns the length the whole output would have had, not what fit, so the count is
    // clamped below.
    const int length = vsnprintf(buffer, sizeof(buffer), format, args);
    // Nothing is written for empty output or for a formatting error, which gives a negative
    // length.
    if (length <= 0)
        return;
    // Leaves out the terminating byte: output of 10,740 characters writes 10,239 bytes, the most
    // text the 10,240-byte buffer holds.
    const size_t written = size_t(length) < sizeof(buffer) ? size_t(length) : sizeof(buffer) - 1;

    FILE* stream = GetConsoleOutputStream();
    if (stream == nullptr)
        stream = stdout;
    fwrite(buffer, 1, written, stream);
    // Flushes after every write, so the printed text has reached the stream before this returns.
    fflush(stream);
}

void ConsolePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsolePrintV(kConsolePrintLevel, format, args);
    va_end(args);
}

void ConsolePrintLongText(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // A length of 0 would never advance; anything below 1 takes the default.
    const size_t pieceLength = size_t(maxLineLength >= 1 ? maxLineLength : kConsoleLongTextDefaultLineLength);

    core::string piece(kMemTempAlloc);
    const char* cursor = text;
    for (;;)
    {
        // Skips a whole run of CR and LF, so empty lines never print and a text made only of
        // breaks prints nothing.
        while (IsConsoleLineBreak(*cursor))
            ++cursor;
        if (*cursor == '\0')
            return;

        const char* lineEnd = cursor;
        while (*lineEnd != '\0' && !IsConsoleLineBreak(*lineEnd))
            ++lineEnd;

        // Cuts the line into pieces of pieceLength: "abcdefg" with 3 prints "abc", "def" and then
        // "g".
        while (cursor < lineEnd)
        {
            const size_t remaining = size_t(lineEnd - cursor);
            const size_t length = remaining < pieceLength ? remaining : pieceLength;
            // Copies the piece into a terminated string, because the source line is not terminated
            // at lineEnd.
            piece.assign(cursor, length);
            ConsolePrint("%s\n", piece.c_str());
            cursor += length;
        }
    }
}

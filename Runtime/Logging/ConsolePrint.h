// The console writer: printf-style output that an installed console callback
// may take over (the application shell routes it to the system log), else
// written to the console stream and flushed at once.
//
// Threading: any thread may print. Concurrent writers are not serialised
// beyond what the stream does. Install the callback and the stream at
// start-up, before other threads print.
//
// Limits: text written to the stream is formatted into a 10,240-byte buffer;
// longer output is cut.
//
//   ConsolePrint("Loaded %d objects\n", count);
//   ConsolePrintLongText(compilerLog.c_str());
#pragma once

#include <cstdarg>
#include <cstdio>

// (level, format, arguments) -> true when the default output should follow,
// false when the callback consumed the text.
typedef bool (*ConsoleCallback)(int level, const char* format, va_list args);

enum
{
    kConsoleBufferSize = 10240,
    // The level of plain ConsolePrint output; log entries print at 0 to 3.
    kConsolePrintLevel = 5,
};

void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintV(int level, const char* format, va_list args);
// Prints a long text one line at a time as "%s\n": CR and LF end a line,
// runs of them print no empty lines, and a line longer than maxLineLength is
// cut into pieces of that length. -1 (or any value below 1) means 1023.
void ConsolePrintLongText(const char* text, int maxLineLength = -1);

void SetConsoleCallback(ConsoleCallback callback);
ConsoleCallback GetConsoleCallback();
// Where the console writes when no callback consumes the text; null means standard output.
void SetConsoleOutputStream(FILE* stream);
FILE* GetConsoleOutputStream();

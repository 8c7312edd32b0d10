/*
 * Turns a log entry into listener calls and one console line. LogEntry packs its arguments into an
 * entry. PrepareLogEntry attaches stack traces according to the kind stored for the entry's type
 * and the optional script stack-trace callback. DispatchLogEntry then tells the logMessage
 * listeners and prints the line at the console level the mode bits give. The mode decides the log
 * type, with exception over error over assertion over warning and log otherwise. The kinds and the
 * callback are process-wide atomics, and a thread-local depth stops nested logging after two
 * levels.
 */
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
// Error, Fatal, ImportError, ErrorWithLocation, CompileError, StickyError and GraphicsError.
const int32_t kLogModesOfTypeError = 0x102951;
// Assert and AssertWithLocation; the same bits give console level 1 below.
const int32_t kLogModesOfTypeAssert = 0x200002;
// ImportWarning, WarningWithLocation and CompileWarning.
const int32_t kLogModesOfTypeWarning = 0x1280;
// Log and LogWithLocation; checked before level 2, so 0x284 gives level 3.
const int32_t kLogModesOfConsoleLevel3 = 0x404;
// ImportWarning and WarningWithLocation; checked before level 1, so 0x202 gives level 2.
const int32_t kLogModesOfConsoleLevel2 = 0x280;
const int32_t kLogModesOfConsoleLevel1 = 0x200002;
// Entries with these bits get the file-and-line format even when their type's stack-trace kind is
// none.
const int32_t kLogModesWithLocation = kLogModeErrorWithLocation | kLogModeWarningWithLocation;

// An entry logged from inside a listener is heard once; one level deeper is dropped.
const int kMaxLogNestingDepth = 2;

const char kStackTraceNotSupportedText[] = "Stacktrace is not supported on this platform.";

std::atomic<StackTraceCallback> s_StackTraceCallback{nullptr};
std::atomic<int32_t> s_StackTraceKinds[kLogTypeCount] = {
    kStackTraceScript,  // Error
    kStackTraceScript,  // Assert
    kStackTraceScript,  // Warning
    kStackTraceNone,    // Log
    kStackTraceScript,  // Exception
};

// Per thread, so an entry logged on another thread starts at 0 even while this thread is nested.
thread_local int s_LogNestingDepth = 0;

bool IsValidLogType(LogType type)
{
    return type >= kLogTypeError && type < kLogTypeCount;
}

const char* LogTextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

void PrintLogEntryLine(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Entry text travels only as arguments of a fixed format, so a message containing % signs prints
// literally.
void PrintLogEntryLine(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsolePrintV(level, format, args);
    va_end(args);
}
}

LogType LogTypeForMode(int32_t mode)
{
    // Checked in this order: 0x20000|0x1|0x2|0x200 is an exception, and 0x2|0x200 is an assertion.
    if (mode & kLogModeException)
        return kLogTypeException;
    if (mode & kLogModesOfTypeError)
        return kLogTypeError;
    if (mode & kLogModesOfTypeAssert)
        return kLogTypeAssert;
    if (mode & kLogModesOfTypeWarning)
        return kLogTypeWarning;
    return kLogTypeLog;
}

int ConsoleLevelForMode(int32_t mode)
{
    if (mode & kLogModesOfConsoleLevel3)
        return 3;
    if (mode & kLogModesOfConsoleLevel2)
        return 2;
    if (mode & kLogModesOfConsoleLevel1)
        return 1;
    return 0;
}

void SetStackTraceCallback(StackTraceCallback callback)
{
    s_StackTraceCallback.store(callback, std::memory_order_release);
}

void SetStackTraceKind(LogType type, StackTraceKind kind)
{
    if (!IsValidLogType(type))
    {
        char message[96];
        snprintf(message, sizeof(message), "Cannot set the stack trace kind of log type %d: there is no such log type.", int(type));
        // The refusal is itself logged as an error, so listeners hear one entry per refused call.
        LogEntry(message, 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    s_StackTraceKinds[type].store(kind, std::memory_order_relaxed);
}

void SetStackTraceKindForAll(StackTraceKind kind)
{
    for (std::atomic<int32_t>& slot : s_StackTraceKinds)
        slot.store(kind, std::memory_order_relaxed);
}

StackTraceKind GetStackTraceKind(LogType type)
{
    if (!IsValidLogType(type))
        return kStackTraceNone;
    return StackTraceKind(s_StackTraceKinds[type].load(std::memory_order_relaxed));
}

void LogEntry(const char* message, int32_t errorNumber, const char* file, int32_t line, int32_t mode, int32_t instanceID, int32_t identifier, intptr_t extra)
{
    // Starts with empty traces and with listeners to be told; PrepareLogEntry replaces the traces.
    const LogEntryData entry = {message, "", "", errorNumber, file, line, mode, instanceID, identifier, extra, true};
    PrepareLogEntry(entry);
}

void PrepareLogEntry(const LogEntryData& entry)
{
    // Own the trace and file text that the prepared entry points at; they live until
    // DispatchLogEntry returns, so a listener must copy what it keeps.
    core::string handlerStackTrace(kMemTempAlloc);
    core::string consoleStackTrace(kMemTempAlloc);
    core::string file(kMemTempAlloc);

    LogEntryData prepared = entry;
    // The no-stack-trace bit skips every kind and leaves both traces empty.
    if ((entry.mode & kLogModeNoStackTrace) == 0)
    {
        const StackTraceKind kind = GetStackTraceKind(LogTypeForMode(entry.mode));
        if (kind == kStackTraceNotSupported)
        {
            handlerStackTrace.assign(kStackTraceNotSupportedText, sizeof(kStackTraceNotSupportedText) - 1);
            consoleStackTrace.assign(kStackTraceNotSupportedText, sizeof(kStackTraceNotSupportedText) - 1);
        }
        else if (kind == kStackTraceScript)
        {
            // With no callback registered, a script kind leaves both traces empty and the file
            // unchanged.
            if (StackTraceCallback callback = s_StackTraceCallback.load(std::memory_order_acquire))
            {
                const char* originalFile = LogTextOrEmpty(entry.file);
                file.assign(originalFile, strlen(originalFile));
                // The callback gets a copy of the file and the prepared entry's line by reference,
                // so a rewrite of either changes only the dispatched entry.
                callback(LogTextOrEmpty(entry.message), handlerStackTrace, consoleStackTrace, entry.errorNumber, file, prepared.line, entry.mode, entry.instanceID);
                prepared.file = file.c_str();
            }
        }
    }
    // The traces are never null from here on; they are empty when nothing filled them.
    prepared.handlerStackTrace = handlerStackTrace.c_str();
    prepared.consoleStackTrace = consoleStackTrace.c_str();
    DispatchLogEntry(prepared);
}

void DispatchLogEntry(const LogEntryData& entry)
{
    // Checked before the increment: depths 0 and 1 dispatch, and an entry arriving at depth 2
    // returns with no listener call and no console line.
    if (s_LogNestingDepth >= kMaxLogNestingDepth)
        return;
    ++s_LogNestingDepth;

    const LogType type = LogTypeForMode(entry.mode);
    if (entry.notifyListeners)
        GlobalCallbacks::Get().logMessage.Invoke(entry, type, CurrentThread::IsMainThread());

    const char* message = LogTextOrEmpty(entry.message);
    const int level = ConsoleLevelForMode(entry.mode);
    // Entries whose type has a stack-trace kind, or that carry a location bit, get the long
    // format; all others print just the message.
    if (GetStackTraceKind(type) != kStackTraceNone || (entry.mode & kLogModesWithLocation) != 0)
    {
        char consoleText[kConsoleBufferSize];
        // The "\n" in this format means consoleText holds a newline unless the message filled the
        // buffer: a 20,000-character message keeps 10,239 characters and no newline, so it takes
        // the single-line form and the final print cuts off its tail.
        snprintf(consoleText, sizeof(consoleText), "%s\n%s", message, LogTextOrEmpty(entry.consoleStackTrace));
        const bool multiLine = strchr(consoleText, '\n') != nullptr;

        char errorPrefix[32] = "";
        if (entry.errorNumber != 0)
            snprintf(errorPrefix, sizeof(errorPrefix), "Error: %i ", int(entry.errorNumber));

        // Example: "Broken" with error 7 and no trace gives "Broken\n \n(Error: 7 Filename: a.cpp
        // Line: 12)\n\n".
        PrintLogEntryLine(level, "%s %s(%sFilename: %s Line: %i)%s", consoleText, multiLine ? "\n" : "", errorPrefix,
            LogTextOrEmpty(entry.file), int(entry.line), multiLine ? "\n\n" : "\n");
    }
    else
    {
        PrintLogEntryLine(level, "%s\n", message);
    }

    --s_LogNestingDepth;
}

void ReleaseLogBuffers()
{
}

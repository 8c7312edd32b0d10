// The one entry point through which the engine reports errors, warnings,
// assertions and log lines (never exceptions), and the console writer.
//
// An entry's mode bits decide its log type, its console level, whether a
// stack trace is attached and which console format it gets. Listeners
// registered in GlobalCallbacks::Get().logMessage hear every entry, on
// whatever thread logged it. Nesting is limited per thread: an entry logged
// from inside a listener or the console callback is heard once more, a third
// level is dropped.
//
// Threading: any thread may log. The stack-trace callback and kinds are set
// at start-up (the script runtime, the command line, the player settings).
//
// Limits: the console line of an entry is formatted into 10,240 bytes; longer
// text is cut on the console (listeners get the whole message).
//
// A message is data, never a format string:
//   ErrorString("Could not open file");
//   ErrorStringObject(FormatString("Missing %s", name.c_str()).c_str(), instanceID);
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Logging/ConsolePrint.h"

// Log types, numbered as the script API numbers them.
enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeCount = 5,
};

// Mode bits of a log entry. Bits not named here travel to listeners unchanged.
enum LogMode : int32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeImportError = 0x40,
    kLogModeImportWarning = 0x80,
    kLogModeErrorWithLocation = 0x100,
    kLogModeWarningWithLocation = 0x200,
    kLogModeLogWithLocation = 0x400,
    kLogModeCompileError = 0x800,
    kLogModeCompileWarning = 0x1000,
    kLogModeStickyError = 0x2000,
    kLogModeMemoryReport = 0x8000,
    kLogModeException = 0x20000,
    kLogModeNoStackTrace = 0x40000,
    kLogModeGraphicsError = 0x100000,
    kLogModeAssertWithLocation = 0x200000,
};

// Stack-trace kinds per log type.
enum StackTraceKind
{
    kStackTraceNone = 0,
    kStackTraceScript = 1,
    kStackTraceNotSupported = 2,
};

struct LogEntryData
{
    const char* message;
    const char* handlerStackTrace;
    const char* consoleStackTrace;
    int32_t errorNumber;
    const char* file;
    int32_t line;
    int32_t mode;
    int32_t instanceID;
    int32_t identifier;
    intptr_t extra;
    bool notifyListeners;
};

// The script stack-trace provider: fills both stack traces for an entry and
// may rewrite its file and line.
typedef void (*StackTraceCallback)(const char* message, core::string& handlerStackTrace, core::string& consoleStackTrace,
    int32_t errorNumber, core::string& file, int32_t& line, int32_t mode, int32_t instanceID);

void LogEntry(const char* message, int32_t errorNumber, const char* file, int32_t line, int32_t mode, int32_t instanceID = 0, int32_t identifier = 0, intptr_t extra = 0);
// Attaches the stack traces the entry's log type asks for, then dispatches it.
void PrepareLogEntry(const LogEntryData& entry);
// Tells the listeners and prints the console line; the scripting bridge calls
// it directly for script exceptions.
void DispatchLogEntry(const LogEntryData& entry);

LogType LogTypeForMode(int32_t mode);
// 3 log, 2 warning, 1 assertion, 0 anything else.
int ConsoleLevelForMode(int32_t mode);

void SetStackTraceCallback(StackTraceCallback callback);
// Defaults: Error, Assert, Warning and Exception 1 (script), Log 0 (none).
// A type outside the five is refused with an error.
void SetStackTraceKind(LogType type, StackTraceKind kind);
void SetStackTraceKindForAll(StackTraceKind kind);
// kStackTraceNone for a type outside the five.
StackTraceKind GetStackTraceKind(LogType type);

// The end of the process, just before the memory manager goes: frees what
// the log holds on the engine's heaps. Entries formatted later still print
// (the log formats on the logging thread's stack and holds nothing there
// today, so this frees nothing yet).
void ReleaseLogBuffers();

#define MIRUX_LOG_AT(message, mode, instanceID) LogEntry((message), 0, __FILE__, __LINE__, (mode), (instanceID))

#define ErrorString(message) MIRUX_LOG_AT(message, kLogModeError, 0)
#define ErrorStringObject(message, instanceID) MIRUX_LOG_AT(message, kLogModeError, instanceID)
#define WarningString(message) MIRUX_LOG_AT(message, kLogModeWarningWithLocation, 0)
#define WarningStringObject(message, instanceID) MIRUX_LOG_AT(message, kLogModeWarningWithLocation, instanceID)
#define LogString(message) MIRUX_LOG_AT(message, kLogModeLog, 0)
#define AssertString(message) MIRUX_LOG_AT(message, kLogModeAssert, 0)

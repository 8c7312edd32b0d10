/*
 * Turns script log calls into engine log entries marked as coming from script code and maps each
 * script log type to a log mode. The drawing aids accept their arguments and do nothing, and the
 * log writer prints script text to the console. An unhandled script exception on the main thread
 * is recorded, logged and ends the process. The registrars at the end bind each native function to
 * its "Class::method" name on the script side.
 */
#include "Runtime/Mono/Bindings/Debug/DebugBindings.h"

#include <cstdio>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/UnhandledExceptionRecord.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/Threads/CurrentThread.h"

int32_t ScriptLogTypeToLogMode(int32_t logType)
{
    // The table is indexed by script log type and holds modes in the order error, assert, warning,
    // log, exception. The table has kLogTypeCount entries.
    static const int32_t kModes[kLogTypeCount] = {
        kLogModeErrorWithLocation, kLogModeAssertWithLocation, kLogModeWarningWithLocation, kLogModeLogWithLocation, kLogModeException
    };
    // The range test runs before indexing, so no negative or too-large type reads past the table.
    // For example, type 2 gives the warning mode, while type 7 or -1 gives the assert mode; the
    // from-script bit is then ORed in.
    const int32_t mode = logType >= 0 && logType < kLogTypeCount ? kModes[logType] : kLogModeAssertWithLocation;
    return mode | kLogModeFromScript;
}

namespace
{
// Another thread never touches the engine object, alive or not.
int32_t ContextInstanceID(ScriptingObject* context)
{
    return CurrentThread::IsMainThread() ? ScriptingWrapperGetInstanceID(context) : 0;
}

void DebugLogHandler_Internal_Log(int32_t logType, ScriptingString* message, ScriptingObject* context)
{
    const core::string text = ScriptingStringToCoreString(message);
    LogEntry(text.c_str(), 0, "artifacts/generated/common/runtime/DebugBindings.gen", 51, ScriptLogTypeToLogMode(logType),
        ContextInstanceID(context), 0, 0);
}

void DebugLogHandler_Internal_LogException(ScriptingObject* exception, ScriptingObject* context)
{
    // A null exception raises ArgumentNullException naming the parameter and logs nothing.
    if (exception == nullptr)
    {
        ScriptingRaiseArgumentNullException("exception");
        return;
    }
    ScriptingLogException(exception, ContextInstanceID(context), nullptr, true);
}

// The drawing aids and Break have empty bodies in the player. The tests expect them to leave
// neither log entries nor console output.
void Debug_INTERNAL_CALL_DrawLine(const void*, const void*, const void*, float, ScriptingBool)
{
}

void Debug_Break()
{
}

void Gizmos_INTERNAL_CALL_DrawLine(const void*, const void*)
{
}

void Gizmos_INTERNAL_CALL_DrawWireSphere(const void*, float)
{
}

void Gizmos_INTERNAL_CALL_DrawIcon(const void*, ScriptingString*, ScriptingBool)
{
}

void Gizmos_INTERNAL_set_color(const void*)
{
}

// The text is data, never a format.
void MiruxLogWriter_WriteStringToMiruxLog(ScriptingString* text)
{
    // A null text prints nothing at all, not even a newline.
    if (text == nullptr)
        return;
    const core::string converted = ScriptingStringToCoreString(text);
    // The text is passed as an argument to "%s", so percent signs in script text are printed
    // literally. For example, "100% %s %d" comes out unchanged.
    ConsolePrint("%s", converted.c_str());
}

void UnhandledExceptionHandler_NativeUnhandledExceptionHandler(ScriptingString* typeName, ScriptingString* message, ScriptingString* stackTrace)
{
    // On any other thread the report returns at once, with no record, log entry or exit.
    if (!CurrentThread::IsMainThread())
        return;
    const core::string type = ScriptingStringToCoreString(typeName);
    const core::string text = ScriptingStringToCoreString(message);
    const core::string trace = ScriptingStringToCoreString(stackTrace);
    // The crash record is filled before the log entry, so log listeners that read the record
    // already see this exception.
    RecordUnhandledException(type.c_str(), text.c_str(), trace.c_str());
    const core::string entry = "Unhandled exception " + type + ": " + text + "\n" + trace;
    LogEntry(entry.c_str(), 0, "", 0, kLogModeException | kLogModeFromScript);
    // _exit skips the flushing of stdio buffers, so all C streams are flushed first. Without this,
    // console and log text written just before could be lost.
    fflush(nullptr);
    // The exit code is 1. atexit handlers and static destructors do not run.
    _exit(1);
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_DebugLogHandler_Internal_Log, "MiruxEngine.DebugLogHandler::Internal_Log", DebugLogHandler_Internal_Log)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_DebugLogHandler_Internal_LogException, "MiruxEngine.DebugLogHandler::Internal_LogException",
    DebugLogHandler_Internal_LogException)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Debug_INTERNAL_CALL_DrawLine, "MiruxEngine.Debug::INTERNAL_CALL_DrawLine", Debug_INTERNAL_CALL_DrawLine)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Debug_Break, "MiruxEngine.Debug::Break", Debug_Break)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Gizmos_INTERNAL_CALL_DrawLine, "MiruxEngine.Gizmos::INTERNAL_CALL_DrawLine", Gizmos_INTERNAL_CALL_DrawLine)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Gizmos_INTERNAL_CALL_DrawWireSphere, "MiruxEngine.Gizmos::INTERNAL_CALL_DrawWireSphere",
    Gizmos_INTERNAL_CALL_DrawWireSphere)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Gizmos_INTERNAL_CALL_DrawIcon, "MiruxEngine.Gizmos::INTERNAL_CALL_DrawIcon", Gizmos_INTERNAL_CALL_DrawIcon)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Gizmos_INTERNAL_set_color, "MiruxEngine.Gizmos::INTERNAL_set_color", Gizmos_INTERNAL_set_color)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_MiruxLogWriter_WriteStringToMiruxLog, "MiruxEngine.MiruxLogWriter::WriteStringToMiruxLog",
    MiruxLogWriter_WriteStringToMiruxLog)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_UnhandledExceptionHandler_NativeUnhandledExceptionHandler,
    "MiruxEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler", UnhandledExceptionHandler_NativeUnhandledExceptionHandler)

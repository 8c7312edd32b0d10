// Script exceptions in both directions. Native code raises exceptions into
// the script code that called it (a null receiver, a bad argument, a misuse
// of an engine class); exceptions scripts throw, and the stack traces of
// ordinary log messages, become engine log entries through the script side's
// StackTraceUtility.
//
// Raising sets the runtime's pending exception, which is thrown once the
// binding returns: a binding that raises returns a neutral value at once and
// has already released what it owns. Nothing unwinds over C++ frames.
//
// Threading: raising on the thread of the calling script code; logging on the
// thread that caught the exception; the stack-trace callback on the thread
// that logs, doing nothing on a thread not attached to the runtime.
// Limits: messages are formatted into 5,120 bytes (5,119 characters). Trace
// extraction nests at most one level per thread: an exception thrown while
// extracting is logged with its own trace, one thrown while extracting that
// gets an entry with empty texts.
//
//   if (wrapper == nullptr)
//   {
//       ScriptingRaiseArgumentNullException("target");
//       return 0;
//   }
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Mono/ScriptingTypes.h"

// What ScriptingExtractExceptionInfo fills.
struct ScriptingExceptionInfo
{
    core::string message{kMemString};
    core::string processedStackTrace{kMemString};
    core::string stackTrace{kMemString};
    int32_t errorNumber = 0;
    core::string file{kMemString};
    int32_t line = -1;
};

extern const char* const kScriptExceptionFile;

enum { kScriptingExceptionMessageBufferSize = 5120 };

// Log-entry mode bit of entries that come from script code: their stack
// trace gets no native file and line.
enum { kLogModeFromScript = 0x4000 };

// A new exception object of a core-library class with a formatted message.
ScriptingObject* ScriptingCreateExceptionV(const char* namespaceName, const char* className, const char* format, va_list arguments);
ScriptingObject* ScriptingCreateArgumentNullException(const char* parameterName);

void ScriptingRaiseExceptionV(const char* namespaceName, const char* className, const char* format, va_list arguments);
void ScriptingRaiseSystemException(const char* className, const char* format, va_list arguments);
void ScriptingRaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The empty-message NullReferenceException of a wrapper whose object is gone.
void ScriptingRaiseNullExceptionObject(ScriptingObject* unused);
void ScriptingRaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ScriptingRaiseArgumentNullException(const char* parameterName);
void ScriptingRaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ScriptingRaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// MiruxEngine.MiruxException from the second assembly of the build; when that
// class is absent, System.Exception.
void ScriptingRaiseMiruxException(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The reference, or null with a NullReferenceException "(null)" raised.
template<class T>
T* ScriptingCheckArrayNotNull(T* reference);
void ScriptingRaiseNullArgument();
template<class T>
T* ScriptingCheckArrayNotNull(T* reference)
{
    if (reference == nullptr)
        ScriptingRaiseNullArgument();
    return reference;
}

// One exception entry (mode 0x20100) tied to the instance identifier, the
// prefix (when given) right before the message.
void ScriptingLogException(ScriptingObject* exception, int32_t instanceID, const char* prefix, bool forward);
void ScriptingExtractExceptionInfo(ScriptingObject* exception, ScriptingExceptionInfo& info);
// The log system's stack-trace callback for script traces.
void ScriptingExtractStackTraceForLog(const char* message, core::string& processedStackTrace, core::string& stackTrace,
    int32_t errorNumber, core::string& file, int32_t& line, int32_t mode, int32_t instanceID);
void ScriptingPostprocessStackTrace(const char* rawStackTrace, core::string& processed);

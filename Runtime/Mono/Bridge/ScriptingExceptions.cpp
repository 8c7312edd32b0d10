/*
 * Turns native errors into pending script exceptions, and turns script exceptions and log call
 * sites into log-entry texts. Each raise function formats its message with FormatMessage into a
 * fixed 5,120-byte buffer, builds a corlib or MiruxEngine exception object and hands it to
 * ScriptingRaiseManagedException. Extraction calls StackTraceUtility methods on the script side
 * and then ScriptingPostprocessStackTrace. A thread-local depth counter, kept by ExtractionScope,
 * bounds how deeply extraction and log-trace capture may nest on one thread. The project folder is
 * sent to the script side once per process, the first time a trace is postprocessed with the core
 * classes built.
 */
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"

#include <atomic>
#include <cstdio>

#include <mono/metadata/exception.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"

// Fixed file name that each completed extraction reports; the line it reports is always -1.
const char* const kScriptExceptionFile = "currently not available on vx2qrt";

namespace
{
// Every entry written by ScriptingLogException uses this mode, which marks it both as an exception
// and as an error with a location.
const int32_t kScriptExceptionLogMode = kLogModeException | kLogModeErrorWithLocation;
// An extraction may log one exception of its own; the next level gets empty texts.
const int kMaxExtractionDepth = 2;
// Kept per thread, so extractions on different threads do not count against each other;
// ExtractionScope raises it, and it is checked before any script call.
thread_local int s_ExtractionDepth = 0;
// Process-wide and atomic: exchange(true) lets exactly one caller, on any thread, see false and
// send the project folder.
std::atomic<bool> s_ProjectFolderSet{false};

// RAII counter: the depth drops again on every return path, including the early return after a
// nested throw.
struct ExtractionScope
{
    ExtractionScope() { ++s_ExtractionDepth; }
    ~ExtractionScope() { --s_ExtractionDepth; }
    ExtractionScope(const ExtractionScope&) = delete;
    ExtractionScope& operator=(const ExtractionScope&) = delete;
};

// Taking the array by reference keeps sizeof(buffer) at 5,120; a plain pointer would give the
// pointer's size. A null format yields an empty message, and longer text is cut to 5,119
// characters plus the terminator.
void FormatMessage(char (&buffer)[kScriptingExceptionMessageBufferSize], const char* format, va_list arguments)
{
    if (format == nullptr)
    {
        buffer[0] = '\0';
        return;
    }
    vsnprintf(buffer, sizeof(buffer), format, arguments);
}

void RaiseSystemFormatted(const char* className, const char* format, va_list arguments)
{
    // The namespace is fixed to System; only the class name comes from the caller.
    ScriptingRaiseExceptionV("System", className, format, arguments);
}

// Looks the class up in assembly image 1 on each call. It returns null when the manager, the image
// or the class is missing, and the caller then falls back to System.Exception.
MonoClass* FindMiruxExceptionClass()
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    ScriptingImage* image = manager->GetAssemblyImage(1);
    return image != nullptr ? ScriptingClassFromName(image, "MiruxEngine", "MiruxException") : nullptr;
}
}

// Only builds the object; nothing is raised, so the caller decides whether to throw it.
ScriptingObject* ScriptingCreateExceptionV(const char* namespaceName, const char* className, const char* format, va_list arguments)
{
    char message[kScriptingExceptionMessageBufferSize];
    FormatMessage(message, format, arguments);
    return reinterpret_cast<MonoObject*>(mono_exception_from_name_msg(mono_get_corlib(), namespaceName, className, message));
}

ScriptingObject* ScriptingCreateArgumentNullException(const char* parameterName)
{
    return reinterpret_cast<MonoObject*>(mono_get_exception_argument_null(parameterName));
}

void ScriptingRaiseExceptionV(const char* namespaceName, const char* className, const char* format, va_list arguments)
{
    ScriptingRaiseManagedException(ScriptingCreateExceptionV(namespaceName, className, format, arguments));
}

void ScriptingRaiseSystemException(const char* className, const char* format, va_list arguments)
{
    RaiseSystemFormatted(className, format, arguments);
}

// Each variadic raise packs its arguments and shares RaiseSystemFormatted, so only the class name
// differs between them.
void ScriptingRaiseNullReferenceException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseSystemFormatted("NullReferenceException", format, arguments);
    va_end(arguments);
}

// The argument is ignored and the message is always empty.
void ScriptingRaiseNullExceptionObject(ScriptingObject*)
{
    ScriptingRaiseManagedException(reinterpret_cast<MonoObject*>(mono_exception_from_name_msg(mono_get_corlib(), "System", "NullReferenceException", "")));
}

void ScriptingRaiseArgumentException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseSystemFormatted("ArgumentException", format, arguments);
    va_end(arguments);
}

void ScriptingRaiseArgumentNullException(const char* parameterName)
{
    ScriptingRaiseManagedException(ScriptingCreateArgumentNullException(parameterName));
}

void ScriptingRaiseIndexOutOfRangeException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseSystemFormatted("IndexOutOfRangeException", format, arguments);
    va_end(arguments);
}

void ScriptingRaiseInvalidOperationException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseSystemFormatted("InvalidOperationException", format, arguments);
    va_end(arguments);
}

void ScriptingRaiseMiruxException(const char* format, ...)
{
    // Formatting happens before the class lookup, so va_end has run before any script-side work.
    char message[kScriptingExceptionMessageBufferSize];
    va_list arguments;
    va_start(arguments, format);
    FormatMessage(message, format, arguments);
    va_end(arguments);

    MonoClass* klass = FindMiruxExceptionClass();
    // When the class is found, the exception is created from that class's own image; otherwise a
    // plain System.Exception with the same message is created from corlib.
    MonoException* exception = klass != nullptr
        ? mono_exception_from_name_msg(mono_class_get_image(klass), "MiruxEngine", "MiruxException", message)
        : mono_exception_from_name_msg(mono_get_corlib(), "System", "Exception", message);
    ScriptingRaiseManagedException(reinterpret_cast<MonoObject*>(exception));
}

void ScriptingRaiseNullArgument()
{
    // This is the failure path of ScriptingCheckArrayNotNull, with "(null)" as the fixed message.
    ScriptingRaiseNullReferenceException("(null)");
}

void ScriptingExtractExceptionInfo(ScriptingObject* exception, ScriptingExceptionInfo& info)
{
    // At the limit, info is returned untouched, so the caller logs whatever it already held.
    // Example: the first extraction runs at depth 0 and raises it to 1; an exception thrown inside
    // it and logged is extracted at depth 1; one thrown inside that arrives at depth 2 and stops
    // here.
    if (s_ExtractionDepth >= kMaxExtractionDepth)
        return;
    ExtractionScope scope;

    const CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClassesIfBuilt();
    // Without the built core classes or this method, no script call happens, and message and
    // stackTrace stay null.
    ScriptingMethod* extract = classes != nullptr ? classes->stackTraceUtility_ExtractStringFromExceptionInternal : nullptr;
    ScriptingString* message = nullptr;
    ScriptingString* stackTrace = nullptr;
    if (extract != nullptr)
    {
        ScriptingInvocation invocation(extract);
        invocation.Arguments().AddObject(exception);
        invocation.Arguments().AddOutArgument(&message);
        invocation.Arguments().AddOutArgument(&stackTrace);
        ScriptingObject* thrown = nullptr;
        // An exception escaping the script method lands in thrown instead of propagating.
        invocation.Invoke(&thrown);
        // When extraction itself throws, an error line names that exception's class, and info is
        // left as it was, with no message or trace set.
        if (thrown != nullptr)
        {
            const core::string text = core::string("Couldn't extract exception string from exception (another exception of class '")
                + ScriptingClassGetName(ScriptingObjectGetClass(thrown)) + "' was thrown while processing the stack trace)";
            ErrorString(text.c_str());
            return;
        }
    }

    // A null message keeps info.message's previous value.
    if (message != nullptr)
        info.message = ScriptingStringToCoreString(message);
    // The raw trace is stored unchanged; the processed form comes from the script side's
    // postprocessing.
    const core::string raw = ScriptingStringToCoreString(stackTrace);
    // Starts empty and stays empty if postprocessing cannot run or throws.
    core::string processed(kMemString);
    ScriptingPostprocessStackTrace(raw.c_str(), processed);
    info.processedStackTrace = processed;
    info.stackTrace = raw;
    info.errorNumber = 0;
    info.file = kScriptExceptionFile;
    info.line = -1;
}

void ScriptingLogException(ScriptingObject* exception, int32_t instanceID, const char* prefix, bool forward)
{
    ScriptingExceptionInfo info;
    ScriptingExtractExceptionInfo(exception, info);
    // The prefix is joined with no separator, e.g. "In a probe: " + "InvalidOperationException:
    // thrown on purpose".
    if (prefix != nullptr)
        info.message = core::string(prefix) + info.message;
    const LogEntryData entry = {info.message.c_str(), info.processedStackTrace.c_str(), info.stackTrace.c_str(), info.errorNumber,
        info.file.c_str(), info.line, kScriptExceptionLogMode, instanceID, 0, 0, forward};
    // Each call dispatches exactly one entry, even when extraction was skipped or failed, in which
    // case the texts are empty.
    DispatchLogEntry(entry);
}

void ScriptingPostprocessStackTrace(const char* rawStackTrace, core::string& processed)
{
    const CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClassesIfBuilt();
    if (classes == nullptr)
        return;
    // The flag is set even when SetProjectFolder is missing, so that method is never looked up
    // again.
    if (!s_ProjectFolderSet.exchange(true) && classes->stackTraceUtility_SetProjectFolder != nullptr)
    {
        ScriptingInvocation setFolder(classes->stackTraceUtility_SetProjectFolder);
        setFolder.Arguments().AddString("VX2QRTTOBEIMPLEMENTED");
        setFolder.Invoke();
    }
    if (classes->stackTraceUtility_PostprocessStacktrace == nullptr)
        return;
    ScriptingInvocation postprocess(classes->stackTraceUtility_PostprocessStacktrace);
    postprocess.Arguments().AddString(rawStackTrace);
    postprocess.Arguments().AddBoolean(true);
    ScriptingObject* thrown = nullptr;
    ScriptingString* result = postprocess.InvokeReturnString(&thrown);
    if (thrown != nullptr)
    {
        // Goes to standard output rather than through the log system; processed keeps its previous
        // content.
        printf("Failed to postprocess stacktrace\n");
        return;
    }
    processed = ScriptingStringToCoreString(result);
}

void ScriptingExtractStackTraceForLog(const char*, core::string& processedStackTrace, core::string& stackTrace,
    int32_t, core::string& file, int32_t& line, int32_t mode, int32_t)
{
    // All outputs stay untouched when the mode asks for no stack trace or the thread is not
    // attached to the runtime.
    if ((mode & kLogModeNoStackTrace) != 0 || !ScriptingThreadIsAttached())
        return;
    // A trace utility that logs would come back here without end.
    if (s_ExtractionDepth >= kMaxExtractionDepth)
        return;
    ExtractionScope scope;

    MonoManager* manager = GetMonoManagerPtr();
    // The class and method are looked up by name on each call; a missing manager, class or method
    // ends the call quietly.
    ScriptingClass* klass = manager != nullptr ? manager->FindClassInImage("MiruxEngine.dll", "MiruxEngine", "StackTraceUtility") : nullptr;
    ScriptingMethod* method = klass != nullptr ? ScriptingFindMethod(klass, "ExtractStackTrace", -1) : nullptr;
    if (method == nullptr)
        return;
    ScriptingArguments none;
    ScriptingObject* thrown = nullptr;
    // Static call with no arguments; the returned object is read as a string.
    ScriptingObject* result = ScriptingInvokeMethod(method, nullptr, none, &thrown);
    if (thrown != nullptr)
    {
        printf("Failed to extract vx2qrt stacktrace from Log message\n");
        return;
    }
    stackTrace = ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(result));
    // An empty trace skips postprocessing, so processedStackTrace keeps its previous content.
    if (stackTrace.empty())
        return;
    if ((mode & kLogModeFromScript) == 0)
    {
        char located[kScriptingExceptionMessageBufferSize * 2];
        snprintf(located, sizeof(located), "%s\n[%s line %d]", stackTrace.c_str(), file.c_str(), int(line));
        stackTrace = located;
    }
    // stackTrace keeps the text with the location; the postprocessed form goes to
    // processedStackTrace.
    ScriptingPostprocessStackTrace(stackTrace.c_str(), processedStackTrace);
}

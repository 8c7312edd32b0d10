/*
 * Installs a terminate handler that logs the exception in flight, then chains to the handler it
 * replaced. InstallUncaughtExceptionHandler saves that handler in file-level state once. When
 * terminate runs, TerminateWithUncaughtException passes the current exception to
 * LogUncaughtException. That function rethrows it to learn its type and what(), formats it with up
 * to 64 stack frames, and writes it to syslog and standard error before calling the saved handler.
 * If no exception is current, the saved handler runs directly, and abort ends the process whenever
 * a handler returns.
 */
#include "Classes/PluginBase/UncaughtExceptionHandler.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <syslog.h>
#include <typeinfo>

namespace
{
std::terminate_handler s_PreviousTerminateHandler = nullptr;
// This guard makes a second install a no-op, so the saved previous handler can never become our
// own handler and call itself.
bool s_UncaughtExceptionHandlerInstalled = false;

std::string DemangledTypeName(const std::type_info* type)
{
    if (type == nullptr)
        return "unknown";
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, or null with a nonzero status. In that case the
    // raw mangled name is used, and free(nullptr) does nothing.
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
    free(demangled);
    return name;
}

std::vector<std::string> CurrentCallStackSymbols()
{
    void* frames[64];
    // At most 64 frames are taken. backtrace_symbols returns one allocated block for all the
    // strings, so one free releases them after copying.
    const int count = backtrace(frames, 64);
    std::vector<std::string> symbols;
    char** names = backtrace_symbols(frames, count);
    if (names == nullptr)
        return symbols;
    for (int i = 0; i < count; i++)
        symbols.push_back(names[i]);
    free(names);
    return symbols;
}

[[noreturn]] void TerminateWithUncaughtException()
{
    const std::exception_ptr exception = std::current_exception();
    // With no current exception, terminate was reached some other way, so nothing is logged and
    // the previous handler runs instead.
    if (exception)
        LogUncaughtException(exception);
    else if (s_PreviousTerminateHandler != nullptr)
        s_PreviousTerminateHandler();
    // A terminate handler may not return.
    abort();
}
}

void InstallUncaughtExceptionHandler()
{
    if (s_UncaughtExceptionHandlerInstalled)
        return;
    s_UncaughtExceptionHandlerInstalled = true;
    s_PreviousTerminateHandler = std::set_terminate(TerminateWithUncaughtException);
}

std::string FormatUncaughtException(const std::string& name, const std::string& reason, const std::vector<std::string>& callStackSymbols)
{
    std::string text = "Uncaught exception: " + name + ": " + reason + "\n";
    for (size_t i = 0; i < callStackSymbols.size(); i++)
    {
        if (i != 0)
            text += '\n';
        text += callStackSymbols[i];
    }
    return text;
}

void LogUncaughtException(const std::exception_ptr& exception)
{
    std::string name;
    std::string reason;
    try
    {
        // Rethrowing recovers the type. A std::exception gives its dynamic type and what().
        // Anything else gives only the type from the runtime, with an empty reason.
        std::rethrow_exception(exception);
    }
    catch (const std::exception& e)
    {
        name = DemangledTypeName(&typeid(e));
        reason = e.what();
    }
    catch (...)
    {
        name = DemangledTypeName(abi::__cxa_current_exception_type());
    }
    const std::string text = FormatUncaughtException(name, reason, CurrentCallStackSymbols());
    // The text is data, never a format.
    syslog(LOG_ERR, "%s", text.c_str());
    fprintf(stderr, "%s\n", text.c_str());
    // Standard error is flushed before the previous handler, which may end the process without
    // flushing.
    fflush(stderr);
    if (s_PreviousTerminateHandler != nullptr)
        s_PreviousTerminateHandler();
}

void AbortProcess()
{
    // Traps at once, so no terminate handler, exit-time cleanup or buffered-output flush runs.
    __builtin_trap();
}

/*
 * Keeps one process-wide exception record behind a function-local mutex. RecordUnhandledException
 * overwrites it, so the last call wins, and GetUnhandledExceptionRecord returns a copy taken under
 * the same lock.
 */
#include "Runtime/Logging/UnhandledExceptionRecord.h"

#include <mutex>

namespace
{
std::mutex& RecordLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}

UnhandledExceptionTexts& Record()
{
    // A function-local static, so the record is built on first use rather than during static
    // initialization.
    static UnhandledExceptionTexts s_Record;
    return s_Record;
}
}

void RecordUnhandledException(const char* typeName, const char* message, const char* stackTrace)
{
    std::lock_guard<std::mutex> lock(RecordLock());
    UnhandledExceptionTexts& record = Record();
    record.occurred = true;
    record.typeName = typeName != nullptr ? typeName : "";
    record.message = message != nullptr ? message : "";
    record.stackTrace = stackTrace != nullptr ? stackTrace : "";
}

UnhandledExceptionTexts GetUnhandledExceptionRecord()
{
    std::lock_guard<std::mutex> lock(RecordLock());
    return Record();
}

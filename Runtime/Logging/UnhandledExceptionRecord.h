// The crash report's record of an unhandled script exception: whether one
// occurred, and copies of its type name, message and stack trace. It is
// filled before the process ends so that a crash report can carry the texts.
//
// Threading: any thread; the record is guarded by its own lock.
#pragma once

#include "Runtime/Containers/CoreString.h"

struct UnhandledExceptionTexts
{
    bool occurred = false;
    core::string typeName;
    core::string message;
    core::string stackTrace;
};

// Keeps copies of the texts (null reads as empty) and marks the record.
void RecordUnhandledException(const char* typeName, const char* message, const char* stackTrace);
UnhandledExceptionTexts GetUnhandledExceptionRecord();

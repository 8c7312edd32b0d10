// The engine-wide record of event callback arrays: one CallbackArray per
// engine event, reached through GlobalCallbacks::Get(). Subsystems register
// into the events they want to hear; the subsystem raising an event invokes
// its array. The record is constant-initialised and never destroyed, so it
// may be used during static initialisation and after static destruction.
//
// Threading: as CallbackArray (one thread at a time per array). The log
// listeners are invoked on whatever thread logs.
//
//   GlobalCallbacks::Get().logMessage.Register(&OnLogMessage);
#pragma once

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CallbackArray.h"

struct GlobalCallbacks
{
    // (entry, its log type, whether the logging thread is the main thread)
    CallbackArray<void(const LogEntryData& entry, LogType type, bool isMainThread)> logMessage;

    static GlobalCallbacks& Get();
};

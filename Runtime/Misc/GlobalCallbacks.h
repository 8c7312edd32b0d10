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

class AwakeFromLoadQueue;

struct GlobalCallbacks
{
    // (entry, its log type, whether the logging thread is the main thread)
    CallbackArray<void(const LogEntryData& entry, LogType type, bool isMainThread)> logMessage;
    // (scene handle, its awake queue, load mode): a loaded scene's objects are
    // in the instance-identifier map and not yet woken.
    CallbackArray<void(int32_t sceneHandle, AwakeFromLoadQueue& awakeQueue, int32_t loadMode)> sceneLoadedBeforeAwake;

    static GlobalCallbacks& Get();
};

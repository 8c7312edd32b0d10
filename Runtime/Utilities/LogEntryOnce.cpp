/*
 * Remembers every (message, mode, instance identifier) triple already logged in a process-wide
 * ordered set guarded by a mutex. LogEntryOnce looks the triple up through a probe that borrows
 * its text, and inserts a copy only when the triple is absent. It then logs after the lock scope
 * ends. ClearLoggedMessages empties the set. When the static instance is absent both functions
 * skip the set, so LogEntryOnce logs on every call.
 */
#include "Runtime/Utilities/LogEntryOnce.h"

#include <cstring>
#include <set>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/StaticInstanceHolder.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
struct LoggedMessageKey
{
    core::string message;
    int32_t mode;
    int32_t instanceID;
};

// A key that borrows its text, so that looking a message up allocates nothing.
struct LoggedMessageProbe
{
    const char* text;
    size_t length;
    int32_t mode;
    int32_t instanceID;
};

// Instance identifier, then mode, then text in engine string order.
struct LoggedMessageLess
{
    // Makes the comparator transparent, so std::set::find can take a LoggedMessageProbe directly
    // without building a key.
    typedef void is_transparent;

    // A three-way order on the instance identifier, then the mode. A result of 0 sends the caller
    // on to compare the text.
    static int Compare(int32_t aInstance, int32_t aMode, int32_t bInstance, int32_t bMode)
    {
        if (aInstance != bInstance)
            return aInstance < bInstance ? -1 : 1;
        if (aMode != bMode)
            return aMode < bMode ? -1 : 1;
        return 0;
    }

    bool operator()(const LoggedMessageKey& a, const LoggedMessageKey& b) const
    {
        const int order = Compare(a.instanceID, a.mode, b.instanceID, b.mode);
        return order != 0 ? order < 0 : a.message.compare(b.message) < 0;
    }
    bool operator()(const LoggedMessageKey& a, const LoggedMessageProbe& b) const
    {
        const int order = Compare(a.instanceID, a.mode, b.instanceID, b.mode);
        return order != 0 ? order < 0 : a.message.compare(b.text, b.length) < 0;
    }
    bool operator()(const LoggedMessageProbe& a, const LoggedMessageKey& b) const
    {
        const int order = Compare(a.instanceID, a.mode, b.instanceID, b.mode);
        // The operands are swapped here: the probe sorts before the key exactly when the key's
        // text compares greater than the probe's text.
        return order != 0 ? order < 0 : b.message.compare(a.text, a.length) > 0;
    }
};

struct LoggedMessages
{
    Mutex mutex;
    std::set<LoggedMessageKey, LoggedMessageLess, stl_allocator<LoggedMessageKey, kMemUtility> > keys;
};

StaticInstance<LoggedMessages> s_LoggedMessages(kMemUtility, 16, "LogMessages", "", kStaticInstanceCreateOnInitialize, 0);
}

void LogEntryOnce(const char* message, int32_t mode, int32_t instanceID)
{
    const char* text = message != nullptr ? message : "";
    LoggedMessages* logged = s_LoggedMessages.Get();
    if (logged != nullptr)
    {
        Mutex::AutoLock lock(logged->mutex);
        const LoggedMessageProbe probe = { text, strlen(text), mode, instanceID };
        // Find and insert share one lock, so two threads with the same new triple cannot both miss
        // it and both log it.
        if (logged->keys.find(probe) != logged->keys.end())
            return;
        logged->keys.insert(LoggedMessageKey{ core::string(text, probe.length, kMemUtility), mode, instanceID });
    }
    LogEntry(text, 0, "", 0, mode, instanceID);
}

void ClearLoggedMessages()
{
    LoggedMessages* logged = s_LoggedMessages.Get();
    if (logged == nullptr)
        return;
    Mutex::AutoLock lock(logged->mutex);
    logged->keys.clear();
}

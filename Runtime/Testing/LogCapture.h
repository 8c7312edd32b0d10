// Records every log entry made while it lives (as the log listeners hear
// them). One at a time; entries from any thread are recorded.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

class LogCapture
{
public:
    struct Entry
    {
        std::string message;
        int mode;
        LogType type;
        int instanceID;
        int errorNumber;
        std::string file;
        int line;
    };

    LogCapture();
    ~LogCapture();

    // A copy, so a reader is safe from listeners on other threads.
    std::vector<Entry> Entries() const;
    // True when some entry's message holds the text.
    bool HasMessageContaining(const std::string& text) const;
    void Clear();

private:
    static void Listener(const LogEntryData& entry, LogType type, bool isMainThread);

    mutable Mutex m_Mutex;
    std::vector<Entry> m_Entries;
};

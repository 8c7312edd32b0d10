/*
 * Registers one static listener on the global log-message callback while a capture lives.
 * s_ActiveLogCapture routes each heard entry to that capture, whose mutex guards the list against
 * listeners on other threads.
 */
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
LogCapture* s_ActiveLogCapture = nullptr;
}

LogCapture::LogCapture()
{
    s_ActiveLogCapture = this;
    GlobalCallbacks::Get().logMessage.Register(&LogCapture::Listener, nullptr, nullptr);
}

LogCapture::~LogCapture()
{
    // Unregistering before clearing the pointer stops new calls from reaching the listener before
    // the capture goes away.
    GlobalCallbacks::Get().logMessage.Unregister(&LogCapture::Listener, nullptr);
    s_ActiveLogCapture = nullptr;
}

std::vector<LogCapture::Entry> LogCapture::Entries() const
{
    Mutex::AutoLock lock(m_Mutex);
    // Returns a copy taken under the lock, not a reference to the live list.
    return m_Entries;
}

bool LogCapture::HasMessageContaining(const std::string& text) const
{
    Mutex::AutoLock lock(m_Mutex);
    for (const Entry& entry : m_Entries)
    {
        if (entry.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

void LogCapture::Clear()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Entries.clear();
}

void LogCapture::Listener(const LogEntryData& entry, LogType type, bool)
{
    LogCapture* capture = s_ActiveLogCapture;
    if (capture == nullptr)
        return;
    Mutex::AutoLock lock(capture->m_Mutex);
    // A null message or file pointer becomes "", since a std::string cannot be built from a null
    // pointer.
    capture->m_Entries.push_back(Entry{entry.message != nullptr ? entry.message : "", entry.mode, type, entry.instanceID,
        entry.errorNumber, entry.file != nullptr ? entry.file : "", entry.line});
}

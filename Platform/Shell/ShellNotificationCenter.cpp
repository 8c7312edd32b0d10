/*
 * Keeps a flat list of registrations, each an observer key, a name, a handler and a serial from a
 * counter that only grows. Post snapshots the matching handlers by serial and checks each serial
 * again just before its call, so a removal made by an earlier handler takes effect within the same
 * post while an addition waits for the next post.
 */
#include "Platform/Shell/ShellNotificationCenter.h"

#include <algorithm>

ShellNotificationCenter& ShellNotificationCenter::Default()
{
    // Function-local static: built on the first call and shared by every later caller.
    static ShellNotificationCenter center;
    return center;
}

void ShellNotificationCenter::AddObserver(const void* observer, const std::string& name, Handler handler)
{
    // There is no duplicate check, so adding the same observer and name twice makes two
    // registrations, and a post calls both.
    m_Registrations.push_back(Registration{observer, name, std::move(handler), m_NextSerial++});
}

void ShellNotificationCenter::RemoveObserver(const void* observer, const std::string& name)
{
    m_Registrations.erase(std::remove_if(m_Registrations.begin(), m_Registrations.end(),
        [&](const Registration& r) { return r.observer == observer && r.name == name; }), m_Registrations.end());
}

void ShellNotificationCenter::RemoveObserver(const void* observer)
{
    m_Registrations.erase(std::remove_if(m_Registrations.begin(), m_Registrations.end(),
        [&](const Registration& r) { return r.observer == observer; }), m_Registrations.end());
}

void ShellNotificationCenter::Post(const std::string& name, void* object)
{
    // A copy: a handler may add or remove registrations while we deliver.
    // Each is asked again before its call, so an observer destroyed by an
    // earlier handler is never reached.
    std::vector<std::pair<uint64_t, Handler>> handlers;
    for (const Registration& registration : m_Registrations)
    {
        if (registration.name == name)
            handlers.emplace_back(registration.serial, registration.handler);
    }
    for (const std::pair<uint64_t, Handler>& entry : handlers)
    {
        if (IsRegistered(entry.first))
            entry.second(name, object);
    }
}

bool ShellNotificationCenter::IsRegistered(uint64_t serial) const
{
    for (const Registration& registration : m_Registrations)
    {
        if (registration.serial == serial)
            return true;
    }
    return false;
}

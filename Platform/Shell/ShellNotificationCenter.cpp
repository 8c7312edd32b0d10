#include "Platform/Shell/ShellNotificationCenter.h"

#include <algorithm>

ShellNotificationCenter& ShellNotificationCenter::Default()
{
    static ShellNotificationCenter center;
    return center;
}

void ShellNotificationCenter::AddObserver(const void* observer, const std::string& name, Handler handler)
{
    m_Registrations.push_back(Registration{observer, name, std::move(handler)});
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
    // A copy: a handler may remove itself or others while we deliver.
    std::vector<Handler> handlers;
    for (const Registration& registration : m_Registrations)
    {
        if (registration.name == name)
            handlers.push_back(registration.handler);
    }
    for (const Handler& handler : handlers)
        handler(name, object);
}

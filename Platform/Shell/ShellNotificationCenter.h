// The shell's default notification centre: named notifications with a
// sending object, delivered synchronously to the observers of that name in
// the order they were added.
#pragma once

#include <functional>
#include <string>
#include <vector>

class ShellNotificationCenter
{
public:
    typedef std::function<void(const std::string& name, void* object)> Handler;

    // The process's centre.
    static ShellNotificationCenter& Default();

    // observer identifies the registration for removal; any sender.
    void AddObserver(const void* observer, const std::string& name, Handler handler);
    void RemoveObserver(const void* observer, const std::string& name);
    void RemoveObserver(const void* observer);
    // Observers added or removed by a handler take effect from the next post.
    void Post(const std::string& name, void* object);

private:
    struct Registration
    {
        const void* observer;
        std::string name;
        Handler handler;
    };
    std::vector<Registration> m_Registrations;
};

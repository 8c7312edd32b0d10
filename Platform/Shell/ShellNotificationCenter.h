// The shell's default notification centre: named notifications with a
// sending object, delivered synchronously to the observers of that name in
// the order they were added.
#pragma once

#include <cstdint>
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
    // Observers added by a handler hear from the next post on; one removed
    // by a handler (as when it destroys another observer) is not called
    // again, not even later in the same post.
    void Post(const std::string& name, void* object);

private:
    struct Registration
    {
        const void* observer;
        std::string name;
        Handler handler;
        uint64_t serial;
    };
    bool IsRegistered(uint64_t serial) const;

    std::vector<Registration> m_Registrations;
    uint64_t m_NextSerial = 1;
};

/*
 * Routes the six application notifications of the default ShellNotificationCenter to
 * LifeCycleListener's virtual methods. A route table pairs each PluginMethod with its notification
 * name and member pointer. AddLifeCycleListener registers one closure for each method the listener
 * answers in RespondsTo, keyed by the listener's address. The destructor first expires the
 * listener's liveness token, which each closure checks before calling, and then removes the
 * registrations.
 */
#include "Classes/PluginBase/LifeCycleListener.h"

#include "Platform/Shell/ShellNotificationCenter.h"

const char* const kShellApplicationDidFinishLaunchingNotification = "ShellApplicationDidFinishLaunchingNotification";
const char* const kShellApplicationDidBecomeActiveNotification = "ShellApplicationDidBecomeActiveNotification";
const char* const kShellApplicationWillResignActiveNotification = "ShellApplicationWillResignActiveNotification";
const char* const kShellApplicationDidEnterBackgroundNotification = "ShellApplicationDidEnterBackgroundNotification";
const char* const kShellApplicationWillEnterForegroundNotification = "ShellApplicationWillEnterForegroundNotification";
const char* const kShellApplicationWillTerminateNotification = "ShellApplicationWillTerminateNotification";

namespace
{
// `name` holds the address of a name constant and is dereferenced when a listener is added or
// removed.
struct LifeCycleRoute
{
    PluginMethod method;
    const char* const* name;
    void (LifeCycleListener::*call)(const LifeCycleNotification&);
};

// Order of registration for each listener; it follows the PluginMethod order of the first six
// values.
const LifeCycleRoute kLifeCycleRoutes[] = {
    { kPluginDidFinishLaunching, &kShellApplicationDidFinishLaunchingNotification, &LifeCycleListener::didFinishLaunching },
    { kPluginDidBecomeActive, &kShellApplicationDidBecomeActiveNotification, &LifeCycleListener::didBecomeActive },
    { kPluginWillResignActive, &kShellApplicationWillResignActiveNotification, &LifeCycleListener::willResignActive },
    { kPluginDidEnterBackground, &kShellApplicationDidEnterBackgroundNotification, &LifeCycleListener::didEnterBackground },
    { kPluginWillEnterForeground, &kShellApplicationWillEnterForegroundNotification, &LifeCycleListener::willEnterForeground },
    { kPluginWillTerminate, &kShellApplicationWillTerminateNotification, &LifeCycleListener::willTerminate },
};
}

LifeCycleListener::~LifeCycleListener()
{
    // Expiring the token first means a post already under way, which may still hold this
    // listener's closures, skips them. After this point the object is being destroyed.
    m_Alive.reset();
    RemoveLifeCycleListener(this);
}

// Answering nothing means a plain listener registers for no notification.
bool LifeCycleListener::RespondsTo(PluginMethod) const
{
    return false;
}

void LifeCycleListener::didFinishLaunching(const LifeCycleNotification&) {}
void LifeCycleListener::didBecomeActive(const LifeCycleNotification&) {}
void LifeCycleListener::willResignActive(const LifeCycleNotification&) {}
void LifeCycleListener::didEnterBackground(const LifeCycleNotification&) {}
void LifeCycleListener::willEnterForeground(const LifeCycleNotification&) {}
void LifeCycleListener::willTerminate(const LifeCycleNotification&) {}

void AddLifeCycleListener(LifeCycleListener* listener)
{
    if (listener == nullptr)
        return;
    for (const LifeCycleRoute& route : kLifeCycleRoutes)
    {
        if (!listener->RespondsTo(route.method))
            continue;
        // Copied out of the route so the closure captures the member pointer itself, not the table
        // entry.
        void (LifeCycleListener::*call)(const LifeCycleNotification&) = route.call;
        // A weak copy does not keep the listener alive; it only reports whether the destructor has
        // run.
        const std::weak_ptr<char> alive = listener->m_Alive;
        // Registered under the listener's address, which is what RemoveLifeCycleListener passes to
        // remove it.
        ShellNotificationCenter::Default().AddObserver(listener, *route.name,
            [listener, call, alive](const std::string& name, void* object) {
                if (!alive.expired())
                    (listener->*call)(LifeCycleNotification{name, object});
            });
    }
}

void RemoveLifeCycleListener(LifeCycleListener* listener)
{
    if (listener == nullptr)
        return;
    for (const LifeCycleRoute& route : kLifeCycleRoutes)
        ShellNotificationCenter::Default().RemoveObserver(listener, *route.name);
}

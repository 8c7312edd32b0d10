// Native plug-ins: life-cycle listeners, render plug-in delegates and the
// process hooks. A plug-in object derives from LifeCycleListener (or from
// RenderPluginDelegate, RenderPluginDelegate.h), overrides the calls it wants
// and answers for them in RespondsTo; only answered calls are registered or
// forwarded, the way optional protocol methods are.
//
// The application controller posts the six notifications below on
// ShellNotificationCenter::Default() with itself as object; AddLifeCycleListener
// routes each to the listener method of the same meaning.
//
// Threading: main thread only (the notification centre is main-thread only).
// Limits: a listener is registered under its own address; destroying it
// unregisters it, so no call reaches a released listener.
//
//   class Plugin : public LifeCycleListener
//   {
//       bool RespondsTo(PluginMethod m) const override { return m == kPluginWillTerminate; }
//       void willTerminate(const LifeCycleNotification&) override { Flush(); }
//   };
//   Plugin plugin;
//   AddLifeCycleListener(&plugin);   // registered for will-terminate only
#pragma once

#include <memory>
#include <string>

// The application notifications, posted by the application controller.
extern const char* const kShellApplicationDidFinishLaunchingNotification;   // "ShellApplicationDidFinishLaunchingNotification"
extern const char* const kShellApplicationDidBecomeActiveNotification;      // "ShellApplicationDidBecomeActiveNotification"
extern const char* const kShellApplicationWillResignActiveNotification;     // "ShellApplicationWillResignActiveNotification"
extern const char* const kShellApplicationDidEnterBackgroundNotification;   // "ShellApplicationDidEnterBackgroundNotification"
extern const char* const kShellApplicationWillEnterForegroundNotification;  // "ShellApplicationWillEnterForegroundNotification"
extern const char* const kShellApplicationWillTerminateNotification;        // "ShellApplicationWillTerminateNotification"

// The optional calls a plug-in object may answer.
enum PluginMethod
{
    kPluginDidFinishLaunching,
    kPluginDidBecomeActive,
    kPluginWillResignActive,
    kPluginDidEnterBackground,
    kPluginWillEnterForeground,
    kPluginWillTerminate,
    kPluginMainDisplayInited,
    kPluginOnBeforeMainDisplaySurfaceRecreate,
    kPluginOnAfterMainDisplaySurfaceRecreate,
    kPluginOnFrameResolved,
};

// What a life-cycle call receives: the notification's name and object.
struct LifeCycleNotification
{
    std::string name;
    void* object;
};

class LifeCycleListener
{
public:
    LifeCycleListener() = default;
    LifeCycleListener(const LifeCycleListener&) = delete;
    LifeCycleListener& operator=(const LifeCycleListener&) = delete;
    // Unregisters this object from the life-cycle notifications.
    virtual ~LifeCycleListener();

    // Whether this object answers the call; a plain listener answers none.
    virtual bool RespondsTo(PluginMethod method) const;

    virtual void didFinishLaunching(const LifeCycleNotification& notification);
    virtual void didBecomeActive(const LifeCycleNotification& notification);
    virtual void willResignActive(const LifeCycleNotification& notification);
    virtual void didEnterBackground(const LifeCycleNotification& notification);
    virtual void willEnterForeground(const LifeCycleNotification& notification);
    virtual void willTerminate(const LifeCycleNotification& notification);

private:
    friend void AddLifeCycleListener(LifeCycleListener* listener);
    // Expires with the listener: a post already under way (which delivers to
    // the registrations it found when it began) skips a listener released by
    // an earlier handler of the same post.
    std::shared_ptr<char> m_Alive = std::make_shared<char>(0);
};

// Registers the listener on the default centre, from any sender, for each of
// the six notifications whose method it answers; the others are not
// registered. Null is ignored.
void AddLifeCycleListener(LifeCycleListener* listener);

// Removes the listener from the six notifications (its other registrations
// on the centre stay). Null is ignored.
void RemoveLifeCycleListener(LifeCycleListener* listener);

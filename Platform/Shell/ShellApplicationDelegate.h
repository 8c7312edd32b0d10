// The application delegate: the calls the shell makes into the program as
// the application launches, changes state and ends, and what it passes at
// launch. Every call has a default that does nothing (or returns the value a
// system would assume), so a delegate overrides only what it needs.
//
// Threading: every call arrives on the main thread, from ShellApplicationMain.
#pragma once

#include <string>

class ShellWindow;

struct ShellLaunchOptions
{
    // The scripted event feed to play (empty: none).
    std::string eventFeedPath;
};

// The state changes the feed, the window and the signals turn into delegate
// calls (ShellSendLifecycleEvent).
enum ShellLifecycleEvent
{
    kShellWillResignActive = 0,
    kShellDidBecomeActive,
    kShellDidEnterBackground,
    kShellWillEnterForeground,
    kShellDidReceiveMemoryWarning,
    kShellWillTerminate,
};

class ShellApplicationDelegate
{
public:
    virtual ~ShellApplicationDelegate() {}

    virtual bool WillFinishLaunchingWithOptions(const ShellLaunchOptions&) { return true; }
    virtual bool DidFinishLaunchingWithOptions(const ShellLaunchOptions&) { return true; }
    virtual void DidBecomeActive() {}
    virtual void WillResignActive() {}
    virtual void DidEnterBackground() {}
    virtual void WillEnterForeground() {}
    virtual void DidReceiveMemoryWarning() {}
    virtual void WillTerminate() {}
    virtual bool OpenURL(const std::string& /*url*/, const std::string& /*sourceApplication*/) { return true; }
    virtual void DidReceiveLocalNotification(const std::string& /*notification*/) {}
    // The mask of interface orientations allowed for window (30: all four).
    virtual unsigned SupportedInterfaceOrientationsForWindow(ShellWindow*) { return 30; }

    // The window whose topmost subview receives the feed's touches; null
    // before the delegate has one.
    virtual ShellWindow* GetWindow() { return nullptr; }
    // The feed asks for the next presented frame in a PNG file.
    virtual void ScreenshotRequested(const std::string& /*path*/) {}
};

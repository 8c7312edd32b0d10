// The application main loop: launches the delegate, makes it active once,
// plays the scripted event feed, turns SIGINT and SIGTERM into terminate and
// runs the main run loop until the application terminates.
//
// Threading: main thread only. One ShellApplicationMain at a time.
// Limits: a feed file larger than 16 MiB is refused.
//
//   MyDelegate delegate;
//   ShellLaunchOptions options;
//   options.eventFeedPath = "events.txt";
//   return ShellApplicationMain(delegate, options);
#pragma once

#include "Platform/Shell/ShellApplicationDelegate.h"

// In this order: loads the feed (a malformed feed is reported, naming the
// file and line, and the function returns 1 at once, nothing launched);
// installs the SIGINT and SIGTERM handlers; will- and did-finish-launching;
// the first did-become-active (the feed's clock starts here); the main run
// loop until terminate (from the feed, a signal, the window or
// ShellSendLifecycleEvent), which calls will-terminate once. Restores the
// previous signal handlers and returns 0.
int ShellApplicationMain(ShellApplicationDelegate& delegate, const ShellLaunchOptions& options);

// Hands a state change to the running application's delegate. Changes to
// the state the application is already in are dropped (becoming active
// while active, resigning while inactive, entering the background twice...),
// as a system reports only changes; a memory warning always arrives. While
// a display link's action runs the event is deferred to the main queue so
// that no handler runs inside a frame. Terminate stops the main run loop.
// Does nothing while no ShellApplicationMain runs. Main thread only.
void ShellSendLifecycleEvent(ShellLifecycleEvent event);

// True between the first did-become-active and the next will-resign-active.
bool ShellApplicationIsActive();

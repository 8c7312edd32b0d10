/*
 * Defines the eight view notification names and routes them through the shell's default
 * notification centre. Posting hands the root controller along as the notification object. Adding
 * a listener registers one observer per name, each a lambda that casts the object back to a
 * controller and calls the matching listener method. Registration and removal both walk the same
 * binding table, so every name a listener is added for is also one it is removed from.
 */
#include "Classes/UI/MiruxViewControllerNotifications.h"

#include "Platform/Shell/ShellNotificationCenter.h"

const char* const kMiruxViewWillLayoutSubviews = "kMiruxViewWillLayoutSubviews";
const char* const kMiruxViewDidLayoutSubviews = "kMiruxViewDidLayoutSubviews";
const char* const kMiruxViewWillDisappear = "kMiruxViewWillDisappear";
const char* const kMiruxViewDidDisappear = "kMiruxViewDidDisappear";
const char* const kMiruxViewWillAppear = "kMiruxViewWillAppear";
const char* const kMiruxViewDidAppear = "kMiruxViewDidAppear";
const char* const kMiruxInterfaceWillChangeOrientation = "kMiruxInterfaceWillChangeOrientation";
const char* const kMiruxInterfaceDidChangeOrientation = "kMiruxInterfaceDidChangeOrientation";

namespace
{
// A pointer to one of the listener's virtual methods, so each call goes to the listener's
// override.
typedef void (MiruxViewControllerListener::*ViewListenerCall)(ShellViewController*);

struct ViewNotificationBinding
{
    const char* const* name;
    ViewListenerCall call;
};

// Each entry holds the address of a name constant, and the name is read through it when
// registering or removing.
const ViewNotificationBinding kViewNotificationBindings[] = {
    {&kMiruxViewWillLayoutSubviews, &MiruxViewControllerListener::ViewWillLayoutSubviews},
    {&kMiruxViewDidLayoutSubviews, &MiruxViewControllerListener::ViewDidLayoutSubviews},
    {&kMiruxViewWillDisappear, &MiruxViewControllerListener::ViewWillDisappear},
    {&kMiruxViewDidDisappear, &MiruxViewControllerListener::ViewDidDisappear},
    {&kMiruxViewWillAppear, &MiruxViewControllerListener::ViewWillAppear},
    {&kMiruxViewDidAppear, &MiruxViewControllerListener::ViewDidAppear},
    {&kMiruxInterfaceWillChangeOrientation, &MiruxViewControllerListener::InterfaceWillChangeOrientation},
    {&kMiruxInterfaceDidChangeOrientation, &MiruxViewControllerListener::InterfaceDidChangeOrientation},
};
}

void PostViewNotification(const char* name, ShellViewController* rootController)
{
    ShellNotificationCenter::Default().Post(name, rootController);
}

void AddViewControllerListener(MiruxViewControllerListener* listener)
{
    // A null listener is ignored here; removal has no such check.
    if (listener == nullptr)
        return;
    for (const ViewNotificationBinding& binding : kViewNotificationBindings)
    {
        // The method pointer is copied out so the lambda captures it by value together with the
        // listener, since the lambda lives on in the centre after this loop.
        const ViewListenerCall call = binding.call;
        ShellNotificationCenter::Default().AddObserver(listener, *binding.name,
            [listener, call](const std::string&, void* object) { (listener->*call)(static_cast<ShellViewController*>(object)); });
    }
}

void RemoveViewControllerListener(MiruxViewControllerListener* listener)
{
    // Removes by listener and name for each binding, so one call takes the listener off all eight
    // notifications.
    for (const ViewNotificationBinding& binding : kViewNotificationBindings)
        ShellNotificationCenter::Default().RemoveObserver(listener, *binding.name);
}

// The view notifications of the root view controller, posted on the shell's
// default notification centre with the root view controller as object, and
// the listener registration other parts of the shell (the video players)
// use to hear them.
#pragma once

class ShellViewController;

extern const char* const kMiruxViewWillLayoutSubviews;
extern const char* const kMiruxViewDidLayoutSubviews;
extern const char* const kMiruxViewWillDisappear;
extern const char* const kMiruxViewDidDisappear;
extern const char* const kMiruxViewWillAppear;
extern const char* const kMiruxViewDidAppear;
extern const char* const kMiruxInterfaceWillChangeOrientation;
extern const char* const kMiruxInterfaceDidChangeOrientation;

// A listener overrides the calls it cares for; the others do nothing. Each
// receives the posting root view controller.
class MiruxViewControllerListener
{
public:
    virtual ~MiruxViewControllerListener() {}

    virtual void ViewWillLayoutSubviews(ShellViewController* /*controller*/) {}
    virtual void ViewDidLayoutSubviews(ShellViewController* /*controller*/) {}
    virtual void ViewWillDisappear(ShellViewController* /*controller*/) {}
    virtual void ViewDidDisappear(ShellViewController* /*controller*/) {}
    virtual void ViewWillAppear(ShellViewController* /*controller*/) {}
    virtual void ViewDidAppear(ShellViewController* /*controller*/) {}
    virtual void InterfaceWillChangeOrientation(ShellViewController* /*controller*/) {}
    virtual void InterfaceDidChangeOrientation(ShellViewController* /*controller*/) {}
};

void PostViewNotification(const char* name, ShellViewController* rootController);
// Adding twice delivers twice, as the notification centre does.
void AddViewControllerListener(MiruxViewControllerListener* listener);
void RemoveViewControllerListener(MiruxViewControllerListener* listener);

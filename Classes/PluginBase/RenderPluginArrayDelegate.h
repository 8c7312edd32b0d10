// A render delegate that fans every call out to a list of render delegates,
// in list order, skipping those that do not answer the call. The list may be
// changed between calls; a call in progress works on the list as it was when
// the call began, and keeps its delegates alive until it ends.
//
// didFinishLaunching is not forwarded (the array only becomes a listener at
// mainDisplayInited, after launch).
//
// Threading: main thread only.
//
//   auto array = std::make_shared<RenderPluginArrayDelegate>();
//   array->delegateArray.push_back(std::make_shared<Capture>());
//   array->delegateArray.push_back(std::make_shared<Overlay>());
//   controller.renderDelegate = array;
#pragma once

#include <memory>
#include <vector>

#include "Classes/PluginBase/RenderPluginDelegate.h"

class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    // The render calls and every life-cycle call but did-finish-launching.
    bool RespondsTo(PluginMethod method) const override;

    // The base behaviour (keep the surface, register as listener), then
    // mainDisplayInited on each delegate that answers it.
    void mainDisplayInited(MiruxDisplaySurfaceBase* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onFrameResolved() override;

    void didBecomeActive(const LifeCycleNotification& notification) override;
    void willResignActive(const LifeCycleNotification& notification) override;
    void didEnterBackground(const LifeCycleNotification& notification) override;
    void willEnterForeground(const LifeCycleNotification& notification) override;
    void willTerminate(const LifeCycleNotification& notification) override;

    std::vector<std::shared_ptr<RenderPluginDelegate> > delegateArray;
};

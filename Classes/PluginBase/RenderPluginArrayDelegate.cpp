/*
 * Fans render and life-cycle calls out to the delegates in delegateArray. Each override hands a
 * lambda to ForwardToRenderDelegates. mainDisplayInited first runs the base behaviour. The
 * forwarder copies the vector of shared pointers and calls, in order, each non-null delegate whose
 * own RespondsTo accepts the method. The array itself claims every method except
 * kPluginDidFinishLaunching, so callers reach it for life-cycle calls and the per-delegate check
 * decides who actually hears them.
 */
#include "Classes/PluginBase/RenderPluginArrayDelegate.h"

namespace
{
// Calls each delegate that answers the method, in order, on a copy of the
// list: the delegates stay alive and the list may change while we call.
template<class Call>
void ForwardToRenderDelegates(const std::vector<std::shared_ptr<RenderPluginDelegate> >& delegates, PluginMethod method, Call call)
{
    // The copy holds its own shared pointers, so a delegate removed from delegateArray mid-loop
    // lives until the loop ends. A delegate added mid-loop is first called on the next call.
    const std::vector<std::shared_ptr<RenderPluginDelegate> > snapshot = delegates;
    for (const std::shared_ptr<RenderPluginDelegate>& delegate : snapshot)
    {
        // Null entries are skipped. A delegate that does not answer the method is not called, even
        // though the base bodies are empty.
        if (delegate && delegate->RespondsTo(method))
            call(*delegate);
    }
}
}

bool RenderPluginArrayDelegate::RespondsTo(PluginMethod method) const
{
    return method != kPluginDidFinishLaunching;
}

void RenderPluginArrayDelegate::mainDisplayInited(MiruxDisplaySurfaceBase* surface)
{
    // The base call comes first, so the surface is stored and the array registered as a listener
    // before any delegate sees the surface.
    RenderPluginDelegate::mainDisplayInited(surface);
    ForwardToRenderDelegates(delegateArray, kPluginMainDisplayInited,
        [surface](RenderPluginDelegate& d) { d.mainDisplayInited(surface); });
}

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    ForwardToRenderDelegates(delegateArray, kPluginOnBeforeMainDisplaySurfaceRecreate,
        [params](RenderPluginDelegate& d) { d.onBeforeMainDisplaySurfaceRecreate(params); });
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    ForwardToRenderDelegates(delegateArray, kPluginOnAfterMainDisplaySurfaceRecreate,
        [](RenderPluginDelegate& d) { d.onAfterMainDisplaySurfaceRecreate(); });
}

void RenderPluginArrayDelegate::onFrameResolved()
{
    ForwardToRenderDelegates(delegateArray, kPluginOnFrameResolved,
        [](RenderPluginDelegate& d) { d.onFrameResolved(); });
}

void RenderPluginArrayDelegate::didBecomeActive(const LifeCycleNotification& notification)
{
    // Capturing the notification by reference is enough because every delegate is called before
    // this method returns.
    ForwardToRenderDelegates(delegateArray, kPluginDidBecomeActive,
        [&notification](RenderPluginDelegate& d) { d.didBecomeActive(notification); });
}

void RenderPluginArrayDelegate::willResignActive(const LifeCycleNotification& notification)
{
    ForwardToRenderDelegates(delegateArray, kPluginWillResignActive,
        [&notification](RenderPluginDelegate& d) { d.willResignActive(notification); });
}

void RenderPluginArrayDelegate::didEnterBackground(const LifeCycleNotification& notification)
{
    ForwardToRenderDelegates(delegateArray, kPluginDidEnterBackground,
        [&notification](RenderPluginDelegate& d) { d.didEnterBackground(notification); });
}

void RenderPluginArrayDelegate::willEnterForeground(const LifeCycleNotification& notification)
{
    ForwardToRenderDelegates(delegateArray, kPluginWillEnterForeground,
        [&notification](RenderPluginDelegate& d) { d.willEnterForeground(notification); });
}

void RenderPluginArrayDelegate::willTerminate(const LifeCycleNotification& notification)
{
    ForwardToRenderDelegates(delegateArray, kPluginWillTerminate,
        [&notification](RenderPluginDelegate& d) { d.willTerminate(notification); });
}

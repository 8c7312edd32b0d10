/*
 * Supplies the default render-delegate behaviour. RespondsTo claims only the four render calls.
 * mainDisplayInited stores the surface and registers the object for life-cycle notifications. The
 * other three render calls do nothing.
 */
#include "Classes/PluginBase/RenderPluginDelegate.h"

bool RenderPluginDelegate::RespondsTo(PluginMethod method) const
{
    return method == kPluginMainDisplayInited || method == kPluginOnBeforeMainDisplaySurfaceRecreate
        || method == kPluginOnAfterMainDisplaySurfaceRecreate || method == kPluginOnFrameResolved;
}

void RenderPluginDelegate::mainDisplayInited(MiruxDisplaySurfaceBase* surface)
{
    mainDisplaySurface = surface;
    AddLifeCycleListener(this);
}

void RenderPluginDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) {}
void RenderPluginDelegate::onAfterMainDisplaySurfaceRecreate() {}
void RenderPluginDelegate::onFrameResolved() {}

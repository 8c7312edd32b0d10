// Render plug-ins: told when the main display's rendering surface exists,
// before and after it is recreated, and after each frame was resolved for
// presentation. The application controller holds one render delegate: once
// graphics are up it calls mainDisplayInited with the main display's surface;
// the rendering surfaces send the recreate pair and onFrameResolved.
// RenderPluginArrayDelegate (RenderPluginArrayDelegate.h) lets several
// plug-ins share that one slot.
//
// Order a plug-in sees: mainDisplayInited once (it becomes a life-cycle
// listener then, so it never sees did-finish-launching this way), any number
// of onBeforeMainDisplaySurfaceRecreate / onAfterMainDisplaySurfaceRecreate
// pairs, onFrameResolved once per presented frame, and the life-cycle
// notifications until termination.
//
// Threading: main thread only.
//
//   class Capture : public RenderPluginDelegate
//   {
//       void onFrameResolved() override { GrabFrame(mainDisplaySurface); }
//   };
#pragma once

#include "Classes/PluginBase/LifeCycleListener.h"

struct MiruxDisplaySurfaceBase;
struct RenderingSurfaceParams;

class RenderPluginDelegate : public LifeCycleListener
{
public:
    // Answers the four render calls (bodies empty here) and, like a plain
    // listener, none of the life-cycle calls.
    bool RespondsTo(PluginMethod method) const override;

    // Keeps the surface in mainDisplaySurface, then registers this object
    // with AddLifeCycleListener.
    virtual void mainDisplayInited(MiruxDisplaySurfaceBase* surface);
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params);
    virtual void onAfterMainDisplaySurfaceRecreate();
    virtual void onFrameResolved();

    // The main display's surface; not owned (the display manager owns it).
    MiruxDisplaySurfaceBase* mainDisplaySurface = nullptr;
};

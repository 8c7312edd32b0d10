#include "Classes/Mirux/RenderSurface.h"

#include <gtest/gtest.h>

#include "Classes/Mirux/DisplayManager.h"

namespace
{
RenderSurfaceBase* s_RenderSurfaceDetachedColor = nullptr;
RenderSurfaceBase* s_RenderSurfaceDetachedDepth = nullptr;
int s_RenderSurfaceDetachCalls = 0;

void RenderSurfaceTestsDetach(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    ++s_RenderSurfaceDetachCalls;
    s_RenderSurfaceDetachedColor = color;
    s_RenderSurfaceDetachedDepth = depth;
}

// Without a context or a device the GPU wait is skipped; the cameras' owner
// is asked once with the pair, and nothing is asked once it is gone.
TEST(RenderSurface, DetachingCamerasHandsThePairToTheCamerasOwner)
{
    DisplayRenderBuffer color = {};
    DisplayRenderBuffer depth = {};
    DetachCamerasFromSurfaces(&color, &depth);
    SetCameraSurfaceDetachFunction(&RenderSurfaceTestsDetach);
    DetachCamerasFromSurfaces(&color, &depth);
    EXPECT_EQ(1, s_RenderSurfaceDetachCalls);
    EXPECT_EQ(&color, static_cast<DisplayRenderBuffer*>(s_RenderSurfaceDetachedColor));
    EXPECT_EQ(&depth, static_cast<DisplayRenderBuffer*>(s_RenderSurfaceDetachedDepth));
    DetachCamerasFromSurfaces(nullptr, &depth);
    EXPECT_EQ(nullptr, s_RenderSurfaceDetachedColor);
    SetCameraSurfaceDetachFunction(nullptr);
    DetachCamerasFromSurfaces(&color, &depth);
    EXPECT_EQ(2, s_RenderSurfaceDetachCalls);
}

// Without a device nothing is installed, yet the screen takes the colour
// surface's size; without a colour surface it keeps its own.
TEST(RenderSurface, InstallingASurfaceMakesItsSizeTheCurrentResolution)
{
    int width = 0, height = 0, calls = 0;
    DisplayEngineHooks hooks;
    hooks.setCurrentResolution = [&](int w, int h) {
        width = w;
        height = h;
        ++calls;
    };
    SetDisplayEngineHooks(hooks);
    DisplayRenderBuffer color = {};
    color.width = 640;
    color.height = 360;
    InstallRenderingSurface(&color, nullptr);
    EXPECT_EQ(640, width);
    EXPECT_EQ(360, height);
    InstallRenderingSurface(nullptr, nullptr);
    EXPECT_EQ(1, calls);
    SetDisplayEngineHooks(DisplayEngineHooks());
}
}

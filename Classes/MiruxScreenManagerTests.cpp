#include "Classes/MiruxScreenManager.h"

#include <gtest/gtest.h>

namespace
{
TEST(MiruxScreenManagerTest, ViewSizeAndAspectCorrectedOrientationAreTheScreens)
{
    MiruxScreenManager screen;
    EXPECT_EQ(kScreenOrientationLandscapeLeft, screen.UpdateFromView(1280, 720, kScreenOrientationPortrait));
    EXPECT_EQ(1280, screen.GetWidth());
    EXPECT_EQ(720, screen.GetHeight());
    EXPECT_EQ(kScreenOrientationLandscapeLeft, screen.GetScreenOrientation());

    // No orientation yet: the size is taken, the orientation left alone.
    EXPECT_EQ(kScreenOrientationUnknown, screen.UpdateFromView(720, 1280, kScreenOrientationUnknown));
    EXPECT_EQ(720, screen.GetWidth());
    EXPECT_EQ(kScreenOrientationLandscapeLeft, screen.GetScreenOrientation());
}

TEST(MiruxScreenManagerTest, APendingRequestedSizeIsTheScreensSize)
{
    MiruxScreenManager screen;
    screen.RequestResolution(640, 360, true, 0);
    screen.UpdateFromView(1280, 720, kScreenOrientationLandscapeLeft);
    EXPECT_EQ(640, screen.GetWidth());
    EXPECT_EQ(360, screen.GetHeight());
    EXPECT_EQ(1280, screen.GetViewWidth());
    EXPECT_EQ(720, screen.GetViewHeight());

    // Once carried out the request is gone: the view's size again.
    screen.UpdateResolution();
    screen.UpdateFromView(1280, 720, kScreenOrientationLandscapeLeft);
    EXPECT_EQ(1280, screen.GetWidth());
    EXPECT_EQ(720, screen.GetHeight());
}

TEST(MiruxScreenManagerTest, OrientationRequestStaysPendingUntilCarriedOut)
{
    MiruxScreenManager screen;
    EXPECT_FALSE(screen.OrientationChangeRequested());
    EXPECT_EQ(kScreenOrientationPortrait, screen.GetRequestedOrientationOrCurrent());

    screen.RequestOrientation(kScreenOrientationLandscapeRight);
    EXPECT_TRUE(screen.OrientationChangeRequested());
    EXPECT_FALSE(screen.IsAutorotating());
    EXPECT_EQ(kScreenOrientationLandscapeRight, screen.GetRequestedOrientationOrCurrent());
    screen.ClearOrientationRequest();
    EXPECT_FALSE(screen.OrientationChangeRequested());
    EXPECT_EQ(kScreenOrientationLandscapeRight, screen.GetScreenOrientation());

    // Automatic rotation is a mode, not an orientation: the screen keeps its own.
    screen.RequestOrientation(kScreenOrientationAutoRotation);
    EXPECT_TRUE(screen.IsAutorotating());
    EXPECT_EQ(kScreenOrientationLandscapeRight, screen.GetRequestedOrientationOrCurrent());
    screen.ClearOrientationRequest();
    EXPECT_TRUE(screen.IsAutorotating());
    EXPECT_EQ(kScreenOrientationLandscapeRight, screen.GetScreenOrientation());

    screen.RequestOrientation(kScreenOrientationPortrait);
    EXPECT_FALSE(screen.IsAutorotating());
    screen.ClearOrientationRequest();
    EXPECT_FALSE(screen.IsAutorotating());
}
}

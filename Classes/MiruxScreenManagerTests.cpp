/*
 * Drives MiruxScreenManager directly, with no shell, through the sequences the shell uses: view
 * reports, script requests for resolution and orientation, the pending-request handshake and the
 * base's per-frame step. Each test builds its own manager. The sleep-timeout test changes the
 * global idle timer.
 */
#include "Classes/MiruxScreenManager.h"

#include <gtest/gtest.h>

#include "Runtime/Player/SystemInfo.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
TEST(MiruxScreenManagerTest, TheViewsOrientationIsCorrectedToAgreeWithItsAspect)
{
    // Each case gives a view size, the orientation the view reports, and the orientation the
    // manager must store and return.
    const struct
    {
        int width;
        int height;
        int reported;
        int stored;
    } cases[] = {
        { 1334, 750, 1, 3 }, { 1334, 750, 2, 4 }, { 750, 1334, 4, 1 }, { 750, 1334, 3, 2 },
        { 750, 1334, 1, 1 }, { 1334, 750, 4, 4 }, { 800, 800, 3, 3 },
    };
    for (const auto& c : cases)
    {
        // A fresh manager for each case, so no earlier report or request carries over.
        MiruxScreenManager screen;
        // The square 800x800 case keeps its reported orientation because neither aspect check
        // fires.
        EXPECT_EQ(c.stored, screen.UpdateFromView(c.width, c.height, c.reported)) << c.width << "x" << c.height << " " << c.reported;
        EXPECT_EQ(c.stored, screen.GetScreenOrientation());
        // Without a requested resolution the size follows the view exactly.
        EXPECT_EQ(c.width, screen.GetWidth());
        EXPECT_EQ(c.height, screen.GetHeight());
    }
}

// A window never rotates, so its view reports no orientation: the size is
// still the view's (or the requested one), unfitted.
TEST(MiruxScreenManagerTest, AnUnknownOrientationStaysUnknownAndTakesTheSize)
{
    MiruxScreenManager screen;
    // A known orientation comes first, to show that an unknown report sets the orientation to 0
    // rather than keeping 3.
    screen.UpdateFromView(1334, 750, 3);
    EXPECT_EQ(0, screen.UpdateFromView(640, 480, 0));
    EXPECT_EQ(0, screen.GetScreenOrientation());
    EXPECT_EQ(640, screen.GetWidth());
    EXPECT_EQ(480, screen.GetHeight());
    // Stored unfitted as 300x400: the current orientation is unknown and nothing is pending.
    screen.RequestResolution(300, 400, false, 0);
    // Still 300x400 against a 640x480 view, because an unknown orientation does not turn the
    // request to landscape.
    screen.UpdateFromView(640, 480, 0);
    EXPECT_EQ(300, screen.GetWidth());
    EXPECT_EQ(400, screen.GetHeight());
}

TEST(MiruxScreenManagerTest, ARequestedResolutionIsFittedToTheOrientationAndKept)
{
    MiruxScreenManager screen;
    screen.UpdateFromView(750, 1334, 1);
    // 1920x1080 is fitted to the current portrait orientation and stored as 1080x1920.
    screen.RequestResolution(1920, 1080, true, 0);
    int width = 0;
    int height = 0;
    screen.GetRenderingSize(width, height);
    EXPECT_EQ(1080, width);
    EXPECT_EQ(1920, height);
    // The base's per-frame step forgets its copy; the screen keeps its own.
    EXPECT_TRUE(screen.UpdateResolution());
    // A different view size does not override the request.
    screen.UpdateFromView(700, 900, 1);
    EXPECT_EQ(1080, screen.GetWidth());
    EXPECT_EQ(1920, screen.GetHeight());
    // Turned to landscape, the request turns with it.
    screen.UpdateFromView(1334, 750, 3);
    EXPECT_EQ(1920, screen.GetWidth());
    EXPECT_EQ(1080, screen.GetHeight());

    const Resolution current = screen.GetCurrentResolution();
    EXPECT_EQ(1920, current.width);
    // The refresh rate is the fixed 60, whatever the view.
    EXPECT_EQ(60, current.refreshRate);
}

TEST(MiruxScreenManagerTest, OrientationRequestsStayPendingUntilTheShellCarriesThemOut)
{
    MiruxScreenManager screen;
    screen.UpdateFromView(750, 1334, 1);
    // A resolution request on its own leaves no orientation pending.
    screen.RequestResolution(1080, 1920, false, 0);
    EXPECT_FALSE(screen.IsOrientationRequestPending());
    EXPECT_EQ(1, screen.GetOrientationToApply());

    // Orientation 4 is a landscape one, so the stored 1080x1920 is refitted to 1920x1080 before
    // the view turns.
    screen.RequestOrientation(4);
    EXPECT_TRUE(screen.IsOrientationRequestPending());
    EXPECT_FALSE(screen.IsAutoRotationRequested());
    EXPECT_EQ(4, screen.GetOrientationToApply());
    // GetRequestedOrientation comes from the base, which received the request too.
    EXPECT_EQ(4, screen.GetRequestedOrientation());
    int width = 0;
    int height = 0;
    screen.GetRenderingSize(width, height);
    EXPECT_EQ(1920, width);
    screen.ClearOrientationRequest();
    EXPECT_FALSE(screen.IsOrientationRequestPending());
    // Once cleared, the orientation to apply falls back to the current portrait (1).
    EXPECT_EQ(1, screen.GetOrientationToApply());

    // Automatic rotation leaves the requested size as it is and stays asked for.
    screen.RequestOrientation(5);
    // Automatic rotation fits nothing, so the size stays 1920x1080 as last fitted.
    EXPECT_TRUE(screen.IsAutoRotationRequested());
    screen.GetRenderingSize(width, height);
    EXPECT_EQ(1920, width);
    screen.ClearOrientationRequest();
    // Clearing the request leaves the flag set; only a request for another orientation clears it.
    EXPECT_TRUE(screen.IsAutoRotationRequested());
    screen.RequestOrientation(1);
    EXPECT_FALSE(screen.IsAutoRotationRequested());
}

TEST(MiruxScreenManagerTest, AllowedOrientationsSleepTimeoutAndRefusedCalls)
{
    MiruxScreenManager screen;
    // For orientations 1 and 4 to be enabled below, these two flags must set bits 0 and 3 of the
    // mask.
    screen.SetAllowedAutorotation(kAutorotateToPortrait | kAutorotateToLandscapeRight, true);
    EXPECT_TRUE(screen.IsOrientationEnabled(1));
    EXPECT_FALSE(screen.IsOrientationEnabled(2));
    EXPECT_FALSE(screen.IsOrientationEnabled(3));
    EXPECT_TRUE(screen.IsOrientationEnabled(4));
    // 5 is outside 1..4 and is refused whatever the mask holds.
    EXPECT_FALSE(screen.IsOrientationEnabled(5));

    screen.SetSleepTimeout(-1);
    EXPECT_FALSE(IsIdleTimerEnabled());
    EXPECT_EQ(-1, screen.GetSleepTimeout());
    // 0 is not -1, so it turns the timer on; the reported value is then the fixed 15.
    screen.SetSleepTimeout(0);
    EXPECT_TRUE(IsIdleTimerEnabled());
    EXPECT_EQ(15, screen.GetSleepTimeout());

    screen.UpdateFromView(750, 1334, 1);
    // Captures console output from here on, so only the refusal message is compared.
    ConsoleCapture console;
    screen.SetScreenOrientation(3);
    EXPECT_EQ("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n", console.Text());
    // The refused call leaves the orientation from the last view report.
    EXPECT_EQ(1, screen.GetScreenOrientation());
}
}

/*
 * Tests the ScreenManager base through a subclass that always reports a 1024x768 screen at 60 Hz
 * and records every SetResolutionImmediate call. A resolution request is a set of pending values,
 * each kNoRequest while unset. UpdateResolution fills the unset ones from the current resolution,
 * makes one immediate call and then clears the request. Tests that install a process-wide hook or
 * the global screen manager set it back to null before they end, so the tests that follow see the
 * defaults.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/ScreenManager.h"

namespace
{
// A platform screen of fixed size that records what the base calls on it.
class RecordingScreenManager : public ScreenManager
{
public:
    // The arguments of one SetResolutionImmediate call, kept in call order in m_Immediate.
    struct Immediate
    {
        int width, height;
        bool fullScreen;
        int refreshRate;
    };

    int GetWidth() override { return 1024; }
    int GetHeight() override { return 768; }
    Resolution GetCurrentResolution() override { return Resolution{1024, 768, 60}; }
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
    {
        m_Immediate.push_back(Immediate{width, height, fullScreen, refreshRate});
        // The first test shows UpdateResolution still returns true after carrying out a request,
        // so its result does not follow this value.
        return false;
    }
    bool GetCursorVisible() override { return m_Visible; }
    void SetCursorVisible(bool visible) override
    {
        m_Visible = visible;
        // m_CursorShown is not declared here, so it is a ScreenManager member; it is written
        // together with m_Visible so a test can tell whether the base later changes one without
        // the other.
        m_CursorShown = visible;
    }
    int GetCursorLockState() override { return m_LockState; }
    void SetCursorLockState(int state) override { m_LockState = state; }

    // Exposes the inherited flag so it can be checked apart from m_Visible.
    bool CursorShownFlag() const { return m_CursorShown; }

    std::vector<Immediate> m_Immediate;
    // The cursor starts visible and unlocked (lock state 0).
    bool m_Visible = true;
    int m_LockState = 0;
};

// Each test gets a fresh recorder with no pending request.
class ScreenManagerTest : public ::testing::Test
{
protected:
    RecordingScreenManager m_Screen;
};

// Passes only when all four requested values are unset.
void ExpectNoRequest(const ScreenManager& screen)
{
    EXPECT_EQ(ScreenManager::kNoRequest, screen.GetRequestedWidth());
    EXPECT_EQ(ScreenManager::kNoRequest, screen.GetRequestedHeight());
    EXPECT_EQ(ScreenManager::kNoRequest, screen.GetRequestedFullScreen());
    EXPECT_EQ(ScreenManager::kNoRequest, screen.GetRequestedRefreshRate());
}
}

// With nothing pending, UpdateResolution returns false and makes no call. After one request it
// makes exactly one call with the requested values and clears them, so a second update does
// nothing.
TEST_F(ScreenManagerTest, ResolutionRequestIsCarriedOutOnceAndForgotten)
{
    ExpectNoRequest(m_Screen);
    EXPECT_FALSE(m_Screen.UpdateResolution());
    EXPECT_TRUE(m_Screen.m_Immediate.empty());

    m_Screen.RequestResolution(640, 480, false, 0);
    EXPECT_TRUE(m_Screen.UpdateResolution());
    ASSERT_EQ(1u, m_Screen.m_Immediate.size());
    EXPECT_EQ(640, m_Screen.m_Immediate[0].width);
    EXPECT_EQ(480, m_Screen.m_Immediate[0].height);
    EXPECT_FALSE(m_Screen.m_Immediate[0].fullScreen);
    EXPECT_EQ(0, m_Screen.m_Immediate[0].refreshRate);
    ExpectNoRequest(m_Screen);

    EXPECT_FALSE(m_Screen.UpdateResolution());
    EXPECT_EQ(1u, m_Screen.m_Immediate.size());
}

// SetFullScreen sets only the full-screen request (as 1). The update takes 1024, 768 and 60 for
// the unset width, height and refresh rate from GetCurrentResolution.
TEST_F(ScreenManagerTest, PartialRequestIsMergedWithCurrentValues)
{
    m_Screen.SetFullScreen(true);
    EXPECT_EQ(1, m_Screen.GetRequestedFullScreen());
    EXPECT_EQ(ScreenManager::kNoRequest, m_Screen.GetRequestedWidth());

    EXPECT_TRUE(m_Screen.UpdateResolution());
    ASSERT_EQ(1u, m_Screen.m_Immediate.size());
    EXPECT_EQ(1024, m_Screen.m_Immediate[0].width);
    EXPECT_EQ(768, m_Screen.m_Immediate[0].height);
    EXPECT_TRUE(m_Screen.m_Immediate[0].fullScreen);
    EXPECT_EQ(60, m_Screen.m_Immediate[0].refreshRate);
}

// RequestCurrentResolution leaves values that are already pending. On a fresh manager it fills all
// four from the current resolution, with full screen 0 because IsFullscreen is false.
TEST_F(ScreenManagerTest, RequestCurrentResolutionKeepsPendingValues)
{
    m_Screen.RequestResolution(800, 600, true, 30);
    m_Screen.RequestCurrentResolution();
    EXPECT_EQ(800, m_Screen.GetRequestedWidth());
    EXPECT_EQ(1, m_Screen.GetRequestedFullScreen());
    EXPECT_EQ(30, m_Screen.GetRequestedRefreshRate());

    RecordingScreenManager fresh;
    fresh.RequestCurrentResolution();
    EXPECT_EQ(1024, fresh.GetRequestedWidth());
    EXPECT_EQ(768, fresh.GetRequestedHeight());
    EXPECT_EQ(0, fresh.GetRequestedFullScreen());
    EXPECT_EQ(60, fresh.GetRequestedRefreshRate());
}

// GetResolutions empties a vector that held three entries. Display 0's rectangle comes from
// GetWidth and GetHeight.
TEST_F(ScreenManagerTest, BaseDefaults)
{
    std::vector<Resolution> resolutions(3);
    m_Screen.GetResolutions(resolutions);
    EXPECT_TRUE(resolutions.empty());
    EXPECT_EQ(-1, m_Screen.GetSleepTimeout());
    EXPECT_EQ(0.0f, m_Screen.GetDPI());
    EXPECT_FALSE(m_Screen.IsFullscreen());
    EXPECT_FALSE(m_Screen.IsStereoscopic());
    EXPECT_EQ(kScreenOrientationPortrait, m_Screen.GetScreenOrientation());
    EXPECT_EQ(kScreenOrientationUnknown, m_Screen.GetRequestedOrientation());
    EXPECT_TRUE(m_Screen.GetAllowCursorLock());
    EXPECT_FALSE(m_Screen.GetCursorInsideWindow());

    const DisplayRect main = m_Screen.GetDisplayRect(0);
    EXPECT_EQ(0.0f, main.x);
    EXPECT_EQ(1024.0f, main.width);
    EXPECT_EQ(768.0f, main.height);
}

// Without a hook, any display other than 0 has width 0. With one, a hook that returns false also
// gives width 0, as display 3 shows.
TEST_F(ScreenManagerTest, OtherDisplaysAskThePlatform)
{
    EXPECT_EQ(0.0f, m_Screen.GetDisplayRect(1).width);
    SetDisplayRenderingSizeFunction([](int display, int& width, int& height) {
        if (display != 2)
            return false;
        width = 1920;
        height = 1080;
        return true;
    });
    const DisplayRect external = m_Screen.GetDisplayRect(2);
    EXPECT_EQ(1920.0f, external.width);
    EXPECT_EQ(1080.0f, external.height);
    EXPECT_EQ(0.0f, m_Screen.GetDisplayRect(3).width);
    SetDisplayRenderingSizeFunction(nullptr);
}

// With lock state 1, entering the window hides the cursor through SetCursorVisible while the
// inherited shown flag stays true. An unlocked cursor stays visible. Forbidding cursor lock resets
// the lock state to 0.
TEST_F(ScreenManagerTest, CursorInsideWindowHidesALockedCursorAndKeepsTheShownFlag)
{
    m_Screen.SetCursorLockState(1);
    m_Screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(m_Screen.GetCursorInsideWindow());
    EXPECT_FALSE(m_Screen.m_Visible);
    EXPECT_TRUE(m_Screen.CursorShownFlag());

    RecordingScreenManager unlocked;
    unlocked.SetCursorInsideWindow(false);
    EXPECT_TRUE(unlocked.m_Visible);

    m_Screen.SetAllowCursorLock(false);
    EXPECT_FALSE(m_Screen.GetAllowCursorLock());
    EXPECT_EQ(0, m_Screen.m_LockState);
}

TEST_F(ScreenManagerTest, AutorotationMaskFromSettings)
{
    // Static, so that the capture-less lambda can count into it and still convert to the hook's
    // function pointer.
    static int s_Attempts;
    s_Attempts = 0;
    SetAttemptRotationFunction([] { ++s_Attempts; });

    // Settings {false, false, true, true} give mask 12, which allows both landscape orientations
    // but not portrait, 0 or auto-rotation. The hook ran four times during this call.
    m_Screen.ApplyAutorotationFromPlayerSettings(AutorotationSettings{false, false, true, true});
    EXPECT_EQ(12u, m_Screen.GetAllowedAutorotationMask());
    EXPECT_EQ(4, s_Attempts);
    EXPECT_TRUE(m_Screen.IsOrientationAllowed(kScreenOrientationLandscapeLeft));
    EXPECT_TRUE(m_Screen.IsOrientationAllowed(kScreenOrientationLandscapeRight));
    EXPECT_FALSE(m_Screen.IsOrientationAllowed(kScreenOrientationPortrait));
    EXPECT_FALSE(m_Screen.IsOrientationAllowed(0));
    EXPECT_FALSE(m_Screen.IsOrientationAllowed(kScreenOrientationAutoRotation));

    m_Screen.ApplyAutorotationFromPlayerSettings(AutorotationSettings{true, false, false, true});
    EXPECT_EQ(5u, m_Screen.GetAllowedAutorotationMask());
    SetAttemptRotationFunction(nullptr);
}

TEST_F(ScreenManagerTest, DefaultOrientationSetting)
{
    // The settings 0 to 3 map to the requested orientations 1, 2, 4 and 3. Each case uses a fresh
    // manager so no earlier request carries over.
    const struct
    {
        int setting;
        int requested;
    } cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}};
    for (const auto& c : cases)
    {
        RecordingScreenManager screen;
        screen.RequestDefaultOrientation(c.setting);
        EXPECT_EQ(c.requested, screen.GetRequestedOrientation()) << "setting " << c.setting;
    }
    // Settings outside 0 to 3, including negative ones, leave the requested orientation unknown.
    for (int setting : {4, -1, 99})
    {
        RecordingScreenManager screen;
        screen.RequestDefaultOrientation(setting);
        EXPECT_EQ(kScreenOrientationUnknown, screen.GetRequestedOrientation()) << "setting " << setting;
    }
}

// The global slot starts empty and is cleared again so later tests find it null.
TEST_F(ScreenManagerTest, GlobalSlot)
{
    EXPECT_EQ(nullptr, GetScreenManager());
    SetScreenManager(&m_Screen);
    EXPECT_EQ(&m_Screen, GetScreenManager());
    SetScreenManager(nullptr);
}

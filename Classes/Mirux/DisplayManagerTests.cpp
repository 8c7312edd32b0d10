/*
 * Tests the display manager through its engine hooks: each fixture installs hooks that record
 * every display list, size invalidation and buffer detach, in call order, and only then
 * initialises the manager. Screens come and go the way the shell changes them, by updating the
 * screen set and then posting the connect or disconnect notification. Teardown disconnects every
 * screen the test connected, destroys the manager and installs empty hooks. The surface variant
 * also makes an OpenGL ES 3 context, marks it as the main display's context and gives the main
 * display a 64 by 48 window and view, so the rendering sizes start at 64 by 48.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Mirux/DisplayManager.h"
#include "Classes/Mirux/GlesHelper.h"
#include "Platform/GLES/GlesContext.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellView.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Testing/DisplayRequirement.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A fresh manager per test, with the engine hooks recording what the engine hears.
class DisplayManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DisplayEngineHooks hooks;
        // Copies the pointer array into its own vector, so later checks still see each list
        // exactly as the manager passed it.
        hooks.updateDisplayList = [this](ShellScreen* const* screens, int count) {
            m_Lists.push_back(std::vector<ShellScreen*>(screens, screens + count));
            // One shared event log for all three hooks lets a test check their order, for example
            // that cameras are detached before the shortened list is sent.
            m_Events.push_back("list");
        };
        hooks.invalidateDisplaySize = [this](ShellScreen*) { m_Events.push_back("invalidate"); };
        // Records colour and then depth for each call, so the log holds the buffers in pairs.
        hooks.detachRenderBuffers = [this](RenderSurfaceBase* color, RenderSurfaceBase* depth) {
            m_Detached.push_back(color);
            m_Detached.push_back(depth);
            m_Events.push_back("detach");
        };
        SetDisplayEngineHooks(hooks);
        DisplayManager::Initialize();
    }

    void TearDown() override
    {
        // Only the screen set changes here and no notification is posted; Destroy then frees the
        // connections still registered.
        for (auto& screen : m_Screens)
            ShellScreen::Disconnect(screen.get());
        DisplayManager::Destroy();
        // Empty hooks keep later tests, or code that runs after this fixture, from calling into a
        // fixture that no longer exists.
        SetDisplayEngineHooks(DisplayEngineHooks());
    }

    ShellScreen* Connect(float width, float height, float scale)
    {
        // The unique_ptr keeps each screen alive until the fixture ends, even after it is
        // disconnected, so the pointers kept in m_Lists stay valid for comparison.
        m_Screens.emplace_back(new ShellScreen(width, height, scale));
        ShellScreen* screen = m_Screens.back().get();
        // The screen joins the screen set before the notification, matching the order the header's
        // own example uses.
        ShellScreen::Connect(screen);
        ShellNotificationCenter::Default().Post(kShellScreenDidConnectNotification, screen);
        return screen;
    }

    void Disconnect(ShellScreen* screen)
    {
        ShellScreen::Disconnect(screen);
        ShellNotificationCenter::Default().Post(kShellScreenDidDisconnectNotification, screen);
    }

    std::vector<std::unique_ptr<ShellScreen>> m_Screens;
    std::vector<std::vector<ShellScreen*>> m_Lists;
    std::vector<std::string> m_Events;
    std::vector<RenderSurfaceBase*> m_Detached;
};

// Surfaces need a GL ES 3 context; the main display's window and view stand
// in for those the application controller makes at launch.
class DisplayManagerSurfaceTest : public DisplayManagerTest
{
protected:
    void SetUp() override
    {
        // Without an EGL display the test cannot build any surface; TearDown then finds no context
        // and does nothing.
        MIRUX_REQUIRE_DISPLAY(IsGlesDisplayAvailable(), "No EGL display can be made here: " << GetGlesDisplayError());
        DisplayManagerTest::SetUp();
        // A new OpenGL ES 3 context; passing null as the first argument makes it share with no
        // other context.
        m_Context = CreateSharedContext(nullptr, apiOpenGLES3);
        ASSERT_NE(m_Context, nullptr);
        SetMainDisplayGLContext(m_Context);
        {
            ScopedGLContext scope(m_Context);
            // With apiOpenGLES3 this sets the discard, multisample and packed depth-stencil flags
            // all to true, so every surface test runs with the full feature set.
            InitRenderingGLES(apiOpenGLES3);
        }
        // The view is given the main screen's scale, which ties the sizes computed later to that
        // screen's pixels per point.
        m_View.SetContentScaleFactor(ScreenScale(&ShellScreen::Main()));
        DisplayManager::Instance().GetMainDisplay()->CreateWithWindowAndView(&m_Window, &m_View);
    }

    void TearDown() override
    {
        // SetUp may stop before a context exists; in that case nothing here was set up, so nothing
        // is torn down.
        if (m_Context == nullptr)
            return;
        DisplayManagerTest::TearDown();
        SetMainDisplayGLContext(nullptr);
        DestroyGlesContext(m_Context);
    }

    GlesContext* m_Context = nullptr;
    // The tests expect rendering and system sizes of 64 by 48 from this window and view.
    ShellWindow m_Window { 64.0f, 48.0f };
    ShellView m_View { 64.0f, 48.0f };
};

TEST_F(DisplayManagerTest, OnlyTheMainScreen_ListIsOneEntryWithMainAtIndexZero)
{
    DisplayManager& manager = DisplayManager::Instance();
    // Initialising the manager sends no list; this explicit call is the only one, so exactly one
    // list is recorded and it holds just the main screen.
    manager.UpdateDisplayListInMirux();
    ASSERT_EQ(m_Lists.size(), 1u);
    EXPECT_EQ(m_Lists[0], std::vector<ShellScreen*>({ &ShellScreen::Main() }));
    EXPECT_EQ(GetDisplayCount(), 1);
    EXPECT_EQ(GetMainDisplayIndex(), 0);
    EXPECT_EQ(manager[&ShellScreen::Main()], manager.GetMainDisplay());
}

// Connects kMaxDisplays external screens, nine screens in all. Each connect sends one list, so
// eight lists are recorded. The last list is cut to eight entries: the main screen followed by
// externals 0 to 6, which leaves the eighth external out.
TEST_F(DisplayManagerTest, NinthDisplayIsNotListed_AndMainStaysFirst)
{
    std::vector<ShellScreen*> external;
    for (int i = 0; i < kMaxDisplays; ++i)
        external.push_back(Connect(100.0f + i, 100.0f, 1.0f));

    ASSERT_EQ(m_Lists.size(), static_cast<size_t>(kMaxDisplays));
    const std::vector<ShellScreen*>& last = m_Lists.back();
    ASSERT_EQ(last.size(), static_cast<size_t>(kMaxDisplays));
    EXPECT_EQ(last[0], &ShellScreen::Main());
    // Slot i holds external i-1, because the main screen takes slot 0.
    for (int i = 1; i < kMaxDisplays; ++i)
        EXPECT_EQ(last[i], external[i - 1]);
    // Registered all the same, and listed once a slot frees up.
    EXPECT_EQ(GetDisplayCount(), kMaxDisplays + 1);
    // The unlisted eighth external still has a connection.
    EXPECT_TRUE(DisplayManager::Instance().DisplayAvailable(external.back()));
    // Removing external 0 brings the listed screens down to seven, so the eighth external now fits
    // at the end of the list, behind the main screen.
    Disconnect(external[0]);
    EXPECT_EQ(m_Lists.back().back(), external.back());
    EXPECT_EQ(m_Lists.back().front(), &ShellScreen::Main());
}

TEST_F(DisplayManagerTest, ConnectListsAtOnceWithoutSurface_DisconnectWithoutSurfaceDetachesNothing)
{
    // A screen of 320 by 200 points at scale 2 is 640 by 400 pixels, which is the screen size the
    // connection reports.
    ShellScreen* tv = Connect(320.0f, 200.0f, 2.0f);
    DisplayConnection* connection = DisplayManager::Instance()[tv];
    ASSERT_NE(connection, nullptr);
    // A new connection gets no surface when it connects; the surface is built later, on demand.
    EXPECT_EQ(connection->GetSurface(), nullptr);
    EXPECT_EQ(connection->GetScreenSize(), std::make_pair(640.0, 400.0));
    EXPECT_EQ(m_Lists.back(), std::vector<ShellScreen*>({ &ShellScreen::Main(), tv }));

    // A second connect notice keeps the one connection.
    ShellNotificationCenter::Default().Post(kShellScreenDidConnectNotification, tv);
    // A second connect notice for the same screen leaves the existing connection as it is.
    EXPECT_EQ(DisplayManager::Instance()[tv], connection);

    Disconnect(tv);
    // The screen never got a surface, so there were no buffers to detach and the detach hook was
    // never called.
    EXPECT_TRUE(m_Detached.empty());
    EXPECT_FALSE(DisplayManager::Instance().DisplayAvailable(tv));
    EXPECT_EQ(m_Lists.back(), std::vector<ShellScreen*>({ &ShellScreen::Main() }));
}

TEST_F(DisplayManagerTest, ProgrammingErrorsAssertAndKeepState)
{
    DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
    // Captures the assertion messages so that the two programming errors can be counted without
    // ending the test.
    LogCapture log;
    DisplayManager::Initialize();
    // The main display must be made with CreateWithWindowAndView; this call is refused, and the
    // view stays null.
    main->CreateView(true);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "[DisplayManager Initialize] called after creating handler");
    EXPECT_EQ(entries[1].message, "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    EXPECT_EQ(DisplayManager::Instance().GetMainDisplay(), main);
    EXPECT_EQ(main->GetView(), nullptr);
}

TEST_F(DisplayManagerSurfaceTest, RequestedResolutionAppliesAfterNextPresent)
{
    DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
    int width = 0, height = 0;
    // The size comes from the 64 by 48 view the fixture installed.
    GetDisplayRenderingSize(&ShellScreen::Main(), &width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);

    main->RequestRenderingResolution(32.0, 24.0);
    GetDisplayRenderingSize(&ShellScreen::Main(), &width, &height);
    EXPECT_EQ(width, 64) << "the old size is drawn until the next present";

    // The manager's Present applies the pending request. Once the surface is rebuilt, the
    // rendering size is 32 by 24.
    DisplayManager::Instance().Present();
    GetDisplayRenderingSize(&ShellScreen::Main(), &width, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 24);
    // The system size keeps following the view and does not change with the requested rendering
    // size.
    GetDisplaySystemSize(&ShellScreen::Main(), &width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(main->GetRequestedRenderingSize(), std::make_pair(32.0, 24.0));
    // Because the rendering size now differs from the system size, an offscreen target framebuffer
    // is built for the engine to draw into.
    EXPECT_NE(main->GetSurfaceGLES()->targetFB, 0u);

    // 0 means the screen's own size.
    main->RequestRenderingResolution(0.0, 0.0);
    // A request of 0 by 0 means the screen's own size, 64 by 48. Rendering and system sizes now
    // match again, so the offscreen target is dropped and targetFB returns to 0.
    DisplayManager::Instance().Present();
    GetDisplayRenderingSize(&ShellScreen::Main(), &width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(main->GetSurfaceGLES()->targetFB, 0u);
}

TEST_F(DisplayManagerSurfaceTest, UnchangedRecreateOnlyInvalidatesTheCachedSize)
{
    DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
    // No multisampling, and -1 for both sizes, which means the screen's own size.
    const RenderingSurfaceParams params = { 0, -1, -1, 0, 0, 0, 0, 0 };
    main->RecreateSurface(params);
    const MiruxDisplaySurfaceGLES* surface = main->GetSurfaceGLES();
    ASSERT_NE(surface, nullptr);
    const uint32_t systemFB = surface->systemFB;
    const uint64_t presents = main->GetLayer()->presentCount;
    m_Events.clear();

    // Rebuilding with the same parameters only tells the engine that its cached size is stale. The
    // system framebuffer is kept, and nothing is presented in between.
    main->RecreateSurface(params);
    EXPECT_EQ(m_Events, std::vector<std::string>({ "invalidate" }));
    EXPECT_EQ(surface->systemFB, systemFB);
    EXPECT_EQ(main->GetLayer()->presentCount, presents);
}

TEST_F(DisplayManagerSurfaceTest, ExternalSurfaceBuiltOnFirstSizeQuery_DisconnectDetachesCamerasFirst)
{
    // 40 by 30 points at scale 2 gives a system size of 80 by 60.
    ShellScreen* tv = Connect(40.0f, 30.0f, 2.0f);
    int width = -7, height = -7;
    // A null screen is ignored; width and height keep their -7 sentinels.
    GetDisplaySystemSize(nullptr, &width, &height);
    EXPECT_EQ(width, -7) << "a null screen leaves the outputs untouched";

    DisplayConnection* connection = DisplayManager::Instance()[tv];
    ASSERT_EQ(connection->GetSurface(), nullptr);
    // Asking a connection without a surface for its size builds the surface first. This creates
    // and shows the external window, and the main context is made current again afterwards.
    GetDisplaySystemSize(tv, &width, &height);
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 60);
    ASSERT_NE(connection->GetSurface(), nullptr);
    ASSERT_NE(connection->GetWindow(), nullptr);
    EXPECT_FALSE(connection->GetWindow()->IsHidden());
    EXPECT_EQ(GetCurrentGlesContext(), GetMainDisplayGLContext()) << "the main context is current again";

    // Every display with a surface presents.
    const uint64_t presents = connection->GetLayer()->presentCount;
    // Present reaches every display that has a surface, so the external layer presents exactly
    // once.
    DisplayManager::Instance().Present();
    EXPECT_EQ(connection->GetLayer()->presentCount, presents + 1);

    RenderSurfaceBase* color = connection->GetSurface()->engineColorBuffer;
    RenderSurfaceBase* depth = connection->GetSurface()->engineDepthBuffer;
    ASSERT_NE(color, nullptr);
    m_Events.clear();
    // Disconnecting a screen whose surface is built first detaches the cameras from its engine
    // colour and depth buffers, and only then sends the shortened list.
    Disconnect(tv);
    EXPECT_EQ(m_Events, std::vector<std::string>({ "detach", "list" }));
    EXPECT_EQ(m_Detached, std::vector<RenderSurfaceBase*>({ color, depth }));
    EXPECT_FALSE(DisplayManager::Instance().DisplayAvailable(tv));
    EXPECT_EQ(m_Lists.back(), std::vector<ShellScreen*>({ &ShellScreen::Main() }));
}
}

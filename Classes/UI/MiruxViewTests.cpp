/*
 * Tests the rendering view against one fake that stands for the engine, the application controller
 * and the main display connection, logging each call in order. The view reports its pixel size and
 * orientation to the engine on creation, layout and rotation, marks a surface rebuild when its
 * size changes, and passes touches on by phase. A rebuild fills the surface parameters from the
 * engine's wishes, lets a hook change them, has the surface recreated, sets the back buffers and
 * may render one frame without presenting. The need check compares the current surface with the
 * wishes and rebuilds only when a difference that counts is found. The layer class is static and
 * is chosen once for the graphics API.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Classes/UI/MiruxView.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Shell/ShellTouch.h"
#include "Platform/Shell/ShellWindow.h"

namespace
{
typedef std::vector<std::string> MiruxViewCallLog;

// The engine, the application controller and the main display connection in
// one fake, logging in call order. Rebuilding copies the parameters into the
// surface, as the display connection would.
class FakeMiruxViewEngine : public MiruxViewEngine
{
public:
    // 640 x 960 pixels is 320 x 480 points at scale 2, and it matches the default wishes, so a new
    // view finds nothing to rebuild.
    FakeMiruxViewEngine()
    {
        surface.renderWidth = 640;
        surface.renderHeight = 960;
        surface.api = apiOpenGLES3;
    }

    int UpdateScreenFromView(int width, int height, int orientation) override
    {
        log.push_back("screen " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(orientation));
        // With correction on, the shared helper picks the orientation from the aspect of the size;
        // otherwise the orientation is returned unchanged.
        return correctOrientation ? CorrectOrientationForAspect(width, height, orientation) : orientation;
    }
    void RecordTouchesBegan(const void* touches, const void* event) override { RecordTouches("began", touches, event); }
    void RecordTouchesMoved(const void* touches, const void* event) override { RecordTouches("moved", touches, event); }
    void RecordTouchesEnded(const void* touches, const void* event) override { RecordTouches("ended", touches, event); }
    void RecordTouchesCancelled(const void* touches, const void* event) override { RecordTouches("cancelled", touches, event); }

    // The wishes are what the rebuild and the need check read; a test changes one of them to make
    // the surface disagree.
    void GetRenderingResolution(int& width, int& height) override
    {
        width = wishedWidth;
        height = wishedHeight;
    }
    int GetMsaaSampleCount() override { return wishedMsaa; }
    bool IsLinearColorSpace() override { return wishedSrgb; }
    bool IsDisplayP3Active() override { return wishedWideColor; }
    bool GetDisableDepthAndStencilBuffers() override { return wishedNoDepth; }
    bool GetMetalFramebufferOnly() override { return framebufferOnly; }

    // Keeps the buffers passed so a test can compare them with the markers the surface holds.
    void SetBackBuffers(RenderSurfaceBase* colorBuffer, RenderSurfaceBase* depthBuffer) override
    {
        log.push_back("setBackBuffers");
        backColor = colorBuffer;
        backDepth = depthBuffer;
    }
    bool IsPaused() override { return paused; }
    void RunOneFrame() override { log.push_back(suppressPresent ? "frame unpresented" : "frame presented"); }

    bool IsRenderingInited() override { return renderingInited; }
    bool IsEngineInitialized() override { return engineInitialized; }
    void SetSuppressPresent(bool suppress) override { suppressPresent = suppress; }

    const MiruxDisplaySurfaceBase* GetMainDisplaySurface() override { return hasSurface ? &surface : nullptr; }
    // Copies the parameters into the surface so that a following need check finds it in agreement;
    // the buffers point at the two marker ints, and only their addresses are ever compared.
    void RecreateMainDisplaySurface(const RenderingSurfaceParams& params) override
    {
        log.push_back("recreate");
        lastParams = params;
        hasSurface = true;
        surface.msaaSampleCount = params.msaaSampleCount;
        surface.renderWidth = static_cast<uint32_t>(params.renderW);
        surface.renderHeight = static_cast<uint32_t>(params.renderH);
        surface.srgb = params.srgb;
        surface.wideColor = params.wideColor;
        surface.noDepthStencil = params.disableDepthAndStencil;
        surface.engineColorBuffer = reinterpret_cast<DisplayRenderBuffer*>(&colorMarker);
        surface.engineDepthBuffer = reinterpret_cast<DisplayRenderBuffer*>(&depthMarker);
    }
    bool IsMsaaSupported() override { return msaaSupported; }

    // A delegateMsaa of 0 or more replaces the sample count before the surface is recreated; -1
    // leaves it alone.
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
    {
        log.push_back("before");
        if (delegateMsaa >= 0)
            params->msaaSampleCount = delegateMsaa;
    }
    void OnAfterMainDisplaySurfaceRecreate() override { log.push_back("after"); }

    // Wishes that agree with the surface above.
    int wishedWidth = 640;
    int wishedHeight = 960;
    int wishedMsaa = 0;
    bool wishedSrgb = false;
    bool wishedWideColor = false;
    bool wishedNoDepth = false;
    bool framebufferOnly = false;
    bool msaaSupported = true;
    int delegateMsaa = -1;

    bool renderingInited = true;
    bool engineInitialized = true;
    bool paused = false;
    bool suppressPresent = false;
    bool correctOrientation = true;

    bool hasSurface = true;
    MiruxDisplaySurfaceBase surface = {};
    RenderingSurfaceParams lastParams = {};
    RenderSurfaceBase* backColor = nullptr;
    RenderSurfaceBase* backDepth = nullptr;
    int colorMarker = 0;
    int depthMarker = 0;
    MiruxViewCallLog log;

private:
    // The phase is logged and the pointers are kept, so a test can check that the exact objects
    // were passed through.
    void RecordTouches(const char* phase, const void* touches, const void* event)
    {
        log.push_back(phase);
        lastTouches = touches;
        lastEvent = event;
    }

public:
    const void* lastTouches = nullptr;
    const void* lastEvent = nullptr;
};

class CountingLayoutListener : public MiruxViewLayoutListener
{
public:
    // Counts the layout notifications the view sends to its listeners.
    void OnMiruxUpdateViewLayout() override { ++calls; }
    int calls = 0;
};

// 320 x 480 points at scale 2: the surface above is its pixel size.
class MiruxViewTest : public ::testing::Test
{
protected:
    // Building the view reports its size to the engine; the log is cleared so each test starts
    // empty.
    MiruxViewTest() : view(320, 480, 2.0f, engine) { engine.log.clear(); }

    FakeMiruxViewEngine engine;
    MiruxView view;
};

TEST(MiruxRenderingViewTests, LayerClassFollowsTheApiChosenAtLaunch)
{
    struct Case { int api; MiruxLayerClass expected; };
    const Case cases[] = {
        { apiOpenGLES2, kMiruxLayerClassGLES },
        { apiMetal, kMiruxLayerClassMetal },
        { apiOpenGLES3, kMiruxLayerClassGLES },
    };
    FakeMiruxViewEngine engine;
    for (const Case& c : cases)
    {
        // The layer class is static, so it is set for each API before a view is built, and every
        // view takes the class chosen at that time.
        MiruxRenderingView::InitializeForAPI(c.api);
        EXPECT_EQ(c.expected, MiruxRenderingView::LayerClass()) << c.api;
        MiruxView view(10, 20, engine);
        EXPECT_EQ(c.expected, view.GetLayerClass()) << c.api;
    }
    // Another value leaves the earlier choice in place.
    MiruxRenderingView::InitializeForAPI(0);
    EXPECT_EQ(kMiruxLayerClassGLES, MiruxRenderingView::LayerClass());
    MiruxRenderingView::InitializeForAPI(99);
    EXPECT_EQ(kMiruxLayerClassGLES, MiruxRenderingView::LayerClass());
}

TEST(MiruxRenderingViewTests, MetalViewSizesItsDrawableInPixelsAndIsNotFramebufferOnly)
{
    MiruxRenderingView::InitializeForAPI(apiMetal);
    FakeMiruxViewEngine engine;
    MiruxView view(100, 50, 3.0f, engine);
    // The static choice is put back to GLES right after the view is built, so later tests do not
    // get a Metal layer.
    MiruxRenderingView::InitializeForAPI(apiOpenGLES3);

    // 100 x 50 points at scale 3 give a drawable of 300 x 150 pixels.
    EXPECT_EQ(300.0f, view.GetDrawableWidth());
    EXPECT_EQ(150.0f, view.GetDrawableHeight());
    EXPECT_FALSE(view.IsLayerFramebufferOnly());
}

TEST_F(MiruxViewTest, CreationSetsTouchFlagsScaleAndReportsThePixelSize)
{
    FakeMiruxViewEngine other;
    MiruxView created(320, 480, 2.0f, other);
    EXPECT_TRUE(created.IsMultipleTouchEnabled());
    EXPECT_TRUE(created.IsExclusiveTouch());
    EXPECT_EQ(2.0f, created.GetContentScaleFactor());
    EXPECT_EQ(320.0f, created.GetSurfaceWidth());
    EXPECT_EQ(480.0f, created.GetSurfaceHeight());
    ASSERT_EQ(1u, other.log.size());
    // Creation reports the pixel size, 320 x 480 points times 2, with orientation 0.
    EXPECT_EQ("screen 640x960 0", other.log[0]);
    EXPECT_EQ(0, created.GetContentOrientation());
    EXPECT_FALSE(created.GetShouldRecreateView());
}

TEST_F(MiruxViewTest, SurfaceSizeTakesTheOrientationTheEngineCorrected)
{
    // Portrait is set from none, then a 480 x 320 surface is reported as 960 x 640 pixels with
    // orientation 1, and the engine's correction for the landscape aspect becomes the content
    // orientation.
    view.WillRotateToOrientation(kInterfaceOrientationPortrait, 0);
    view.OnUpdateSurfaceSize(480, 320);
    EXPECT_EQ("screen 960x640 1", engine.log.back());
    EXPECT_EQ(kInterfaceOrientationLandscapeRight, view.GetContentOrientation());
}

TEST_F(MiruxViewTest, LayoutMarksARebuildOnlyWhenTheSizeChanged)
{
    CountingLayoutListener listener;
    view.AddLayoutListener(&listener);

    // A layout at the unchanged size still reports to the engine and to the listener, but marks no
    // rebuild.
    view.LayoutSubviews();
    EXPECT_FALSE(view.GetShouldRecreateView());
    ASSERT_EQ(1u, engine.log.size());
    EXPECT_EQ("screen 640x960 0", engine.log[0]);
    EXPECT_EQ(1, listener.calls);

    // New bounds report the new pixel size and mark a rebuild; the surface size itself stays in
    // points.
    view.SetBounds(480, 320);
    view.LayoutIfNeeded();
    EXPECT_TRUE(view.GetShouldRecreateView());
    EXPECT_FALSE(view.NeedsLayout());
    EXPECT_EQ("screen 960x640 0", engine.log.back());
    EXPECT_EQ(480.0f, view.GetSurfaceWidth());
    EXPECT_EQ(2, listener.calls);

    view.RemoveLayoutListener(&listener);
    // Once the listener is removed the count stays at 2.
    view.LayoutSubviews();
    EXPECT_EQ(2, listener.calls);
}

TEST_F(MiruxViewTest, WillRotateSetsDirectlyFromNoneElseFollowsTheTurn)
{
    struct Case { int current; int to; int from; int expected; };
    const Case cases[] = {
        { 0, 3, 0, 3 },     // from none: taken as is
        { 0, 7, 0, 1 },     // clamped
        { 1, 3, 1, 3 },     // a quarter turn from portrait
        { 3, 4, 3, 4 },     // a half turn
        { 3, 1, 4, 2 },     // the turn from 4 to 1 (+pi/2) applied to 3
        { 2, 9, 1, 2 },     // to clamped to 1: no turn
    };
    for (const Case& c : cases)
    {
        // Each case first sets the content orientation from none, then applies the turn from the
        // case.
        view.WillRotateToOrientation(c.current, 0);
        view.WillRotateToOrientation(c.to, c.from);
        EXPECT_EQ(c.expected, view.GetContentOrientation()) << c.current << " " << c.to << " from " << c.from;
    }
}

TEST_F(MiruxViewTest, TouchesGoToTheEngineForTheirPhase)
{
    int touches = 0;
    int event = 0;
    view.TouchesBegan(&touches, &event);
    view.TouchesMoved(&touches, &event);
    view.TouchesEnded(&touches, &event);
    view.TouchesCancelled(&touches, &event);
    EXPECT_EQ((MiruxViewCallLog{ "began", "moved", "ended", "cancelled" }), engine.log);
    EXPECT_EQ(&touches, engine.lastTouches);
    EXPECT_EQ(&event, engine.lastEvent);
}

TEST_F(MiruxViewTest, TouchesTheShellDeliversReachTheEngine)
{
    ShellWindow window(320, 480);
    window.AddSubview(&view);
    window.MakeKeyAndVisible();
    // One default touch; the shell hands the vector itself to the engine as the touches, with no
    // event.
    const std::vector<ShellTouch> touches(1);
    ASSERT_TRUE(ShellDeliverTouches(window, touches));
    EXPECT_EQ((MiruxViewCallLog{ "began" }), engine.log);
    EXPECT_EQ(&touches, engine.lastTouches);
    EXPECT_EQ(nullptr, engine.lastEvent);
    window.RemoveSubview(&view);
}

TEST_F(MiruxViewTest, NeedCheckRebuildsOnEveryDifferenceThatCounts)
{
    struct Case
    {
        const char* name;
        void (*change)(FakeMiruxViewEngine& engine, MiruxView& view);
        bool rebuilds;
    };
    // Each case gets a fresh engine and view; framebuffer-only and MSAA without support do not
    // start a rebuild on their own.
    const Case cases[] = {
        { "nothing differs", [](FakeMiruxViewEngine&, MiruxView&) {}, false },
        { "view size changed", [](FakeMiruxViewEngine&, MiruxView& v) { v.SetBounds(480, 320); v.LayoutSubviews(); }, true },
        { "width", [](FakeMiruxViewEngine& e, MiruxView&) { e.wishedWidth = 320; }, true },
        { "height", [](FakeMiruxViewEngine& e, MiruxView&) { e.wishedHeight = 480; }, true },
        { "no depth", [](FakeMiruxViewEngine& e, MiruxView&) { e.wishedNoDepth = true; }, true },
        { "msaa", [](FakeMiruxViewEngine& e, MiruxView&) { e.wishedMsaa = 4; }, true },
        { "msaa unsupported", [](FakeMiruxViewEngine& e, MiruxView&) { e.wishedMsaa = 4; e.msaaSupported = false; }, false },
        { "srgb", [](FakeMiruxViewEngine& e, MiruxView&) { e.wishedSrgb = true; }, true },
        { "wide colour", [](FakeMiruxViewEngine& e, MiruxView&) { e.wishedWideColor = true; }, true },
        { "framebuffer-only", [](FakeMiruxViewEngine& e, MiruxView&) { e.framebufferOnly = true; }, false },
        { "no surface yet", [](FakeMiruxViewEngine& e, MiruxView&) { e.hasSurface = false; }, true },
    };
    for (const Case& c : cases)
    {
        FakeMiruxViewEngine e;
        MiruxView v(320, 480, 2.0f, e);
        c.change(e, v);
        e.log.clear();
        v.RecreateRenderingSurfaceIfNeeded();
        // A rebuild is recognised by the "recreate" entry in the log.
        const bool rebuilt = std::find(e.log.begin(), e.log.end(), "recreate") != e.log.end();
        EXPECT_EQ(c.rebuilds, rebuilt) << c.name;
        EXPECT_FALSE(v.GetShouldRecreateView()) << c.name;
        // Afterwards the surface agrees with every wish that counts.
        e.log.clear();
        // A second check finds no difference, which shows that the rebuild brought the surface
        // into agreement.
        v.RecreateRenderingSurfaceIfNeeded();
        EXPECT_TRUE(e.log.empty()) << c.name;
    }
}

TEST_F(MiruxViewTest, FramebufferOnlyRidesAlongWithTheNextRebuild)
{
    // Framebuffer-only alone starts no rebuild, but it is carried in the parameters of the next
    // rebuild, here started by sRGB.
    engine.framebufferOnly = true;
    view.RecreateRenderingSurfaceIfNeeded();
    EXPECT_TRUE(engine.log.empty());

    engine.wishedSrgb = true;
    view.RecreateRenderingSurfaceIfNeeded();
    EXPECT_EQ(1, engine.lastParams.metalFramebufferOnly);
    EXPECT_EQ(1, engine.lastParams.srgb);
}

TEST_F(MiruxViewTest, BeforeGraphicsAreReadyARebuildOnlyClearsItsFlag)
{
    // With neither rendering nor the engine ready, the rotation and the explicit rebuild only
    // clear the flag, call nothing and leave present suppression off.
    engine.renderingInited = false;
    engine.engineInitialized = false;
    view.SetBounds(480, 320);
    view.LayoutSubviews();
    ASSERT_TRUE(view.GetShouldRecreateView());
    engine.log.clear();

    view.DidRotate();
    view.RecreateRenderingSurface();
    EXPECT_FALSE(view.GetShouldRecreateView());
    EXPECT_TRUE(engine.log.empty());
    EXPECT_FALSE(engine.suppressPresent);

    // Nothing stays pending for the time graphics are ready: the surface
    // already agrees with the wishes, so the need check rebuilds nothing.
    engine.renderingInited = true;
    engine.engineInitialized = true;
    view.RecreateRenderingSurfaceIfNeeded();
    EXPECT_TRUE(engine.log.empty());
}

TEST_F(MiruxViewTest, RebuildFillsParamsInOrderAndRendersOneFrameWithoutPresenting)
{
    engine.wishedWidth = 800;
    engine.wishedHeight = 600;
    engine.wishedMsaa = 2;
    engine.wishedSrgb = true;
    engine.wishedWideColor = true;
    engine.wishedNoDepth = true;
    engine.framebufferOnly = true;
    // The wishes ask for 2 samples, and the hook raises that to 4.
    engine.delegateMsaa = 4;

    view.RecreateRenderingSurface();

    // The hook runs before the surface is recreated, the back buffers come from the new surface,
    // the after hook follows, and one frame is rendered with presenting suppressed, which is
    // lifted again afterwards.
    EXPECT_EQ((MiruxViewCallLog{ "before", "recreate", "setBackBuffers", "after", "frame unpresented" }), engine.log);
    EXPECT_FALSE(engine.suppressPresent);
    const RenderingSurfaceParams& p = engine.lastParams;
    EXPECT_EQ(4, p.msaaSampleCount);   // the delegate's change wins
    EXPECT_EQ(800, p.renderW);
    EXPECT_EQ(600, p.renderH);
    EXPECT_EQ(1, p.srgb);
    EXPECT_EQ(1, p.wideColor);
    EXPECT_EQ(1, p.metalFramebufferOnly);
    EXPECT_EQ(1, p.disableDepthAndStencil);
    // The CV texture cache flag is left at 0.
    EXPECT_EQ(0, p.useCVTextureCache);
    EXPECT_EQ(reinterpret_cast<RenderSurfaceBase*>(&engine.colorMarker), engine.backColor);
    EXPECT_EQ(reinterpret_cast<RenderSurfaceBase*>(&engine.depthMarker), engine.backDepth);
}

TEST_F(MiruxViewTest, RebuildRunsNoFrameWhenPausedOrBeforeTheEngineStarted)
{
    engine.paused = true;
    view.RecreateRenderingSurface();
    // Paused, the rebuild happens but no frame is rendered; the same holds when the engine has not
    // started.
    EXPECT_EQ((MiruxViewCallLog{ "before", "recreate", "setBackBuffers", "after" }), engine.log);
    EXPECT_FALSE(engine.suppressPresent);

    engine.log.clear();
    engine.paused = false;
    engine.engineInitialized = false;
    view.RecreateRenderingSurface();
    EXPECT_EQ((MiruxViewCallLog{ "before", "recreate", "setBackBuffers", "after" }), engine.log);
}

TEST_F(MiruxViewTest, RebuildWithoutAResultingSurfaceSetsNoBackBuffers)
{
    // This engine recreates nothing, so no surface exists afterwards; no back buffers are set, but
    // the after hook and the frame still run.
    class NoSurfaceEngine : public FakeMiruxViewEngine
    {
    public:
        void RecreateMainDisplaySurface(const RenderingSurfaceParams&) override { log.push_back("recreate"); }
    };
    NoSurfaceEngine failing;
    failing.hasSurface = false;
    MiruxView v(320, 480, failing);
    failing.log.clear();
    v.RecreateRenderingSurface();
    EXPECT_EQ((MiruxViewCallLog{ "before", "recreate", "after", "frame unpresented" }), failing.log);
}

TEST_F(MiruxViewTest, RotationThatResizesRebuildsAndRendersTwoFrames)
{
    // Portrait from none, then landscape right from portrait: the content follows the turn.
    view.WillRotateToOrientation(kInterfaceOrientationPortrait, 0);
    view.WillRotateToOrientation(kInterfaceOrientationLandscapeRight, kInterfaceOrientationPortrait);
    EXPECT_EQ(kInterfaceOrientationLandscapeRight, view.GetContentOrientation());
    view.SetBounds(480, 320);
    view.LayoutIfNeeded();
    engine.log.clear();
    // The wishes follow the new pixel size, 480 x 320 points at scale 2.
    engine.wishedWidth = 960;
    engine.wishedHeight = 640;

    view.DidRotate();
    // With a rebuild pending, the rotation rebuilds, renders one frame without presenting and then
    // renders one that is presented.
    EXPECT_EQ((MiruxViewCallLog{ "before", "recreate", "setBackBuffers", "after", "frame unpresented", "frame presented" }), engine.log);
    EXPECT_FALSE(view.GetShouldRecreateView());
    EXPECT_EQ(960u, engine.surface.renderWidth);

    // A turn that kept the size rebuilds nothing.
    engine.log.clear();
    view.DidRotate();
    EXPECT_TRUE(engine.log.empty());

    // Paused: the rebuild happens, no frame is rendered.
    engine.paused = true;
    // The size changes back while paused, so the rotation rebuilds but renders no frame.
    view.SetBounds(320, 480);
    view.LayoutSubviews();
    engine.log.clear();
    view.DidRotate();
    EXPECT_EQ((MiruxViewCallLog{ "before", "recreate", "setBackBuffers", "after" }), engine.log);
}
}

// The rendering view: the one view the game is drawn in. Its layer kind is
// fixed at launch by the rendering API (MiruxRenderingView). MiruxView
// reports its pixel size and orientation to the engine, passes touches on,
// follows the orientation the content is drawn in, and decides when the main
// display's surface must be rebuilt and rebuilds it with the engine's wishes.
//
// The view reaches the engine, the application controller's flags and the
// main display connection through MiruxViewEngine, which the application
// controller fills in (tests give a fake).
//
// Threading: main thread only. Touch handlers only record; the engine
// publishes recorded touches at its next frame.
//
// Limits: before the graphics device is ready a rebuild only forgets the
// pending request. The Metal framebuffer-only setting rides along with a
// rebuild but never causes one.
//
//   MiruxRenderingView::InitializeForAPI(apiOpenGLES3);
//   MiruxView view(320, 480, 2.0f, engine);
//   view.SetBounds(480, 320);
//   view.LayoutIfNeeded();                     // marks a rebuild
//   view.DidRotate();                          // rebuilds, runs a frame
//   view.RecreateRenderingSurfaceIfNeeded();   // every display-link tick
#pragma once

#include <cstdint>
#include <vector>

#include "Classes/Mirux/DisplayManager.h"   // RenderingSurfaceParams
#include "Classes/Mirux/DisplaySurface.h"
#include "Classes/UI/MiruxViewControllerServices.h"

struct RenderSurfaceBase;

// What the view asks of the rest of the program.
class MiruxViewEngine
{
public:
    virtual ~MiruxViewEngine() {}

    // Stores the view's pixel size and orientation in the engine's screen and
    // returns the orientation corrected to agree with the aspect.
    virtual int UpdateScreenFromView(int width, int height, int orientation) = 0;
    // The engine's touch recording; touch sets and events are opaque here.
    virtual void RecordTouchesBegan(const void* touches, const void* event) = 0;
    virtual void RecordTouchesMoved(const void* touches, const void* event) = 0;
    virtual void RecordTouchesEnded(const void* touches, const void* event) = 0;
    virtual void RecordTouchesCancelled(const void* touches, const void* event) = 0;

    // The engine's wishes for the main surface.
    virtual void GetRenderingResolution(int& width, int& height) = 0;
    // Clamped to 0 to 4 by the engine.
    virtual int GetMsaaSampleCount() = 0;
    virtual bool IsLinearColorSpace() = 0;
    virtual bool IsDisplayP3Active() = 0;
    virtual bool GetDisableDepthAndStencilBuffers() = 0;
    virtual bool GetMetalFramebufferOnly() = 0;

    // The graphics device's back buffer and current target; the engine's
    // screen learns their size.
    virtual void SetBackBuffers(RenderSurfaceBase* colorBuffer, RenderSurfaceBase* depthBuffer) = 0;
    virtual bool IsPaused() = 0;
    // One pass of the player loop; presents unless suppressPresent is set.
    virtual void RunOneFrame() = 0;

    // The application controller's flags.
    virtual bool IsRenderingInited() = 0;
    virtual bool IsEngineInitialized() = 0;
    virtual void SetSuppressPresent(bool suppress) = 0;

    // The main display connection (DisplayManager's main display: its
    // surface and RecreateSurface). The surface is null until it is built.
    virtual const MiruxDisplaySurfaceBase* GetMainDisplaySurface() = 0;
    virtual void RecreateMainDisplaySurface(const RenderingSurfaceParams& params) = 0;
    // Multisample counts are compared only where the device supports them.
    virtual bool IsMsaaSupported() = 0;

    // The render delegate's optional hooks; the default does nothing. The
    // first may change the parameters.
    virtual void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) { (void)params; }
    virtual void OnAfterMainDisplaySurfaceRecreate() {}
};

// A child of the rendering view told after every layout pass.
class MiruxViewLayoutListener
{
public:
    virtual ~MiruxViewLayoutListener() {}
    virtual void OnMiruxUpdateViewLayout() = 0;
};

enum MiruxLayerClass
{
    kMiruxLayerClassNone = 0,
    kMiruxLayerClassGLES = 1,
    kMiruxLayerClassMetal = 2,
};

class MiruxRenderingView : public MiruxOrientationView
{
public:
    MiruxRenderingView(float width, float height) : MiruxOrientationView(width, height) {}

    // None until InitializeForAPI ran, and for any API but OpenGL ES 2, 3 or Metal.
    static MiruxLayerClass LayerClass();
    // Once at launch: decides the layer of every view created afterwards.
    static void InitializeForAPI(int api);

    MiruxLayerClass GetLayerClass() const { return m_LayerClass; }

private:
    const MiruxLayerClass m_LayerClass = LayerClass();
};

class MiruxView : public MiruxRenderingView
{
public:
    // frame in points, scale in pixels per point.
    MiruxView(float width, float height, float scale, MiruxViewEngine& engine);
    MiruxView(float width, float height, MiruxViewEngine& engine) : MiruxView(width, height, 1.0f, engine) {}
    // The main screen's bounds and scale.
    static MiruxView* CreateFromMainScreen(MiruxViewEngine& engine);

    int GetContentOrientation() const { return m_CurOrientation; }
    bool GetShouldRecreateView() const { return m_ShouldRecreateView; }
    float GetSurfaceWidth() const { return m_SurfaceWidth; }
    float GetSurfaceHeight() const { return m_SurfaceHeight; }
    bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
    bool IsExclusiveTouch() const { return m_ExclusiveTouch; }
    // Metal only: the drawable size in pixels and the layer's framebuffer-only flag.
    float GetDrawableWidth() const { return m_DrawableWidth; }
    float GetDrawableHeight() const { return m_DrawableHeight; }
    bool IsLayerFramebufferOnly() const { return m_LayerFramebufferOnly; }

    void AddLayoutListener(MiruxViewLayoutListener* listener);
    void RemoveLayoutListener(MiruxViewLayoutListener* listener);

    // size in points.
    void OnUpdateSurfaceSize(float width, float height);
    void LayoutSubviews() override;
    void WillRotateToOrientation(int orientation, int fromOrientation) override;
    void DidRotate() override;

    void TouchesBegan(const void* touches, const void* event);
    void TouchesMoved(const void* touches, const void* event);
    void TouchesEnded(const void* touches, const void* event);
    void TouchesCancelled(const void* touches, const void* event);
    // The shell's delivery: the touch set goes on as is, with no event record.
    void TouchesBegan(const std::vector<ShellTouch>& touches) override;
    void TouchesMoved(const std::vector<ShellTouch>& touches) override;
    void TouchesEnded(const std::vector<ShellTouch>& touches) override;
    void TouchesCancelled(const std::vector<ShellTouch>& touches) override;

    // Every display-link tick and on entering the foreground.
    void RecreateRenderingSurfaceIfNeeded();
    void RecreateRenderingSurface();
    // Older names.
    void RecreateGLESSurfaceIfNeeded() { RecreateRenderingSurfaceIfNeeded(); }
    void RecreateGLESSurface() { RecreateRenderingSurface(); }

private:
    MiruxViewEngine& m_Engine;
    std::vector<MiruxViewLayoutListener*> m_LayoutListeners;
    int32_t m_CurOrientation = 0;
    bool m_ShouldRecreateView = false;
    float m_SurfaceWidth = 0.0f;
    float m_SurfaceHeight = 0.0f;
    bool m_MultipleTouch = false;
    bool m_ExclusiveTouch = false;
    float m_DrawableWidth = 0.0f;
    float m_DrawableHeight = 0.0f;
    bool m_LayerFramebufferOnly = true;
};

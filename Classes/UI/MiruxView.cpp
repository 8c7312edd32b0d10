/*
 * Keeps the layer kind chosen for the rendering API in one process-wide value, which each
 * rendering view copies when it is built. MiruxView tracks its size in points, reports it to the
 * engine in pixels and stores the orientation the engine returns. It forwards touches to the
 * engine's recording and rebuilds the main display surface when needed. LayoutSubviews sets
 * m_ShouldRecreateView when the size changes, DidRotate acts only while it is set, and
 * RecreateRenderingSurface clears it. RecreateRenderingSurfaceIfNeeded also rebuilds when the
 * existing surface differs from what the engine asks for.
 */
#include "Classes/UI/MiruxView.h"

#include <algorithm>

#include "Classes/Mirux/MetalHelper.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Shell/ShellScreen.h"

// Each MiruxRenderingView reads this once in its member initializer, so a view built before
// InitializeForAPI keeps None for its whole life.
static MiruxLayerClass s_MiruxViewLayerClass = kMiruxLayerClassNone;

MiruxLayerClass MiruxRenderingView::LayerClass()
{
    return s_MiruxViewLayerClass;
}

void MiruxRenderingView::InitializeForAPI(int api)
{
    // Any other API leaves the previous value in place rather than resetting it to None.
    if (api == apiOpenGLES2 || api == apiOpenGLES3)
        s_MiruxViewLayerClass = kMiruxLayerClassGLES;
    else if (api == apiMetal)
        s_MiruxViewLayerClass = kMiruxLayerClassMetal;
}

MiruxView::MiruxView(float width, float height, float scale, MiruxViewEngine& engine)
    : MiruxRenderingView(width, height)
    , m_Engine(engine)
{
    m_MultipleTouch = true;
    m_ExclusiveTouch = true;
    SetContentScaleFactor(scale);
    // Reports the initial size before any layout pass; m_CurOrientation is still 0 here and is
    // replaced by what the engine returns.
    OnUpdateSurfaceSize(width, height);
    // The surface may be read back after the frame (screenshots, capture).
    if (GetLayerClass() == kMiruxLayerClassMetal)
        m_LayerFramebufferOnly = false;
}

MiruxView* MiruxView::CreateFromMainScreen(MiruxViewEngine& engine)
{
    ShellScreen& screen = ShellScreen::Main();
    // Heap-allocated; the caller owns the view.
    return new MiruxView(screen.GetWidth(), screen.GetHeight(), screen.GetScale(), engine);
}

void MiruxView::AddLayoutListener(MiruxViewLayoutListener* listener)
{
    // Null and duplicate listeners are ignored, so each listener is called once per layout pass.
    if (listener != nullptr && std::find(m_LayoutListeners.begin(), m_LayoutListeners.end(), listener) == m_LayoutListeners.end())
        m_LayoutListeners.push_back(listener);
}

void MiruxView::RemoveLayoutListener(MiruxViewLayoutListener* listener)
{
    m_LayoutListeners.erase(std::remove(m_LayoutListeners.begin(), m_LayoutListeners.end(), listener), m_LayoutListeners.end());
}

void MiruxView::OnUpdateSurfaceSize(float width, float height)
{
    m_SurfaceWidth = width;
    m_SurfaceHeight = height;
    const float scale = GetContentScaleFactor();
    // Example: 375 x 667 points at scale 2 give 750 x 1334 pixels; the int casts below truncate,
    // so 333.5 becomes 333.
    const float pixelWidth = width * scale;
    const float pixelHeight = height * scale;
    m_CurOrientation = m_Engine.UpdateScreenFromView(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), m_CurOrientation);
    if (GetLayerClass() == kMiruxLayerClassMetal)
    {
        m_DrawableWidth = pixelWidth;
        m_DrawableHeight = pixelHeight;
    }
}

void MiruxView::LayoutSubviews()
{
    // The comparison must come before OnUpdateSurfaceSize overwrites the stored size; in the other
    // order it could never detect a change.
    if (m_SurfaceWidth != GetWidth() || m_SurfaceHeight != GetHeight())
        m_ShouldRecreateView = true;
    OnUpdateSurfaceSize(GetWidth(), GetHeight());
    // A copy: a listener may remove itself.
    const std::vector<MiruxViewLayoutListener*> listeners = m_LayoutListeners;
    // Listeners run after the new size is stored, so they read the current size.
    for (MiruxViewLayoutListener* listener : listeners)
        listener->OnMiruxUpdateViewLayout();
    MiruxRenderingView::LayoutSubviews();
}

void MiruxView::WillRotateToOrientation(int orientation, int fromOrientation)
{
    const int to = ClampOrientation(orientation);
    const int from = ClampOrientation(fromOrientation);
    // Unknown means there is no earlier orientation, so the target is taken as is; otherwise the
    // turn between from and to is applied to the current content orientation, which the engine may
    // already have corrected.
    if (from == kInterfaceOrientationUnknown)
        m_CurOrientation = to;
    else
        m_CurOrientation = OrientationAfterTransform(m_CurOrientation, TransformBetweenOrientations(from, to));
}

void MiruxView::DidRotate()
{
    // A rotation that did not change the size does nothing here.
    if (!m_ShouldRecreateView)
        return;
    RecreateRenderingSurface();
    // The rebuild's own frame did not present; this frame presents, so the turned content shows at
    // once.
    if (m_Engine.IsEngineInitialized() && !m_Engine.IsPaused())
        m_Engine.RunOneFrame();
}

void MiruxView::TouchesBegan(const void* touches, const void* event)
{
    m_Engine.RecordTouchesBegan(touches, event);
}

void MiruxView::TouchesMoved(const void* touches, const void* event)
{
    m_Engine.RecordTouchesMoved(touches, event);
}

void MiruxView::TouchesEnded(const void* touches, const void* event)
{
    m_Engine.RecordTouchesEnded(touches, event);
}

void MiruxView::TouchesCancelled(const void* touches, const void* event)
{
    m_Engine.RecordTouchesCancelled(touches, event);
}

void MiruxView::TouchesBegan(const std::vector<ShellTouch>& touches)
{
    // Passes the address of the shell's vector as the opaque touch set, with a null event.
    TouchesBegan(&touches, nullptr);
}

void MiruxView::TouchesMoved(const std::vector<ShellTouch>& touches)
{
    TouchesMoved(&touches, nullptr);
}

void MiruxView::TouchesEnded(const std::vector<ShellTouch>& touches)
{
    TouchesEnded(&touches, nullptr);
}

void MiruxView::TouchesCancelled(const std::vector<ShellTouch>& touches)
{
    TouchesCancelled(&touches, nullptr);
}

void MiruxView::RecreateRenderingSurfaceIfNeeded()
{
    int wishedWidth = 0;
    int wishedHeight = 0;
    m_Engine.GetRenderingResolution(wishedWidth, wishedHeight);
    const int wishedMsaa = m_Engine.GetMsaaSampleCount();
    const int wishedSrgb = m_Engine.IsLinearColorSpace() ? 1 : 0;
    const int wishedWideColor = m_Engine.IsDisplayP3Active() ? 1 : 0;
    const int wishedNoDepth = m_Engine.GetDisableDepthAndStencilBuffers() ? 1 : 0;

    const MiruxDisplaySurfaceBase* surface = m_Engine.GetMainDisplaySurface();
    // A surface that was never built differs from any wish.
    bool matches = surface != nullptr && !m_ShouldRecreateView;
    if (matches)
    {
        // The flags are normalised to 0 or 1, so any nonzero field counts as on. The sample count
        // is compared only on devices that support multisampling; otherwise a differing count
        // would trigger a rebuild on every tick.
        matches = static_cast<int64_t>(surface->renderWidth) == wishedWidth
            && static_cast<int64_t>(surface->renderHeight) == wishedHeight
            && (surface->noDepthStencil != 0 ? 1 : 0) == wishedNoDepth
            && (!m_Engine.IsMsaaSupported() || surface->msaaSampleCount == wishedMsaa)
            && (surface->srgb != 0 ? 1 : 0) == wishedSrgb
            && (surface->wideColor != 0 ? 1 : 0) == wishedWideColor;
    }
    if (!matches)
        RecreateRenderingSurface();
}

void MiruxView::RecreateRenderingSurface()
{
    // Before rendering is initialised nothing is built and the pending request is dropped; a null
    // surface still fails the check in RecreateRenderingSurfaceIfNeeded later.
    if (!m_Engine.IsRenderingInited())
    {
        m_ShouldRecreateView = false;
        return;
    }

    RenderingSurfaceParams params = {};
    params.msaaSampleCount = m_Engine.GetMsaaSampleCount();
    m_Engine.GetRenderingResolution(params.renderW, params.renderH);
    params.srgb = m_Engine.IsLinearColorSpace() ? 1 : 0;
    params.wideColor = m_Engine.IsDisplayP3Active() ? 1 : 0;
    params.metalFramebufferOnly = m_Engine.GetMetalFramebufferOnly() ? 1 : 0;
    params.disableDepthAndStencil = m_Engine.GetDisableDepthAndStencilBuffers() ? 1 : 0;
    params.useCVTextureCache = 0;

    // The hook sees the filled-in parameters and may change them before the rebuild.
    m_Engine.OnBeforeMainDisplaySurfaceRecreate(&params);
    m_Engine.RecreateMainDisplaySurface(params);

    const MiruxDisplaySurfaceBase* surface = m_Engine.GetMainDisplaySurface();
    // Back buffers are handed over only if the rebuild produced a surface.
    if (surface != nullptr)
        m_Engine.SetBackBuffers(EngineColorSurfaceOf(surface), EngineDepthSurfaceOf(surface));

    m_Engine.OnAfterMainDisplaySurfaceRecreate();

    if (m_Engine.IsEngineInitialized())
    {
        // The frame fills the new surface; the next tick presents.
        m_Engine.SetSuppressPresent(true);
        if (!m_Engine.IsPaused())
            m_Engine.RunOneFrame();
        // Presenting is re-enabled even when the frame was skipped because the engine is paused.
        m_Engine.SetSuppressPresent(false);
    }
    // Cleared last, so a rebuild skipped above still leaves the flag cleared.
    m_ShouldRecreateView = false;
}

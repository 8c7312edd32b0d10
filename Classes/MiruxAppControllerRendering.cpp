// The rendering half of MiruxAppController: the rendering-API choice, the
// display link and its tick, and the engine's graphics callbacks.
#include "Classes/MiruxAppController.h"

#include "Classes/Mirux/DisplayLinkTiming.h"
#include "Classes/Mirux/DisplayManager.h"
#include "Classes/Mirux/GlesHelper.h"
#include "Classes/Mirux/MetalHelper.h"
#include "Classes/Mirux/RenderSurfaceScreenshot.h"
#include "Classes/MiruxAppEngine.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/MiruxView.h"
#include "Classes/UI/MiruxViewControllerHost.h"
#include "Platform/Device/ProcessorCount.h"
#include "Platform/GLES/GlesContext.h"
#include "Platform/Metal/MetalBundle.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/Interfaces/IApplicationShell.h"

bool processTouchesBetweenFrames = false;

namespace
{
// The context made while trying an OpenGL ES API: the chosen API's context
// once OpenGL ES was chosen. Surfaces make their own contexts.
GlesContext* s_DataContextEAGL = nullptr;

void ReplaceDataContext(GlesContext* context)
{
    // Only a second controller (tests) ever replaces a live context.
    if (s_DataContextEAGL != nullptr && s_DataContextEAGL != context)
        DestroyGlesContext(s_DataContextEAGL);
    s_DataContextEAGL = context;
}

MiruxDisplaySurfaceBase* MainDisplaySurface()
{
    MiruxAppController* controller = MiruxAppController::Get();
    DisplayConnection* main = controller != nullptr ? controller->GetMainDisplay() : nullptr;
    return main != nullptr ? main->GetSurface() : nullptr;
}

// Null for a Metal surface, which has no context of its own.
MiruxDisplaySurfaceGLES* MainDisplaySurfaceGLES()
{
    MiruxDisplaySurfaceBase* surface = MainDisplaySurface();
    return surface != nullptr && surface->api != apiMetal ? static_cast<MiruxDisplaySurfaceGLES*>(surface) : nullptr;
}
}

GlesContext* MiruxAppController::CreateGLESDataContext(int api)
{
    return CreateGlesContext(api == apiOpenGLES2 ? kGlesAPI2 : kGlesAPI3, nullptr);
}

void MiruxAppController::SelectRenderingAPI()
{
    int candidates[kMaxRenderingAPICandidates] = {};
    int count = m_Engine.GetRequestedRenderingAPIs(kMaxRenderingAPICandidates, candidates);
    if (count < 0)
        count = 0;
    if (count > kMaxRenderingAPICandidates)
        count = kMaxRenderingAPICandidates;
    // An empty or unmappable list means OpenGL ES 2.
    if (count == 0)
    {
        candidates[0] = apiOpenGLES2;
        count = 1;
    }

    RenderingAPIProbe probe;
    probe.osAtLeast7_0 = osAtLeast7_0;
    probe.osAtLeast8_0 = osAtLeast8_0;
    probe.createGLESContext = [this](int api)
    {
        ReplaceDataContext(CreateGLESDataContext(api));
        return s_DataContextEAGL != nullptr;
    };
    // The layer's system device, kept for the process once made.
    probe.createMetalDevice = []() { return GetMiruxMetalDevice() != nullptr; };
    m_RenderingAPI.Select(candidates, count, probe);
}

int MiruxAppController::GetRenderingAPI() const
{
    return m_RenderingAPI.Get();
}

int MiruxAppController::GetSelectedRenderingAPI() const
{
    return m_RenderingAPI.WasSelected() ? m_RenderingAPI.Get() : kRenderingAPINone;
}

void MiruxAppController::CreateDisplayLink()
{
    m_DisplayLink.reset(new ShellDisplayLink([this]() { RepaintDisplayLink(); }));
    CallbackFramerateChange(-1);
    m_DisplayLink->AddToRunLoop(ShellRunLoop::Main());
}

void MiruxAppController::DestroyDisplayLink()
{
    if (m_DisplayLink == nullptr)
        return;
    m_DisplayLink->Invalidate();
    m_DisplayLink.reset();
}

void MiruxAppController::RepaintDisplayLink()
{
    if (m_DisplayLink != nullptr)
        m_DisplayLink->SetPaused(true);
    DisplayLinkFlags flags;
    flags.appInactive = appInactive;
    if (ShouldRunTick(flags))
    {
        Repaint();
        ProcessTouchEvents();
    }
    // The frame may have shut the engine down and destroyed the link.
    if (m_DisplayLink != nullptr)
        m_DisplayLink->SetPaused(false);
}

void MiruxAppController::Repaint()
{
    if (m_EngineShutDown)
        return;
    if (m_Host != nullptr)
        m_Host->CheckOrientationRequest();
    if (m_MiruxView != nullptr)
        m_MiruxView->RecreateRenderingSurfaceIfNeeded();
    ShowPendingKeyboard();
    if (!m_Engine.IsPaused())
        RunOneFrame();
}

void MiruxAppController::RunOneFrame()
{
    if (m_EngineShutDown)
        return;
    MiruxDisplaySurfaceGLES* surface = MainDisplaySurfaceGLES();
    ScopedGLContext scope(surface != nullptr ? surface->context : nullptr);
    m_Engine.FrameBegin();
    m_Engine.RunFrame();
}

void MiruxAppController::ProcessTouchEvents()
{
    // Only input already waiting: the tick never waits for more. Called
    // from an active tick only, so the flags are an active application's.
    DisplayLinkFrameState state;
    state.processTouchesBetweenFrames = processTouchesBetweenFrames;
    if (ShouldDrainInput(state, DisplayLinkFlags(), ShellApplication::Shared().IsIgnoringInteractionEvents()))
        ShellRunLoop::Main().HandleWaitingInput();
}

void MiruxAppController::CallbackGfxInited()
{
    const int api = GetRenderingAPI();
    if (api == apiOpenGLES3)
    {
        InitRenderingGLES(api);
    }
    else if (api == apiOpenGLES2)
    {
        // OpenGL ES 2 asks the current context for its extensions.
        ScopedGLContext scope(s_DataContextEAGL);
        InitRenderingGLES(api);
    }
    else if (api == apiMetal)
    {
        InitRenderingMTL();
    }
    renderingInited = true;

    // The engine has no graphics device to ask for the main display's
    // rendering set-up, so its surface record is made here, in time for
    // the render delegate.
    if (m_MainDisplay != nullptr)
        m_MainDisplay->InitRendering();
    ShouldAttachRenderDelegate();
    if (m_RenderDelegate != nullptr && m_MainDisplay != nullptr)
        m_RenderDelegate->mainDisplayInited(m_MainDisplay->GetSurface());

    if (m_MiruxView != nullptr)
        m_MiruxView->RecreateRenderingSurface();
    if (m_MainDisplay != nullptr && m_MainDisplay->GetSurface() != nullptr)
        m_MainDisplay->GetSurface()->screenshotAllowed = 1;
}

void MiruxAppController::CallbackPresent(const MiruxFrameStats*)
{
    DisplayLinkFlags flags;
    flags.appInactive = appInactive;
    flags.suppressPresent = suppressPresent;
    if (ShouldPresent(flags))
        DisplayManager::Instance().Present();
    // The present served the capture: the file gets that frame.
    WriteFinishedScreenshot();
}

void MiruxAppController::WriteFinishedScreenshot()
{
    if (!m_ScreenshotPath.empty() && !IsScreenshotPending())
    {
        WriteScreenshotPNG(GetCapturedScreenshot(), m_ScreenshotPath.c_str());
        m_ScreenshotPath.clear();
    }
}

void MiruxAppController::ScreenshotRequested(const std::string& path)
{
    m_ScreenshotPath = path;
    RequestScreenshot();
}

void MiruxAppController::CallbackFramerateChange(int32_t targetFramesPerSecond)
{
    const DisplayLinkFrameState state = ApplyFramerateChange(targetFramesPerSecond, m_Engine.GetPreferredFrameRate(), GetProcessorCount());
    processTouchesBetweenFrames = state.processTouchesBetweenFrames;
    if (m_DisplayLink != nullptr)
        m_DisplayLink->SetFrameInterval(state.frameInterval);
}

void InitMainDisplayRendering()
{
    MiruxAppController* controller = MiruxAppController::Get();
    if (controller != nullptr && controller->GetMainDisplay() != nullptr)
        controller->GetMainDisplay()->InitRendering();
}

// The Metal layer's bundle (a MetalBundle), the process' device (an
// MTLDevice, made on first use) and its two queues (MTLCommandQueue); null
// when no device can be made.
void* GetMetalBundle() { return const_cast<MetalBundle*>(&MetalBundle::Shared()); }
void* GetMetalDevice() { return GetMiruxMetalDevice(); }
void* GetMetalCommandQueue() { return GetMiruxMetalCommandQueue(); }
void* GetMetalDrawableCommandQueue() { return GetMiruxMetalDrawableCommandQueue(); }

GlesContext* GetDataContextEAGL()
{
    return s_DataContextEAGL;
}

int MiruxSelectedRenderingAPI()
{
    MiruxAppController* controller = MiruxAppController::Get();
    return controller != nullptr ? controller->GetSelectedRenderingAPI() : kRenderingAPINone;
}

RenderSurfaceBase* GetBackbufferColor()
{
    return EngineColorSurfaceOf(MainDisplaySurface());
}

RenderSurfaceBase* GetBackbufferDepth()
{
    return EngineDepthSurfaceOf(MainDisplaySurface());
}

void EndFrameRendering()
{
    DisplayManager::Instance().EndFrameRendering();
}

/*
 * Owns one DisplayConnection per shell screen and keeps that list in step with connect and
 * disconnect notifications, reporting it to the engine through the updateDisplayList hook. A
 * connection holds the screen's window, its view and a rendering surface. The surface is GLES or
 * Metal, chosen by the API current when the surface is first made. Engine size queries go through
 * EnsureDisplaySurface, which creates a view and surface on demand. RecreateSurface rebuilds
 * buffers after a size or format change, and each frame runs start, end and present over every
 * connection that has a surface.
 */
#include "Classes/Mirux/DisplayManager.h"

#include <algorithm>
#include <cmath>
#include <climits>

#include "Classes/Mirux/GlesHelper.h"
#include "Classes/Mirux/MetalHelper.h"
#include "Classes/Mirux/RenderSurface.h"
#include "Platform/GLES/GlesContext.h"
#include "Platform/Metal/MetalDrawable.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellView.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/MetalDisplayHooks.h"
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"
#include "Runtime/Logging/LogAssert.h"

// These are the notification names the manager observes. The notification object is cast to the
// ShellScreen that connected or disconnected.
const char* const kShellScreenDidConnectNotification = "ShellScreenDidConnectNotification";
const char* const kShellScreenDidDisconnectNotification = "ShellScreenDidDisconnectNotification";

namespace
{
DisplayEngineHooks g_DisplayEngineHooks;
RenderingViewFactory g_RenderingViewFactory;
// Only InitRendering reads this, and only when a connection first makes its surface, so a change
// affects later surfaces only.
int g_DisplayRenderingAPI = apiOpenGLES3;
// Created by the first Instance() or by Initialize(), and deleted by Destroy().
DisplayManager* g_DisplayManager = nullptr;

// Sizes come from views and from scripts: anything not a positive number is
// 0, and nothing exceeds what a signed 32-bit GL size can say.
int32_t DisplayManagerToPixels(double value)
{
    // The negated test also sends NaN to 0, since NaN > 0 is false.
    if (!(value > 0.0))
        return 0;
    // For example, 3e9 clamps to 2147483647, and 1170.6 truncates to 1170.
    if (value >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

// The render thread starts each frame's Metal surfaces (StartFrameMTL):
// while the main thread remakes or releases them it owns the device, so the
// render thread has finished what it was given and waits.
class DisplayManagerDeviceOwnership
{
public:
    DisplayManagerDeviceOwnership()
    {
        GfxDevice* device = GetGfxDevicePtr();
        // Ownership is taken only when rendering is threaded and this thread is not already the
        // owner. On the owner thread nothing is acquired and nothing is released.
        if (device != nullptr && device->IsThreadedRendering() && !IsGfxDeviceOwnerThread())
        {
            device->AcquireThreadOwnership();
            m_Device = device;
        }
    }
    ~DisplayManagerDeviceOwnership()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    DisplayManagerDeviceOwnership(const DisplayManagerDeviceOwnership&) = delete;
    DisplayManagerDeviceOwnership& operator=(const DisplayManagerDeviceOwnership&) = delete;

private:
    GfxDevice* m_Device = nullptr;
};

bool DisplayManagerDisableDepthAndStencil()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Without player settings, depth and stencil stay enabled.
    return settings != nullptr && settings->disableDepthAndStencilBuffers;
}
}

void SetDisplayEngineHooks(const DisplayEngineHooks& hooks)
{
    g_DisplayEngineHooks = hooks;
    // The detach hook is also copied to the Metal side, so both paths detach through the same
    // function set here.
    g_MetalDetachRenderBuffers = hooks.detachRenderBuffers;
}

const DisplayEngineHooks& GetDisplayEngineHooks()
{
    return g_DisplayEngineHooks;
}

void SetRenderingViewFactory(const RenderingViewFactory& factory)
{
    g_RenderingViewFactory = factory;
}

void SetDisplayRenderingAPI(int api)
{
    g_DisplayRenderingAPI = api;
}

float ScreenScale(const ShellScreen* screen)
{
    // A null screen counts as scale 1.
    return screen != nullptr ? screen->GetScale() : 1.0f;
}

DisplayConnection::DisplayConnection(ShellScreen* screen)
    : m_Screen(screen)
{
    const float scale = ScreenScale(screen);
    // The screen is read directly, so it must not be null, even though ScreenScale accepts null.
    m_ScreenSize = std::make_pair(static_cast<double>(screen->GetWidth()) * scale, static_cast<double>(screen->GetHeight()) * scale);
}

DisplayConnection::~DisplayConnection()
{
    ReleaseSurface();
    // Window and view are deleted only when CreateView made them. Those passed to
    // CreateWithWindowAndView are left alone.
    if (m_OwnsWindowAndView)
    {
        delete m_View;
        delete m_Window;
    }
}

MiruxDisplaySurfaceGLES* DisplayConnection::GetSurfaceGLES() const
{
    if (m_Surface == nullptr)
        return nullptr;
    // It asserts and returns null rather than casting a Metal surface to the GLES type.
    // GetSurfaceMTL mirrors this for the reverse case.
    if (m_Surface->api == apiMetal)
    {
        AssertString("_surface->api != apiMetal");
        return nullptr;
    }
    return static_cast<MiruxDisplaySurfaceGLES*>(m_Surface);
}

MiruxDisplaySurfaceMTL* DisplayConnection::GetSurfaceMTL() const
{
    if (m_Surface == nullptr)
        return nullptr;
    if (m_Surface->api != apiMetal)
    {
        AssertString("_surface->api == apiMetal");
        return nullptr;
    }
    return static_cast<MiruxDisplaySurfaceMTL*>(m_Surface);
}

void DisplayConnection::CreateWithWindowAndView(ShellWindow* window, ShellView* view)
{
    m_Window = window;
    m_View = view;
    const double scale = view->GetContentScaleFactor();
    // The width and height are rounded to whole points before scaling. For example, a
    // 390.4-point-wide view at scale 3 gives 1170.
    m_ScreenSize = std::make_pair(scale * std::round(view->GetWidth()), scale * std::round(view->GetHeight()));
}

void DisplayConnection::CreateView(bool forRendering, bool showRightAway)
{
    // The main screen's connection must come from CreateWithWindowAndView. Here it only asserts
    // and returns.
    if (m_Screen == &ShellScreen::Main())
    {
        AssertString("DisplayConnection for mainScreen should be created with createWithWindow:andView:");
        return;
    }
    // An existing view is kept, so a second call does nothing.
    if (m_View != nullptr)
        return;
    const float width = m_Screen->GetWidth();
    const float height = m_Screen->GetHeight();
    ShellWindow* window = new ShellWindow(width, height);
    ShellView* view = nullptr;
    // The factory's view is used for rendering. A missing factory, or a null result from it, falls
    // back to a plain ShellView.
    if (forRendering && g_RenderingViewFactory)
        view = g_RenderingViewFactory(width, height);
    if (view == nullptr)
        view = new ShellView(width, height);
    view->SetContentScaleFactor(ScreenScale(m_Screen));
    CreateWithWindowAndView(window, view);
    // Set after CreateWithWindowAndView, so the destructor deletes the window and view made here.
    m_OwnsWindowAndView = true;
    // Without showRightAway the view is not added to the window and the window is not shown here.
    if (showRightAway)
    {
        window->AddSubview(view);
        window->MakeKeyAndVisible();
    }
}

void DisplayConnection::ShouldShowWindow(bool show)
{
    // Does nothing until a window exists.
    if (m_Window == nullptr)
        return;
    if (show)
        m_Window->MakeKeyAndVisible();
    else
        m_Window->SetHidden(true);
}

void DisplayConnection::InitRendering()
{
    // A connection's surface is made once. Later API changes do not replace an existing surface.
    if (m_Surface != nullptr)
        return;
    const int api = g_DisplayRenderingAPI;
    if (api == apiMetal)
    {
        MiruxDisplaySurfaceMTL* surface = new MiruxDisplaySurfaceMTL();
        MetalLayer* layer = MetalLayer::create();
        // With a window the layer presents into it; headless it only counts.
        layer->setNativeWindow(m_Layer.nativeWindow);
        const bool made = InitSurfaceMTL(surface, layer);
        layer->release();
        if (!made)
        {
            ErrorString("No Metal device for the display surface");
            delete surface;
            return;
        }
        // Only the main screen's surface allows screenshots.
        surface->screenshotAllowed = m_Screen == &ShellScreen::Main() ? 1 : 0;
        m_Surface = surface;
        return;
    }
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
    {
        ErrorString("A display surface can only be made for OpenGL ES or Metal");
        return;
    }
    // The context shares with the main display context. If creation fails, the connection stays
    // without a surface.
    GlesContext* context = CreateSharedContext(GetMainDisplayGLContext(), api);
    if (context == nullptr)
        return;
    MiruxDisplaySurfaceGLES* surface = new MiruxDisplaySurfaceGLES();
    surface->layer = &m_Layer;
    surface->context = context;
    surface->api = api;
    surface->screenshotAllowed = m_Screen == &ShellScreen::Main() ? 1 : 0;
    // The main screen's first GLES context becomes the main display context that later contexts
    // are created to share with.
    if (m_Screen == &ShellScreen::Main() && GetMainDisplayGLContext() == nullptr)
        SetMainDisplayGLContext(context);
    m_Surface = surface;
}

void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params)
{
    // Makes the surface first if needed, so this call also serves as first-time setup. A surface
    // that could not be made ends the call at the null check.
    InitRendering();
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
    {
        RecreateSurfaceMTL(params);
        return;
    }
    MiruxDisplaySurfaceGLES* surface = GetSurfaceGLES();
    if (surface == nullptr)
        return;

    const double scale = ScreenScale(m_Screen);
    const double pointsWidth = m_View != nullptr ? m_View->GetWidth() : m_Screen->GetWidth();
    const double pointsHeight = m_View != nullptr ? m_View->GetHeight() : m_Screen->GetHeight();
    // Pixel size is the view's points, or the screen's points when there is no view, times the
    // screen scale. m_ScreenSize is refreshed as well.
    m_ScreenSize = std::make_pair(pointsWidth * scale, pointsHeight * scale);
    const uint32_t systemWidth = static_cast<uint32_t>(DisplayManagerToPixels(m_ScreenSize.first));
    const uint32_t systemHeight = static_cast<uint32_t>(DisplayManagerToPixels(m_ScreenSize.second));

    const bool systemSizeChanged = surface->systemWidth != systemWidth || surface->systemHeight != systemHeight;
    // A render size of 0 or less means the render size follows the system size. The target is
    // stale if it differs from a positive request or, with no request, from the old system size.
    // For example, old system 1170 and render 1170 with request -1 give no target change here; a
    // new system size is caught separately.
    const bool targetSizeChanged =
        (params.renderW > 0 ? static_cast<uint32_t>(params.renderW) != surface->renderWidth : surface->renderWidth != surface->systemWidth)
        || (params.renderH > 0 ? static_cast<uint32_t>(params.renderH) != surface->renderHeight : surface->renderHeight != surface->systemHeight);
    // Sample-count changes count only where MSAA is supported, matching the 0 stored below.
    const bool msaaChanged = msaaSupported && surface->msaaSampleCount != params.msaaSampleCount;
    const bool textureCacheChanged = surface->useTextureCache != params.useCVTextureCache;
    const bool depthChanged = surface->noDepthStencil != params.disableDepthAndStencil;

    // The change checks above read the old values, so they must stay before these assignments.
    surface->noDepthStencil = params.disableDepthAndStencil;
    surface->systemWidth = systemWidth;
    surface->systemHeight = systemHeight;
    surface->renderWidth = params.renderW > 0 ? static_cast<uint32_t>(params.renderW) : systemWidth;
    surface->renderHeight = params.renderH > 0 ? static_cast<uint32_t>(params.renderH) : systemHeight;
    surface->msaaSampleCount = msaaSupported ? params.msaaSampleCount : 0;
    surface->srgb = params.srgb;
    surface->wideColor = params.wideColor;
    surface->useTextureCache = params.useCVTextureCache;

    bool rebuiltBuffers = false;
    // Also rebuilds when no system buffer exists yet, as on a surface just made by InitRendering.
    if (systemSizeChanged || !HasSystemBufferGLES(surface))
    {
        m_Layer.width = static_cast<int32_t>(systemWidth);
        m_Layer.height = static_cast<int32_t>(systemHeight);
        CreateSystemBufferGLES(surface);
        rebuiltBuffers = true;
    }
    if (systemSizeChanged || targetSizeChanged || msaaChanged || textureCacheChanged)
    {
        CreateTargetBuffersGLES(surface);
        rebuiltBuffers = true;
    }
    // The engine's depth wrapper names the depth storage, so new storage
    // needs new wrappers too.
    if (systemSizeChanged || targetSizeChanged || msaaChanged || depthChanged)
    {
        CreateDepthBufferGLES(surface);
        rebuiltBuffers = true;
    }
    // The engine wrappers are remade whenever any buffer group was rebuilt.
    if (rebuiltBuffers)
    {
        CreateEngineBuffersGLES(surface);
        // The device must not keep drawing into the buffers just replaced.
        if (m_Screen == &ShellScreen::Main())
            InstallRenderingSurface(surface->engineColorBuffer, surface->engineDepthBuffer);
    }

    // Tells the engine this screen's sizes changed. Without the hook, nothing is told.
    if (g_DisplayEngineHooks.invalidateDisplaySize)
        g_DisplayEngineHooks.invalidateDisplaySize(m_Screen);
}

void DisplayConnection::RecreateSurfaceMTL(const RenderingSurfaceParams& params)
{
    // Held until the function returns, covering both the rebuild and the install below.
    DisplayManagerDeviceOwnership ownership;
    // RecreateSurface calls this only for a Metal surface, and the pointer is used without a null
    // check.
    MiruxDisplaySurfaceMTL* surface = GetSurfaceMTL();
    const double scale = ScreenScale(m_Screen);
    const double pointsWidth = m_View != nullptr ? m_View->GetWidth() : m_Screen->GetWidth();
    const double pointsHeight = m_View != nullptr ? m_View->GetHeight() : m_Screen->GetHeight();
    m_ScreenSize = std::make_pair(pointsWidth * scale, pointsHeight * scale);
    surface->systemWidth = static_cast<uint32_t>(DisplayManagerToPixels(m_ScreenSize.first));
    surface->systemHeight = static_cast<uint32_t>(DisplayManagerToPixels(m_ScreenSize.second));
    surface->renderWidth = params.renderW > 0 ? static_cast<uint32_t>(params.renderW) : surface->systemWidth;
    surface->renderHeight = params.renderH > 0 ? static_cast<uint32_t>(params.renderH) : surface->systemHeight;
    surface->msaaSampleCount = msaaSupported ? params.msaaSampleCount : 0;
    surface->srgb = params.srgb;
    surface->wideColor = params.wideColor;
    surface->useTextureCache = params.useCVTextureCache;
    surface->noDepthStencil = params.disableDepthAndStencil;
    surface->framebufferOnly = params.metalFramebufferOnly;
    // Metal textures are cheap to remake: every group is rebuilt.
    ReleaseEngineBuffersMTL(surface);
    CreateSystemBufferMTL(surface);
    CreateTargetBuffersMTL(surface);
    CreateDepthBufferMTL(surface);
    CreateEngineBuffersMTL(surface);
    // The device must not keep drawing into the buffers just replaced.
    if (m_Screen == &ShellScreen::Main())
        InstallRenderingSurface(surface->deviceColorSurface, surface->deviceDepthSurface);
    if (g_DisplayEngineHooks.invalidateDisplaySize)
        g_DisplayEngineHooks.invalidateDisplaySize(m_Screen);
}

void DisplayConnection::Present()
{
    // Metal presents without the deferred resize below. A requested resolution is applied only for
    // GLES, after the current frame has been presented.
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
    {
        PreparePresentMTL(GetSurfaceMTL());
        PresentMTL(GetSurfaceMTL());
        return;
    }
    MiruxDisplaySurfaceGLES* surface = GetSurfaceGLES();
    if (surface == nullptr)
        return;
    PreparePresentGLES(surface);
    PresentGLES(surface);
    if (!m_NeedRecreateSurface)
        return;
    // The surface's current settings are reused, so only the render size changes. The
    // texture-cache flag comes from whether a cache exists, not from the stored flag.
    RenderingSurfaceParams params = {};
    params.msaaSampleCount = surface->msaaSampleCount;
    // Non-positive or NaN requests become 0, which RecreateSurface takes to mean "use the system
    // size".
    params.renderW = DisplayManagerToPixels(m_RequestedRenderingSize.first);
    params.renderH = DisplayManagerToPixels(m_RequestedRenderingSize.second);
    params.srgb = surface->srgb;
    params.wideColor = surface->wideColor;
    params.metalFramebufferOnly = 0;
    params.disableDepthAndStencil = surface->noDepthStencil;
    params.useCVTextureCache = surface->textureCache != nullptr ? 1 : 0;
    RecreateSurface(params);
    m_NeedRecreateSurface = false;
    // Stores the size actually applied. For example, a request of 0 by 0 on a 1170 by 2532 system
    // is remembered as 1170 by 2532.
    m_RequestedRenderingSize = std::make_pair(static_cast<double>(surface->renderWidth), static_cast<double>(surface->renderHeight));
}

void DisplayConnection::RequestRenderingResolution(double width, double height)
{
    m_RequestedRenderingSize = std::make_pair(width, height);
    // Only recorded here. For GLES it takes effect at the end of the next Present.
    m_NeedRecreateSurface = true;
}

void DisplayConnection::ReleaseSurface()
{
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
    {
        // Metal teardown holds the device, as RecreateSurfaceMTL does.
        DisplayManagerDeviceOwnership ownership;
        MiruxDisplaySurfaceMTL* metal = GetSurfaceMTL();
        ReleaseSurfaceMTL(metal);
        delete metal;
        m_Surface = nullptr;
        return;
    }
    MiruxDisplaySurfaceGLES* surface = GetSurfaceGLES();
    if (surface == nullptr)
        return;
    DestroySystemBufferGLES(surface);
    DestroyTargetBuffersGLES(surface);
    DestroyDepthBufferGLES(surface);
    ReleaseEngineBuffersGLES(surface);
    // The main display context is cleared before the context is destroyed, so later surfaces are
    // not made to share with it.
    if (GetMainDisplayGLContext() == surface->context)
        SetMainDisplayGLContext(nullptr);
    // The device's hooks must not make a destroyed context current.
    if (GetMainGLESContext() == surface->context)
        ResetGLESContexts();
    DestroyGlesContext(surface->context);
    surface->layer = nullptr;
    delete surface;
    m_Surface = nullptr;
}

void DisplayManager::Initialize()
{
    // Initialize works only before any Instance() call. After that it asserts and keeps the
    // existing manager.
    if (g_DisplayManager != nullptr)
    {
        AssertString("[DisplayManager Initialize] called after creating handler");
        return;
    }
    g_DisplayManager = new DisplayManager();
}

DisplayManager& DisplayManager::Instance()
{
    // Instance creates the manager lazily, so calling Initialize is optional.
    if (g_DisplayManager == nullptr)
        g_DisplayManager = new DisplayManager();
    return *g_DisplayManager;
}

void DisplayManager::Destroy()
{
    // Deleting the manager also removes its observers and deletes every connection with its
    // surface.
    delete g_DisplayManager;
    g_DisplayManager = nullptr;
    // The pipeline's objects belong to the device, which goes after the displays.
    ReleaseFinalBlitMTL();
}

DisplayManager::DisplayManager()
{
    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    // The observers capture this, so the destructor removes them before the manager goes away.
    center.AddObserver(this, kShellScreenDidConnectNotification, [this](const std::string&, void* object) { ScreenDidConnect(static_cast<ShellScreen*>(object)); });
    center.AddObserver(this, kShellScreenDidDisconnectNotification, [this](const std::string&, void* object) { ScreenDidDisconnect(static_cast<ShellScreen*>(object)); });
    // Screens present at construction are registered here. Later ones arrive through the connect
    // notification.
    for (ShellScreen* screen : ShellScreen::Screens())
        RegisterScreen(screen);
    // If the main screen was not among Screens(), this is null, and UpdateDisplayListInMirux then
    // lists no main display.
    m_MainDisplay = Display(&ShellScreen::Main());
}

DisplayManager::~DisplayManager()
{
    ShellNotificationCenter::Default().RemoveObserver(this);
    for (auto& entry : m_DisplayConnection)
        delete entry.second;
}

void DisplayManager::RegisterScreen(ShellScreen* screen)
{
    // A second entry for a screen would drop its connection (and a surface
    // cameras may still render into) without detaching them.
    if (screen == nullptr || Display(screen) != nullptr)
        return;
    m_DisplayConnection.push_back(std::make_pair(screen, new DisplayConnection(screen)));
}

DisplayConnection* DisplayManager::Display(const ShellScreen* screen) const
{
    for (const auto& entry : m_DisplayConnection)
    {
        if (entry.first == screen)
            return entry.second;
    }
    return nullptr;
}

void DisplayManager::UpdateDisplayListInMirux()
{
    // The main screen goes first so the engine table's slot 0 is the main display. The rest follow
    // in registration order, capped at kMaxDisplays.
    ShellScreen* screens[kMaxDisplays];
    int count = 0;
    if (m_MainDisplay != nullptr)
        screens[count++] = m_MainDisplay->GetScreen();
    for (const auto& entry : m_DisplayConnection)
    {
        if (count == kMaxDisplays)
            break;
        if (entry.second != m_MainDisplay)
            screens[count++] = entry.first;
    }
    if (g_DisplayEngineHooks.updateDisplayList)
        g_DisplayEngineHooks.updateDisplayList(screens, count);
}

void DisplayManager::EnumerateDisplaysWithBlock(const std::function<void(DisplayConnection* connection)>& block)
{
    // By index, re-reading the size: a block may make a screen go.
    for (size_t i = 0; i < m_DisplayConnection.size(); ++i)
    {
        DisplayConnection* connection = m_DisplayConnection[i].second;
        // Connections without a surface are skipped, so the blocks passed in may dereference
        // GetSurface().
        if (connection->GetSurface() != nullptr)
            block(connection);
    }
}

void DisplayManager::StartFrameRendering()
{
    // The start-of-frame step exists only for Metal surfaces.
    EnumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (connection->GetSurface()->api == apiMetal)
            StartFrameMTL(connection->GetSurfaceMTL());
    });
}

void DisplayManager::EndFrameRendering()
{
    // The end-of-frame step exists only for Metal surfaces.
    EnumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (connection->GetSurface()->api == apiMetal)
            EndFrameMTL(connection->GetSurfaceMTL());
    });
}

void DisplayManager::Present()
{
    // Connections present in registration order. A GLES connection may rebuild its surface inside
    // this loop.
    EnumerateDisplaysWithBlock([](DisplayConnection* connection) { connection->Present(); });
}

void DisplayManager::ScreenDidConnect(ShellScreen* screen)
{
    RegisterScreen(screen);
    UpdateDisplayListInMirux();
}

void DisplayManager::ScreenDidDisconnect(ShellScreen* screen)
{
    // Only registered screens are handled, so a disconnect for an unknown screen, or a repeated
    // one, does nothing.
    auto it = std::find_if(m_DisplayConnection.begin(), m_DisplayConnection.end(), [screen](const std::pair<ShellScreen*, DisplayConnection*>& entry) { return entry.first == screen; });
    if (it == m_DisplayConnection.end())
        return;
    // The main display's connection is the one every frame draws into.
    if (it->second == m_MainDisplay)
    {
        ErrorString("The main screen cannot disconnect");
        return;
    }
    DisplayConnection* connection = it->second;
    const MiruxDisplaySurfaceBase* surface = connection->GetSurface();
    // The engine buffers are detached before the connection and its surface are deleted.
    if (surface != nullptr && g_DisplayEngineHooks.detachRenderBuffers)
        g_DisplayEngineHooks.detachRenderBuffers(surface->engineColorBuffer, surface->engineDepthBuffer);
    m_DisplayConnection.erase(it);
    delete connection;
    // Republishing lets the engine table free the departed screen's slot.
    UpdateDisplayListInMirux();
}

int GetDisplayCount()
{
    return DisplayManager::Instance().GetDisplayCount();
}

int GetMainDisplayIndex()
{
    // Always 0, because UpdateDisplayListInMirux puts the main display first.
    return 0;
}

void EnsureDisplaySurface(DisplayConnection* connection)
{
    if (connection->GetView() == nullptr)
        connection->CreateView(true);
    // An existing Metal surface counts as ready. A missing surface is made through RecreateSurface
    // below, whatever the API.
    if (connection->GetSurface() != nullptr && connection->GetSurface()->api == apiMetal)
        return;
    const MiruxDisplaySurfaceGLES* surface = connection->GetSurface() != nullptr ? connection->GetSurfaceGLES() : nullptr;
    // A GLES surface counts as ready once it has a system buffer.
    if (connection->GetSurface() != nullptr && HasSystemBufferGLES(surface))
        return;
    RenderingSurfaceParams params = { 0, -1, -1, 0, 0, 0, DisplayManagerDisableDepthAndStencil() ? 1 : 0, 0 };
    connection->RecreateSurface(params);
    GlesContext* mainContext = GetMainDisplayGLContext();
    if (mainContext != nullptr)
    {
        // After the rebuild the main display context is made current again and announced, whatever
        // context the rebuild left current.
        SetCurrentGLContext(mainContext);
        NotifyGLContextChanged(mainContext);
    }
}

namespace
{
// The connection and its surface for an engine query, or null (nothing to
// report) when the screen is null, unknown or cannot get a surface.
const MiruxDisplaySurfaceBase* DisplayManagerEnsuredSurface(ShellScreen* screen)
{
    // A null or unknown screen returns null before any surface work.
    if (screen == nullptr)
        return nullptr;
    DisplayConnection* connection = DisplayManager::Instance().Display(screen);
    if (connection == nullptr)
        return nullptr;
    // Engine size queries can therefore create a view and a surface as a side effect.
    EnsureDisplaySurface(connection);
    return connection->GetSurface();
}
}

void GetDisplaySystemSize(ShellScreen* screen, int* width, int* height)
{
    const MiruxDisplaySurfaceBase* surface = DisplayManagerEnsuredSurface(screen);
    // With no surface, width and height keep whatever values they held before the call.
    if (surface == nullptr)
        return;
    *width = static_cast<int>(surface->systemWidth);
    *height = static_cast<int>(surface->systemHeight);
}

void GetDisplayRenderingSize(ShellScreen* screen, int* width, int* height)
{
    const MiruxDisplaySurfaceBase* surface = DisplayManagerEnsuredSurface(screen);
    if (surface == nullptr)
        return;
    *width = static_cast<int>(surface->renderWidth);
    *height = static_cast<int>(surface->renderHeight);
}

GlesContext* GetMainDisplayContextEAGL()
{
    const DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
    // Null when there is no main display, when it has no surface, and when its surface is Metal.
    if (main == nullptr || main->GetSurface() == nullptr || main->GetSurface()->api == apiMetal)
        return nullptr;
    return main->GetSurfaceGLES()->context;
}

void StartFrameRendering()
{
    DisplayManager::Instance().StartFrameRendering();
}

void ReleaseDisplayRenderBuffers()
{
    // Only the engine buffers are released. The surfaces themselves stay attached to their
    // connections.
    DisplayManager::Instance().EnumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (connection->GetSurface()->api == apiMetal)
        {
            ReleaseEngineBuffersMTL(connection->GetSurfaceMTL());
            return;
        }
        MiruxDisplaySurfaceGLES* surface = connection->GetSurfaceGLES();
        if (surface != nullptr)
            ReleaseEngineBuffersGLES(surface);
    });
}

#include "Classes/MiruxAppController.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Classes/Mirux/DisplayManager.h"
#include "Classes/MiruxAppEngine.h"
#include "Classes/MiruxEngineServices.h"
#include "Classes/MotionSensors.h"
#include "Classes/PluginBase/LifeCycleListener.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/ActivityIndicator.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/MiruxView.h"
#include "Classes/UI/MiruxViewControllerHost.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/Device/FileLocations.h"
#include "Platform/SDL/SdlWindow.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellBundle.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellViewController.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/NotificationRecords.h"

bool osAtLeast7_0 = false;
bool osAtLeast8_0 = false;
bool osAtLeast9_0 = false;
bool osAtLeast9_1 = false;
bool osAtLeast10_0 = false;

bool renderingInited = false;
bool engineInitialized = false;
bool pausedWhenResigned = false;
std::atomic<bool> suppressPresent(false);
std::atomic<bool> appInactive(false);
bool startRequested = false;

const char* const kMiruxDidReceiveLocalNotification = "kMiruxDidReceiveLocalNotification";
const char* const kMiruxOnOpenURL = "kMiruxOnOpenURL";

namespace
{
const char* const kSystemVersionInfoKey = "MiruxSystemVersion";
const char* const kFixedSystemVersion = "10.0";
const unsigned kAllInterfaceOrientationsMask = 30;

MiruxAppController* s_AppController = nullptr;
MiruxProcessExitFunction s_ProcessExit = nullptr;

// The numeric parts of a dotted version ("9.1" -> 9, 1); a part that is
// not a number counts as 0.
std::vector<long> AppControllerVersionParts(const std::string& version)
{
    std::vector<long> parts;
    size_t start = 0;
    while (start <= version.size())
    {
        size_t end = version.find('.', start);
        if (end == std::string::npos)
            end = version.size();
        long value = 0;
        for (size_t i = start; i < end && version[i] >= '0' && version[i] <= '9'; ++i)
        {
            if (value < 1000000)
                value = value * 10 + (version[i] - '0');
        }
        parts.push_back(value);
        start = end + 1;
    }
    return parts;
}
}

std::string GetShellSystemVersion()
{
    const ShellBundle& bundle = ShellBundle::Main();
    if (bundle.HasInfo(kSystemVersionInfoKey))
        return bundle.GetInfoString(kSystemVersionInfoKey);
    return kFixedSystemVersion;
}

bool IsSystemVersionAtLeast(const std::string& version, const std::string& threshold)
{
    const std::vector<long> a = AppControllerVersionParts(version);
    const std::vector<long> b = AppControllerVersionParts(threshold);
    const size_t count = a.size() > b.size() ? a.size() : b.size();
    for (size_t i = 0; i < count; ++i)
    {
        const long left = i < a.size() ? a[i] : 0;
        const long right = i < b.size() ? b[i] : 0;
        if (left != right)
            return left > right;
    }
    return true;
}

void ComputeOSVersionFlags(const std::string& systemVersion)
{
    osAtLeast7_0 = IsSystemVersionAtLeast(systemVersion, "7.0");
    osAtLeast8_0 = IsSystemVersionAtLeast(systemVersion, "8.0");
    osAtLeast9_0 = IsSystemVersionAtLeast(systemVersion, "9.0");
    osAtLeast9_1 = IsSystemVersionAtLeast(systemVersion, "9.1");
    osAtLeast10_0 = IsSystemVersionAtLeast(systemVersion, "10.0");
}

void SetProcessExitFunction(MiruxProcessExitFunction function)
{
    s_ProcessExit = function;
}

void EndProcess(int status)
{
    ::fflush(stdout);
    if (s_ProcessExit != nullptr)
        s_ProcessExit(status);
    else
        std::exit(status);
}

MiruxAppController::MiruxAppController(MiruxAppEngine& engine)
    : m_Engine(engine)
    , m_Services(new MiruxEngineServices(*this))
    , m_Alive(std::make_shared<MiruxAppController*>(this))
{
    s_AppController = this;
}

MiruxAppController::~MiruxAppController()
{
    *m_Alive = nullptr;
    DestroyDisplayLink();
    m_SdlWindow.reset();
    HideActivityIndicator();
    HideLaunchSplash();
    if (m_MainDisplay != nullptr)
        DisplayManager::Destroy();
    if (m_Window != nullptr && m_SnapshotView != nullptr)
        m_Window->RemoveSubview(m_SnapshotView.get());
    m_Host.reset();
    if (s_AppController == this)
        s_AppController = nullptr;
}

MiruxAppController* MiruxAppController::Get()
{
    return s_AppController;
}

void MiruxAppController::Init()
{
    if (RespondsToCreateMiruxViewImpl())
        AssertString("createMiruxViewImpl is deprecated and will not be called. Override createMiruxView");
    if (RespondsToCreateViewHierarchyImpl())
        AssertString("createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController");
    if (RespondsToCreateViewHierarchy())
        AssertString("createViewHierarchy is deprecated and will not be implemented. Use createUI");
}

bool MiruxAppController::WillFinishLaunchingWithOptions(const ShellLaunchOptions&)
{
    return true;
}

bool MiruxAppController::DidFinishLaunchingWithOptions(const ShellLaunchOptions&)
{
    ::puts("-> applicationDidFinishLaunching()");
    // There are no local notifications to launch with and no device
    // orientation notifications to start on this platform.

    // The engine's screen (and the shell slot it reports through) must
    // exist before the start takes the orientation settings.
    m_Services->Publish();
    const char* bundlePath = GetBundlePath();
    m_Engine.StartWithoutGraphics(bundlePath != nullptr ? bundlePath : ".");

    SelectRenderingAPI();
    if (GetSelectedRenderingAPI() == kRenderingAPINone)
    {
        // As the engine's start failures do: say why and end with status 1.
        printf("   %s\n", "no rendering API could be created");
        EndProcess(1);
        return false;
    }
    const int api = GetRenderingAPI();
    MiruxRenderingView::InitializeForAPI(api);
    SetDisplayRenderingAPI(api);

    const ShellScreen& screen = ShellScreen::Main();
    m_Window.reset(new ShellWindow(screen.GetWidth(), screen.GetHeight()));
    m_MiruxView.reset(CreateMiruxView());

    DisplayManager::Initialize();
    m_MainDisplay = DisplayManager::Instance().GetMainDisplay();
    m_MainDisplay->CreateWithWindowAndView(m_Window.get(), m_MiruxView.get());
    if (m_UseWindow)
        AttachSdlWindow();

    CreateUI();
    PreStartMirux();
    if (!KeyboardDelegate::Exists())
        KeyboardDelegate::Initialize();

    PostLifeCycleNotification(kShellApplicationDidFinishLaunchingNotification);
    return true;
}

void MiruxAppController::DidBecomeActive()
{
    ::puts("-> applicationDidBecomeActive()");
    RemoveSnapshotView();

    if (engineInitialized)
    {
        // No engine call once the engine was shut down.
        if (!m_EngineShutDown)
        {
            // A pause the game asked for itself outlives the trip to the background.
            if (m_Engine.IsPaused() && !pausedWhenResigned)
            {
                m_Engine.PrepareActive();
                m_Engine.Pause(0);
            }
            m_Engine.SetFocus(true);
        }
    }
    else if (!startRequested)
    {
        startRequested = true;
        std::shared_ptr<MiruxAppController*> alive = m_Alive;
        ShellRunLoop::Main().PerformAfterDelay(0.0, [alive]()
        {
            if (*alive != nullptr)
                (*alive)->StartMirux();
        });
    }

    appInactive = false;
    PostLifeCycleNotification(kShellApplicationDidBecomeActiveNotification);
}

void MiruxAppController::WillResignActive()
{
    ::puts("-> applicationWillResignActive()");

    if (engineInitialized && !m_EngineShutDown)
    {
        m_Engine.SetFocus(false);
        pausedWhenResigned = m_Engine.IsPaused();
        const int behavior = m_Engine.GetAppInBackgroundBehavior();
        if (!pausedWhenResigned && (behavior == 0 || behavior == 1))
        {
            m_Engine.PrepareInactive();
            Repaint();
            // That last frame may have quit the game and shut the engine down.
            if (!m_EngineShutDown)
                m_Engine.Pause(1);

            // Queued before appInactive is set; by the time it runs the
            // application may be active again, and then no snapshot is due.
            std::shared_ptr<MiruxAppController*> alive = m_Alive;
            ShellRunLoop::Main().DispatchAsync([alive]()
            {
                MiruxAppController* self = *alive;
                if (self == nullptr || !appInactive || self->m_SnapshotView != nullptr)
                    return;
                self->m_SnapshotView = self->CreateSnapshotView();
                if (self->m_SnapshotView != nullptr && self->m_Window != nullptr)
                    self->m_Window->AddSubview(self->m_SnapshotView.get());
            });
        }
    }

    appInactive = true;
    PostLifeCycleNotification(kShellApplicationWillResignActiveNotification);
}

void MiruxAppController::DidEnterBackground()
{
    ::puts("-> applicationDidEnterBackground()");
    PostLifeCycleNotification(kShellApplicationDidEnterBackgroundNotification);
}

void MiruxAppController::WillEnterForeground()
{
    ::puts("-> applicationWillEnterForeground()");
    if (engineInitialized && !m_EngineShutDown && m_MiruxView != nullptr)
        m_MiruxView->RecreateRenderingSurfaceIfNeeded();
    PostLifeCycleNotification(kShellApplicationWillEnterForegroundNotification);
}

void MiruxAppController::DidReceiveMemoryWarning()
{
    ::puts("WARNING -> applicationDidReceiveMemoryWarning()");
    if (!m_EngineShutDown)
        m_Engine.LowMemory();
}

void MiruxAppController::WillTerminate()
{
    ::puts("-> applicationWillTerminate()");
    if (!m_EngineShutDown)
        m_Engine.Shutdown();
    m_EngineShutDown = true;
    // The render thread has played every frame now, a late capture among them.
    WriteFinishedScreenshot();
    // The run loop may finish its pass after this; no tick may reach the
    // engine once it is shut down.
    DestroyDisplayLink();
    StopMotionSensors();
    PostLifeCycleNotification(kShellApplicationWillTerminateNotification);
}

bool MiruxAppController::OpenURL(const std::string& url, const std::string& sourceApplication)
{
    return OpenURL(url, sourceApplication, std::string());
}

bool MiruxAppController::OpenURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation)
{
    MiruxOpenURLInfo info;
    if (!url.empty())
        info["url"] = url;
    if (!sourceApplication.empty())
        info["sourceApplication"] = sourceApplication;
    if (!annotation.empty())
        info["annotation"] = annotation;
    PostAppDelegateNotification(kMiruxOnOpenURL, &info);
    return true;
}

void MiruxAppController::DidReceiveLocalNotification(const std::string& notification)
{
    PostAppDelegateNotification(kMiruxDidReceiveLocalNotification, &notification);
    QueueLaunchLocalNotification(notification);
}

unsigned MiruxAppController::SupportedInterfaceOrientationsForWindow(ShellWindow*)
{
    return kAllInterfaceOrientationsMask;
}

void MiruxAppController::StartMirux()
{
    if (engineInitialized)
    {
        AssertString("[MiruxAppController startMirux:] called after Mirux has been initialized");
        return;
    }
    // Terminated before this deferred stage ran: the engine is gone.
    if (m_EngineShutDown)
        return;
    m_Engine.StartGraphics();
    DisplayManager::Instance().UpdateDisplayListInMirux();
    m_Engine.LoadFirstScene();
    ShowGameUI();
    CreateDisplayLink();
    m_Engine.SetFocus(true);
}

MiruxView* MiruxAppController::CreateMiruxView()
{
    return MiruxView::CreateFromMainScreen(*m_Services);
}

std::unique_ptr<ShellView> MiruxAppController::CreateSnapshotView()
{
    ShellView* root = GetRootView();
    if (!osAtLeast8_0 || root == nullptr)
        return nullptr;
    // Views are rectangles here: the picture is a view of the root's size.
    return std::unique_ptr<ShellView>(new ShellView(root->GetWidth(), root->GetHeight()));
}

void MiruxAppController::RemoveSnapshotView()
{
    std::shared_ptr<MiruxAppController*> alive = m_Alive;
    ShellRunLoop::Main().DispatchAsync([alive]()
    {
        MiruxAppController* self = *alive;
        if (self == nullptr || self->m_SnapshotView == nullptr)
            return;
        if (self->m_Window != nullptr)
            self->m_Window->RemoveSubview(self->m_SnapshotView.get());
        self->m_SnapshotView.reset();
    });
}

bool MiruxAppController::IsPaused()
{
    return m_Engine.IsPaused();
}

void MiruxAppController::SetPaused(bool paused)
{
    m_Engine.Pause(paused ? 1 : 0);
}

ShellView* MiruxAppController::GetRootView() const
{
    return m_Host != nullptr ? m_Host->GetRootView() : nullptr;
}

ShellViewController* MiruxAppController::GetRootViewController() const
{
    return m_Host != nullptr ? m_Host->GetRootController() : nullptr;
}

int MiruxAppController::GetInterfaceOrientation() const
{
    return m_Host != nullptr ? m_Host->GetCurrentOrientation() : 0;
}

void MiruxAppController::CreateUI()
{
    if (m_MiruxView == nullptr)
    {
        AssertString("_miruxView should be inited at this point");
        return;
    }
    if (m_Window == nullptr)
    {
        AssertString("_window should be inited at this point");
        return;
    }

    m_Host.reset(new MiruxViewControllerHost(*m_Services, m_Window.get(), m_MiruxView.get()));
    m_Host->SetRootController(m_Host->CreateRootViewController());
    m_Host->WillStartWithViewController(m_Host->GetRootController());
    if (m_Host->GetRootView() == nullptr)
        AssertString("_rootView  should be inited at this point");
    if (m_Host->GetRootController() == nullptr)
        AssertString("_rootController should be inited at this point");

    m_Window->MakeKeyAndVisible();
    ShellApplication::Shared().SetAnimationsEnabled(false);

    SplashPlatform platform;
    platform.osAtLeast7_0 = osAtLeast7_0;
    platform.osAtLeast8_0 = osAtLeast8_0;
    MiruxEngineServices* services = m_Services.get();
    platform.updateScreenFromView = [services](int width, int height, int orientation)
    {
        services->UpdateScreenFromView(width, height, orientation);
    };
    ShowLaunchSplash(m_Window.get(), *m_Host, platform);

    ShowActivityIndicator(SplashScreen::Instance(), ReadActivityIndicatorStyle(ShellBundle::Main()));
}

void MiruxAppController::ShowGameUI()
{
    HideActivityIndicator();
    HideLaunchSplash();
    if (m_Host == nullptr || m_MiruxView == nullptr || m_Window == nullptr)
        return;
    m_Host->CheckOrientationRequest();
    m_MiruxView->RecreateRenderingSurface();

    ShellView* rootView = m_Host->GetRootView();
    m_Window->AddSubview(rootView);
    m_Window->SetRootViewController(m_Host->GetRootController());
    m_Window->BringSubviewToFront(rootView);

    engineInitialized = true;
    m_Host->SetEngineInitialized(true);

    // The first frame only fills the buffers; the one after is shown.
    suppressPresent = true;
    if (!m_Engine.IsPaused())
        RunOneFrame();
    suppressPresent = false;
    Repaint();
    ShellApplication::Shared().SetAnimationsEnabled(true);
}

void MiruxAppController::AttachSdlWindow()
{
    const ShellScreen& screen = ShellScreen::Main();
    const float scale = screen.GetScale();
    m_SdlWindow = SdlWindow::Create(static_cast<int32_t>(screen.GetWidth() * scale), static_cast<int32_t>(screen.GetHeight() * scale), "Mirux");
    // Without a window (no display to open) the run goes on headless.
    if (m_SdlWindow == nullptr)
        return;
    m_SdlWindow->AttachLayer(*m_MainDisplay->GetLayer());
    m_SdlWindow->SetTouchTarget(m_MiruxView.get());
    m_SdlWindow->AddToRunLoop(ShellRunLoop::Main());
}

void MiruxAppController::PostLifeCycleNotification(const char* name)
{
    ShellNotificationCenter::Default().Post(name, this);
}

void QuitApplication()
{
    appInactive = true;
    MiruxAppController* controller = MiruxAppController::Get();
    // The engine quits only after it has shut itself down.
    if (controller != nullptr)
        controller->EngineDidShutDown();
    if (controller != nullptr && controller->GetQuitHandler())
    {
        // A copy: the handler may replace itself.
        std::function<void()> handler = controller->GetQuitHandler();
        handler();
        return;
    }
    EndProcess(0);
}

void DestroyDisplayLink()
{
    if (MiruxAppController* controller = MiruxAppController::Get())
    {
        // The engine asks for this only after it has shut itself down.
        controller->EngineDidShutDown();
        controller->DestroyDisplayLink();
    }
}

void PostAppDelegateNotification(const char* name, const void* userInfo)
{
    if (name == nullptr)
        return;
    MiruxAppDelegateNotification notification = { MiruxAppController::Get(), userInfo };
    ShellNotificationCenter::Default().Post(name, &notification);
}

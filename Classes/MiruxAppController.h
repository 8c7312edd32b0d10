// The application controller: the delegate of the shell's application
// (ShellApplicationMain). It owns the window, the rendering view, the root
// view controllers (through MiruxViewControllerHost), the main display and
// the display link, starts the engine in two stages (without graphics at
// launch, with graphics on a later run-loop pass after the first
// become-active) and turns every life-cycle event into engine calls. Its
// rendering half (MiruxAppControllerRendering.cpp) chooses the rendering API
// once, runs one engine frame per display-link tick and answers the engine's
// graphics-ready, present and frame-rate callbacks.
//
// The OS-version flags come from the bundle information key
// "MiruxSystemVersion" when the bundle sets it, else from the fixed system
// version "10.0" (every flag true): this platform has no system version of
// its own to report.
//
// Threading: main thread only; the shell state flags below are globals
// written only there (the two the present callback reads are atomic). Limits: one controller is the process's
// application delegate at a time (the last one made); headless unless a
// window is asked for (SetUseWindow) and the window layer exists.
//
//   MiruxBridgeAppEngine engine;
//   MiruxAppController controller(engine);
//   controller.Init();
//   return ShellApplicationMain(controller, options);
#pragma once

#include <atomic>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Classes/Mirux/RenderingAPI.h"
#include "Platform/Shell/ShellApplicationDelegate.h"

class DisplayConnection;
class MiruxAppEngine;
class MiruxEngineServices;
class MiruxView;
class MiruxViewControllerHost;
class RenderPluginDelegate;
class ShellDisplayLink;
class SdlWindow;
class ShellView;
class ShellViewController;
class ShellWindow;
struct GlesContext;
struct MiruxFrameStats;

// OS-version flags, set once at program entry (ComputeOSVersionFlags).
extern bool osAtLeast7_0;
extern bool osAtLeast8_0;
extern bool osAtLeast9_0;
extern bool osAtLeast9_1;
extern bool osAtLeast10_0;

// Shell state flags; all start false.
extern bool renderingInited;
extern bool engineInitialized;
extern bool pausedWhenResigned;
// Both are read by the present callback, which runs on the render thread
// when the device sits behind the threaded client.
extern std::atomic<bool> suppressPresent;
extern std::atomic<bool> appInactive;
extern bool startRequested;
// Set by CallbackFramerateChange: waiting input is drained inside a tick.
extern bool processTouchesBetweenFrames;

// The system version the flags are computed from (see the header comment).
std::string GetShellSystemVersion();
// Numeric comparison of dotted versions ("10.0" is not lower than "9.1").
bool IsSystemVersionAtLeast(const std::string& version, const std::string& threshold);
void ComputeOSVersionFlags(const std::string& systemVersion);

// Posted with the application delegate as object (see MiruxAppDelegateNotification).
extern const char* const kMiruxDidReceiveLocalNotification;   // "kMiruxDidReceiveLocalNotification"
extern const char* const kMiruxOnOpenURL;                     // "kMiruxOnOpenURL"

// The object of every notification the controller posts: the application
// delegate and the notification's user information (null when it has none).
// For "kMiruxOnOpenURL" the user information is a MiruxOpenURLInfo, for
// "kMiruxDidReceiveLocalNotification" the notification's std::string.
struct MiruxAppDelegateNotification
{
    class MiruxAppController* appDelegate;
    const void* userInfo;
};
typedef std::map<std::string, std::string> MiruxOpenURLInfo;

// How the process ends when the game quits without a quit handler; tests
// replace it (null restores std::exit).
typedef void (*MiruxProcessExitFunction)(int status);
void SetProcessExitFunction(MiruxProcessExitFunction function);
// Flushes standard output and ends the process through that function.
void EndProcess(int status);

class MiruxAppController : public ShellApplicationDelegate
{
public:
    explicit MiruxAppController(MiruxAppEngine& engine);
    ~MiruxAppController() override;
    MiruxAppController(const MiruxAppController&) = delete;
    MiruxAppController& operator=(const MiruxAppController&) = delete;

    // The process's application delegate, null when none.
    static MiruxAppController* Get();

    // Plain initialisation: asserts on the deprecated overrides a subclass
    // still answers for.
    void Init();
    // Launch with a window ("-window"); before launch.
    void SetUseWindow(bool useWindow) { m_UseWindow = useWindow; }

    // Application delegate calls.
    bool WillFinishLaunchingWithOptions(const ShellLaunchOptions& options) override;
    bool DidFinishLaunchingWithOptions(const ShellLaunchOptions& options) override;
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void DidReceiveMemoryWarning() override;
    void WillTerminate() override;
    // An empty text stands for none.
    bool OpenURL(const std::string& url, const std::string& sourceApplication) override;
    bool OpenURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation);
    void DidReceiveLocalNotification(const std::string& notification) override;
    unsigned SupportedInterfaceOrientationsForWindow(ShellWindow* window) override;
    ShellWindow* GetWindow() override { return m_Window.get(); }
    // The next present's frame goes to the file (PNG, top row first).
    void ScreenshotRequested(const std::string& path) override;
    // Writes the requested file once its capture is done (a render thread may finish it late).
    void WriteFinishedScreenshot();

    // The second start stage; scheduled once by the first become-active.
    void StartMirux();
    // The engine was shut down (terminate, or the engine's quit): from now on
    // no life-cycle event or tick calls the engine.
    void EngineDidShutDown() { m_EngineShutDown = true; }
    bool IsEngineShutDown() const { return m_EngineShutDown; }

    // Hooks for subclasses.
    virtual void PreStartMirux() {}
    virtual void ShouldAttachRenderDelegate() {}
    virtual MiruxView* CreateMiruxView();
    // On osAtLeast8_0 a picture of the root view; else null.
    virtual std::unique_ptr<ShellView> CreateSnapshotView();
    void RemoveSnapshotView();
    // Deprecated overrides: a subclass that still answers one of these
    // (returns true) is told at Init which replacement to override.
    virtual bool RespondsToCreateMiruxViewImpl() const { return false; }
    virtual bool RespondsToCreateViewHierarchyImpl() const { return false; }
    virtual bool RespondsToCreateViewHierarchy() const { return false; }

    // Properties.
    bool IsPaused();
    void SetPaused(bool paused);
    // Setting the window from outside is ignored.
    void SetWindow(ShellWindow*) {}
    MiruxView* GetMiruxView() const { return m_MiruxView.get(); }
    ShellView* GetRootView() const;
    ShellViewController* GetRootViewController() const;
    DisplayConnection* GetMainDisplay() const { return m_MainDisplay; }
    int GetInterfaceOrientation() const;
    ShellView* GetSnapshotView() const { return m_SnapshotView.get(); }
    MiruxViewControllerHost* GetViewControllerHost() const { return m_Host.get(); }
    const std::shared_ptr<RenderPluginDelegate>& GetRenderDelegate() const { return m_RenderDelegate; }
    void SetRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate) { m_RenderDelegate = std::move(delegate); }
    const std::function<void()>& GetQuitHandler() const { return m_QuitHandler; }
    void SetQuitHandler(std::function<void()> handler) { m_QuitHandler = std::move(handler); }
    MiruxAppEngine& GetEngine() { return m_Engine; }

    // View handling of the launch and the first frame.
    void CreateUI();
    void ShowGameUI();

    // Rendering (MiruxAppControllerRendering.cpp).
    void SelectRenderingAPI();
    int GetRenderingAPI() const;
    // 0 before the choice, without asserting (the engine's question).
    int GetSelectedRenderingAPI() const;
    void CreateDisplayLink();
    void DestroyDisplayLink();
    ShellDisplayLink* GetDisplayLink() const { return m_DisplayLink.get(); }
    void RepaintDisplayLink();
    void Repaint();
    void RunOneFrame();
    void ProcessTouchEvents();
    void CallbackGfxInited();
    void CallbackPresent(const MiruxFrameStats* stats);
    void CallbackFramerateChange(int32_t targetFramesPerSecond);

protected:
    // Creates an OpenGL ES context of API 2 or 3 for the rendering-API
    // choice; a test may refuse one to stand for older hardware.
    virtual GlesContext* CreateGLESDataContext(int api);

private:
    void PostLifeCycleNotification(const char* name);
    void AttachSdlWindow();

    MiruxAppEngine& m_Engine;
    std::unique_ptr<MiruxEngineServices> m_Services;
    std::unique_ptr<MiruxView> m_MiruxView;
    std::unique_ptr<ShellDisplayLink> m_DisplayLink;
    std::unique_ptr<ShellWindow> m_Window;
    std::unique_ptr<MiruxViewControllerHost> m_Host;
    std::unique_ptr<ShellView> m_SnapshotView;
    DisplayConnection* m_MainDisplay = nullptr;
    std::shared_ptr<RenderPluginDelegate> m_RenderDelegate;
    std::function<void()> m_QuitHandler;
    RenderingAPISelection m_RenderingAPI;
    std::unique_ptr<SdlWindow> m_SdlWindow;
    bool m_UseWindow = false;
    bool m_EngineShutDown = false;
    // Where the frame the pending screenshot captures is written; empty for none.
    std::string m_ScreenshotPath;
    // Guards the deferred blocks against a controller that is gone.
    std::shared_ptr<MiruxAppController*> m_Alive;
};

// Entry points the engine reaches the shell through (main thread).
void QuitApplication();
void DestroyDisplayLink();
void PostAppDelegateNotification(const char* name, const void* userInfo);
void InitMainDisplayRendering();
void* GetMetalBundle();
void* GetMetalDevice();
void* GetMetalCommandQueue();
void* GetMetalDrawableCommandQueue();
GlesContext* GetDataContextEAGL();
int MiruxSelectedRenderingAPI();
struct RenderSurfaceBase;
RenderSurfaceBase* GetBackbufferColor();
RenderSurfaceBase* GetBackbufferDepth();
void EndFrameRendering();

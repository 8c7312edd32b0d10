/*
 * Answers what the engine, the rendering view, the view controllers and the keyboard ask of the
 * shell. Each request is forwarded to one of three places: the application controller given at
 * construction, a free function of the engine or display layer, or the screen manager this object
 * creates. Publish writes this object, a keyboard adapter, the scene-loader hook tables, the
 * motion-sensor and game-controller hooks and the display callbacks into process-wide slots. The
 * destructor empties the object-held slots only while they still refer to what Publish put there,
 * and removes the scene hooks and resets the display callbacks without that check.
 * Screen-dependent answers go through AsMiruxScreenManager and take a fallback whenever another
 * screen manager holds the slot.
 */
#include "Classes/MiruxEngineServices.h"

#include "Classes/DisplayTable.h"
#include "Classes/Mirux/DisplayManager.h"
#include "Classes/Mirux/GlesHelper.h"
#include "Classes/Mirux/MetalHelper.h"
#include "Classes/Mirux/RenderSurface.h"
#include "Classes/Mirux/SurfaceSettings.h"
#include "Classes/MiruxAppController.h"
#include "Classes/MiruxAppEngine.h"
#include "Classes/MiruxScreenManager.h"
#include "Classes/MotionSensors.h"
#include "Runtime/Player/TouchTable.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/MiruxViewControllerHost.h"
#include "Classes/UI/OrientationSupport.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/Input/OnScreenKeyboard.h"
#include "Runtime/Mono/Bridge/ScriptingPlayerLoopSteps.h"
#include "Runtime/Player/EngineBridge.h"
#include "Runtime/Player/EngineStart.h"
#include "Runtime/Player/PlayerBindings.h"
#include "Runtime/Player/SystemInfo.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/SceneManager/SceneManagerHooks.h"

namespace
{
// A single-mode load takes the keyboard's focus.
const SceneManagerHooks kKeyboardSceneManagerHooks = {
    nullptr, nullptr, nullptr, &KeyboardLoseFocus, nullptr, nullptr,
};

// The engine's sweep and housekeeping around a single-mode load.
const SceneManagerHooks kEngineSceneManagerHooks = {
    nullptr, nullptr, nullptr, nullptr, &AfterSceneLoad, &UnloadPreviousScene,
};

// The engine's keyboard records reach the shell's one keyboard here.
class ShellOnScreenKeyboard : public OnScreenKeyboardShell
{
public:
    // Autocorrection and alert are turned into 1 or 0 before the call, while multiline and secure
    // pass through unchanged.
    void ShowKeyboardWithParams(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
        const char* placeholder) override
    {
        ::ShowKeyboardWithParams(keyboardType, autocorrection ? 1 : 0, multiline, secure, alert ? 1 : 0, text, placeholder);
    }
    // A request does not call ::ShowKeyboard; it goes through SetKeyboardShowPending, unlike
    // ShowKeyboard below, which calls the shell directly.
    void RequestKeyboardShow() override { SetKeyboardShowPending(); }
    void ShowKeyboard() override { ::ShowKeyboard(); }
    void KeyboardTextInputLostFocus() override { ::KeyboardTextInputLostFocus(); }
    void SetKeyboardText(const char* text) override { ::SetKeyboardText(text); }
    core::string GetKeyboardText() override
    {
        // The shell hands back a std::string, copied into the engine's core::string by pointer and
        // length, so the size comes from the source string rather than a terminating null.
        const std::string text = ::GetKeyboardText();
        return core::string(text.c_str(), text.size());
    }
    bool IsKeyboardActive() override { return ::IsKeyboardActive(); }
    bool IsKeyboardDone() override { return ::IsKeyboardDone(); }
    bool WasKeyboardCanceled() override { return ::WasKeyboardCanceled(); }
    void SetKeyboardInputHidden(bool hidden) override { ::SetKeyboardInputHidden(hidden); }
    bool KeyboardExists() override { return ::KeyboardExists(); }
    // The shell writes through pointers, so the engine's reference arguments are passed by
    // address.
    void GetKeyboardSelection(int32_t& start, int32_t& length) override { ::GetKeyboardSelection(&start, &length); }
};

// One adapter serves the whole process; Publish installs its address and the destructor compares
// against that same address before clearing the slot.
ShellOnScreenKeyboard s_ShellOnScreenKeyboard;

// Returns own only while the process-wide screen-manager slot still holds it, otherwise nullptr,
// so every caller below takes its fallback path whenever some other manager is registered.
MiruxScreenManager* AsMiruxScreenManager(MiruxScreenManager* own)
{
    // The slot may have been taken over (tests); only ours answers here.
    return GetScreenManager() == own ? own : nullptr;
}
}

// Only keeps the controller reference; nothing is registered until Publish is called.
MiruxEngineServices::MiruxEngineServices(MiruxAppController& controller)
    : m_Controller(controller)
{
}

// Slots are emptied only if they still point at this object or its functions, so anything
// installed over them afterwards survives; scene hooks, display callbacks and the display table
// are removed or reset without such a check.
MiruxEngineServices::~MiruxEngineServices()
{
    if (GetIApplicationShell() == this)
        SetIApplicationShell(nullptr);
    if (GetKeyboardHost() == this)
        SetKeyboardHost(nullptr);
    if (GetGLESDisplayShell() == this)
        SetGLESDisplayShell(nullptr);
    if (GetMetalDisplayShell() == this)
    {
        SetMetalDisplayShell(nullptr);
        // Publish sets the Metal shell and the command-buffer provider together, so both are
        // cleared under the same test.
        SetCurrentMetalCommandBufferProvider(nullptr);
    }
    RemoveSceneManagerHooks(&kKeyboardSceneManagerHooks);
    RemoveSceneManagerHooks(&kEngineSceneManagerHooks);
    SetDisplaySizeFunctions(nullptr, nullptr);
    SetDisplayRenderingSizeFunction(nullptr);
    SetDisplayRelativePositionFunction(nullptr);
    SetDisplayTableFunctions(nullptr, nullptr);
    ClearDisplayTable();
    if (GetOnScreenKeyboardShell() == &s_ShellOnScreenKeyboard)
        SetOnScreenKeyboardShell(nullptr);
    // The bridge hooks are one struct with other fields; only the two motion-sensor members are
    // nulled and the rest are written back as read, with the start pointer standing for both.
    EngineBridgeHooks bridge = GetEngineBridgeHooks();
    if (bridge.startMotionSensors == &StartMotionSensors)
    {
        bridge.startMotionSensors = nullptr;
        bridge.updateMotionSensors = nullptr;
        SetEngineBridgeHooks(bridge);
    }
    // The game-controller hooks return to a value-initialized struct only when the poll function
    // is still ours.
    if (GetGameControllerHooks().poll == &PollControllers)
        SetGameControllerHooks(GameControllerHooks{});
    // The manager leaves the slot before it is deleted, so the slot is not left holding the freed
    // pointer; if another manager took the slot, only ours is freed.
    if (m_ScreenManager != nullptr)
    {
        if (GetScreenManager() == m_ScreenManager)
            SetScreenManager(nullptr);
        delete m_ScreenManager;
    }
}

// A second call reuses the existing screen manager, since m_ScreenManager is allocated only while
// null; the display callbacks come last and some of them reach the screen manager through
// m_ScreenManager.
void MiruxEngineServices::Publish()
{
    SetIApplicationShell(this);
    SetGLESDisplayShell(this);
    SetMetalDisplayShell(this);
    SetCurrentMetalCommandBufferProvider(&GetCurrentMetalCommandBuffer);
    SetKeyboardHost(this);
    SetOnScreenKeyboardShell(&s_ShellOnScreenKeyboard);
    AddSceneManagerHooks(&kKeyboardSceneManagerHooks);
    AddSceneManagerHooks(&kEngineSceneManagerHooks);
    // Read-modify-write keeps the bridge's other hook fields as they were; only the motion-sensor
    // pair is replaced.
    EngineBridgeHooks bridge = GetEngineBridgeHooks();
    bridge.startMotionSensors = &StartMotionSensors;
    bridge.updateMotionSensors = &ReadDeviceMotion;
    SetEngineBridgeHooks(bridge);
    SetGameControllerHooks(GameControllerHooks{ &PollControllers, &QueryControllerCount, &DescribeController });
    if (m_ScreenManager == nullptr)
        m_ScreenManager = new MiruxScreenManager();
    SetScreenManager(m_ScreenManager);
    // The table gives the scripts the new list at once and the bridge's
    // displays-changed event the next frame.
    DisplayEngineHooks hooks;
    // The lambda adapts GetDisplayRenderingSize to the table's size signature;
    // RecreateScriptsDisplayList is the table's second function.
    SetDisplayTableFunctions([](ShellScreen* display, int* width, int* height) { GetDisplayRenderingSize(display, width, height); },
        &RecreateScriptsDisplayList);
    hooks.updateDisplayList = &UpdateDisplayList;
    hooks.invalidateDisplaySize = &InvalidateDisplaySize;
    hooks.detachRenderBuffers = &DetachCamerasFromSurfaces;
    // Capturing this instead of the pointer means m_ScreenManager is read at each call, and
    // nothing happens while another screen manager holds the slot.
    hooks.setCurrentResolution = [this](int width, int height) {
        if (MiruxScreenManager* screen = AsMiruxScreenManager(m_ScreenManager))
            screen->SetCurrentResolution(width, height);
    };    SetDisplayRenderingSizeFunction([](int index, int& width, int& height) {
        const DisplayInfo* info = GetDisplayInfo(index);
        if (info == nullptr)
            return false;
        width = info->width;
        height = info->height;
        return true;
    });
    // The two int arguments are ignored; the position comes from GetRelativeMousePosition alone.
    SetDisplayRelativePositionFunction([](int, int, int* x, int* y) { return GetRelativeMousePosition(x, y); });
    SetDisplayEngineHooks(hooks);
    // The scripts' displays name their screens by native handle.
    SetDisplaySizeFunctions([](void* display, int* width, int* height) { GetDisplaySystemSize(static_cast<ShellScreen*>(display), width, height); },
        [](void* display, int* width, int* height) { GetDisplayRenderingSize(static_cast<ShellScreen*>(display), width, height); });
}

// IApplicationShell

void MiruxEngineServices::NotifyGraphicsReady()
{
    m_Controller.CallbackGfxInited();
}

void MiruxEngineServices::NotifyPresent(const MiruxFrameStats* stats)
{
    m_Controller.CallbackPresent(stats);
}

void MiruxEngineServices::NotifyFramerateChange(int32_t framesPerSecond)
{
    m_Controller.CallbackFramerateChange(framesPerSecond);
}

void MiruxEngineServices::QuitApplication()
{
    ::QuitApplication();
}

// EngineDidShutDown runs first, so the controller has recorded the shutdown before
// DestroyDisplayLink executes.
void MiruxEngineServices::DestroyDisplayLink()
{
    // The engine asks for this only after it has shut itself down.
    m_Controller.EngineDidShutDown();
    m_Controller.DestroyDisplayLink();
}

void MiruxEngineServices::ReleaseDisplayRenderBuffers()
{
    ::ReleaseDisplayRenderBuffers();
}

int32_t MiruxEngineServices::GetSelectedRenderingAPI()
{
    // The rendering API choice is held by the controller, not by the engine.
    return m_Controller.GetSelectedRenderingAPI();
}

// IGLESDisplayShell

GlesContext* MiruxEngineServices::GetSharedGLESContext()
{
    // The shared context comes from GetDataContextEAGL, independent of whether a main display
    // exists.
    return GetDataContextEAGL();
}

GlesContext* MiruxEngineServices::InitMainDisplayGLES()
{
    // Rendering is set up first so the getter finds a surface, though the getter would also create
    // one on demand.
    InitMainDisplayRendering();
    return GetMainDisplayGLESContext();
}

GlesContext* MiruxEngineServices::GetMainDisplayGLESContext()
{
    // Returns nullptr when there is no main display, when InitRendering still leaves no surface,
    // or when the surface is a Metal one.
    DisplayConnection* main = m_Controller.GetMainDisplay();
    if (main == nullptr)
        return nullptr;
    if (main->GetSurface() == nullptr)
        main->InitRendering();
    const MiruxDisplaySurfaceBase* surface = main->GetSurface();
    if (surface == nullptr || surface->api == apiMetal)
        return nullptr;
    return main->GetSurfaceGLES()->context;
}

// IMetalDisplayShell

namespace
{
// Yields the main display's Metal surface, or nullptr when there is no main display, no surface
// yet or an OpenGL ES surface; unlike the GLES getter it never creates a surface.
MiruxDisplaySurfaceMTL* MainSurfaceMTL(MiruxAppController& controller)
{
    DisplayConnection* main = controller.GetMainDisplay();
    const MiruxDisplaySurfaceBase* surface = main != nullptr ? main->GetSurface() : nullptr;
    return surface != nullptr && surface->api == apiMetal ? main->GetSurfaceMTL() : nullptr;
}
}

MTLDevice* MiruxEngineServices::InitMainDisplayMetal()
{
    // The device comes from GetMiruxMetalDevice whether or not the main display's surface became a
    // Metal one.
    InitMainDisplayRendering();
    return GetMiruxMetalDevice();
}

MTLCommandQueue* MiruxEngineServices::GetMainDisplayCommandQueue()
{
    MiruxDisplaySurfaceMTL* surface = MainSurfaceMTL(m_Controller);
    // Without a Metal main surface the process-wide queue is returned, so the engine gets a queue
    // even before the display has one.
    return surface != nullptr ? surface->commandQueue : GetMiruxMetalCommandQueue();
}

MTLCommandQueue* MiruxEngineServices::GetMainDisplaySecondCommandQueue()
{
    MiruxDisplaySurfaceMTL* surface = MainSurfaceMTL(m_Controller);
    // Same fallback rule as above, with the drawable queue.
    return surface != nullptr ? surface->drawableCommandQueue : GetMiruxMetalDrawableCommandQueue();
}

RenderSurfaceBase* MiruxEngineServices::GetMainDisplayColorSurface()
{
    // MainSurfaceMTL may give nullptr here, and it is handed on unchanged.
    return EngineColorSurfaceOf(MainSurfaceMTL(m_Controller));
}

RenderSurfaceBase* MiruxEngineServices::GetMainDisplayDepthSurface()
{
    return EngineDepthSurfaceOf(MainSurfaceMTL(m_Controller));
}

MTLTexture* MiruxEngineServices::AcquireNextDrawable(void* displaySurface)
{
    // The opaque pointer is taken to be a MiruxDisplaySurfaceMTL; the caller must pass one.
    return ::AcquireNextDrawable(static_cast<MiruxDisplaySurfaceMTL*>(displaySurface));
}

void MiruxEngineServices::EndFrameRendering()
{
    // Frame start and end are delegated to the DisplayManager singleton rather than to the main
    // display.
    DisplayManager::Instance().EndFrameRendering();
}

void MiruxEngineServices::StartFrameRendering()
{
    DisplayManager::Instance().StartFrameRendering();
}

int MiruxEngineServices::GetOSVersion()
{
    return ::GetOSVersion();
}

// MiruxViewEngine

int MiruxEngineServices::UpdateScreenFromView(int width, int height, int orientation)
{
    // While our manager is registered it records the view's size and returns the orientation it
    // settles on; otherwise the orientation is only corrected to fit the aspect of width and
    // height.
    if (MiruxScreenManager* screen = AsMiruxScreenManager(m_ScreenManager))
        return screen->UpdateFromView(width, height, orientation);
    return CorrectOrientationForAspect(width, height, orientation);
}

// The view hands its touches over as a list of ShellTouch; the shell's events
// carry no list of every touch, so none is cancelled for missing from one.
void MiruxEngineServices::RecordViewTouches(const void* touches)
{
    // Nothing is recorded when touches is null or the controller has no view yet; the view's
    // current width and height go with each batch.
    const ShellView* view = m_Controller.GetMiruxView();
    if (touches == nullptr || view == nullptr)
        return;
    const TouchView touchView = { view, view->GetWidth(), view->GetHeight() };
    // touches must point at a std::vector<ShellTouch>; the null third argument is the absent list
    // of all touches.
    RecordTouches(touchView, *static_cast<const std::vector<ShellTouch>*>(touches), nullptr);
}

// All four phases take the same path and ignore the event argument.
void MiruxEngineServices::RecordTouchesBegan(const void* touches, const void*) { RecordViewTouches(touches); }
void MiruxEngineServices::RecordTouchesMoved(const void* touches, const void*) { RecordViewTouches(touches); }
void MiruxEngineServices::RecordTouchesEnded(const void* touches, const void*) { RecordViewTouches(touches); }
void MiruxEngineServices::RecordTouchesCancelled(const void* touches, const void*) { RecordViewTouches(touches); }

void MiruxEngineServices::GetRenderingResolution(int& width, int& height)
{
    // Both outputs start at 0 and stay 0 when no screen manager is registered; our manager reports
    // its rendering size, any other its width and height.
    width = 0;
    height = 0;
    if (MiruxScreenManager* screen = AsMiruxScreenManager(m_ScreenManager))
        screen->GetRenderingSize(width, height);
    else if (ScreenManager* other = GetScreenManager())
    {
        width = other->GetWidth();
        height = other->GetHeight();
    }
}

int MiruxEngineServices::GetMsaaSampleCount()
{
    // Without quality settings: no multisampling.
    return GetQualityAntiAliasing(0);
}

bool MiruxEngineServices::IsLinearColorSpace()
{
    return ::IsLinearColorSpace();
}

bool MiruxEngineServices::IsDisplayP3Active()
{
    return ::IsDisplayP3Active();
}

bool MiruxEngineServices::GetDisableDepthAndStencilBuffers()
{
    return ::GetDisableDepthAndStencilBuffers();
}

bool MiruxEngineServices::GetMetalFramebufferOnly()
{
    return ::GetMetalFramebufferOnly();
}

void MiruxEngineServices::SetBackBuffers(RenderSurfaceBase* colorBuffer, RenderSurfaceBase* depthBuffer)
{
    // The framebuffers of OpenGL ES buffers were registered as they were made.
    InstallRenderingSurface(colorBuffer, depthBuffer);
}

bool MiruxEngineServices::IsPaused()
{
    // Pause state comes from the controller's engine object, not from a flag kept here.
    return m_Controller.GetEngine().IsPaused();
}

void MiruxEngineServices::RunOneFrame()
{
    m_Controller.RunOneFrame();
}

bool MiruxEngineServices::IsRenderingInited()
{
    // renderingInited, engineInitialized, suppressPresent and msaaSupported are not declared in
    // this class; these methods read or write those names as the included headers provide them.
    return renderingInited;
}

bool MiruxEngineServices::IsEngineInitialized()
{
    return engineInitialized;
}

void MiruxEngineServices::SetSuppressPresent(bool suppress)
{
    suppressPresent = suppress;
}

const MiruxDisplaySurfaceBase* MiruxEngineServices::GetMainDisplaySurface()
{
    DisplayConnection* main = m_Controller.GetMainDisplay();
    return main != nullptr ? main->GetSurface() : nullptr;
}

void MiruxEngineServices::RecreateMainDisplaySurface(const RenderingSurfaceParams& params)
{
    // Does nothing when there is no main display.
    if (DisplayConnection* main = m_Controller.GetMainDisplay())
        main->RecreateSurface(params);
}

bool MiruxEngineServices::IsMsaaSupported()
{
    return msaaSupported;
}

void MiruxEngineServices::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    // The controller's delegate may be absent, and one that is attached is called only when it
    // reports implementing this notification.
    if (RenderPluginDelegate* delegate = m_Controller.GetRenderDelegate().get())
    {
        if (delegate->RespondsTo(kPluginOnBeforeMainDisplaySurfaceRecreate))
            delegate->onBeforeMainDisplaySurfaceRecreate(params);
    }
}

void MiruxEngineServices::OnAfterMainDisplaySurfaceRecreate()
{
    if (RenderPluginDelegate* delegate = m_Controller.GetRenderDelegate().get())
    {
        if (delegate->RespondsTo(kPluginOnAfterMainDisplaySurfaceRecreate))
            delegate->onAfterMainDisplaySurfaceRecreate();
    }
}

// MiruxViewControllerServices

bool MiruxEngineServices::IsAutorotating()
{
    // False while another screen manager holds the slot.
    MiruxScreenManager* screen = AsMiruxScreenManager(m_ScreenManager);
    return screen != nullptr && screen->IsAutoRotationRequested();
}

bool MiruxEngineServices::IsAutorotationAllowed(int orientation)
{
    // Uses whichever screen manager is registered, ours or not, unlike the other orientation
    // queries.
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsOrientationAllowed(orientation);
}

int MiruxEngineServices::GetRequestedOrientation()
{
    // If our manager is not registered, or it reports kScreenOrientationUnknown, the answer is
    // kScreenOrientationPortrait; any known orientation is returned unchanged.
    MiruxScreenManager* screen = AsMiruxScreenManager(m_ScreenManager);
    // Before the view's first report the screen's orientation is unknown; the
    // view controller starts upright.
    const int orientation = screen != nullptr ? screen->GetOrientationToApply() : kScreenOrientationUnknown;
    return orientation != kScreenOrientationUnknown ? orientation : kScreenOrientationPortrait;
}

bool MiruxEngineServices::OrientationChangeRequested()
{
    MiruxScreenManager* screen = AsMiruxScreenManager(m_ScreenManager);
    // False while another screen manager holds the slot.
    return screen != nullptr && screen->IsOrientationRequestPending();
}

void MiruxEngineServices::ClearOrientationRequest()
{
    // No-op without our screen manager.
    if (MiruxScreenManager* screen = AsMiruxScreenManager(m_ScreenManager))
        screen->ClearOrientationRequest();
}

bool MiruxEngineServices::GetUseOSAutorotation()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // False when no player settings are loaded.
    return settings != nullptr && settings->useOSAutorotation;
}

void MiruxEngineServices::FlushGraphicsDevice()
{
    // No graphics device to flush yet.
}

void MiruxEngineServices::AttemptRotationToDeviceOrientation()
{
    // The headless device never turns by itself; the window's rotation is
    // simulated by the shell layer when asked.
}

void MiruxEngineServices::StartReorientation()
{
    // Reorientation is passed to KeyboardDelegate's class functions; no screen or view state
    // changes here.
    KeyboardDelegate::StartReorientation();
}

void MiruxEngineServices::FinishReorientation()
{
    KeyboardDelegate::FinishReorientation();
}

// KeyboardHost

ShellView* MiruxEngineServices::GetRenderingView()
{
    // The keyboard attaches to the controller's current view.
    return m_Controller.GetMiruxView();
}

float MiruxEngineServices::GetScreenDpi()
{
    ScreenManager* screen = GetScreenManager();
    // 0.0f when no screen manager is registered.
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

void MiruxEngineServices::SetViewTouchMode(const void* view, int mode)
{
    // mode is passed on unchanged as SetTouchViewIgnored's second argument.
    SetTouchViewIgnored(view, mode);
}

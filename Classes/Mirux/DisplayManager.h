// The displays the game draws on: one DisplayConnection per screen (its
// window, view and rendering surface) and the DisplayManager that keeps them,
// follows screens connecting and disconnecting, tells the engine the display
// list (the main screen first, at most kMaxDisplays entries) and fans the
// per-frame calls (start of frame, end of frame, present) out to every
// display that has a surface.
//
// The engine side of the display list (its display slots, the cameras that
// render into a display's buffers, its cached rendering sizes) is reached
// through DisplayEngineHooks; until the engine fills them they do nothing.
//
// Threading: main thread only; the screen notifications arrive on it.
//
// Limits: OpenGL ES and Metal surfaces (MetalHelper.h); a Metal surface
// rebuilds all its textures on every change. A screen connected beyond the eighth is
// registered but not listed.
//
//   DisplayManager::Initialize();
//   DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
//   main->CreateWithWindowAndView(&window, &view);
//   main->RecreateSurface(params);
//   ...                                       // each frame, after drawing
//   DisplayManager::Instance().Present();
//   ShellScreen::Connect(&tv);
//   ShellNotificationCenter::Default().Post(kShellScreenDidConnectNotification, &tv);
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "Platform/GLES/GlesLayer.h"

struct GlesContext;
class ShellScreen;
class ShellView;
class ShellWindow;
struct MiruxDisplaySurfaceBase;
struct MiruxDisplaySurfaceGLES;
struct MiruxDisplaySurfaceMTL;
struct RenderSurfaceBase;

enum { kMaxDisplays = 8 };

// Posted on the default notification centre with the screen as the object.
extern const char* const kShellScreenDidConnectNotification;
extern const char* const kShellScreenDidDisconnectNotification;

// The request for a surface. A width or height of 0 or less means the
// screen's own size.
struct RenderingSurfaceParams
{
    int32_t msaaSampleCount;
    int32_t renderW;
    int32_t renderH;
    int32_t srgb;
    int32_t wideColor;
    int32_t metalFramebufferOnly;
    int32_t disableDepthAndStencil;
    int32_t useCVTextureCache;
};

// The engine's side of the displays. Any entry may be empty.
struct DisplayEngineHooks
{
    // The engine's display list: the screens, the main one first, at most kMaxDisplays.
    std::function<void(ShellScreen* const* screens, int count)> updateDisplayList;
    // That display's cached rendering size is stale.
    std::function<void(ShellScreen* screen)> invalidateDisplaySize;
    // Cameras rendering into these buffers must stop before they are freed.
    std::function<void(RenderSurfaceBase* color, RenderSurfaceBase* depth)> detachRenderBuffers;
    // The main surface was installed at this size (the screen's current resolution).
    std::function<void(int width, int height)> setCurrentResolution;
};
void SetDisplayEngineHooks(const DisplayEngineHooks& hooks);
const DisplayEngineHooks& GetDisplayEngineHooks();

// Makes the view an external display renders with; the rendering view sets
// it (a lower room cannot name it). Without one a plain view is made.
typedef std::function<ShellView*(float width, float height)> RenderingViewFactory;
void SetRenderingViewFactory(const RenderingViewFactory& factory);

// The rendering API new surfaces use (apiOpenGLES3 until set).
void SetDisplayRenderingAPI(int api);

// Pixels per point of the screen.
float ScreenScale(const ShellScreen* screen);

class DisplayConnection
{
public:
    explicit DisplayConnection(ShellScreen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    ShellScreen* GetScreen() const { return m_Screen; }
    ShellWindow* GetWindow() const { return m_Window; }
    ShellView* GetView() const { return m_View; }
    std::pair<double, double> GetScreenSize() const { return m_ScreenSize; }
    std::pair<double, double> GetRequestedRenderingSize() const { return m_RequestedRenderingSize; }
    MiruxDisplaySurfaceBase* GetSurface() const { return m_Surface; }
    MiruxDisplaySurfaceGLES* GetSurfaceGLES() const;
    MiruxDisplaySurfaceMTL* GetSurfaceMTL() const;
    // The view's layer as OpenGL ES presents it.
    GlesLayer* GetLayer() { return &m_Layer; }

    // The window and view stay the caller's.
    void CreateWithWindowAndView(ShellWindow* window, ShellView* view);
    // An external screen's own window and view, owned by the connection.
    void CreateView(bool forRendering) { CreateView(forRendering, true); }
    void CreateView(bool forRendering, bool showRightAway);
    void ShouldShowWindow(bool show);

    void InitRendering();
    void RecreateSurface(const RenderingSurfaceParams& params);
    void Present();
    // Applied by the next Present.
    void RequestRenderingResolution(double width, double height);

private:
    void ReleaseSurface();
    void RecreateSurfaceMTL(const RenderingSurfaceParams& params);

    bool m_NeedRecreateSurface = false;
    std::pair<double, double> m_RequestedRenderingSize { -1.0, -1.0 };
    ShellScreen* m_Screen;
    ShellWindow* m_Window = nullptr;
    ShellView* m_View = nullptr;
    std::pair<double, double> m_ScreenSize { 0.0, 0.0 };
    MiruxDisplaySurfaceBase* m_Surface = nullptr;
    GlesLayer m_Layer;
    bool m_OwnsWindowAndView = false;
};

class DisplayManager
{
public:
    // Creates the single instance; a second call asserts and keeps the first.
    static void Initialize();
    // Created on first use.
    static DisplayManager& Instance();
    // Frees the instance and its connections (process end and tests).
    static void Destroy();

    DisplayConnection* GetMainDisplay() const { return m_MainDisplay; }
    int GetDisplayCount() const { return static_cast<int>(m_DisplayConnection.size()); }

    void RegisterScreen(ShellScreen* screen);
    // The screen's connection, or null.
    DisplayConnection* operator[](const ShellScreen* screen) const { return Display(screen); }
    DisplayConnection* Display(const ShellScreen* screen) const;
    bool DisplayAvailable(const ShellScreen* screen) const { return Display(screen) != nullptr; }

    void UpdateDisplayListInMirux();
    void EnumerateDisplaysWithBlock(const std::function<void(DisplayConnection* connection)>& block);
    void StartFrameRendering();
    void EndFrameRendering();
    void Present();

    void ScreenDidConnect(ShellScreen* screen);
    void ScreenDidDisconnect(ShellScreen* screen);

private:
    DisplayManager();
    ~DisplayManager();

    // In registration order, which is the order the engine's list follows.
    std::vector<std::pair<ShellScreen*, DisplayConnection*>> m_DisplayConnection;
    DisplayConnection* m_MainDisplay = nullptr;
};

// Entry points for the engine.
int GetDisplayCount();
int GetMainDisplayIndex();
void GetDisplaySystemSize(ShellScreen* screen, int* width, int* height);
void GetDisplayRenderingSize(ShellScreen* screen, int* width, int* height);
GlesContext* GetMainDisplayContextEAGL();
void StartFrameRendering();
void ReleaseDisplayRenderBuffers();
void EnsureDisplaySurface(DisplayConnection* connection);

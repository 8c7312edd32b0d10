// The glue between the application controller's shell objects and the
// engine: one object answering what the engine asks of the shell
// (IApplicationShell), what the rendering view asks of the engine
// (MiruxViewEngine), what the view controllers ask (MiruxViewControllerServices)
// and what the on-screen keyboard asks (KeyboardHost). It also owns the
// engine's screen manager of this platform (the view's pixel size and
// orientation) and fills the display manager's engine hooks.
//
// Engine sides that do not exist yet answer the least they honestly can:
// touch recording is not there, so recorded touches go nowhere; the quality
// settings are absent, so the multisample count is 0. For the OpenGL ES
// device it is the shell half too (IGLESDisplayShell): the shared context,
// the main display's rendering set-up, and the display buffers that become
// the device's back buffer.
//
// Threading: main thread only. Publish (at launch) fills the process-wide
// slots; the destructor empties those still pointing at this object.
//
//   MiruxEngineServices services(controller);
//   services.Publish();
#pragma once

#include "Classes/UI/KeyboardHost.h"
#include "Classes/UI/MiruxView.h"
#include "Classes/UI/MiruxViewControllerServices.h"
#include "Runtime/GfxDevice/metal/MetalDisplayHooks.h"
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"
#include "Runtime/Interfaces/IApplicationShell.h"

class MiruxAppController;
class MiruxScreenManager;

class MiruxEngineServices : public IApplicationShell, public IGLESDisplayShell, public IMetalDisplayShell, public MiruxViewEngine, public MiruxViewControllerServices, public KeyboardHost
{
public:
    explicit MiruxEngineServices(MiruxAppController& controller);
    ~MiruxEngineServices() override;
    MiruxEngineServices(const MiruxEngineServices&) = delete;
    MiruxEngineServices& operator=(const MiruxEngineServices&) = delete;

    // Sets the application-shell, keyboard-host, screen-manager and display
    // slots to this object's parts, and installs the scene loader's hooks.
    void Publish();

    // IApplicationShell
    void NotifyGraphicsReady() override;
    void NotifyPresent(const MiruxFrameStats* stats) override;
    void NotifyFramerateChange(int32_t framesPerSecond) override;
    void QuitApplication() override;
    void DestroyDisplayLink() override;
    void ReleaseDisplayRenderBuffers() override;
    int32_t GetSelectedRenderingAPI() override;

    // IGLESDisplayShell
    GlesContext* GetSharedGLESContext() override;
    GlesContext* InitMainDisplayGLES() override;
    GlesContext* GetMainDisplayGLESContext() override;

    // IMetalDisplayShell
    MTLDevice* InitMainDisplayMetal() override;
    MTLCommandQueue* GetMainDisplayCommandQueue() override;
    MTLCommandQueue* GetMainDisplaySecondCommandQueue() override;
    RenderSurfaceBase* GetMainDisplayColorSurface() override;
    RenderSurfaceBase* GetMainDisplayDepthSurface() override;
    MTLTexture* AcquireNextDrawable(void* displaySurface) override;
    void EndFrameRendering() override;
    void StartFrameRendering() override;
    int GetOSVersion() override;

    // MiruxViewEngine
    int UpdateScreenFromView(int width, int height, int orientation) override;
    void RecordTouchesBegan(const void* touches, const void* event) override;
    void RecordTouchesMoved(const void* touches, const void* event) override;
    void RecordTouchesEnded(const void* touches, const void* event) override;
    void RecordTouchesCancelled(const void* touches, const void* event) override;
    void GetRenderingResolution(int& width, int& height) override;
    int GetMsaaSampleCount() override;
    bool IsLinearColorSpace() override;
    bool IsDisplayP3Active() override;
    bool GetDisableDepthAndStencilBuffers() override;
    bool GetMetalFramebufferOnly() override;
    void SetBackBuffers(RenderSurfaceBase* colorBuffer, RenderSurfaceBase* depthBuffer) override;
    bool IsPaused() override;
    void RunOneFrame() override;
    bool IsRenderingInited() override;
    bool IsEngineInitialized() override;
    void SetSuppressPresent(bool suppress) override;
    const MiruxDisplaySurfaceBase* GetMainDisplaySurface() override;
    void RecreateMainDisplaySurface(const RenderingSurfaceParams& params) override;
    bool IsMsaaSupported() override;
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void OnAfterMainDisplaySurfaceRecreate() override;

    // MiruxViewControllerServices
    bool IsAutorotating() override;
    bool IsAutorotationAllowed(int orientation) override;
    int GetRequestedOrientation() override;
    bool OrientationChangeRequested() override;
    void ClearOrientationRequest() override;
    bool GetUseOSAutorotation() override;
    void FlushGraphicsDevice() override;
    void AttemptRotationToDeviceOrientation() override;
    void StartReorientation() override;
    void FinishReorientation() override;

    // KeyboardHost
    ShellView* GetRenderingView() override;
    float GetScreenDpi() override;
    void SetViewTouchMode(const void* view, int mode) override;

private:
    void RecordViewTouches(const void* touches);

    MiruxAppController& m_Controller;
    MiruxScreenManager* m_ScreenManager = nullptr;
};

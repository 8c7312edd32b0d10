// The Metal device's hooks into the application shell: the shell's Metal
// device and the main display's queue, the main display's engine surfaces,
// the drawable of the frame and the start and end of a frame's rendering.
// The shell publishes its half (IMetalDisplayShell) at launch; without it the
// device cannot be created.
//
// Threading: the thread that owns the Metal device (the render thread behind
// a threaded client); InitMainDisplayMetal runs on the creating thread.
//
//   SetMetalDisplayShell(&shell);            // the shell, at launch
//   GfxDevice* device = CreateGfxDeviceMetal();
#pragma once

class MTLCommandQueue;
class MTLDevice;
class MTLTexture;
struct RenderSurfaceBase;

class IMetalDisplayShell
{
public:
    virtual ~IMetalDisplayShell() {}

    // Initialises the main display's Metal rendering; the shell's device,
    // or null when it has none.
    virtual MTLDevice* InitMainDisplayMetal() = 0;
    // The main display surface's command queue, and its second queue (for a
    // VR device that renders the display pass itself).
    virtual MTLCommandQueue* GetMainDisplayCommandQueue() = 0;
    virtual MTLCommandQueue* GetMainDisplaySecondCommandQueue() = 0;
    // The main display surface's engine colour and depth surfaces.
    virtual RenderSurfaceBase* GetMainDisplayColorSurface() = 0;
    virtual RenderSurfaceBase* GetMainDisplayDepthSurface() = 0;
    // The texture of the display surface's next drawable, or null.
    virtual MTLTexture* AcquireNextDrawable(void* displaySurface) = 0;
    // The drawable of the frame is presented on the device's current command buffer ...
    virtual void EndFrameRendering() = 0;
    // ... and the next frame's surfaces are set up.
    virtual void StartFrameRendering() = 0;
    // major × 10000 + minor × 100 + patch of the system version.
    virtual int GetOSVersion() = 0;
};

void SetMetalDisplayShell(IMetalDisplayShell* shell);
IMetalDisplayShell* GetMetalDisplayShell();

// The Metal half of the shell's surface installation: the display surfaces
// become the Metal device's back buffer and the current render target. From a
// thread other than the device's, its ownership is taken for the duration.
void InstallBackBufferSurfacesMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth);

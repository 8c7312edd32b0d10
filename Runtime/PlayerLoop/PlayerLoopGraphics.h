// What the player loop's core steps ask of the rendering side: the graphics
// device, the camera manager, the culling scene, render textures and the
// shell's displays. The graphics layer publishes its object with
// SetIPlayerLoopGraphics when the device is created and clears the slot
// before the device goes; while the slot is null the steps that need it do
// nothing, so a headless build runs every other step unchanged.
//
// Threading: main thread only; the slot is written at start and shut-down.
//
//   if (IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics())
//       if (graphics->GetFrameState() == 0)
//           graphics->ResetFrameStats();
#pragma once

class IPlayerLoopGraphics
{
public:
    virtual ~IPlayerLoopGraphics() {}

    // Device.
    virtual bool IsValidState() = 0;
    // Tries to bring a lost device back; false when it stays lost.
    virtual bool HandleInvalidState() = 0;
    // 1 present, 0 the previous frame must be presented first, else no present.
    virtual int GetFrameState() = 0;
    virtual bool IsInsideFrame() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void ResetFrameStats() = 0;
    virtual void SetActiveDisplay(int displayIndex) = 0;
    virtual void SetStereoActiveEye(int eye) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual void FlushAsyncJobs() = 0;
    virtual bool ShouldPresent() = 0;
    virtual bool IsThreadedRendering() = 0;
    virtual void WaitAsyncJobs() = 0;
    // Advances the dynamic vertex buffer frame and hands it to the device.
    virtual void AdvanceDynamicVBOFrame() = 0;
    virtual void SetInvertProjectionMatrix(bool invert) = 0;
    // The device present of the back buffer.
    virtual void PresentFrame() = 0;
    // The quality level's asynchronous upload time slice and buffer size.
    virtual void ApplyAsyncUploadSettings() = 0;
    virtual void HandleShaderErrors() = 0;

    // Displays (the shell).
    virtual int GetDisplayCount() = 0;
    virtual bool IsMainDisplay(int displayIndex) = 0;

    // Cameras.
    // When an enabled camera carries flag bit 4: counts the frame and runs
    // the cameras' per-frame step.
    virtual void RunPerFrameCameraStep() = 0;
    virtual void RenderCamerasToTextures() = 0;
    virtual void RenderCamerasForDisplay(int displayIndex) = 0;
    virtual void ClearCameraIntermediateRenderers() = 0;

    // Render targets and scene data.
    // Makes the back buffer the render target.
    virtual void SetBackBufferActive() = 0;
    // The render-texture code's end of a display's GUI pass.
    virtual void FinishDisplay(int displayIndex) = 0;
    // Destroys pooled temporary render textures unused for more than `frames` frames.
    virtual void ReleaseStaleRenderTextures(int frames) = 0;
    virtual void UpdateCustomRenderTextures() = 0;
    // Renderer, light and probe data.
    virtual void UpdateRendererData() = 0;
    // Became-invisible callbacks, then the visibility states shift.
    virtual void NotifyInvisibleRenderers() = 0;
    virtual void ClearIntermediateRenderers() = 0;
};

IPlayerLoopGraphics* GetIPlayerLoopGraphics();
void SetIPlayerLoopGraphics(IPlayerLoopGraphics* graphics);

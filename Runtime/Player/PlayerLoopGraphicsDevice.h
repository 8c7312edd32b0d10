// The player loop's rendering side as far as this build has one: the
// graphics device's half of IPlayerLoopGraphics (frames, presentation, the
// back buffer as target, statistics, sRGB writes, the dynamic vertex buffer
// frame, the asynchronous upload pass) over the process' device, and the shell's single main display.
// Cameras, render textures and renderer data do not exist yet: those calls
// do nothing.
//
// Threading: main thread, like the player loop.
//
//   PlayerLoopGraphicsDevice graphics;
//   SetIPlayerLoopGraphics(&graphics);     // once the device exists
//   ...
//   SetIPlayerLoopGraphics(nullptr);       // before the device goes
#pragma once

#include "Runtime/PlayerLoop/PlayerLoopGraphics.h"

class PlayerLoopGraphicsDevice : public IPlayerLoopGraphics
{
public:
    bool IsValidState() override;
    bool HandleInvalidState() override;
    int GetFrameState() override;
    bool IsInsideFrame() override;
    void BeginFrame() override;
    void EndFrame() override;
    void ResetFrameStats() override;
    void SetActiveDisplay(int displayIndex) override;
    void SetStereoActiveEye(int eye) override;
    bool GetSRGBWrite() override;
    void SetSRGBWrite(bool enable) override;
    void FlushAsyncJobs() override {}
    bool ShouldPresent() override;
    bool IsThreadedRendering() override;
    void WaitAsyncJobs() override;
    void AdvanceDynamicVBOFrame() override;
    void SetInvertProjectionMatrix(bool invert) override;
    void PresentFrame() override;
    void ApplyAsyncUploadSettings() override;
    void HandleShaderErrors() override;

    // One display, the main one.
    int GetDisplayCount() override { return 1; }
    bool IsMainDisplay(int displayIndex) override { return displayIndex == 0; }

    void RunPerFrameCameraStep() override {}
    void RenderCamerasToTextures() override {}
    void RenderCamerasForDisplay(int) override {}
    void ClearCameraIntermediateRenderers() override {}

    void SetBackBufferActive() override;
    void FinishDisplay(int) override {}
    void ReleaseStaleRenderTextures(int) override {}
    void UpdateCustomRenderTextures() override {}
    void UpdateRendererData() override {}
    void NotifyInvisibleRenderers() override {}
    void ClearIntermediateRenderers() override {}
};

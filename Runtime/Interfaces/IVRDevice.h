// The VR device as the engine core reaches it. The device is created on demand
// (when the settings ask for one) and published with SetIVRDevice; a build or
// a run without VR leaves the slot null, and every caller tests it. The device
// outlives the module callbacks: a static clean-up deletes it (VR memory
// label) when the statics are released at process end, so its creator
// allocates it with MIRUX_NEW and kMemVR.
//
// Threading: the slot is written on the main thread during start and
// shut-down only; readers on other threads read it while it is stable.
//
//   if (IVRDevice* vr = GetIVRDevice())
//       vr->UpdateEarly();
#pragma once

#include <cstdint>

class IVRDevice
{
public:
    virtual ~IVRDevice() {}

    // Whether the device's own splash screen replaces the engine's first scene load.
    virtual bool SplashScreenTakesOver() = 0;
    // Shows the device's splash screen, which then loads the first scene.
    virtual void StartSplashScreen() = 0;
    // Whether the player pause state may change from `from` to `to` (0 running, 1 paused, 2 in the background).
    virtual bool AllowPauseStateChange(int32_t from, int32_t to) = 0;
    // Whether the player is now paused.
    virtual void SetPaused(bool paused) = 0;
    // Presents the frame itself; true when it did, so the engine does not.
    virtual bool PresentFrame() = 0;
    // The player-loop steps the device fills: early, normal and fixed updates, before render, end of frame and after present.
    virtual void UpdateEarly() = 0;
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    virtual void BeforeRender() = 0;
    virtual void EndOfFrame() = 0;
    virtual void PostPresent() = 0;
    // The frame-rate queries of the shell's display link: whether the device
    // is active and keeps the default rate, and its refresh rate (0 when
    // inactive). The defaults are an inactive device's answers.
    virtual bool UseDefaultFrameRate() { return false; }
    virtual float GetRefreshRate() { return 0.0f; }
};

IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* value);

// A VR device for tests that does nothing: a present device that never takes
// over the splash or the present and allows every pause change. Tests derive
// from it and override the calls they look at.
//
//   class PresentingVRDevice : public TestVRDevice
//   {
//       bool PresentFrame() override { return true; }
//   };
#pragma once

#include <cstdint>

#include "Runtime/Interfaces/IVRDevice.h"

class TestVRDevice : public IVRDevice
{
public:
    bool SplashScreenTakesOver() override { return false; }
    void StartSplashScreen() override {}
    bool AllowPauseStateChange(int32_t, int32_t) override { return true; }
    void SetPaused(bool) override {}
    bool PresentFrame() override { return false; }
    void UpdateEarly() override {}
    void Update() override {}
    void FixedUpdate() override {}
    void BeforeRender() override {}
    void EndOfFrame() override {}
    void PostPresent() override {}
};

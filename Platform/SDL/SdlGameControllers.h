// The shell's game controllers through SDL2's game-controller subsystem
// (real pads, or virtual ones attached with SDL_JoystickAttachVirtualEx):
// every joystick SDL maps as a game controller, in SDL's device order. A pad
// with both sticks and both triggers has the extended profile, any other
// the standard one. SDL gives pads no fused motion, so none is reported.
//
// Pause presses (START down events) are taken from SDL's queue by type on
// every Update; an event loop that takes every event (SdlWindow) hands the
// controller events it sees to HandleEvent instead.
//
// Threading: main thread only (SDL's joystick state is updated there).
//
//   SdlGameControllers pads;
//   pads.SetPauseHandler(&OnPause);
//   pads.Update();                  // once per frame
//   ShellControllerState state;
//   if (pads.GetState(0, state)) ...
#pragma once

#include <vector>

#include "Platform/Shell/ShellGameControllers.h"

union SDL_Event;
struct _SDL_GameController;

class SdlGameControllers : public ShellGameControllers
{
public:
    SdlGameControllers() = default;
    ~SdlGameControllers() override;
    SdlGameControllers(const SdlGameControllers&) = delete;
    SdlGameControllers& operator=(const SdlGameControllers&) = delete;

    // The game-controller subsystem (it needs no window); Update starts it
    // when it is not running. False when SDL cannot start it.
    bool Start();
    // Closes every pad and stops the subsystem.
    void Stop();

    void Update() override;
    int GetCount() override { return int(m_Pads.size()); }
    bool GetState(int index, ShellControllerState& state) override;
    const char* GetVendorName(int index) override;
    ShellControllerAttachment GetAttachment(int index) override;
    void SetPauseHandler(ShellControllerPauseHandler handler) override { m_PauseHandler = handler; }

    // A controller event taken from SDL's queue by someone else: a START
    // press announces the pause; every other event is ignored.
    void HandleEvent(const SDL_Event& event);

    // The instance a window's event loop hands controller events to; null
    // when none is running.
    static SdlGameControllers* GetActive();

private:
    struct Pad
    {
        int instance;
        _SDL_GameController* controller;
    };

    void RefreshList();
    void TakeQueuedEvents();
    int FindIndex(int instance) const;

    bool m_Started = false;
    std::vector<Pad> m_Pads;
    ShellControllerPauseHandler m_PauseHandler = nullptr;
};

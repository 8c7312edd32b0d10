/*
 * Tracks SDL game controllers for the shell. Update starts the subsystem if needed, refreshes
 * SDL's state, rebuilds the pad list in SDL's device order and drains controller events so START
 * presses reach the pause handler. Pads are keyed by joystick instance id, which lets a pad keep
 * its open handle across refreshes while its index may change. The state, name and attachment
 * getters read the open handle at an index on each call. A started instance is published as the
 * active one for a window's event loop.
 */
#include "Platform/SDL/SdlGameControllers.h"

#include <algorithm>

#include <SDL2/SDL.h>

namespace
{
// A trigger counts as pressed past a tenth of its travel, so resting noise
// does not press it.
const float kTriggerPressedValue = 0.1f;

SdlGameControllers* s_Active = nullptr;

// SDL axes run from -32768 to 32767, so the lowest raw value divides to just below -1 and is
// clamped: -32768 gives about -1.00003, then -1.
float StickValue(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    const float value = float(SDL_GameControllerGetAxis(controller, axis)) / 32767.0f;
    return std::min(1.0f, std::max(-1.0f, value));
}

ShellControllerButton Button(SDL_GameController* controller, SDL_GameControllerButton button)
{
    ShellControllerButton result;
    result.pressed = SDL_GameControllerGetButton(controller, button) != 0;
    result.value = result.pressed ? 1.0f : 0.0f;
    return result;
}

ShellControllerButton Trigger(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    ShellControllerButton result;
    // Negative values clamp to zero; a raw 16384 gives about 0.5 and counts as pressed, while 3276
    // gives about 0.09998 and does not.
    result.value = std::max(0.0f, StickValue(controller, axis));
    result.pressed = result.value > kTriggerPressedValue;
    return result;
}

bool HasExtendedControls(SDL_GameController* controller)
{
    const SDL_GameControllerAxis axes[] = { SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTX,
        SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT };
    // Extended needs all six axes; a pad missing any one of them, such as a trigger, is standard.
    for (SDL_GameControllerAxis axis : axes)
    {
        if (!SDL_GameControllerHasAxis(controller, axis))
            return false;
    }
    return true;
}
}

SdlGameControllers::~SdlGameControllers()
{
    Stop();
}

bool SdlGameControllers::Start()
{
    // A repeated call does nothing, which lets Update call this every frame.
    if (m_Started)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return false;
    m_Started = true;
    // A later Start on another instance takes over as the active one.
    s_Active = this;
    return true;
}

void SdlGameControllers::Stop()
{
    if (!m_Started)
        return;
    for (const Pad& pad : m_Pads)
        SDL_GameControllerClose(pad.controller);
    m_Pads.clear();
    // The active pointer is cleared only when it names this instance, so stopping another instance
    // leaves the published one alone.
    if (s_Active == this)
        s_Active = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    m_Started = false;
}

SdlGameControllers* SdlGameControllers::GetActive()
{
    return s_Active;
}

void SdlGameControllers::Update()
{
    // Without the subsystem there is nothing to read, and the pad list stays as it was, which is
    // empty after a Stop.
    if (!Start())
        return;
    SDL_GameControllerUpdate();
    // The list is rebuilt before events are taken, so a START press from a pad that just appeared
    // finds its index.
    RefreshList();
    TakeQueuedEvents();
}

void SdlGameControllers::RefreshList()
{
    std::vector<Pad> current;
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device)
    {
        if (!SDL_IsGameController(device))
            continue;
        const int instance = int(SDL_JoystickGetDeviceInstanceID(device));
        // An already open pad moves its handle into the new list and leaves a null behind, so the
        // close loop below skips it; only pads SDL no longer lists are closed.
        const int known = FindIndex(instance);
        if (known >= 0)
        {
            current.push_back(m_Pads[known]);
            m_Pads[known].controller = nullptr;
            continue;
        }
        // A device that fails to open is left out and tried again on the next Update.
        if (SDL_GameController* controller = SDL_GameControllerOpen(device))
            current.push_back(Pad{ instance, controller });
    }
    for (const Pad& gone : m_Pads)
    {
        if (gone.controller != nullptr)
            SDL_GameControllerClose(gone.controller);
    }
    m_Pads.swap(current);
}

void SdlGameControllers::TakeQueuedEvents()
{
    // Every joystick and controller event: the states are read directly, and
    // without a window's event loop nobody else empties this part of the queue.
    SDL_PumpEvents();
    SDL_Event events[32];
    int taken;
    // Events are drained 32 at a time until none of this type range remain, so a burst larger than
    // one batch is still fully handled.
    while ((taken = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE)) > 0)
    {
        for (int i = 0; i < taken; ++i)
            HandleEvent(events[i]);
    }
}

void SdlGameControllers::HandleEvent(const SDL_Event& event)
{
    if (event.type != SDL_CONTROLLERBUTTONDOWN || event.cbutton.button != SDL_CONTROLLER_BUTTON_START)
        return;
    // A pad not yet in the list has no index, and its press is dropped.
    const int index = FindIndex(int(event.cbutton.which));
    if (index >= 0 && m_PauseHandler != nullptr)
        m_PauseHandler(index);
}

int SdlGameControllers::FindIndex(int instance) const
{
    for (size_t i = 0; i < m_Pads.size(); ++i)
    {
        if (m_Pads[i].instance == instance)
            return int(i);
    }
    return -1;
}

bool SdlGameControllers::GetState(int index, ShellControllerState& state)
{
    if (index < 0 || index >= GetCount())
        return false;
    SDL_GameController* c = m_Pads[index].controller;
    // Every field starts from a fresh default state, so a standard pad's sticks and triggers
    // report those defaults.
    state = ShellControllerState();
    state.profile = HasExtendedControls(c) ? kShellControllerExtended : kShellControllerStandard;
    if (state.profile == kShellControllerExtended)
    {
        state.leftStick[0] = StickValue(c, SDL_CONTROLLER_AXIS_LEFTX);
        state.leftStick[1] = StickValue(c, SDL_CONTROLLER_AXIS_LEFTY);
        state.rightStick[0] = StickValue(c, SDL_CONTROLLER_AXIS_RIGHTX);
        state.rightStick[1] = StickValue(c, SDL_CONTROLLER_AXIS_RIGHTY);
        state.leftTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        state.rightTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    }
    state.dpadUp = Button(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
    state.dpadRight = Button(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    state.dpadDown = Button(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    state.dpadLeft = Button(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    state.leftShoulder = Button(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    state.rightShoulder = Button(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    state.buttonY = Button(c, SDL_CONTROLLER_BUTTON_Y);
    state.buttonB = Button(c, SDL_CONTROLLER_BUTTON_B);
    state.buttonA = Button(c, SDL_CONTROLLER_BUTTON_A);
    state.buttonX = Button(c, SDL_CONTROLLER_BUTTON_X);
    return true;
}

const char* SdlGameControllers::GetVendorName(int index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    const char* name = SDL_GameControllerName(m_Pads[index].controller);
    // An empty name rather than null tells a valid index from a bad one.
    return name != nullptr ? name : "";
}

ShellControllerAttachment SdlGameControllers::GetAttachment(int index)
{
    // An out-of-range index reports wireless, and so does any power level other than wired,
    // including an unknown one.
    if (index < 0 || index >= GetCount())
        return kShellControllerWireless;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(m_Pads[index].controller);
    return SDL_JoystickCurrentPowerLevel(joystick) == SDL_JOYSTICK_POWER_WIRED ? kShellControllerWired : kShellControllerWireless;
}

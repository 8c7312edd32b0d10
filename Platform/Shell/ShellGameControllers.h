// The game controllers the shell sees: a list, in the platform's order, of
// connected pads with their profile, their controls as the engine reads
// them, an optional motion record and the vendor's name. The SDL layer
// fills it from real (or virtual) pads; tests may install a stand-in.
//
// Values: sticks -1..1 with x growing right and y growing down (as SDL
// reports them); triggers and the analog value of buttons 0..1. A pad's
// pause (START) press is announced through the pause handler with the
// pad's index in the current list.
//
// Threading: main thread only.
#pragma once

enum ShellControllerProfile
{
    kShellControllerNoProfile = 0,
    kShellControllerStandard = 1,
    kShellControllerExtended = 2,
};

enum ShellControllerAttachment
{
    kShellControllerWireless = 0,
    kShellControllerWired = 1,
};

struct ShellControllerButton
{
    bool pressed = false;
    float value = 0.0f;
};

struct ShellControllerState
{
    ShellControllerProfile profile = kShellControllerNoProfile;
    float leftStick[2] = { 0.0f, 0.0f };
    float rightStick[2] = { 0.0f, 0.0f };
    ShellControllerButton dpadUp, dpadRight, dpadDown, dpadLeft;
    ShellControllerButton leftShoulder, rightShoulder;
    ShellControllerButton leftTrigger, rightTrigger;
    ShellControllerButton buttonY, buttonB, buttonA, buttonX;

    bool hasMotion = false;
    float gravity[3] = { 0.0f, 0.0f, 0.0f };
    float userAcceleration[3] = { 0.0f, 0.0f, 0.0f };
    float rotationRate[3] = { 0.0f, 0.0f, 0.0f };
    float attitude[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
};

typedef void (*ShellControllerPauseHandler)(int index);

class ShellGameControllers
{
public:
    virtual ~ShellGameControllers() {}
    // Brings the list and every pad's state up to date and announces the
    // pause presses that arrived since the last update.
    virtual void Update() = 0;
    virtual int GetCount() = 0;
    // False for an index outside the list.
    virtual bool GetState(int index, ShellControllerState& state) = 0;
    // Null for an index outside the list.
    virtual const char* GetVendorName(int index) = 0;
    virtual ShellControllerAttachment GetAttachment(int index) = 0;
    virtual void SetPauseHandler(ShellControllerPauseHandler handler) = 0;
};

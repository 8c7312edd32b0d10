// Key names: the fixed table that names every key number (KeyCode 0 to
// 669: keys, mouse buttons 323-329, joystick buttons 330-669), its reverse
// map, joystick button names, and the registry of joystick names that device
// layers add at run time. Project settings store axis buttons by these
// names; scripts query keys by them.
//
// The reverse map is built once by the input manager's class
// initialisation (the first conversion builds it too) and freed by its
// class clean-up. Names compare byte for byte: "Left Ctrl" is no key.
//
// Threading: main thread only.
//
//   const KeyCode ctrl = KeyNameToCode("left ctrl");          // 306
//   const core::string name = KeyCodeToName(ctrl);            // "left ctrl"
//   const KeyCode button = JoystickButtonKeyCode(2, 0);       // 370
//   const int index = RegisterJoystickName("Pad");            // after the platform's joysticks
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/CoreString.h"

typedef int32_t KeyCode;

enum
{
    kKeyCodeCount = 670,
    kKeyCodeMouse0 = 323,
    kKeyCodeMouseButtonCount = 7,
    kKeyCodeJoystickButton0 = 330,
    kKeyCodeJoystickCount = 16,
    kKeyCodeJoystickButtonCount = 20,
};

// 0 for the empty name and for any name the table does not hold.
KeyCode KeyNameToCode(const core::string& name);
// The table's name (possibly empty); empty outside 0 to 669.
core::string KeyCodeToName(KeyCode key);

// "joystick %d button %d", or "joystick button %d" for joystick 0 (any).
core::string JoystickButtonName(int joystick, int button);
// 0 for combinations outside the table.
KeyCode JoystickButtonKeyCode(int joystick, int button);

// Builds the reverse map (once) / frees it.
void InitializeKeyNameMap();
void CleanupKeyNameMap();

// The joystick index of a name: its registration position plus the number
// of joysticks the platform reports (GetJoystickNames in TouchInput.h, asked
// again at most once a second); registers (connected) a name not seen before.
// -1 for a null name.
int RegisterJoystickName(const char* name);
// -1 when the name is not registered (or null).
int FindJoystickName(const char* name);
void SetJoystickNameConnected(const char* name, bool connected);
// One string per registered joystick: its name when connected, else empty.
void GetRegisteredJoystickNames(std::vector<core::string>& names);
// The platform's joystick names as last refreshed.
void GetPlatformJoystickNames(std::vector<core::string>& names);

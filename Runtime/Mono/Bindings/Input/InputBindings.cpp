/*
 * Native side of the script classes Input and Gyroscope: keys, mouse buttons, named buttons and
 * axes, touches, sensors, IME composition and joystick names. A key or mouse-button query first
 * validates its argument with the script check functions. On failure it raises ArgumentException
 * with the checker's message; otherwise QueryKey asks the input manager whether the key is held,
 * was pressed or was released. When there is no input manager, getters give false, zero or empty
 * text and setters do nothing. Touches and sensor values come from the touch and sensor modules,
 * and the registrars at the end bind each function to its script-side name.
 */
#include "Runtime/Mono/Bindings/Input/InputBindings.h"

#include <vector>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputScriptChecks.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// Which of the three key states a wrapper asks about: held now, pressed this frame, or released
// this frame.
enum KeyQuery
{
    kKeyHeld,
    kKeyPressed,
    kKeyReleased,
};

bool QueryKey(KeyCode key, KeyQuery query)
{
    const InputManager* input = GetInputManager();
    // With no input manager, or with key code 0, the answer is false without asking the manager.
    // So code 0 is never reported as held.
    if (input == nullptr || key == 0)
        return false;
    switch (query)
    {
        case kKeyHeld: return input->GetKey(key);
        case kKeyPressed: return input->GetKeyDown(key);
        case kKeyReleased: return input->GetKeyUp(key);
    }
    // Reached only for a query value outside the three enumerators.
    return false;
}

ScriptingBool KeyByCode(int32_t key, KeyQuery query)
{
    core::string error;
    // The checker fills error on failure. Its text is passed to "%s" as data and not used as a
    // format, and the function returns false after raising.
    if (!CheckScriptKeyCode(key, error))
    {
        ScriptingRaiseArgumentException("%s", error.c_str());
        return ScriptingBoolFromNative(false);
    }
    return ScriptingBoolFromNative(QueryKey(key, query));
}

ScriptingBool KeyByName(ScriptingString* name, KeyQuery query)
{
    KeyCode key = 0;
    core::string error;
    // The name is converted and checked in one step. On success the checker writes the matching
    // key code into key.
    if (!CheckScriptKeyName(ScriptingStringToCoreString(name), key, error))
    {
        ScriptingRaiseArgumentException("%s", error.c_str());
        return ScriptingBoolFromNative(false);
    }
    return ScriptingBoolFromNative(QueryKey(key, query));
}

ScriptingBool MouseButton(int32_t button, KeyQuery query)
{
    KeyCode key = 0;
    core::string error;
    // The checker turns the button number into a key code, so mouse buttons go through the same
    // QueryKey path as keys.
    if (!CheckScriptMouseButton(button, key, error))
    {
        ScriptingRaiseArgumentException("%s", error.c_str());
        return ScriptingBoolFromNative(false);
    }
    return ScriptingBoolFromNative(QueryKey(key, query));
}

// One-line wrappers that fix the query kind for each script entry point.
ScriptingBool Input_GetKeyInt(int32_t key) { return KeyByCode(key, kKeyHeld); }
ScriptingBool Input_GetKeyDownInt(int32_t key) { return KeyByCode(key, kKeyPressed); }
ScriptingBool Input_GetKeyUpInt(int32_t key) { return KeyByCode(key, kKeyReleased); }
ScriptingBool Input_GetKeyString(ScriptingString* name) { return KeyByName(name, kKeyHeld); }
ScriptingBool Input_GetKeyDownString(ScriptingString* name) { return KeyByName(name, kKeyPressed); }
ScriptingBool Input_GetMouseButton(int32_t button) { return MouseButton(button, kKeyHeld); }
ScriptingBool Input_GetMouseButtonDown(int32_t button) { return MouseButton(button, kKeyPressed); }
ScriptingBool Input_GetMouseButtonUp(int32_t button) { return MouseButton(button, kKeyReleased); }

ScriptingBool Input_GetButton(ScriptingString* name)
{
    const InputManager* input = GetInputManager();
    // Button names go to the manager unchecked. Without a manager the result is false.
    return ScriptingBoolFromNative(input != nullptr && input->GetButton(ScriptingStringToCoreString(name)));
}

ScriptingBool Input_GetButtonDown(ScriptingString* name)
{
    const InputManager* input = GetInputManager();
    return ScriptingBoolFromNative(input != nullptr && input->GetButtonDown(ScriptingStringToCoreString(name)));
}

ScriptingBool Input_GetButtonUp(ScriptingString* name)
{
    const InputManager* input = GetInputManager();
    return ScriptingBoolFromNative(input != nullptr && input->GetButtonUp(ScriptingStringToCoreString(name)));
}

float Input_GetAxis(ScriptingString* name)
{
    const InputManager* input = GetInputManager();
    // Without a manager the axis value is 0.0.
    return input != nullptr ? input->GetAxis(ScriptingStringToCoreString(name)) : 0.0f;
}

float Input_GetAxisRaw(ScriptingString* name)
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxisRaw(ScriptingStringToCoreString(name)) : 0.0f;
}

ScriptingBool Input_get_anyKey()
{
    const InputManager* input = GetInputManager();
    return ScriptingBoolFromNative(input != nullptr && input->GetAnyKey());
}

// The pointer comes from the script side and is written on every path. z is always 0.
void Input_INTERNAL_get_mousePosition(Vector3f* value)
{
    const InputManager* input = GetInputManager();
    *value = input != nullptr ? Vector3f(input->GetMousePositionX(), input->GetMousePositionY(), 0.0f) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Input_INTERNAL_get_mouseScrollDelta(Vector2f* value)
{
    const InputManager* input = GetInputManager();
    *value = input != nullptr ? Vector2f(input->GetScrollX(), input->GetScrollY()) : Vector2f(0.0f, 0.0f);
}

// The platform has touches and no mouse.
ScriptingBool Input_get_mousePresent()
{
    return ScriptingBoolFromNative(false);
}

// Without a manager the flag is dropped silently.
void Input_set_simulateMouseWithTouches(ScriptingBool simulate)
{
    if (InputManager* input = GetInputManager())
        input->SetSimulateMouseWithTouches(ScriptingBoolToNative(simulate));
}

int32_t Input_get_touchCount()
{
    // The count comes from the touch module and does not depend on the input manager.
    return GetTouchCount();
}

void Input_INTERNAL_CALL_GetTouch(int32_t index, Touch* touch)
{
    core::string error;
    // The index is checked against the touch count read now. An invalid index raises
    // ArgumentException and leaves *touch unwritten.
    if (!CheckScriptTouchIndex(index, GetTouchCount(), error))
    {
        ScriptingRaiseArgumentException("%s", error.c_str());
        return;
    }
    // If reading the record fails after the index passed its check, a general engine exception
    // with the text "Internal error." is raised.
    if (!GetTouchRecord(index, *touch))
        ScriptingRaiseMiruxException("Internal error.");
}

ScriptingBool Input_get_touchSupported()
{
    // Always true, matching a platform with touches and no mouse.
    return ScriptingBoolFromNative(true);
}

// The acceleration is read straight from the sensor module, with no input-manager check.
void Input_INTERNAL_get_acceleration(Vector3f* value)
{
    *value = GetAcceleration();
}

int32_t Input_mainGyroIndex_Internal()
{
    // The index comes from the sensor module. The attitude call below ignores its index argument.
    return GetMainGyroIndex();
}

// One gyroscope: the index is not read.
void Gyroscope_INTERNAL_CALL_attitude_Internal(int32_t, Quaternionf* value)
{
    *value = GetGyroAttitude();
}

int32_t Input_get_imeCompositionMode()
{
    const InputManager* input = GetInputManager();
    // Without a manager the mode is 0.
    return input != nullptr ? input->GetIMECompositionMode() : 0;
}

void Input_set_imeCompositionMode(int32_t mode)
{
    if (InputManager* input = GetInputManager())
        input->SetIMECompositionMode(mode);
}

ScriptingString* Input_get_compositionString()
{
    const InputManager* input = GetInputManager();
    // The result is never null. Without a manager it is a new empty string.
    if (input == nullptr)
        return ScriptingStringNew("");
    const core::string& text = input->GetCompositionString();
    // The length is taken from the string's size rather than found by scanning for a terminating
    // zero.
    return ScriptingStringNewWithLength(text.c_str(), int32_t(text.size()));
}

void Input_INTERNAL_get_compositionCursorPos(Vector2f* value)
{
    const InputManager* input = GetInputManager();
    *value = input != nullptr ? Vector2f(input->GetCompositionCursorX(), input->GetCompositionCursorY()) : Vector2f(0.0f, 0.0f);
}

void Input_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    // *value is read only when a manager exists.
    if (InputManager* input = GetInputManager())
        input->SetCompositionCursor(value->x, value->y);
}

ScriptingArray* Input_GetJoystickNames()
{
    // Names are gathered into a native vector first and then converted to a script string array in
    // one call.
    std::vector<core::string> names;
    GetJoystickNames(names);
    return ScriptingStringArrayFromStrings(names);
}
}

// Each registrar ties the "MiruxEngine.Class::method" name the script side calls to the native
// function after it.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetKeyInt, "MiruxEngine.Input::GetKeyInt", Input_GetKeyInt)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetKeyDownInt, "MiruxEngine.Input::GetKeyDownInt", Input_GetKeyDownInt)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetKeyUpInt, "MiruxEngine.Input::GetKeyUpInt", Input_GetKeyUpInt)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetKeyString, "MiruxEngine.Input::GetKeyString", Input_GetKeyString)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetKeyDownString, "MiruxEngine.Input::GetKeyDownString", Input_GetKeyDownString)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetMouseButton, "MiruxEngine.Input::GetMouseButton", Input_GetMouseButton)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetMouseButtonDown, "MiruxEngine.Input::GetMouseButtonDown", Input_GetMouseButtonDown)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetMouseButtonUp, "MiruxEngine.Input::GetMouseButtonUp", Input_GetMouseButtonUp)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetButton, "MiruxEngine.Input::GetButton", Input_GetButton)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetButtonDown, "MiruxEngine.Input::GetButtonDown", Input_GetButtonDown)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetButtonUp, "MiruxEngine.Input::GetButtonUp", Input_GetButtonUp)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetAxis, "MiruxEngine.Input::GetAxis", Input_GetAxis)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetAxisRaw, "MiruxEngine.Input::GetAxisRaw", Input_GetAxisRaw)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_get_anyKey, "MiruxEngine.Input::get_anyKey", Input_get_anyKey)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_INTERNAL_get_mousePosition, "MiruxEngine.Input::INTERNAL_get_mousePosition", Input_INTERNAL_get_mousePosition)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_INTERNAL_get_mouseScrollDelta, "MiruxEngine.Input::INTERNAL_get_mouseScrollDelta", Input_INTERNAL_get_mouseScrollDelta)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_get_mousePresent, "MiruxEngine.Input::get_mousePresent", Input_get_mousePresent)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_set_simulateMouseWithTouches, "MiruxEngine.Input::set_simulateMouseWithTouches", Input_set_simulateMouseWithTouches)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_get_touchCount, "MiruxEngine.Input::get_touchCount", Input_get_touchCount)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_INTERNAL_CALL_GetTouch, "MiruxEngine.Input::INTERNAL_CALL_GetTouch", Input_INTERNAL_CALL_GetTouch)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_get_touchSupported, "MiruxEngine.Input::get_touchSupported", Input_get_touchSupported)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_INTERNAL_get_acceleration, "MiruxEngine.Input::INTERNAL_get_acceleration", Input_INTERNAL_get_acceleration)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_mainGyroIndex_Internal, "MiruxEngine.Input::mainGyroIndex_Internal", Input_mainGyroIndex_Internal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Gyroscope_INTERNAL_CALL_attitude_Internal, "MiruxEngine.Gyroscope::INTERNAL_CALL_attitude_Internal",
    Gyroscope_INTERNAL_CALL_attitude_Internal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_get_imeCompositionMode, "MiruxEngine.Input::get_imeCompositionMode", Input_get_imeCompositionMode)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_set_imeCompositionMode, "MiruxEngine.Input::set_imeCompositionMode", Input_set_imeCompositionMode)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_get_compositionString, "MiruxEngine.Input::get_compositionString", Input_get_compositionString)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_INTERNAL_get_compositionCursorPos, "MiruxEngine.Input::INTERNAL_get_compositionCursorPos",
    Input_INTERNAL_get_compositionCursorPos)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_INTERNAL_set_compositionCursorPos, "MiruxEngine.Input::INTERNAL_set_compositionCursorPos",
    Input_INTERNAL_set_compositionCursorPos)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Input_GetJoystickNames, "MiruxEngine.Input::GetJoystickNames", Input_GetJoystickNames)

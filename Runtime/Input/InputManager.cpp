/*
 * Keeps the state of keys, joysticks and mouse, and turns it each frame into smoothed values for
 * named virtual axes. The platform layer writes raw state through SetKeyState, SetJoystickAxis and
 * the mouse setters. ProcessInput first folds joystick rows 1 to 16 into row 0, then calls
 * InputAxis::Update on every axis, and each axis reads the manager back through its getters.
 * Queries then look axes up by name hash and full name. EndInputFrame must come after the frame's
 * queries, because it clears the press and release bits and the mouse and scroll deltas that both
 * Update and the button queries read.
 */
#include "Runtime/Input/InputManager.h"

#include <cmath>
#include <cstring>

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// One row of the default axis table; type holds the InputAxis::Type numbers and axis picks the
// joystick or mouse channel that Update reads.
struct DefaultInputAxis
{
    const char* name;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    int32_t type;
    int32_t axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
};

// Same names appear twice on purpose, a keyboard row and a joystick row, and queries answer with
// the stronger of the two; the first 15 rows are added by Reset and the rest by
// AddSubmitAndCancelAxes.
const DefaultInputAxis kDefaultInputAxes[] = {
    {"Horizontal", "right", "left", "d", "a", 0, 0, 3.0f, 0.001f, 3.0f, true, false},
    {"Vertical", "up", "down", "w", "s", 0, 0, 3.0f, 0.001f, 3.0f, true, false},
    {"Fire1", "left ctrl", "", "mouse 0", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Fire2", "left alt", "", "mouse 1", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Fire3", "left shift", "", "mouse 2", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Jump", "space", "", "", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Mouse X", "", "", "", "", 1, 0, 0.0f, 0.0f, 0.1f, false, false},
    {"Mouse Y", "", "", "", "", 1, 1, 0.0f, 0.0f, 0.1f, false, false},
    {"Mouse ScrollWheel", "", "", "", "", 1, 2, 0.0f, 0.0f, 0.1f, false, false},
    {"Horizontal", "", "", "", "", 2, 0, 0.0f, 0.19f, 1.0f, false, false},
    {"Vertical", "", "", "", "", 2, 1, 0.0f, 0.19f, 1.0f, false, true},
    {"Fire1", "joystick button 0", "", "", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Fire2", "joystick button 1", "", "", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Fire3", "joystick button 2", "", "", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Jump", "joystick button 3", "", "", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    // Appended by AddSubmitAndCancelAxes.
    {"Submit", "return", "", "joystick button 0", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Submit", "enter", "", "space", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Cancel", "escape", "", "joystick button 1", "", 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
};
const size_t kDefaultInputAxisCount = sizeof(kDefaultInputAxes) / sizeof(kDefaultInputAxes[0]);
// Index of the first "Submit" row; it has to move with the table if rows are inserted before it,
// or Reset and AddSubmitAndCancelAxes would add the wrong rows.
const size_t kFirstSubmitAndCancelAxis = 15;

// Button names become key codes through the key-name map; the joystick number and the descriptive
// names keep the constructor's values, so joystick rows read the merged row 0.
InputAxis MakeDefaultInputAxis(const DefaultInputAxis& row)
{
    InputAxis axis(row.name);
    axis.m_PositiveButton = KeyNameToCode(row.positive);
    axis.m_NegativeButton = KeyNameToCode(row.negative);
    axis.m_AltPositiveButton = KeyNameToCode(row.altPositive);
    axis.m_AltNegativeButton = KeyNameToCode(row.altNegative);
    axis.m_Type = row.type;
    axis.m_Axis = row.axis;
    axis.m_Gravity = row.gravity;
    axis.m_DeadZone = row.dead;
    axis.m_Sensitivity = row.sensitivity;
    axis.m_Snap = row.snap;
    axis.m_Invert = row.invert;
    return axis;
}

// Bit key % 32 of word key / 32, so key 37 is bit 5 of word 1; codes outside the table read as not
// set instead of indexing past the array.
bool InputKeyBit(const uint32_t* words, KeyCode key)
{
    return key >= 0 && key < kKeyCodeCount && (words[key / 32] & (1u << (key % 32))) != 0;
}

// Buttons are stored by name; a number without a name is stored as "".
template<class TransferFunction>
void TransferInputButton(TransferFunction& transfer, KeyCode& key, const char* name)
{
    // When writing, the code's name is stored; when reading, the same local receives the stored
    // name and is turned back into a code.
    core::string text = KeyCodeToName(key);
    transfer.Transfer(text, name);
    if constexpr (TransferFunction::IsReading())
        key = KeyNameToCode(text);
}
}

// The hash only filters quickly before the full string comparison, so a collision costs one extra
// compare and never a wrong match; bytes are widened as unsigned so high characters give the same
// hash whatever the sign of char.
uint32_t InputAxisNameHash(const core::string& name)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < name.size(); ++i)
    {
        hash ^= uint8_t(name[i]);
        hash *= 16777619u;
    }
    return hash;
}

InputAxis::InputAxis()
    : InputAxis(core::string())
{
}

// A bare axis is a key axis with no buttons, zero gravity, dead zone 0.001 and sensitivity 0.1.
InputAxis::InputAxis(const core::string& name)
    : m_Name(name)
    , m_NameHash(InputAxisNameHash(name))
    , m_PositiveButton(0)
    , m_NegativeButton(0)
    , m_AltPositiveButton(0)
    , m_AltNegativeButton(0)
    , m_JoystickNumber(0)
    , m_Type(kKeyOrMouseButton)
    , m_Value(0.0f)
    , m_RawValue(0.0f)
    , m_Axis(0)
    , m_Gravity(0.0f)
    , m_DeadZone(0.001f)
    , m_Sensitivity(0.1f)
    , m_Snap(false)
    , m_Invert(false)
{
}

// m_Name is public, but only this setter keeps m_NameHash in step; an axis renamed by assigning
// m_Name directly is never found by the name queries.
void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    m_NameHash = InputAxisNameHash(name);
}

// The first flip undoes the negation applied at the end of the previous call, so the key smoothing
// below continues from the same signed amount it left behind.
void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The value is kept un-inverted between frames.
    if (m_Invert)
        m_Value = -m_Value;

    switch (m_Type)
    {
        // Example with the default joystick axis (sensitivity 1, dead zone 0.19): stick 0.6 gives
        // (0.6 - 0.19) / 0.81, about 0.506; stick 0.1 gives 0; stick -1 gives -1. At exactly the
        // dead zone the rescale also yields 0.
        case kJoystickAxis:
        {
            const float stick = input.GetJoystickAxis(m_JoystickNumber, m_Axis);
            const float x = stick * m_Sensitivity;
            // Raw keeps the unscaled stick value, but GetAxisRaw reads m_Value for non-key axes.
            m_RawValue = stick;
            if (x > 1.0f)
                m_Value = 1.0f;
            else if (x < -1.0f)
                m_Value = -1.0f;
            else if (x > -m_DeadZone && x < m_DeadZone)
                m_Value = 0.0f;
            else if (x > 0.0f)
                m_Value = (x - m_DeadZone) / (1.0f - m_DeadZone);
            else
                m_Value = -((-x - m_DeadZone) / (1.0f - m_DeadZone));
            break;
        }
        // No smoothing or clamping: delta 20 at sensitivity 0.1 gives 2.
        case kMouseMovement:
        {
            float delta;
            // Channel 0 is X, 1 is Y, 3 is horizontal scroll and any other number, including the
            // default 2, is vertical scroll.
            if (m_Axis == 0)
                delta = input.GetMouseDeltaX();
            else if (m_Axis == 1)
                delta = input.GetMouseDeltaY();
            else if (m_Axis == 3)
                delta = input.GetScrollX();
            else
                delta = input.GetScrollY();
            m_RawValue = delta;
            m_Value = delta * m_Sensitivity;
            break;
        }
        case kKeyOrMouseButton:
        {
            // GetKey also counts a press made and released since the last frame, so a tap moves
            // the axis for one frame.
            const bool positive = input.GetKey(m_PositiveButton) || input.GetKey(m_AltPositiveButton);
            const bool negative = input.GetKey(m_NegativeButton) || input.GetKey(m_AltNegativeButton);
            m_RawValue = 0.0f;
            if (positive && negative)
            {
                // Both directions: the value keeps its amount.
            }
            else if (positive)
            {
                // With snap, pressing the opposite way from a negative value first jumps to 0 for
                // one frame; the next frame starts rising from there.
                if (m_Snap && m_Value < 0.0f)
                {
                    m_Value = 0.0f;
                }
                else
                {
                    // With sensitivity 3 and deltaTime 0.1 each frame adds 0.3: 0.3, 0.6, 0.9,
                    // then 1.0 after the clamp.
                    m_Value += deltaTime * m_Sensitivity;
                    // While still on the far side of 0, gravity is added on top of sensitivity, so
                    // the return to 0 is faster than the rise.
                    if (m_Value < 0.0f)
                        m_Value += deltaTime * m_Gravity;
                }
                m_Value = std::min(m_Value, 1.0f);
                m_RawValue = 1.0f;
            }
            else if (negative)
            {
                if (m_Snap && m_Value > 0.0f)
                {
                    m_Value = 0.0f;
                }
                else
                {
                    m_Value -= deltaTime * m_Sensitivity;
                    if (m_Value > 0.0f)
                        m_Value -= deltaTime * m_Gravity;
                }
                m_Value = std::max(m_Value, -1.0f);
                m_RawValue = -1.0f;
            }
            else if (m_Gravity != 0.0f)
            {
                // Back towards 0, never across it.
                const float step = deltaTime * m_Gravity;
                if (m_Value > 0.0f)
                    m_Value = std::max(m_Value - step, 0.0f);
                else if (m_Value < 0.0f)
                    m_Value = std::min(m_Value + step, 0.0f);
            }
            break;
        }
        // Other type numbers leave m_Value as it was, since the two inversions cancel.
        default:
            break;
    }

    if (m_Invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

// The order of the fields fixes the stored layout, with each negative button written before its
// positive one.
template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(m_Name);
    // Recomputed on every transfer so an axis read from data is found by name queries without
    // calling SetName.
    m_NameHash = InputAxisNameHash(m_Name);
    transfer.Transfer(m_DescriptiveName, "descriptiveName");
    transfer.Transfer(m_DescriptiveNegativeName, "descriptiveNegativeName");
    TransferInputButton(transfer, m_NegativeButton, "negativeButton");
    TransferInputButton(transfer, m_PositiveButton, "positiveButton");
    TransferInputButton(transfer, m_AltNegativeButton, "altNegativeButton");
    TransferInputButton(transfer, m_AltPositiveButton, "altPositiveButton");
    transfer.Transfer(m_Gravity, "gravity");
    transfer.Transfer(m_DeadZone, "dead");
    transfer.Transfer(m_Sensitivity, "sensitivity");
    transfer.Transfer(m_Snap, "snap");
    // The flag aligns the stream after the one-byte fields so the integer fields that follow start
    // on a word boundary.
    transfer.Transfer(m_Invert, "invert", kAlignBytesFlag);
    transfer.Transfer(m_Type, "type");
    transfer.Transfer(m_Axis, "axis");
    transfer.Transfer(m_JoystickNumber, "joyNum");
}

Type InputManager::s_TypeRecord;

// Every state array starts zeroed; m_Axes stays empty until Reset or a read fills it.
InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_CompositionString(label)
    , m_TextFieldInput(false)
    , m_IMECompositionMode(0)
    , m_ShouldQuit(false)
    , m_ShouldQuitConfirmed(false)
    , m_SimulateMouseWithTouches(true)
{
    std::memset(m_KeysHeld, 0, sizeof(m_KeysHeld));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::memset(m_MouseDelta, 0, sizeof(m_MouseDelta));
    std::memset(m_Scroll, 0, sizeof(m_Scroll));
    std::memset(m_MousePosition, 0, sizeof(m_MousePosition));
    std::memset(m_Joysticks, 0, sizeof(m_Joysticks));
    std::memset(m_CompositionCursor, 0, sizeof(m_CompositionCursor));
}

InputManager::~InputManager()
{
}

// The class callbacks build and free the key-name map that MakeDefaultInputAxis and the button
// transfer rely on.
void InputManager::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<InputManager>("InputManager", "", kClassID, kTypeNoFlags,
        &InputManager::InitializeClass, nullptr, &InputManager::CleanupClass));
}

void InputManager::InitializeClass()
{
    InitializeKeyNameMap();
}

void InputManager::CleanupClass()
{
    CleanupKeyNameMap();
}

// Clears values, key bits and joystick values after a load or an edit, so nothing from the
// previous settings carries over.
void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInputAxes();
}

// The default list is rebuilt in table order, 18 axes, and uses the same function as the upgrade
// of old data, so both paths produce identical Submit and Cancel rows.
void InputManager::Reset()
{
    Super::Reset();
    m_Axes.clear();
    m_CompositionString.clear();
    for (size_t i = 0; i < kFirstSubmitAndCancelAxis; ++i)
        m_Axes.push_back(MakeDefaultInputAxis(kDefaultInputAxes[i]));
    AddSubmitAndCancelAxes();
}

void InputManager::AddSubmitAndCancelAxes()
{
    for (size_t i = kFirstSubmitAndCancelAxis; i < kDefaultInputAxisCount; ++i)
        m_Axes.push_back(MakeDefaultInputAxis(kDefaultInputAxes[i]));
}

void InputManager::ProcessInput()
{
    const TimeManager* time = GetTimeManager();
    // Without a time manager the delta is 0, so key axes neither rise nor fall that frame.
    ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

// Row 0 is rebuilt from scratch every call, so a value written to row 0 directly is lost. It must
// be rebuilt before the axes run, because axes with joystick number 0 read it. The strict
// comparison keeps the earlier row on ties: 0.5 in row 1 and -0.5 in row 2 give 0.5.
void InputManager::ProcessInput(float deltaTime)
{
    // Row 0 is the strongest joystick per axis; of equal magnitudes the lower row.
    float* merged = m_Joysticks[0];
    std::memset(merged, 0, sizeof(m_Joysticks[0]));
    for (int row = 1; row < kJoystickRows; ++row)
        for (int axis = 0; axis < kJoystickAxes; ++axis)
            if (std::fabs(m_Joysticks[row][axis]) > std::fabs(merged[axis]))
                merged[axis] = m_Joysticks[row][axis];

    // Same-name axes are updated independently; combining them happens only in the queries.
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Held keys, joystick values and the mouse position persist across frames; only per-frame edges
// and deltas are cleared.
void InputManager::EndInputFrame()
{
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::memset(m_MouseDelta, 0, sizeof(m_MouseDelta));
    std::memset(m_Scroll, 0, sizeof(m_Scroll));
}

// Unlike EndInputFrame this also drops held keys and joystick values; the axis list and its
// settings are kept.
void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.m_Value = 0.0f;
        axis.m_RawValue = 0.0f;
    }
    std::memset(m_KeysHeld, 0, sizeof(m_KeysHeld));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::memset(m_Joysticks, 0, sizeof(m_Joysticks));
    std::memset(m_MouseDelta, 0, sizeof(m_MouseDelta));
    std::memset(m_Scroll, 0, sizeof(m_Scroll));
}

// The press and release bits are set only on a change of state, so repeated reports of the same
// state add nothing. A press and release before one frame leave held clear but both edge bits set.
void InputManager::SetKeyState(KeyCode key, bool down)
{
    if (key < 0 || key >= kKeyCodeCount)
        return;
    const uint32_t mask = 1u << (key % 32);
    uint32_t& held = m_KeysHeld[key / 32];
    if (down)
    {
        if ((held & mask) == 0)
            m_KeysDown[key / 32] |= mask;
        held |= mask;
    }
    else
    {
        if ((held & mask) != 0)
            m_KeysUp[key / 32] |= mask;
        held &= ~mask;
    }
}

// Including the press bit makes a key tapped and released within one frame still read as held
// until EndInputFrame.
bool InputManager::GetKey(KeyCode key) const
{
    return InputKeyBit(m_KeysHeld, key) || InputKeyBit(m_KeysDown, key);
}

bool InputManager::GetKeyDown(KeyCode key) const
{
    return InputKeyBit(m_KeysDown, key);
}

bool InputManager::GetKeyUp(KeyCode key) const
{
    return InputKeyBit(m_KeysUp, key);
}

// Release bits do not count, so a key released this frame alone gives false.
bool InputManager::GetAnyKey() const
{
    for (int i = 0; i < kKeyWords; ++i)
        if ((m_KeysHeld[i] | m_KeysDown[i]) != 0)
            return true;
    return false;
}

void InputManager::SetJoystickAxis(int joystick, int axis, float value)
{
    if (joystick < 0 || joystick >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return;
    m_Joysticks[joystick][axis] = value;
}

float InputManager::GetJoystickAxis(int joystick, int axis) const
{
    if (joystick < 0 || joystick >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return 0.0f;
    return m_Joysticks[joystick][axis];
}

// Returns the value with the largest magnitude among same-name axes; the strict comparison keeps
// the earlier axis on ties, and an unknown name gives 0.
float InputManager::GetAxis(const core::string& name) const
{
    const uint32_t hash = InputAxisNameHash(name);
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
        if (axis.GetNameHash() == hash && axis.GetName() == name && std::fabs(axis.m_Value) > std::fabs(result))
            result = axis.m_Value;
    return result;
}

// Key axes report their raw -1, 0 or 1, while mouse and joystick axes report their processed
// value; a mouse delta of 20 at sensitivity 0.1 reads as 2.
float InputManager::GetAxisRaw(const core::string& name) const
{
    const uint32_t hash = InputAxisNameHash(name);
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.GetNameHash() != hash || axis.GetName() != name)
            continue;
        const float value = axis.m_Type == InputAxis::kKeyOrMouseButton ? axis.m_RawValue : axis.m_Value;
        if (std::fabs(value) > std::fabs(result))
            result = value;
    }
    return result;
}

// Stops at the first matching axis that satisfies the predicate.
template<class Predicate>
bool InputManager::AnyAxisNamed(const core::string& name, Predicate predicate) const
{
    const uint32_t hash = InputAxisNameHash(name);
    for (const InputAxis& axis : m_Axes)
        if (axis.GetNameHash() == hash && axis.GetName() == name && predicate(axis))
            return true;
    return false;
}

// All four buttons count, so a negative button also triggers the button queries.
bool InputManager::AnyButton(const InputAxis& axis, const uint32_t* keys) const
{
    return InputKeyBit(keys, axis.m_PositiveButton) || InputKeyBit(keys, axis.m_NegativeButton) ||
           InputKeyBit(keys, axis.m_AltPositiveButton) || InputKeyBit(keys, axis.m_AltNegativeButton);
}

// No type filter: an axis of any type counts if one of its buttons is held or pressed.
bool InputManager::GetButton(const core::string& name) const
{
    return AnyAxisNamed(name, [this](const InputAxis& axis) { return AnyButton(axis, m_KeysHeld) || AnyButton(axis, m_KeysDown); });
}

// Only key-type axes count, so a mouse or joystick axis with buttons set never reports a press.
bool InputManager::GetButtonDown(const core::string& name) const
{
    return AnyAxisNamed(name, [this](const InputAxis& axis) { return axis.m_Type == InputAxis::kKeyOrMouseButton && AnyButton(axis, m_KeysDown); });
}

bool InputManager::GetButtonUp(const core::string& name) const
{
    return AnyAxisNamed(name, [this](const InputAxis& axis) { return axis.m_Type == InputAxis::kKeyOrMouseButton && AnyButton(axis, m_KeysUp); });
}

// The axes hold no object references, so a reference remap returns before writing any version or
// data.
template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The axes hold no object references.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(2);
    TRANSFER(m_Axes);
    // The Submit and Cancel rows are appended only on a checked type-tree read of version 1 or
    // older data, even when the stored list already has axes with those names.
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            AddSubmitAndCancelAxes();
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(InputManager)

InputManager* GetInputManager()
{
    // Null if the slot is empty or holds an object of another type.
    Object* manager = GetManagerFromContext(ManagerContext::kInputManager);
    return manager != nullptr && manager->Is<InputManager>() ? static_cast<InputManager*>(manager) : nullptr;
}

void SetJoystickAxisValue(int joystick, int axis, float value)
{
    if (InputManager* input = GetInputManager())
        input->SetJoystickAxis(joystick, axis, value);
}

void SetJoystickKeyState(KeyCode key, bool pressed)
{
    if (InputManager* input = GetInputManager())
        input->SetKeyState(key, pressed);
}

// A null name gives code 0 without reaching the key-name map.
KeyCode GetKeyCodeForName(const char* name)
{
    return name != nullptr ? KeyNameToCode(core::string(name)) : 0;
}

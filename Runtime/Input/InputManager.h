// The input manager: the global manager (table slot 1) that turns raw input
// into the named, smoothed values game code asks for. It keeps the state of
// every key, mouse button and joystick button (held, pressed this frame,
// released this frame), the analog values of up to 16 joysticks (row 0 is
// their merge), the mouse, and the virtual axes: each maps keys, mouse
// movement or a joystick axis to a value with its own sensitivity, gravity,
// dead zone, snapping and inversion. Several axes may share a name; a query
// answers with the strongest of them.
//
// The platform layer writes key states and joystick values, the touch-to-
// mouse emulation the mouse; the player loop calls ProcessInput once per
// frame while playing and EndInputFrame near the end of every frame.
//
// Threading: main thread only.
//
//   InputManager* input = GetInputManager();
//   input->SetKeyState(KeyNameToCode("right"), true);
//   input->ProcessInput();
//   const float horizontal = input->GetAxis("Horizontal");
//   input->EndInputFrame();
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Serialize/SerializeTraits.h"

class InputManager;

// FNV-1a over the text's bytes.
uint32_t InputAxisNameHash(const core::string& name);

class InputAxis
{
    MIRUX_DECLARE_SERIALIZE(InputAxis)
public:
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    InputAxis();
    explicit InputAxis(const core::string& name);
    virtual ~InputAxis() {}

    // One frame of the axis; deltaTime is the frame's scaled delta.
    virtual void Update(const InputManager& input, float deltaTime);

    const core::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return m_NameHash; }
    void SetName(const core::string& name);

    core::string m_Name;
    uint32_t m_NameHash;
    core::string m_DescriptiveName;
    core::string m_DescriptiveNegativeName;
    KeyCode m_PositiveButton;
    KeyCode m_NegativeButton;
    KeyCode m_AltPositiveButton;
    KeyCode m_AltNegativeButton;
    // 0: the merged joystick values; 1-16: one joystick.
    int32_t m_JoystickNumber;
    int32_t m_Type;
    float m_Value;
    float m_RawValue;
    int32_t m_Axis;
    float m_Gravity;
    float m_DeadZone;
    float m_Sensitivity;
    bool m_Snap;
    bool m_Invert;
};

class InputManager : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kClassID = 13,
        kJoystickRows = 17,
        kJoystickAxes = 28,
    };

    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~InputManager() override;

    // The class initialisation builds the key-name map; the clean-up frees it.
    static void InitializeClass();
    static void CleanupClass();

    void CheckConsistency() override;
    // The 18 default axes.
    void Reset() override;
    // The last three default axes: "Submit", "Submit", "Cancel".
    void AddSubmitAndCancelAxes();

    // Merges the joysticks into row 0, then updates every axis in list
    // order with the time manager's scaled delta time.
    void ProcessInput();
    // The same with a given delta time.
    void ProcessInput(float deltaTime);
    void EndInputFrame();
    void ResetInputAxes();

    // Keys outside 0 to 669 are ignored.
    void SetKeyState(KeyCode key, bool down);
    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;
    bool GetAnyKey() const;

    // Rows outside 0 to 16 or axes outside 0 to 27 are ignored / read 0.
    void SetJoystickAxis(int joystick, int axis, float value);
    float GetJoystickAxis(int joystick, int axis) const;

    float GetAxis(const core::string& name) const;
    float GetAxisRaw(const core::string& name) const;
    bool GetButton(const core::string& name) const;
    bool GetButtonDown(const core::string& name) const;
    bool GetButtonUp(const core::string& name) const;

    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    float GetMouseDeltaX() const { return m_MouseDelta[0]; }
    float GetMouseDeltaY() const { return m_MouseDelta[1]; }
    void SetMouseDelta(float x, float y) { m_MouseDelta[0] = x; m_MouseDelta[1] = y; }
    float GetScrollX() const { return m_Scroll[0]; }
    float GetScrollY() const { return m_Scroll[1]; }
    void SetScroll(float x, float y) { m_Scroll[0] = x; m_Scroll[1] = y; }
    float GetMousePositionX() const { return m_MousePosition[0]; }
    float GetMousePositionY() const { return m_MousePosition[1]; }
    void SetMousePosition(float x, float y) { m_MousePosition[0] = x; m_MousePosition[1] = y; }

    const core::string& GetCompositionString() const { return m_CompositionString; }
    float GetCompositionCursorX() const { return m_CompositionCursor[0]; }
    float GetCompositionCursorY() const { return m_CompositionCursor[1]; }
    void SetCompositionCursor(float x, float y) { m_CompositionCursor[0] = x; m_CompositionCursor[1] = y; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) { m_TextFieldInput = input; }

    // Both quit flags are set together; the frame driver reads them after each frame.
    void RequestQuit() { m_ShouldQuit = true; m_ShouldQuitConfirmed = true; }
    bool ShouldQuit() const { return m_ShouldQuit; }

    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }

private:
    enum { kKeyWords = (kKeyCodeCount + 31) / 32 };

    bool AnyButton(const InputAxis& axis, const uint32_t* keys) const;
    // Whether an axis of that name (hash first, then the whole name) satisfies the predicate.
    template<class Predicate> bool AnyAxisNamed(const core::string& name, Predicate predicate) const;

    std::vector<InputAxis> m_Axes;
    uint32_t m_KeysHeld[kKeyWords];
    uint32_t m_KeysDown[kKeyWords];
    uint32_t m_KeysUp[kKeyWords];
    float m_MouseDelta[2];
    float m_Scroll[2];
    float m_MousePosition[2];
    float m_Joysticks[kJoystickRows][kJoystickAxes];
    core::string m_CompositionString;
    float m_CompositionCursor[2];
    bool m_TextFieldInput;
    int32_t m_IMECompositionMode;
    bool m_ShouldQuit;
    bool m_ShouldQuitConfirmed;
    bool m_SimulateMouseWithTouches;
};

// The manager in table slot 1, or null before the global managers load.
InputManager* GetInputManager();

// The shell's way into the manager (its controller poll): each does nothing
// before the manager loads. Key names are the table's (KeyNameToCode).
void SetJoystickAxisValue(int joystick, int axis, float value);
void SetJoystickKeyState(KeyCode key, bool pressed);
KeyCode GetKeyCodeForName(const char* name);

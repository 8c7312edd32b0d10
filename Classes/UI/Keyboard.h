// The on-screen keyboard. Scripts open it through the engine, which calls
// the plain entry points at the end of this header; the shell keeps one
// KeyboardDelegate. It owns a single-line field in a bar with Done and
// Cancel and a multi-line view whose keyboard carries the same bar, shows
// one of them above the keyboard, follows the keyboard's frame, refuses
// pictographic text (KeyboardFilter.h), and reports text, selection and a
// status that scripts poll: 0 visible, 1 done, 2 canceled, 3 lost focus.
//
// Threading: main thread only. Limits: one instance per process, made on
// first need and kept; engine values outside the keyboard-type (0 to 10),
// autocorrection (0, 1) and alert (0, 1) tables fall back to the default
// with a warning.
//
//   ShowKeyboardWithParams(0, 1, false, false, 0, "name", "Your name");
//   SetKeyboardShowPending();
//   ShowPendingKeyboard();              // at the next display-link tick
//   ...                                 // the player types, presses Done
//   if (IsKeyboardDone() && !WasKeyboardCanceled())
//       UseName(GetKeyboardText());
#pragma once

#include <cstdint>
#include <string>

#include "Classes/UI/KeyboardToolbar.h"
#include "Platform/Shell/ShellTextInput.h"

// The parameters of one keyboard request, in platform values.
struct KeyboardRequest
{
    const char* text = nullptr;         // UTF-8, may be null
    const char* placeholder = nullptr;  // UTF-8, may be null
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

enum KeyboardStatus
{
    kKeyboardStatusVisible = 0,
    kKeyboardStatusDone = 1,
    kKeyboardStatusCanceled = 2,
    kKeyboardStatusLostFocus = 3,
};

class KeyboardDelegate : private ShellTextInputDelegate
{
public:
    // Makes the instance; when it exists already, asserts and keeps it.
    static void Initialize();
    // The instance, made on first use.
    static KeyboardDelegate& Instance();
    static bool Exists();
    // The bracket around an interface turn: keyboard-hide notices that the
    // turn produces leave the request in force.
    static void StartReorientation();
    static void FinishReorientation();

    // Asserts when another instance lives; use Instance().
    KeyboardDelegate();
    ~KeyboardDelegate();

    KeyboardDelegate(const KeyboardDelegate&) = delete;
    KeyboardDelegate& operator=(const KeyboardDelegate&) = delete;

    // Opens a request; an active one is hidden first. Shows nothing yet.
    void SetKeyboardParams(const KeyboardRequest& request);
    void Show();
    void Hide();
    // Hides the edit view or shows it again (only some keyboard types let
    // the input hide, see ShouldHideInput).
    void UpdateInputHidden();
    void ShouldHideInput(bool hide);

    void TextInputDone();
    void TextInputCancel();
    void TextInputLostFocus();

    // The initial text after a cancel, else the input's text.
    std::string GetText() const;
    void SetText(const std::string& text);
    // In UTF-16 units. Out-of-range values (from scripts) are clamped into
    // the text; negative ones count as 0.
    ShellTextRange QuerySelection() const;
    void SetSelection(int64_t start, int64_t length);
    // The keyboard's frame in the rendering view; with the edit view shown,
    // united with the edit view's frame. Zero while hidden.
    ShellInputRect QueryArea() const;

    bool IsActive() const { return m_Active; }
    int GetStatus() const { return m_Status; }
    bool IsInputHidden() const { return m_InputHidden; }
    bool IsRotating() const { return m_Rotating; }
    bool IsMultiline() const { return m_Multiline; }
    int64_t GetKeyboardType() const { return m_KeyboardType; }

    // The inputs and bars, for the shell's window and for presses on the
    // bar items (TextInputDone, TextInputCancel).
    ShellTextInput& GetTextField() { return m_TextField; }
    ShellTextInput& GetTextView() { return m_TextView; }
    const KeyboardToolbar& GetFieldToolbar() const { return m_FieldToolbar; }
    const KeyboardToolbar& GetViewToolbar() const { return m_ViewToolbar; }
    // The input in use and what shows above the keyboard for it.
    ShellTextInput& GetInputView() { return m_Multiline ? m_TextView : m_TextField; }
    bool IsEditViewHidden() const;
    ShellInputRect GetEditViewFrame() const;
    // Whether the edit view is in the rendering view.
    bool IsEditViewShown() const { return m_EditViewInRenderingView; }

    // Tests only: forgets the instance and the hide-input request, so each
    // test starts from a process without a keyboard.
    static void DestroyInstanceForTests();

private:
    void CreateToolbarWithView(KeyboardToolbar& toolbar, const ShellTextInput* view);
    void SetTextInputTraits(ShellTextInput& input, const KeyboardRequest& request, int64_t capitalization);
    void ShowUI();
    void HideUI();
    void SystemHideKeyboard();
    void PositionInput(const ShellInputRect& keyboard, double x, double y);
    void SetEditViewHidden(bool hidden);
    bool IsEditViewFirstResponder() const;

    void KeyboardDidShow(const ShellKeyboardFrames* frames);
    void KeyboardWillHide();
    void KeyboardDidChangeFrame(const ShellKeyboardFrames* frames);

    // ShellTextInputDelegate: the filter, the return key and the view's bar.
    bool ShouldChangeText(ShellTextInput& input, const ShellTextRange& range, const std::string& replacement) override;
    bool ShouldReturn(ShellTextInput& input) override;
    bool ShouldBeginEditing(ShellTextInput& input) override;

    ShellTextInput m_TextView;
    KeyboardToolbar m_ViewToolbar;
    ShellTextInput m_TextField;
    KeyboardToolbar m_FieldToolbar;
    bool m_EditViewInRenderingView = false;
    // Set by the first request: until then there is no input in use, so
    // showing brings up nothing and keyboard notices place nothing.
    bool m_InputChosen = false;

    ShellInputRect m_Area;
    std::string m_InitialText;
    int64_t m_KeyboardType = 0;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    int32_t m_Status = kKeyboardStatusVisible;
    bool m_Rotating = false;
};

// Entry points the engine calls (main thread). Queries answer false or 0
// without an instance and make none; setters and openers make it.
void ShowKeyboardWithParams(int keyboardType, int autocorrection, bool multiline, bool secure, int alert, const char* text, const char* placeholder);
void ShowKeyboard();
void KeyboardTextInputLostFocus();
void SetKeyboardText(const char* text);
std::string GetKeyboardText();
bool IsKeyboardActive();
bool IsKeyboardDone();
bool WasKeyboardCanceled();
void SetKeyboardInputHidden(bool hidden);
bool KeyboardExists();
// Null out pointers are skipped.
void GetKeyboardSelection(int32_t* start, int32_t* length);

// The display link's per-tick step: a keyboard requested since the last
// frame (SetKeyboardShowPending, raised by the engine when a script opens
// one) is shown now, once.
void SetKeyboardShowPending();
void ShowPendingKeyboard();

// The engine's side of the on-screen keyboard: the record each script-side
// keyboard holder owns and the functions the script bindings call, which
// forward to the shell's keyboard (OnScreenKeyboardShell, filled by the
// shell at launch). Opening only configures the shell's keyboard and asks
// it to show the keyboard at its next repaint, so the keyboard never
// appears in the middle of script code; KeyboardSetActive(true) shows it at
// once. All records share the shell's one keyboard: the last opened one's
// parameters apply.
//
// Without a shell queries answer false, an empty text and an empty
// selection, and setters do nothing.
//
// Threading: main thread only, except KeyboardDestroyRecord, which touches
// only the record (script finalisers run on the runtime's own thread).
//
//   KeyboardRecord* record = KeyboardOpen(new KeyboardRecord(), "name", 0, true, false, false, false, "Your name");
//   ...                                     // later frames
//   if (KeyboardIsDone() && !KeyboardWasCanceled()) Use(KeyboardGetText());
//   KeyboardDestroyRecord(record); delete record;
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

struct KeyboardRecord
{
    int32_t keyboardType = 0;
    core::string placeholder;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
};

// The shell's keyboard operations, in the engine's terms.
class OnScreenKeyboardShell
{
public:
    virtual ~OnScreenKeyboardShell() {}

    virtual void ShowKeyboardWithParams(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
        const char* text, const char* placeholder) = 0;
    // Shows the configured keyboard at the shell's next repaint.
    virtual void RequestKeyboardShow() = 0;
    virtual void ShowKeyboard() = 0;
    virtual void KeyboardTextInputLostFocus() = 0;
    virtual void SetKeyboardText(const char* text) = 0;
    virtual core::string GetKeyboardText() = 0;
    virtual bool IsKeyboardActive() = 0;
    virtual bool IsKeyboardDone() = 0;
    virtual bool WasKeyboardCanceled() = 0;
    virtual void SetKeyboardInputHidden(bool hidden) = 0;
    virtual bool KeyboardExists() = 0;
    virtual void GetKeyboardSelection(int32_t& start, int32_t& length) = 0;
};

OnScreenKeyboardShell* GetOnScreenKeyboardShell();
void SetOnScreenKeyboardShell(OnScreenKeyboardShell* shell);

// Fills the record, configures the shell's keyboard with the text and asks
// for it to be shown; answers the record.
KeyboardRecord* KeyboardOpen(KeyboardRecord* record, const char* text, int32_t keyboardType, bool autocorrection, bool multiline,
    bool secure, bool alert, const char* placeholder);
void KeyboardDestroyRecord(KeyboardRecord* record);

bool KeyboardIsActive();
// Editing ended: done or cancelled.
bool KeyboardIsDone();
bool KeyboardWasCanceled();
void KeyboardSetInputHidden(bool hidden);
core::string KeyboardGetText();
void KeyboardSetText(const char* text);
// True shows the keyboard now; false takes the focus from its text input.
void KeyboardSetActive(bool active);
// An active keyboard's text input loses focus (before a single-mode scene
// load activates its scene).
void KeyboardLoseFocus();
bool KeyboardCanGetSelection();
void KeyboardGetSelection(int32_t& start, int32_t& length);

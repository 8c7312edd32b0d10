/*
 * Forwards the script-side keyboard calls to the one installed shell keyboard, held in a
 * file-level pointer that SetOnScreenKeyboardShell replaces. Every entry point checks that pointer
 * first. With no shell, queries answer false or empty and setters return without effect. Null text
 * and placeholder arguments become empty strings before they reach the shell.
 */
#include "Runtime/Input/OnScreenKeyboard.h"

namespace
{
OnScreenKeyboardShell* s_Shell = nullptr;
}

OnScreenKeyboardShell* GetOnScreenKeyboardShell()
{
    return s_Shell;
}

void SetOnScreenKeyboardShell(OnScreenKeyboardShell* shell)
{
    s_Shell = shell;
}

KeyboardRecord* KeyboardOpen(KeyboardRecord* record, const char* text, int32_t keyboardType, bool autocorrection, bool multiline,
    bool secure, bool alert, const char* placeholder)
{
    record->keyboardType = keyboardType;
    // The record keeps its own copy, and the shell receives that copy's c_str(), so a null
    // placeholder reaches the shell as an empty string.
    record->placeholder = placeholder != nullptr ? placeholder : "";
    record->autocorrection = autocorrection;
    record->multiline = multiline;
    record->secure = secure;
    record->alert = alert;
    if (s_Shell != nullptr)
    {
        s_Shell->ShowKeyboardWithParams(keyboardType, autocorrection, multiline, secure, alert, text != nullptr ? text : "",
            record->placeholder.c_str());
        s_Shell->RequestKeyboardShow();
    }
    return record;
}

void KeyboardDestroyRecord(KeyboardRecord* record)
{
    // Only the record is touched: the placeholder is emptied and the shell is not called.
    record->placeholder = core::string();
}

bool KeyboardIsActive()
{
    // Requires an existing keyboard first, so a shell that reports active before any keyboard was
    // configured still answers false here.
    return s_Shell != nullptr && s_Shell->KeyboardExists() && s_Shell->IsKeyboardActive();
}

bool KeyboardIsDone()
{
    return s_Shell != nullptr && s_Shell->IsKeyboardDone();
}

bool KeyboardWasCanceled()
{
    return s_Shell != nullptr && s_Shell->WasKeyboardCanceled();
}

void KeyboardSetInputHidden(bool hidden)
{
    if (s_Shell != nullptr)
        s_Shell->SetKeyboardInputHidden(hidden);
}

core::string KeyboardGetText()
{
    return s_Shell != nullptr ? s_Shell->GetKeyboardText() : core::string();
}

void KeyboardSetText(const char* text)
{
    if (s_Shell != nullptr)
        s_Shell->SetKeyboardText(text != nullptr ? text : "");
}

void KeyboardSetActive(bool active)
{
    if (s_Shell == nullptr)
        return;
    // Deactivating calls the lost-focus path unconditionally, unlike KeyboardLoseFocus, which
    // first checks that the keyboard is active.
    if (active)
        s_Shell->ShowKeyboard();
    else
        s_Shell->KeyboardTextInputLostFocus();
}

void KeyboardLoseFocus()
{
    if (KeyboardIsActive())
        s_Shell->KeyboardTextInputLostFocus();
}

bool KeyboardCanGetSelection()
{
    return s_Shell != nullptr && s_Shell->KeyboardExists();
}

void KeyboardGetSelection(int32_t& start, int32_t& length)
{
    // Zeroed first, so callers get an empty selection when there is no shell.
    start = 0;
    length = 0;
    if (s_Shell != nullptr)
        s_Shell->GetKeyboardSelection(start, length);
}

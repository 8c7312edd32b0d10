/*
 * Checks the raw arguments of script input calls and turns them into a checked key or index, or
 * into the error text to raise. On refusal, only the error is written, plus the zeroed key for
 * names.
 */
#include "Runtime/Input/InputScriptChecks.h"

bool CheckScriptKeyCode(int key, core::string& error)
{
    if (key < 0 || key >= kKeyCodeCount)
    {
        error = "Invalid KeyCode enum.";
        return false;
    }
    return true;
}

bool CheckScriptKeyName(const core::string& name, KeyCode& key, core::string& error)
{
    key = KeyNameToCode(name);
    // KeyNameToCode answers 0 both for an unknown name and for the empty name, so 0 alone marks
    // failure and key is left at 0.
    if (key == 0)
    {
        error = "Input Key named: " + name + " is unknown";
        return false;
    }
    return true;
}

bool CheckScriptMouseButton(int button, KeyCode& key, core::string& error)
{
    if (button < 0 || button >= kKeyCodeMouseButtonCount)
    {
        error = "Invalid mouse button index.";
        return false;
    }
    key = kKeyCodeMouse0 + button;
    return true;
}

bool CheckScriptTouchIndex(int index, int touchCount, core::string& error)
{
    if (index < 0 || index >= touchCount)
    {
        error = "Index out of bounds.";
        return false;
    }
    return true;
}

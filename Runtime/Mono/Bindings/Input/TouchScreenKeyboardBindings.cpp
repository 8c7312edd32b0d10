/*
 * Backs the script TouchScreenKeyboard holder: the constructor helper allocates a KeyboardRecord,
 * opens the keyboard through KeyboardOpen with the script's five integer flags and two strings,
 * and stores the record in the holder's cached wrapper pointer. Every text, active, done and
 * canceled accessor first checks that pointer and, only when it is set, reads or writes the
 * keyboard through the record-free Keyboard* calls, so all holders share one keyboard's state.
 * Destroy clears the pointer before handing the record to a main-thread release, which makes later
 * accessors silent and a repeated Destroy a no-op. The hideInput and selection calls never look at
 * the record.
 */
#include "Runtime/Mono/Bindings/Input/TouchScreenKeyboardBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Input/OnScreenKeyboard.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// The script-side opening arguments: five 32-bit integers.
struct KeyboardArguments
{
    // Each flag crosses as a 32-bit integer, and the helper treats any nonzero value as true.
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};

// Null until the constructor helper has run, and null again once Destroy has cleared the field.
KeyboardRecord* KeyboardRecordOf(ScriptingObject* self)
{
    return static_cast<KeyboardRecord*>(ScriptingWrapperGetCachedPtr(self));
}

void TouchScreenKeyboard_InternalConstructorHelper(ScriptingObject* self, const KeyboardArguments* arguments, ScriptingString* text,
    ScriptingString* placeholder)
{
    // Checked before anything is allocated, so a null holder raises "GetRef" and leaks no record.
    if (self == nullptr)
    {
        ScriptingRaiseNullReferenceException("GetRef");
        return;
    }
    // Allocated from kMemDefault, the same label ReleaseRecord deletes with.
    KeyboardRecord* record = MIRUX_NEW(KeyboardRecord, kMemDefault)();
    // The converted text and placeholder are temporaries that live until the end of this full
    // expression, so their c_str pointers stay valid for the whole KeyboardOpen call.
    KeyboardOpen(record, ScriptingStringToCoreString(text).c_str(), int32_t(arguments->keyboardType), arguments->autocorrection != 0,
        arguments->multiline != 0, arguments->secure != 0, arguments->alert != 0, ScriptingStringToCoreString(placeholder).c_str());
    // The record is stored only after the keyboard has opened, so accessors see either no record
    // or an opened one.
    ScriptingWrapperSetCachedPtr(self, record);
}

// Runs through RunReleaseOnMainThread: the keyboard side lets go of the record first, and only
// then is its memory freed.
void ReleaseRecord(void* data)
{
    KeyboardRecord* record = static_cast<KeyboardRecord*>(data);
    KeyboardDestroyRecord(record);
    MIRUX_DELETE(record, kMemDefault);
}

void TouchScreenKeyboard_Destroy(ScriptingObject* self)
{
    KeyboardRecord* record = KeyboardRecordOf(self);
    if (record == nullptr)
        return;
    // The field is cleared before the release is queued, so a second Destroy returns at the null
    // check and the record is released once.
    ScriptingWrapperSetCachedPtr(self, nullptr);
    // Queued rather than run here; the tests show a Destroy on another thread leaving one more
    // pending main-thread item until RunMainThreadTasks drains it.
    RunReleaseOnMainThread("TouchScreenKeyboard release", &ReleaseRecord, record);
}

ScriptingString* TouchScreenKeyboard_get_text(ScriptingObject* self)
{
    // A holder without a record reads an empty string rather than null.
    if (KeyboardRecordOf(self) == nullptr)
        return ScriptingStringNew("");
    // The text comes from the shared keyboard, not from this holder's record.
    const core::string text = KeyboardGetText();
    // The byte length is passed explicitly, taken from the core string's size.
    return ScriptingStringNewWithLength(text.c_str(), int32_t(text.size()));
}

void TouchScreenKeyboard_set_text(ScriptingObject* self, ScriptingString* text)
{
    // Without a record the write is dropped; the tests expect the text written before Destroy to
    // remain.
    if (KeyboardRecordOf(self) != nullptr)
        KeyboardSetText(ScriptingStringToCoreString(text).c_str());
}

ScriptingBool TouchScreenKeyboard_get_active(ScriptingObject* self)
{
    // The && short-circuits, so a holder without a record never queries the keyboard and reads
    // false.
    return ScriptingBoolFromNative(KeyboardRecordOf(self) != nullptr && KeyboardIsActive());
}

void TouchScreenKeyboard_set_active(ScriptingObject* self, ScriptingBool active)
{
    if (KeyboardRecordOf(self) != nullptr)
        KeyboardSetActive(ScriptingBoolToNative(active));
}

ScriptingBool TouchScreenKeyboard_get_done(ScriptingObject* self)
{
    return ScriptingBoolFromNative(KeyboardRecordOf(self) != nullptr && KeyboardIsDone());
}

ScriptingBool TouchScreenKeyboard_get_wasCanceled(ScriptingObject* self)
{
    return ScriptingBoolFromNative(KeyboardRecordOf(self) != nullptr && KeyboardWasCanceled());
}

// Takes no holder, so it applies whether or not any record exists.
void TouchScreenKeyboard_set_hideInput(ScriptingBool hidden)
{
    KeyboardSetInputHidden(ScriptingBoolToNative(hidden));
}

ScriptingBool TouchScreenKeyboard_get_canGetSelection(ScriptingObject*)
{
    return ScriptingBoolFromNative(KeyboardCanGetSelection());
}

// Both values are written through the script's out pointers; the holder argument is ignored.
void TouchScreenKeyboard_GetSelectionInternal(ScriptingObject*, int32_t* start, int32_t* length)
{
    KeyboardGetSelection(*start, *length);
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper,
    "MiruxEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", TouchScreenKeyboard_InternalConstructorHelper)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_Destroy, "MiruxEngine.TouchScreenKeyboard::Destroy", TouchScreenKeyboard_Destroy)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_get_text, "MiruxEngine.TouchScreenKeyboard::get_text", TouchScreenKeyboard_get_text)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_set_text, "MiruxEngine.TouchScreenKeyboard::set_text", TouchScreenKeyboard_set_text)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_get_active, "MiruxEngine.TouchScreenKeyboard::get_active", TouchScreenKeyboard_get_active)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_set_active, "MiruxEngine.TouchScreenKeyboard::set_active", TouchScreenKeyboard_set_active)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_get_done, "MiruxEngine.TouchScreenKeyboard::get_done", TouchScreenKeyboard_get_done)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_get_wasCanceled, "MiruxEngine.TouchScreenKeyboard::get_wasCanceled",
    TouchScreenKeyboard_get_wasCanceled)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_set_hideInput, "MiruxEngine.TouchScreenKeyboard::set_hideInput",
    TouchScreenKeyboard_set_hideInput)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_get_canGetSelection, "MiruxEngine.TouchScreenKeyboard::get_canGetSelection",
    TouchScreenKeyboard_get_canGetSelection)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TouchScreenKeyboard_GetSelectionInternal, "MiruxEngine.TouchScreenKeyboard::GetSelectionInternal",
    TouchScreenKeyboard_GetSelectionInternal)

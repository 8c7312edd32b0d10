// Native functions behind the script class MiruxEngine.TouchScreenKeyboard:
// the constructor makes the holder's keyboard record (opening the system
// keyboard, Runtime/Input/OnScreenKeyboard.h) and stores it in the holder's
// first field; Destroy frees it and clears the field. A holder without a
// record reads "" and false and ignores writes, without an exception. One
// registrar per script-side name; RegisterAllInternalCalls calls them.
//
// Threading: main thread, except Destroy (the holder's finaliser).
#pragma once

void Register_MiruxEngine_TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper();
void Register_MiruxEngine_TouchScreenKeyboard_Destroy();
void Register_MiruxEngine_TouchScreenKeyboard_get_text();
void Register_MiruxEngine_TouchScreenKeyboard_set_text();
void Register_MiruxEngine_TouchScreenKeyboard_get_active();
void Register_MiruxEngine_TouchScreenKeyboard_set_active();
void Register_MiruxEngine_TouchScreenKeyboard_get_done();
void Register_MiruxEngine_TouchScreenKeyboard_get_wasCanceled();
void Register_MiruxEngine_TouchScreenKeyboard_set_hideInput();
void Register_MiruxEngine_TouchScreenKeyboard_get_canGetSelection();
void Register_MiruxEngine_TouchScreenKeyboard_GetSelectionInternal();

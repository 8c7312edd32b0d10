// Native functions behind the script classes MiruxEngine.Input and
// MiruxEngine.Gyroscope: keys, mouse buttons, virtual axes and buttons of the
// input manager, the mouse position and scroll, the frame's published
// touches (the touch table of the platform, Runtime/Input/TouchInput.h), the
// acceleration and the gyroscope's attitude (Runtime/Input/SensorInput.h),
// text composition and joystick names.
// Misuse raises ArgumentException with the texts of InputScriptChecks.h;
// unknown axis names give 0 and false. Without an input manager reads
// answer false or 0. One registrar per script-side name;
// RegisterAllInternalCalls calls them.
//
// Threading: main thread.
#pragma once

void Register_MiruxEngine_Input_GetKeyInt();
void Register_MiruxEngine_Input_GetKeyDownInt();
void Register_MiruxEngine_Input_GetKeyUpInt();
void Register_MiruxEngine_Input_GetKeyString();
void Register_MiruxEngine_Input_GetKeyDownString();
void Register_MiruxEngine_Input_GetMouseButton();
void Register_MiruxEngine_Input_GetMouseButtonDown();
void Register_MiruxEngine_Input_GetMouseButtonUp();
void Register_MiruxEngine_Input_GetButton();
void Register_MiruxEngine_Input_GetButtonDown();
void Register_MiruxEngine_Input_GetButtonUp();
void Register_MiruxEngine_Input_GetAxis();
void Register_MiruxEngine_Input_GetAxisRaw();
void Register_MiruxEngine_Input_get_anyKey();
void Register_MiruxEngine_Input_INTERNAL_get_mousePosition();
void Register_MiruxEngine_Input_INTERNAL_get_mouseScrollDelta();
void Register_MiruxEngine_Input_get_mousePresent();
void Register_MiruxEngine_Input_set_simulateMouseWithTouches();
void Register_MiruxEngine_Input_get_touchCount();
void Register_MiruxEngine_Input_INTERNAL_CALL_GetTouch();
void Register_MiruxEngine_Input_get_touchSupported();
void Register_MiruxEngine_Input_INTERNAL_get_acceleration();
void Register_MiruxEngine_Input_mainGyroIndex_Internal();
void Register_MiruxEngine_Gyroscope_INTERNAL_CALL_attitude_Internal();
void Register_MiruxEngine_Input_get_imeCompositionMode();
void Register_MiruxEngine_Input_set_imeCompositionMode();
void Register_MiruxEngine_Input_get_compositionString();
void Register_MiruxEngine_Input_INTERNAL_get_compositionCursorPos();
void Register_MiruxEngine_Input_INTERNAL_set_compositionCursorPos();
void Register_MiruxEngine_Input_GetJoystickNames();

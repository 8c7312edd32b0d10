// Native functions behind the math the script side does not compute itself:
// Vector3.Slerp, the Quaternion constructors, interpolations and Euler
// conversion (the default rotation order), and Matrix4x4 inverse and TRS.
// They add the clamps and fall-backs the script API promises to the shared
// math: t clamped to 0..1 except in SlerpUnclamped, the identity for a
// degenerate axis or look direction ("Look rotation viewing vector is zero"
// logged for a zero one), the conjugate as the quaternion inverse, and the
// all-zero matrix as the inverse of a singular one. Values come and go by
// reference; nothing raises.
//
// Threading: any thread; no state.
#pragma once

void Register_MiruxEngine_Vector3_INTERNAL_CALL_Slerp();
void Register_MiruxEngine_Quaternion_INTERNAL_CALL_AngleAxis();
void Register_MiruxEngine_Quaternion_INTERNAL_CALL_FromToRotation();
void Register_MiruxEngine_Quaternion_INTERNAL_CALL_LookRotation();
void Register_MiruxEngine_Quaternion_INTERNAL_CALL_Slerp();
void Register_MiruxEngine_Quaternion_INTERNAL_CALL_SlerpUnclamped();
void Register_MiruxEngine_Quaternion_INTERNAL_CALL_Lerp();
void Register_MiruxEngine_Quaternion_INTERNAL_CALL_Inverse();
void Register_MiruxEngine_Quaternion_INTERNAL_CALL_Internal_ToEulerRad();
void Register_MiruxEngine_Quaternion_INTERNAL_CALL_Internal_FromEulerRad();
void Register_MiruxEngine_Matrix4x4_INTERNAL_CALL_Inverse();
void Register_MiruxEngine_Matrix4x4_INTERNAL_CALL_TRS();

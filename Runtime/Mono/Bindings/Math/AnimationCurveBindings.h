// Native functions behind MiruxEngine.AnimationCurve, whose keys live in a
// native curve that the script object owns through its first field. Init
// makes the curve (wrap modes "clamp" on both sides, rotation order 4) from
// the keys given, sorted by time; Cleanup frees it and clears the field, so
// a later use raises "GetRef" and a second clean-up does nothing.
//
// Errors: a null object or curve raises NullReferenceException "GetRef"; a
// key index out of range raises IndexOutOfRangeException "GetKey" (a
// negative one before the receiver is looked at).
//
// Threading: main thread, except Cleanup, which the finalizer thread runs
// once nothing else can reach the script object or its curve.
#pragma once

void Register_MiruxEngine_AnimationCurve_Init();
void Register_MiruxEngine_AnimationCurve_Cleanup();
void Register_MiruxEngine_AnimationCurve_Evaluate();
void Register_MiruxEngine_AnimationCurve_get_length();
void Register_MiruxEngine_AnimationCurve_INTERNAL_CALL_GetKey_Internal();
void Register_MiruxEngine_AnimationCurve_GetKeys();

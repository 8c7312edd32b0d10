// Native functions behind MiruxEngine.Gradient, whose keys live in a native
// gradient that the script object owns through its first field. Init makes
// a gradient in its default state (white and opaque at 0 and 1, blended);
// Evaluate clamps the time to [0, 1] and evaluates in the gradient's mode;
// Cleanup frees it and clears the field, so a later use raises "GetRef" and
// a second clean-up does nothing.
//
// Errors: a null object or gradient raises NullReferenceException "GetRef".
//
// Threading: main thread, except Cleanup, which the finalizer thread runs
// once nothing else can reach the script object or its gradient.
#pragma once

void Register_MiruxEngine_Gradient_Init();
void Register_MiruxEngine_Gradient_Cleanup();
void Register_MiruxEngine_Gradient_INTERNAL_CALL_Evaluate();

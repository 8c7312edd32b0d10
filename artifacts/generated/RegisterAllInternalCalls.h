// The generated list of script-callable native functions: each registrar
// passes a script-side name ("MiruxEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject")
// and its function to the script runtime. Called only by the scripting
// start-up, before the script runtime starts.
//
// Threading: main thread, once per process.
#pragma once

void RegisterAllInternalCalls();

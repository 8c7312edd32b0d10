// The script face of an engine operation that finishes later (scene loads
// and unloads, unused-asset collection): a new MiruxEngine.AsyncOperation
// whose first field holds the operation. The operation keeps a strong
// handle to it until it completes, so that completion reaches the script's
// "completed" event, and the wrapper takes over the caller's reference.
//
// Threading: main thread.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

class AsyncOperation;

// Null for a null operation, or (the operation released) when the core
// module has no AsyncOperation class.
ScriptingObject* ScriptingWrapAsyncOperation(AsyncOperation* operation);

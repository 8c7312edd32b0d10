// Native functions behind the instance members of MiruxEngine.AsyncOperation,
// a pointer-holding class whose first field holds the engine operation
// (AsyncOperationWrapper.h). InternalDestroy, called by the object's
// finaliser, gives back the object's reference and clears the field, so the
// operation is never reached through the object again: a later isDone or
// progress raises NullReferenceException "GetRef".
//
// Threading: isDone and progress on the main thread; InternalDestroy on the
// collector's finaliser thread, which hands the release to the main thread.
#pragma once

void Register_MiruxEngine_AsyncOperation_InternalDestroy();
void Register_MiruxEngine_AsyncOperation_get_isDone();
void Register_MiruxEngine_AsyncOperation_get_progress();

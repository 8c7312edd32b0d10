// Native function behind the script class MiruxEngine.Coroutine: the
// handle's finaliser lets go of its native coroutine. One registrar per
// script-side name; RegisterAllInternalCalls calls it.
//
// Threading: the runtime's finaliser thread (the clean-up itself is handed
// to the main thread).
#pragma once

void Register_MiruxEngine_Coroutine_ReleaseCoroutine();

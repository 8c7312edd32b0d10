// Native functions behind the script class MiruxEngine.Application: opening
// a URL with the system (Runtime/Misc/OpenURL.h: http, https and mailto
// only, never through a shell). One registrar per script-side name;
// RegisterAllInternalCalls calls them.
//
// Threading: main thread.
#pragma once

void Register_MiruxEngine_Application_OpenURL();

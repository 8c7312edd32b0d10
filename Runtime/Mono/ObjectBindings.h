// Native functions behind the script class MiruxEngine.Object, one registrar
// per script-side name; RegisterAllInternalCalls calls them.
//
// Threading: the functions run on the thread of the calling script code.
#pragma once

void Register_MiruxEngine_Object_GetInstanceID();
void Register_MiruxEngine_Object_GetOffsetOfInstanceIDInCPlusPlusObject();

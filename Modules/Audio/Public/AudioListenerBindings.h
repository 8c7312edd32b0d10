// Native functions behind the script class MiruxEngine.AudioListener: the
// game's one listener volume (the audio manager's; 0 and ignored without
// one) and the listener's extension properties (0 outside the records).
// One registrar per script-side name; RegisterAllInternalCalls calls them.
//
// Every instance function takes its receiver through the binding convention.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_AudioListener_get_volume();
void Register_MiruxEngine_AudioListener_set_volume();
void Register_MiruxEngine_AudioListener_GetNumExtensionProperties();
void Register_MiruxEngine_AudioListener_INTERNAL_CALL_ReadExtensionName();
void Register_MiruxEngine_AudioListener_INTERNAL_CALL_ReadExtensionPropertyName();
void Register_MiruxEngine_AudioListener_ReadExtensionPropertyValue();
void Register_MiruxEngine_AudioListener_INTERNAL_CALL_ClearExtensionProperties();

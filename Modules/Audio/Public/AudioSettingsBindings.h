// Native functions behind the script classes MiruxEngine.AudioSettings (the
// plug-in names of the spatializer and the ambisonic decoder, "" without
// an audio manager), MiruxEngine.AudioExtensionManager (the active
// listener, or null). One registrar per script-side name;
// RegisterAllInternalCalls calls them.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_AudioSettings_GetSpatializerPluginName();
void Register_MiruxEngine_AudioSettings_GetAmbisonicDecoderPluginName();
void Register_MiruxEngine_AudioExtensionManager_GetAudioListener();

/*
 * Script-callable functions that read the audio manager: the spatializer plug-in name, the
 * ambisonic decoder plug-in name for the mask below, and the active listener wrapped as a script
 * object. Each one tolerates a missing manager, answering an empty string or null instead of
 * failing. The registrar macros at the end bind each function to its script-side name.
 */
#include "Modules/Audio/Public/AudioSettingsBindings.h"

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// The ambisonic decoders among the plug-in effects.
const uint64_t kSettingsAmbisonicDecoderMask = 4;

ScriptingString* AudioSettings_GetSpatializerPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return ScriptingStringNew(manager != nullptr ? manager->GetSpatializerPluginName().c_str() : "");
}

ScriptingString* AudioSettings_GetAmbisonicDecoderPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return ScriptingStringNew(manager != nullptr ? manager->GetAmbisonicDecoderPluginName(kSettingsAmbisonicDecoderMask).c_str() : "");
}

ScriptingObject* AudioExtensionManager_GetAudioListener()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? ScriptingWrapperFor(manager->GetActiveListener()) : nullptr;
}
}

// Each registrar ties the quoted script method name to the native function above it, so the quoted
// names must match the script class declarations exactly.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSettings_GetSpatializerPluginName, "MiruxEngine.AudioSettings::GetSpatializerPluginName", AudioSettings_GetSpatializerPluginName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSettings_GetAmbisonicDecoderPluginName, "MiruxEngine.AudioSettings::GetAmbisonicDecoderPluginName", AudioSettings_GetAmbisonicDecoderPluginName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioExtensionManager_GetAudioListener, "MiruxEngine.AudioExtensionManager::GetAudioListener", AudioExtensionManager_GetAudioListener)

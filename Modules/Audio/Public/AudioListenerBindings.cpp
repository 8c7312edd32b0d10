/*
 * Native side of the script AudioListener class. Volume reads and writes go straight to the audio
 * manager and so act on the whole game, whichever listener is used. The extension-property calls
 * reuse the shared AudioExtensionPropertyBindings template, instantiated for AudioListener. Each
 * MIRUX_BINDING_REGISTRAR ties one script-side name to its native function.
 */
#include "Modules/Audio/Public/AudioListenerBindings.h"

#include "Modules/Audio/Public/AudioExtensionPropertyBindings.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// One volume for the whole game, whichever listener is asked.
float AudioListener_get_volume()
{
    AudioManager* manager = GetAudioManagerPtr();
    // With no audio manager the getter reports 0, and the setter below does nothing.
    return manager != nullptr ? manager->GetVolume() : 0.0f;
}

void AudioListener_set_volume(float volume)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetVolume(volume);
}
}

// The script-side names given here must match the script class's declarations exactly, or the call
// is not found.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_get_volume, "MiruxEngine.AudioListener::get_volume", AudioListener_get_volume)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_set_volume, "MiruxEngine.AudioListener::set_volume", AudioListener_set_volume)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_GetNumExtensionProperties, "MiruxEngine.AudioListener::GetNumExtensionProperties", AudioExtensionPropertyBindings<AudioListener>::GetNumExtensionProperties)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_INTERNAL_CALL_ReadExtensionName, "MiruxEngine.AudioListener::INTERNAL_CALL_ReadExtensionName", AudioExtensionPropertyBindings<AudioListener>::ReadExtensionName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_INTERNAL_CALL_ReadExtensionPropertyName, "MiruxEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName", AudioExtensionPropertyBindings<AudioListener>::ReadExtensionPropertyName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_ReadExtensionPropertyValue, "MiruxEngine.AudioListener::ReadExtensionPropertyValue", AudioExtensionPropertyBindings<AudioListener>::ReadExtensionPropertyValue)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_INTERNAL_CALL_ClearExtensionProperties, "MiruxEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties", AudioExtensionPropertyBindings<AudioListener>::ClearExtensionProperties)

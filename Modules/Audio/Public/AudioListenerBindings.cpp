#include "Modules/Audio/Public/AudioListenerBindings.h"

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// One volume for the whole game, whichever listener is asked.
float AudioListener_get_volume()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetVolume() : 0.0f;
}

void AudioListener_set_volume(float volume)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetVolume(volume);
}

int32_t AudioListener_GetNumExtensionProperties(ScriptingObject* self)
{
    AudioListener* listener = ScriptingWrapperToNativeOrThrow<AudioListener>(self);
    return listener != nullptr ? listener->GetExtensionProperties().GetCount() : 0;
}

void AudioListener_INTERNAL_CALL_ReadExtensionName(ScriptingObject* self, int32_t index, int32_t* name)
{
    AudioListener* listener = ScriptingWrapperToNativeOrThrow<AudioListener>(self);
    if (listener != nullptr && name != nullptr)
        *name = listener->GetExtensionProperties().GetExtensionName(index);
}

void AudioListener_INTERNAL_CALL_ReadExtensionPropertyName(ScriptingObject* self, int32_t index, int32_t* name)
{
    AudioListener* listener = ScriptingWrapperToNativeOrThrow<AudioListener>(self);
    if (listener != nullptr && name != nullptr)
        *name = listener->GetExtensionProperties().GetPropertyName(index);
}

float AudioListener_ReadExtensionPropertyValue(ScriptingObject* self, int32_t index)
{
    AudioListener* listener = ScriptingWrapperToNativeOrThrow<AudioListener>(self);
    return listener != nullptr ? listener->GetExtensionProperties().GetValue(index) : 0.0f;
}

void AudioListener_INTERNAL_CALL_ClearExtensionProperties(ScriptingObject* self, const int32_t* extensionName)
{
    AudioListener* listener = ScriptingWrapperToNativeOrThrow<AudioListener>(self);
    if (listener != nullptr && extensionName != nullptr)
        listener->GetExtensionProperties().Clear(*extensionName);
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_get_volume, "MiruxEngine.AudioListener::get_volume", AudioListener_get_volume)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_set_volume, "MiruxEngine.AudioListener::set_volume", AudioListener_set_volume)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_GetNumExtensionProperties, "MiruxEngine.AudioListener::GetNumExtensionProperties", AudioListener_GetNumExtensionProperties)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_INTERNAL_CALL_ReadExtensionName, "MiruxEngine.AudioListener::INTERNAL_CALL_ReadExtensionName", AudioListener_INTERNAL_CALL_ReadExtensionName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_INTERNAL_CALL_ReadExtensionPropertyName, "MiruxEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName", AudioListener_INTERNAL_CALL_ReadExtensionPropertyName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_ReadExtensionPropertyValue, "MiruxEngine.AudioListener::ReadExtensionPropertyValue", AudioListener_ReadExtensionPropertyValue)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioListener_INTERNAL_CALL_ClearExtensionProperties, "MiruxEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties", AudioListener_INTERNAL_CALL_ClearExtensionProperties)

/*
 * Bridges script calls to the mixer. Each function unwraps its receiver, converts script strings
 * to native strings, calls the matching AudioMixer method and converts the answer back for
 * scripts. The registrars at the end pair each function with its script-side name.
 */
#include "Modules/Audio/Public/AudioMixerBindings.h"

#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// One element per matching group, null for a group that no longer exists.
ScriptingArray* AudioMixer_FindMatchingGroups(ScriptingObject* self, ScriptingString* subPath)
{
    AudioMixer* mixer = ScriptingWrapperToNativeOrThrow<AudioMixer>(self);
    // A receiver with no native object gives null to the script.
    if (mixer == nullptr)
        return nullptr;
    const core::string text = ScriptingStringToCoreStringByRef(&subPath);
    dynamic_array<int32_t> groups(kMemDynamicArray);
    mixer->FindMatchingGroups(text.c_str(), groups);
    MonoManager* manager = GetMonoManagerPtr();
    // The element type is the script class for AudioMixerGroup; without the script manager no
    // array can be typed, so null is returned.
    ScriptingClass* element = manager != nullptr ? manager->GetClassForNativeType(TypeOf<AudioMixerGroup>()) : nullptr;
    if (element == nullptr)
        return nullptr;
    // The array is sized exactly to the match count, so no match gives an empty array rather than
    // null.
    ScriptingArray* result = ScriptingArrayNew(element, sizeof(ScriptingObject*), static_cast<uint32_t>(groups.size()));
    if (result == nullptr)
        return nullptr;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        AudioMixerGroup* group = PPtr<AudioMixerGroup>::FromInstanceID(groups[i]);
        *ScriptingArrayObjectElementPtr(result, static_cast<uint32_t>(i)) = ScriptingWrapperFor(group);
    }
    return result;
}

ScriptingBool AudioMixer_SetFloat(ScriptingObject* self, ScriptingString* name, float value)
{
    AudioMixer* mixer = ScriptingWrapperToNativeOrThrow<AudioMixer>(self);
    if (mixer == nullptr)
        return ScriptingBoolFromNative(false);
    const core::string text = ScriptingStringToCoreStringByRef(&name);
    // The converted string lives until the call returns, so the c_str pointer stays valid
    // throughout SetFloat.
    return ScriptingBoolFromNative(mixer->SetFloat(text.c_str(), value));
}

ScriptingBool AudioMixer_GetFloat(ScriptingObject* self, ScriptingString* name, float* value)
{
    AudioMixer* mixer = ScriptingWrapperToNativeOrThrow<AudioMixer>(self);
    // A null out-pointer is rejected before the mixer is asked; on failure GetFloat leaves *value
    // unchanged.
    if (mixer == nullptr || value == nullptr)
        return ScriptingBoolFromNative(false);
    const core::string text = ScriptingStringToCoreStringByRef(&name);
    return ScriptingBoolFromNative(mixer->GetFloat(text.c_str(), value));
}

// A snapshot whose mixer is gone has nothing to move: the call does nothing.
void AudioMixerSnapshot_TransitionTo(ScriptingObject* self, float seconds)
{
    AudioMixerSnapshot* snapshot = ScriptingWrapperToNativeOrThrow<AudioMixerSnapshot>(self);
    if (snapshot == nullptr)
        return;
    // The snapshot's own mixer reference picks the mixer, and the PPtr wrapping this snapshot is
    // resolved by name in GetSnapshotIndex.
    AudioMixer* mixer = snapshot->m_AudioMixer;
    if (mixer != nullptr)
        mixer->TransitionToSnapshot(PPtr<AudioMixerSnapshot>(snapshot), seconds);
}
}

// Each registrar pairs a script-side name with its native function.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Audio_AudioMixer_FindMatchingGroups, "MiruxEngine.Audio.AudioMixer::FindMatchingGroups", AudioMixer_FindMatchingGroups)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Audio_AudioMixer_SetFloat, "MiruxEngine.Audio.AudioMixer::SetFloat", AudioMixer_SetFloat)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Audio_AudioMixer_GetFloat, "MiruxEngine.Audio.AudioMixer::GetFloat", AudioMixer_GetFloat)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Audio_AudioMixerSnapshot_TransitionTo, "MiruxEngine.Audio.AudioMixerSnapshot::TransitionTo", AudioMixerSnapshot_TransitionTo)

/*
 * Keeps one file-level pointer to the managed-call record; the setter replaces it, the getter
 * returns it, null until set.
 */
#include "Modules/Audio/Public/AudioManagedCalls.h"

namespace
{
const AudioManagedCalls* s_AudioManagedCalls = nullptr;
}

void SetAudioManagedCalls(const AudioManagedCalls* calls)
{
    s_AudioManagedCalls = calls;
}

const AudioManagedCalls* GetAudioManagedCalls()
{
    return s_AudioManagedCalls;
}

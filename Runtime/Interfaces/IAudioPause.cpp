/*
 * No slot is kept here: the getter always answers null.
 */
#include "Runtime/Interfaces/IAudioPause.h"

IAudioPause* GetIAudioPause()
{
    return nullptr;
}

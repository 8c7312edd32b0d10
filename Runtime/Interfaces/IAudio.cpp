/*
 * Stores the audio module's object, which stays null without audio.
 */
#include "Runtime/Interfaces/IAudio.h"

namespace
{
IAudio* s_IAudio = nullptr;
}

IAudio* GetIAudio()
{
    return s_IAudio;
}

void SetIAudio(IAudio* audio)
{
    s_IAudio = audio;
}

// An audio-pause service. No module of this build fills the slot, so it has no
// setter and GetIAudioPause always answers null; every caller tests it and
// skips.
//
// Threading: any thread (the getter answers a constant).
//
//   IAudioPause* audioPause = GetIAudioPause();
//   const bool pause = audioPause != nullptr && audioPause->GetAudioPause();
#pragma once

class IAudioPause
{
public:
    virtual ~IAudioPause() {}

    // The audio pause value to use when the player resumes.
    virtual bool GetAudioPause() = 0;
};

IAudioPause* GetIAudioPause();

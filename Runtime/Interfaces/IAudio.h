// The audio module as the engine core reaches it. The core never links to
// the module: the module publishes its object with SetIAudio when it is
// created and clears the slot when it is destroyed; a build without audio
// leaves the slot null, and every caller tests it.
//
// Threading: the slot is written on the main thread during start and
// shut-down only.
//
//   if (IAudio* audio = GetIAudio())
//       audio->OnSceneChange();
#pragma once

class IAudio
{
public:
    virtual ~IAudio() {}

    // A single-mode scene load is about to destroy the objects of the scenes it replaces.
    virtual void OnSceneChange() = 0;
};

IAudio* GetIAudio();
void SetIAudio(IAudio* audio);

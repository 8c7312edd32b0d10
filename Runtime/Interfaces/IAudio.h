// The audio module as the engine core reaches it. The core never links to
// the module: the module publishes its object with SetIAudio when it is
// created and clears the slot when it is destroyed; a build without audio
// leaves the slot null, and every caller tests it.
//
// Threading: the slot is written on the main thread during start and
// shut-down only. The operations run on the main thread. The operations
// beyond OnSceneChange have empty defaults so that a module implements what
// it serves.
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
    // The player's audio pause value changed (true: paused).
    virtual void SetPause(bool paused) { (void)paused; }
    // The fixed-timestep step, while playing.
    virtual void FixedUpdate() {}
    // The per-frame step of the audio manager and the sound manager.
    virtual void Update() {}
    // Stops every playing sound (on quit).
    virtual void StopAll() {}
    // The per-frame step over the audio players, when a frame is rendered.
    virtual void UpdatePlayers() {}
};

IAudio* GetIAudio();
void SetIAudio(IAudio* audio);

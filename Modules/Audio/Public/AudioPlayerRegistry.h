// The process-wide list of external audio players that the audio module's
// quit, per-frame, scene-unload and notification operations walk. Nothing in
// this engine registers a player yet, so those walks do nothing; a player
// type derives from AudioPlayer and adds itself with Register.
//
// Threading: main thread.
#pragma once

#include <vector>

class AudioPlayer
{
public:
    virtual ~AudioPlayer() {}
    // The quit sequence: three steps, the second with 0.
    virtual void BeginQuit() {}
    virtual void Stop(int mode) { (void)mode; }
    virtual void EndQuit() {}
    virtual void Update() {}
    virtual void OnScenesUnloading() {}
    virtual void NotifyFirst() {}
    virtual void NotifySecond() {}

    bool m_Active = false;
    bool m_UpdatedThisFrame = false;
};

class AudioPlayerRegistry
{
public:
    static std::vector<AudioPlayer*>& GetPlayers();
    static void Register(AudioPlayer* player);
    static void Unregister(AudioPlayer* player);
};

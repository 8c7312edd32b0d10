// What a media loader asks of the video playback object that owns it: the
// owner's per-track audio settings and the hand-over of tapped audio. The
// playback object fills this in; the loader holds it until the owner
// detaches (the loader is terminated then and calls nothing here again).
//
// Threading: the settings are asked on the main thread; HandleAudioSamples
// comes from the audio thread that runs the track's tap.
#pragma once

#include <cstdint>

class PlayerPriv
{
public:
    virtual ~PlayerPriv() {}

    virtual bool IsAudioTrackEnabled(uint16_t track) const = 0;
    // True when the track's audio goes to an engine audio source (through a
    // tap) rather than straight to the device.
    virtual bool RoutesAudioTrackToSource(uint16_t track) const = 0;
    virtual bool PrepareAudioTrack(uint16_t track, uint32_t channels, uint32_t sampleRate) = 0;
    // frames interleaved frames of the track's channel count.
    virtual void HandleAudioSamples(uint16_t track, const float* samples, uint32_t frames) = 0;
};

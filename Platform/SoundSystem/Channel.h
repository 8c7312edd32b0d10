// One voice. A voice lives from playSound or playDSP until it ends (its
// sound ends without looping, an end delay is reached, or stop); then its
// handle answers kResultInvalidHandle. The end callback comes inside
// System::update, or inside stop before it returns.
#pragma once

#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
class Channel
{
public:
    Result stop();
    Result getSystemObject(System** system);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    // -1 left, 0 centre, 1 right; constant power.
    Result setPan(float pan);
    Result getPan(float* pan);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    // 0 most important, 256 least.
    Result setPriority(int priority);
    Result getPriority(int* priority);
    Result setPosition(unsigned int position, TimeUnit unit);
    Result getPosition(unsigned int* position, TimeUnit unit);
    // Mixer-clock delays act on the exact output frame; high and low are the
    // halves of a 64-bit clock value.
    Result setDelay(DelayType type, unsigned int high, unsigned int low);
    Result getDelay(DelayType type, unsigned int* high, unsigned int* low);
    Result setMode(Mode mode);
    Result getMode(Mode* mode);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result get3DAttributes(Vector* position, Vector* velocity);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance);
    // 0: 2-D pan only; 1: listener panning and distance attenuation fully.
    Result set3DPanLevel(float level);
    Result get3DPanLevel(float* level);
    Result set3DSpread(float angle);
    Result get3DSpread(float* angle);
    Result set3DConeOrientation(const Vector* orientation);
    Result get3DConeOrientation(Vector* orientation);
    Result setReverbProperties(const ReverbChannelProperties* properties);
    Result getReverbProperties(ReverbChannelProperties* properties);
    Result setCallback(ChannelCallback callback);
    Result isPlaying(bool* playing);
    Result isVirtual(bool* isVirtual);
    Result getAudibility(float* audibility);
    Result getCurrentSound(Sound** sound);
    Result getIndex(int* index);
    Result addDSP(DSP* dsp, DSPConnection** connection);
    Result getDSPHead(DSP** dsp);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};
}

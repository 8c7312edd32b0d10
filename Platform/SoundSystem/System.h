// The sound system: output, mixer, voices and the channel-group tree. Made
// by System_Create, configured before init, started by init, pumped by
// update (main thread, once per frame), stopped by close and freed by
// release.
#pragma once

#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
class System
{
public:
    Result release();
    // `maxChannels` is the virtual voice limit: a playSound past it answers
    // kResultChannelAlloc. `extraDriverData` is accepted and unused here.
    Result init(int maxChannels, unsigned int flags, void* extraDriverData);
    Result close();
    // Main thread: non-real-time outputs mix one block here; ended voices
    // deliver their end callbacks; 3-D levels and the rolloff callback are
    // evaluated.
    Result update();

    Result setOutput(OutputType output);
    Result getOutput(OutputType* output);
    Result getNumDrivers(int* numDrivers);
    Result getDriverInfo(int id, char* name, int nameLength, Guid* guid);
    Result getDriverCaps(int id, unsigned int* caps, int* controlPanelOutputRate, SpeakerMode* controlPanelSpeakerMode);
    Result setDriver(int driver);
    Result getDriver(int* driver);
    Result setSpeakerMode(SpeakerMode mode);
    Result getSpeakerMode(SpeakerMode* mode);
    Result setDSPBufferSize(unsigned int bufferLength, int numBuffers);
    Result getDSPBufferSize(unsigned int* bufferLength, int* numBuffers);
    Result setSoftwareFormat(int sampleRate, SoundFormat format, int numOutputChannels, int maxInputChannels, ResampleMethod resampleMethod);
    Result getSoftwareFormat(int* sampleRate, SoundFormat* format, int* numOutputChannels, int* maxInputChannels, ResampleMethod* resampleMethod, int* bits);
    Result setSoftwareChannels(int numSoftwareChannels);
    Result getSoftwareChannels(int* numSoftwareChannels);
    Result setStreamBufferSize(unsigned int fileBufferSize, TimeUnit unit);
    Result getStreamBufferSize(unsigned int* fileBufferSize, TimeUnit* unit);
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek, FileAsyncReadCallback asyncRead, FileAsyncCancelCallback asyncCancel, int blockAlign);
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale);
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward, const Vector* up);
    Result get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up);
    Result getVersion(unsigned int* version);

    Result createSound(const char* nameOrData, Mode mode, CreateSoundExInfo* exInfo, Sound** sound);
    Result createStream(const char* nameOrData, Mode mode, CreateSoundExInfo* exInfo, Sound** sound);
    Result createDSP(const DSPDescription* description, DSP** dsp);
    Result createDSPByType(DSPType type, DSP** dsp);
    Result createChannelGroup(const char* name, ChannelGroup** channelGroup);
    Result createReverb(Reverb** reverb);
    Result getMasterChannelGroup(ChannelGroup** channelGroup);
    Result playSound(int channelIndex, Sound* sound, bool paused, Channel** channel);
    Result playDSP(int channelIndex, DSP* dsp, bool paused, Channel** channel);
    Result getChannelsPlaying(int* channels);
    // The mixer clock in output frames, as two 32-bit halves.
    Result getDSPClock(unsigned int* high, unsigned int* low);

    Result setUserData(void* userData);
    Result getUserData(void** userData);
};
}

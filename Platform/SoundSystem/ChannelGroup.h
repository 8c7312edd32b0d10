// A node of the mixing tree: voices and child groups mix into its fader;
// units added with addDSP sit above the fader, the newest nearest the
// group's output (getDSPHead). The master group feeds the output.
#pragma once

#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
class ChannelGroup
{
public:
    // Its voices and child groups move to the master group. The master group
    // belongs to the system and cannot be released.
    Result release();
    Result getSystemObject(System** system);
    Result addGroup(ChannelGroup* group);
    Result addDSP(DSP* dsp, DSPConnection** connection);
    Result getDSPHead(DSP** dsp);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setPitch(float pitch);
    Result getPitch(float* pitch);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    // The gain the group's own units apply, told to the kit so that it counts
    // in the choice of which voices are virtual; the kit does not apply it.
    Result setAudibilityFactor(float factor);
    Result getAudibilityFactor(float* factor);
    Result stop();
    Result getParentGroup(ChannelGroup** group);
    Result getNumGroups(int* numGroups);
    Result getGroup(int index, ChannelGroup** group);
    Result getNumChannels(int* numChannels);
    // Voices in the group and in every group below it, ended ones included
    // until the kit's update retires them.
    Result getNumChannelsInTree(int* numChannels);
    Result getChannel(int index, Channel** channel);
    Result getName(char* name, int nameLength);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};
}

// An edge of the mixing graph: the input unit's output, scaled by the mix
// level, summed into the output unit's input.
#pragma once

#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
class DSPConnection
{
public:
    Result getInput(DSP** input);
    Result getOutput(DSP** output);
    Result setMix(float volume);
    Result getMix(float* volume);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};
}

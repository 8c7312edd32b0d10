// A unit of the mixing graph. A unit with several outputs runs once per
// block; a bypassed unit passes its input; an inactive unit is not pulled
// (the voices below it still advance).
#pragma once

#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
class DSP
{
public:
    // Disconnects the unit, waits until no callback of it runs, calls its
    // release callback and frees it; no callback runs after it returns.
    Result release();
    Result getSystemObject(System** system);
    Result addInput(DSP* target, DSPConnection** connection);
    Result disconnectFrom(DSP* target);
    Result disconnectAll(bool inputs, bool outputs);
    // Takes the unit out of its chain, joining its inputs to its outputs.
    Result remove();
    Result getNumInputs(int* numInputs);
    Result getNumOutputs(int* numOutputs);
    Result getInput(int index, DSP** input, DSPConnection** connection);
    Result getOutput(int index, DSP** output, DSPConnection** connection);
    Result setActive(bool active);
    Result getActive(bool* active);
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    Result reset();
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value, char* valueText, int valueTextLength);
    Result getNumParameters(int* numParameters);
    Result getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength, float* min, float* max);
    Result getInfo(char* name, unsigned int* version, int* channels, int* configWidth, int* configHeight);
    Result getType(DSPType* type);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};
}

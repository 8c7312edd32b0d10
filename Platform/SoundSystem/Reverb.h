// A reverb zone object. It keeps its settings; this kit has no reverb
// processing, so it changes no sound.
#pragma once

#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
class Reverb
{
public:
    Result release();
    Result setActive(bool active);
    Result getActive(bool* active);
    Result setProperties(const ReverbProperties* properties);
    Result getProperties(ReverbProperties* properties);
    Result set3DAttributes(const Vector* position, float minDistance, float maxDistance);
    Result get3DAttributes(Vector* position, float* minDistance, float* maxDistance);
};
}

// A sound: decoded into memory (samples), decoded while it plays (streams),
// or fed by a PCM callback (open-user sounds). No sub-sounds.
#pragma once

#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
class Sound
{
public:
    // Stops its voices (their end callbacks run), waits for a non-blocking
    // open and for the stream thread to leave the sound, then frees it; no
    // PCM callback of the sound runs after it returns.
    Result release();
    Result getSystemObject(System** system);
    Result getLength(unsigned int* length, TimeUnit unit);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
    Result setDefaults(float frequency, float volume, float pan, int priority);
    Result getFormat(SoundType* type, SoundFormat* format, int* channels, int* bits);
    // A non-blocking open that failed reads kOpenStateError (the call succeeds).
    Result getOpenState(OpenState* state, unsigned int* percentBuffered, bool* starving);
    Result getNumSubSounds(int* numSubSounds);
    Result getSubSound(int index, Sound** subSound);
    Result setLoopPoints(unsigned int loopStart, TimeUnit startUnit, unsigned int loopEnd, TimeUnit endUnit);
    Result getLoopPoints(unsigned int* loopStart, TimeUnit startUnit, unsigned int* loopEnd, TimeUnit endUnit);
    Result setMode(Mode mode);
    Result getMode(Mode* mode);
    Result getName(char* name, int nameLength);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};
}

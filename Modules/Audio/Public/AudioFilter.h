// The base of the built-in filter components: a behaviour that owns one kit
// effect made from a built-in effect type. Audio sources and the listener
// put the effect into their chains (AudioSource::AttachFilterDSPs,
// AudioListener::ApplyFilters); the filter only switches it: enabled and
// active means not bypassed, disabled means bypassed but left in place.
// Abstract; the effect exists from the first enable or the first chain
// that asks for it until clean-up.
//
// Threading: main thread.
//
//   SoundSystem::DSP* dsp = filter->GetOrCreateDSP();   // null with audio disabled
#pragma once

#include <cstdint>

#include "Runtime/GameCode/Behaviour.h"

namespace SoundSystem
{
class DSP;
}

class AudioFilter : public Behaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioFilter, Behaviour)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 181 };
    // A type no effect is ever made from.
    enum { kNoBuiltinDSPType = 0x10000 };

    AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioFilter() override;

    void MainThreadCleanup() override;
    // The behaviour part, then the parameters go to the effect.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The effect, made when missing (with audio enabled and a built-in type);
    // a made effect starts bypassed unless the filter is enabled. Null when
    // the kit refuses.
    SoundSystem::DSP* GetOrCreateDSP();
    SoundSystem::DSP* GetDSP() const { return m_DSP; }
    // Releases the effect (it leaves every chain); the next request makes a new one.
    void ReleaseDSP();
    int32_t GetDSPType() const { return m_DSPType; }

protected:
    int32_t m_DSPType;

private:
    SoundSystem::DSP* m_DSP;
};

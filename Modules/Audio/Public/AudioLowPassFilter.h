// The resonant low-pass filter component (the kit's built-in type 3:
// parameter 0 the cutoff in Hz, parameter 1 the resonance Q). Its cutoff is
// a curve of normalized levels v over the distance to the listener divided
// by the audio source's maximum distance, with cutoff = 10 + 21990 v (10 Hz
// to 22 kHz); the audio source on the same game object applies it each
// update, the listener when it pushes its attributes. A single key is a
// fixed cutoff whatever the distance.
//
// Data of version 2 or older kept the curve over world distance; it is
// rescaled once, at awake, by the source's maximum distance.
//
// Threading: main thread.
//
//   filter->SetCutoffFrequency(5000.0f);    // one key of value 0.22692
#pragma once

#include "Modules/Audio/Public/AudioFilter.h"
#include "Runtime/Math/AnimationCurve.h"

// The cutoff in Hz of a normalized level: 10 below 0 (and for NaN), 22000 above 1.
float LowPassCutoffFromLevel(float level);
// The normalized level of a cutoff, kept in [0, 1] (NaN gives 0).
float LowPassLevelFromCutoff(float hertz);

class AudioLowPassFilter : public AudioFilter
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 169 };
    // The level of a reset filter: about 5008 Hz.
    static constexpr float kDefaultLevel = 0.22727273f;

    AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioLowPassFilter() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // Pushes the resonance to the effect.
    void Update() override;

    // The first key's level as a cutoff.
    float GetCutoffFrequency() const;
    // The curve becomes one key at time 0 holding the level of `hertz`.
    void SetCutoffFrequency(float hertz);
    // Sends a cutoff to the effect, when there is one.
    void ApplyCutoff(float hertz);
    const AnimationCurve& GetCurve() const { return m_LowpassLevelCustomCurve; }
    AnimationCurve& GetCurve() { return m_LowpassLevelCustomCurve; }
    bool NeedsCurveRescale() const { return m_NeedsCurveRescale; }

    // Serialized fields, public for the data tools and tests.
    AnimationCurve m_LowpassLevelCustomCurve;
    float m_LowpassResonanceQ;

private:
    bool m_NeedsCurveRescale;
};

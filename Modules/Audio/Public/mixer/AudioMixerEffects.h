// The mixer's own signal units, as engine effect definitions the effect
// framework wraps into kit units: "VUFader" and "EmbeddedFader" (a group's
// fader: a gain ramp and an output level detector that also counts the
// mixer down to suspension), "Duck Volume" (a compressor keyed by a side
// chain), "Send" (adds its input into another effect's side-chain buffer) and
// "Receive" (adds its side-chain buffer to its input).
//
// Threading: the callbacks run on the kit's mixer thread. The main thread
// writes target gains, flags, wet levels and parameters and re-arms the
// countdown; the callbacks write the current gain, level, countdown, send gain
// and ducking state. Shared fields are single 32-bit atomics, no locks; a
// change is at most one block late. No callback allocates, except the
// ducker's create.
//
// Limits: side-chain buffers are bounded by the length the framework or the
// runtime gives with them; sends and receives never touch samples past it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/Audio/Public/AudioEffectDefinition.h"

namespace SoundSystem
{
class DSPConnection;
}

struct MixerFaderRecord
{
    enum : uint32_t
    {
        kApplyGain = 1u << 0,
        // The unit exists even without kApplyGain (group 0's VU fader).
        kAlwaysPresent = 1u << 1,
        kMeasureLevel = 1u << 2,
    };

    std::atomic<float> targetGain{1.0f};
    std::atomic<float> currentGain{0.0f};
    float levelCoefficient = 0.0f;
    // The smoothed squared peak of the output (a power).
    std::atomic<float> level{0.0f};
    std::atomic<uint32_t> flags{0};
    // Frames left before the mixer may suspend; -1 while suspended.
    std::atomic<int32_t> countdown{0};
};

struct MixerEffectRuntime
{
    SoundSystem::DSP* unit = nullptr;
    SoundSystem::DSPConnection* wetConnection = nullptr;
    SoundSystem::DSPConnection* dryConnection = nullptr;
    // Linear gain; a send ramps its send gain towards it.
    std::atomic<float> wetLevel{0.0f};
    float sendGain = 0.0f;
    // A send's target buffer (the side chain of sendTargetEffectIndex), and
    // the floats it holds.
    float* sideChainBuffer = nullptr;
    uint32_t sideChainLength = 0;
};

// The ducker's state, made by its create callback.
struct DuckVolumeState
{
    enum Parameter
    {
        kThreshold,
        kRatio,
        kAttackTime,
        kReleaseTime,
        kMakeUpGain,
        kKnee,
        kSidechainMix,
        kParameterCount
    };

    float envelope;
    float gain;
    float gainStep;
    // Threshold (dB), ratio, attack and release (s), make-up (dB), knee (dB), side-chain mix (0-1).
    float parameters[kParameterCount];
    int32_t recomputeCountdown;
};

// The five definitions, built once.
const AudioEffectDefinition& GetVUFaderDefinition();
const AudioEffectDefinition& GetEmbeddedFaderDefinition();
const AudioEffectDefinition& GetDuckVolumeDefinition();
const AudioEffectDefinition& GetSendDefinition();
const AudioEffectDefinition& GetReceiveDefinition();

// The level detector's smoothing for the output sample rate: 99% of a change within 0.3 s.
void InitFaderMeter(MixerFaderRecord& record, int sampleRate);

int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
int DuckVolumeCreate(AudioEffectState* state);
int DuckVolumeRelease(AudioEffectState* state);
int DuckVolumeProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
int DuckVolumeSetParameter(AudioEffectState* state, int index, float value);
// Writes 10 log10 of the envelope and 20 log10 of the gain (as many as fit).
int DuckVolumeGetMeter(AudioEffectState* state, const char* name, float* buffer, int numSamples);
int SendProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
int ReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);

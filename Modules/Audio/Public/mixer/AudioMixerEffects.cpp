/*
 * Provides the mixer's built-in units as effect definitions and implements their callbacks. Each
 * Get…Definition builds its definition once and returns the same object afterwards. The fader,
 * send and receive callbacks read a record that the runtime hands in as effectData, and they share
 * that record with the main thread through relaxed atomics. The ducker's create callback replaces
 * effectData with state it allocates itself. Each process callback fills the whole output block
 * and falls back to CopyThrough when it lacks state or a usable channel layout.
 */
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Audio/Public/mixer/AudioMixerMath.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// There is one entry per DuckVolumeState::Parameter, in the same order, because a parameter index
// is used directly as the index into DuckVolumeState::parameters. The sixth field is the default
// value.
AudioEffectParameterDefinition g_DuckParameters[DuckVolumeState::kParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f},
    {"Sidechain Mix", "%", "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f, 1.0f, 100.0f, 1.0f},
};

// The memset leaves every field not set here at zero and also supplies the terminator. strncpy
// copies at most size - 1 characters, so an overlong name is cut and still ends in a zero byte.
AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags, AudioEffectProcessCallback process)
{
    AudioEffectDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    definition.channels = 64;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}

AudioEffectDefinition MakeDuckDefinition()
{
    // This is the only definition here with parameters, create/release callbacks and a meter. Like
    // Receive, it is flagged as a side-chain target, and these are the two units that read a
    // side-chain buffer.
    AudioEffectDefinition definition = MakeDefinition("Duck Volume", AudioEffectDefinition::kFlagSideChainTarget, &DuckVolumeProcess);
    definition.numParameters = DuckVolumeState::kParameterCount;
    definition.parameterDefinitions = g_DuckParameters;
    definition.create = &DuckVolumeCreate;
    definition.release = &DuckVolumeRelease;
    definition.setFloatParameter = &DuckVolumeSetParameter;
    definition.getFloatBuffer = &DuckVolumeGetMeter;
    return definition;
}

// The input sample of frame k, channel c, when the input is narrower than
// the output: missing channels are silent.
inline float InputSample(const float* in, unsigned int frame, int channel, int inChannels)
{
    // Samples are interleaved: with 2 input channels, frame 3, channel 1 is at index 7. Output
    // channels beyond the input read 0, and input channels beyond the output are never read.
    return channel < inChannels ? in[size_t(frame) * size_t(inChannels) + size_t(channel)] : 0.0f;
}

void CopyThrough(const float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    if (inChannels == outChannels)
    {
        if (in != out)
            std::memmove(out, in, size_t(length) * size_t(outChannels) * sizeof(float));
        return;
    }
    for (unsigned int k = 0; k < length; ++k)
        for (int c = 0; c < outChannels; ++c)
            out[size_t(k) * size_t(outChannels) + size_t(c)] = InputSample(in, k, c, inChannels);
}

// The single-precision value with the bits 0x3C23D700 (just under 0.01).
float DuckCoefficientBase()
{
    const uint32_t bits = 0x3C23D700u;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float DuckCoefficient(float samples)
{
    // For N samples the coefficient is 1 - base^(1/N), so (1 - coefficient)^N equals the base: the
    // follower closes all but that fraction of a step within N samples. A time of 0 gives 1, so
    // the envelope jumps to the detector value at once.
    return samples > 0.0f ? 1.0f - powf(DuckCoefficientBase(), 1.0f / samples) : 1.0f;
}
}

const AudioEffectDefinition& GetVUFaderDefinition()
{
    static const AudioEffectDefinition definition = MakeDefinition("VUFader", 0, &FaderProcess);
    return definition;
}

const AudioEffectDefinition& GetEmbeddedFaderDefinition()
{
    static const AudioEffectDefinition definition = MakeDefinition("EmbeddedFader", 0, &FaderProcess);
    return definition;
}

const AudioEffectDefinition& GetDuckVolumeDefinition()
{
    static const AudioEffectDefinition definition = MakeDuckDefinition();
    return definition;
}

const AudioEffectDefinition& GetSendDefinition()
{
    static const AudioEffectDefinition definition = MakeDefinition("Send", 0, &SendProcess);
    return definition;
}

const AudioEffectDefinition& GetReceiveDefinition()
{
    static const AudioEffectDefinition definition = MakeDefinition("Receive", AudioEffectDefinition::kFlagSideChainTarget, &ReceiveProcess);
    return definition;
}

void InitFaderMeter(MixerFaderRecord& record, int sampleRate)
{
    record.levelCoefficient = OneMinusPowComplement(0.99f, 0.3f * float(sampleRate));
}

int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    MixerFaderRecord* record = state != nullptr ? static_cast<MixerFaderRecord*>(state->effectData) : nullptr;
    if (record == nullptr || outChannels <= 0)
    {
        CopyThrough(in, out, length, inChannels, std::max(outChannels, 0));
        return 0;
    }
    const size_t channels = size_t(outChannels);
    const uint32_t flags = record->flags.load(std::memory_order_relaxed);
    const float target = record->targetGain.load(std::memory_order_relaxed);
    // Within 0.001 of unity the block is copied and currentGain stays where it was. A later ramp
    // therefore starts from the gain last reached, not from 1, and a new fader stays at 0 this
    // way.
    if ((flags & MixerFaderRecord::kApplyGain) != 0 && std::fabs(target - 1.0f) >= 0.001f && length > 0)
    {
        const float current = record->currentGain.load(std::memory_order_relaxed);
        // This is a linear ramp. From 0 to 0.5 over 4 frames the step is 0.125, the frames get 0,
        // 0.125, 0.25 and 0.375, and 0.5 is stored for the next block.
        const float step = (target - current) / float(length);
        for (unsigned int k = 0; k < length; ++k)
        {
            const float gain = current + float(k) * step;
            for (int c = 0; c < outChannels; ++c)
                out[k * channels + size_t(c)] = InputSample(in, k, c, inChannels) * gain;
        }
        record->currentGain.store(current + float(length) * step, std::memory_order_relaxed);
    }
    else
    {
        CopyThrough(in, out, length, inChannels, outChannels);
    }

    if ((flags & MixerFaderRecord::kMeasureLevel) != 0)
    {
        float level = record->level.load(std::memory_order_relaxed);
        const float coefficient = record->levelCoefficient;
        for (unsigned int k = 0; k < length; ++k)
        {
            float peak = 0.0f;
            for (size_t c = 0; c < channels; ++c)
                peak = std::max(peak, std::fabs(out[k * channels + c]));
            // One-pole smoothing of the squared peak of the gained output, taken across channels.
            // The added 1e-16 keeps level above zero through silence.
            level += (peak * peak - level) * coefficient + 1e-16f;
        }
        record->level.store(level, std::memory_order_relaxed);
        const int32_t countdown = record->countdown.load(std::memory_order_relaxed);
        if (countdown > 0)
        {
            // Only lower a count the main thread has not re-armed meanwhile.
            const int32_t lowered = countdown > int32_t(std::min<unsigned int>(length, 0x7FFFFFFFu)) ? countdown - int32_t(length) : 0;
            int32_t expected = countdown;
            // If the main thread stored a new count after the load, the exchange fails and the
            // main thread's count wins.
            record->countdown.compare_exchange_strong(expected, lowered, std::memory_order_relaxed);
        }
    }
    return 0;
}

// The state is zeroed, so every parameter is 0 until set, and process treats a ratio of 0 as 1.
// The effectData the host passed in is overwritten; if allocation fails it becomes null and
// process copies through.
int DuckVolumeCreate(AudioEffectState* state)
{
    void* memory = MIRUX_MALLOC_ALIGNED(kMemAudio, sizeof(DuckVolumeState), 16);
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(DuckVolumeState));
    state->effectData = memory;
    return 0;
}

int DuckVolumeRelease(AudioEffectState* state)
{
    if (state->effectData != nullptr)
        MIRUX_FREE(kMemAudio, state->effectData);
    state->effectData = nullptr;
    return 0;
}

int DuckVolumeSetParameter(AudioEffectState* state, int index, float value)
{
    DuckVolumeState* duck = state != nullptr ? static_cast<DuckVolumeState*>(state->effectData) : nullptr;
    if (duck == nullptr || index < 0 || index >= DuckVolumeState::kParameterCount)
        return 0;
    duck->parameters[index] = value;
    return 0;
}

int DuckVolumeGetMeter(AudioEffectState* state, const char*, float* buffer, int numSamples)
{
    DuckVolumeState* duck = state != nullptr ? static_cast<DuckVolumeState*>(state->effectData) : nullptr;
    if (duck == nullptr || buffer == nullptr)
        return 0;
    if (numSamples > 0)
        buffer[0] = 10.0f * log10f(duck->envelope);
    if (numSamples > 1)
        buffer[1] = 20.0f * log10f(duck->gain);
    return 0;
}

// A compressor keyed by a mix of input and side chain. Each frame's loudest squared mixed sample
// feeds a power envelope with attack or release smoothing. Every 8 frames the envelope maps
// through threshold, knee and ratio to a target gain, and the applied gain glides to it in
// eighths. Envelope, gain, step and countdown persist in the state between blocks.
int DuckVolumeProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(state->effectData);
    if (duck == nullptr || inChannels <= 0 || inChannels != outChannels)
    {
        CopyThrough(in, out, length, inChannels, outChannels);
        return 0;
    }
    const size_t channels = size_t(inChannels);
    const float* parameters = duck->parameters;
    const float rate = float(state->sampleRate);
    // Times become sample counts scaled by the channel count: 0.1 s at 48000 Hz with 2 channels
    // gives 9600.
    const float attack = DuckCoefficient(float(inChannels) * parameters[DuckVolumeState::kAttackTime] * rate);
    const float release = DuckCoefficient(float(inChannels) * parameters[DuckVolumeState::kReleaseTime] * rate);
    const float makeUp = powf(10.0f, 0.05f * parameters[DuckVolumeState::kMakeUpGain]);
    // The threshold is a power ratio (10 dB per decade). A -10 dB threshold gives inverseThreshold
    // 10, so x is the envelope relative to the threshold power.
    const float inverseThreshold = powf(10.0f, -0.1f * parameters[DuckVolumeState::kThreshold]);
    const float knee = parameters[DuckVolumeState::kKnee];
    const float kneeStart = powf(10.0f, -0.1f * knee);
    const float kneeEnd = 1.0f / kneeStart;
    // A ratio of 0 (parameters not set yet) would make the gain infinite; it compresses nothing instead.
    const float ratio = parameters[DuckVolumeState::kRatio] > 0.0f ? parameters[DuckVolumeState::kRatio] : 1.0f;
    const float exponent = (1.0f / ratio - 1.0f) * 0.5f;
    // The knee curve meets both sides. y is 0 at kneeStart, leaving make-up alone, and 2·knee at
    // kneeEnd, where kneeScale·4·knee² equals exponent·knee/10, the same as x^exponent there. With
    // a knee of 0 both ends are 1, and the knee branch is never taken.
    const float kneeScale = exponent * 0.025f / (knee > 0.0f ? knee : 1.0f);
    const float mix = parameters[DuckVolumeState::kSidechainMix];
    const float* sideChain = state->sideChainBuffer;
    const size_t sideChainLength = sideChain != nullptr ? state->sideChainLength : 0;

    float envelope = duck->envelope;
    float gain = duck->gain;
    float gainStep = duck->gainStep;
    int32_t countdown = duck->recomputeCountdown;
    for (unsigned int k = 0; k < length; ++k)
    {
        const size_t frame = size_t(k) * channels;
        float detector = 1e-11f;
        for (size_t c = 0; c < channels; ++c)
        {
            const float input = in[frame + c];
            const float key = frame + c < sideChainLength ? sideChain[frame + c] : 0.0f;
            // A mix of 1 detects from the side chain alone and a mix of 0 from the input alone.
            // Side-chain samples past its length, or a missing buffer, count as silence.
            const float mixed = input + (key - input) * mix;
            detector = std::max(detector, mixed * mixed);
        }
        envelope += (detector - envelope) * (detector > envelope ? attack : release) + 1e-16f;
        if (--countdown > 0)
        {
            gain += gainStep;
        }
        else
        {
            const float x = envelope * inverseThreshold;
            float target;
            if (x < kneeStart)
            {
                target = makeUp;
            }
            else if (x < kneeEnd)
            {
                const float y = 10.0f * log10f(x) + knee;
                // Test case: threshold -10 dB, ratio 2, knee 10, with the side chain at -4 dB
                // power. This gives x = 10^0.6, inside the knee, and y = 16 with kneeScale
                // -0.000625. The gain is 10^-0.16, the -3.2 dB the meter reads.
                target = makeUp * powf(10.0f, kneeScale * y * y);
            }
            else
            {
                target = makeUp * powf(x, exponent);
            }
            gainStep = (target - gain) * 0.125f;
            countdown = 8;
            gain += gainStep;
        }
        for (size_t c = 0; c < channels; ++c)
            out[frame + c] = in[frame + c] * gain;
    }
    duck->envelope = envelope;
    duck->gain = gain;
    duck->gainStep = gainStep;
    duck->recomputeCountdown = countdown;
    return 0;
}

// Passes its input on unchanged and adds it, at a ramped send gain, into the target's side-chain
// slice held in the runtime record.
int SendProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    CopyThrough(in, out, length, inChannels, outChannels);
    MixerEffectRuntime* runtime = state != nullptr ? static_cast<MixerEffectRuntime*>(state->effectData) : nullptr;
    if (runtime == nullptr || inChannels <= 0)
        return 0;
    const size_t samples = size_t(length) * size_t(inChannels);
    const float wet = runtime->wetLevel.load(std::memory_order_relaxed);
    const float start = runtime->sendGain;
    // The ramp is per sample, not per frame. With 2 frames of 2 channels, start 0 and wet 1, the
    // step is 0.25. The gains 0, 0.25 and 0.5 reach a 3-float buffer, and the fourth sample falls
    // past its length.
    const float step = samples > 0 ? (wet - start) / float(samples) : 0.0f;
    if (runtime->sideChainBuffer != nullptr)
    {
        float* buffer = runtime->sideChainBuffer;
        const size_t reach = std::min(samples, size_t(runtime->sideChainLength));
        for (size_t k = 0; k < reach; ++k)
            buffer[k] += in[k] * (start + float(k) * step);
    }
    runtime->sendGain = start + float(samples) * step;
    return 0;
}

int ReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    // The side chain is added only when the widths match, bounded by both the block and the buffer
    // length.
    CopyThrough(in, out, length, inChannels, outChannels);
    if (state == nullptr || state->sideChainBuffer == nullptr || inChannels != outChannels)
        return 0;
    const size_t reach = std::min(size_t(length) * size_t(inChannels), size_t(state->sideChainLength));
    for (size_t k = 0; k < reach; ++k)
        out[k] += state->sideChainBuffer[k];
    return 0;
}

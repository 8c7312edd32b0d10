// 64 looping mono voices mixed into stereo 1,024-frame blocks by the sound
// kit (each iteration is one System::update on the exact no-sound output),
// half of them at 48 kHz and half resampled from 44.1 kHz; beside it, the
// same work as bare loops: a mono-to-stereo gain loop and the same loop with
// linear resampling. The counter is seconds per voice-frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/SoundSystem/SoundSystem.h"

namespace
{
using namespace SoundSystem;

// 64 voices by 1,024 frames is 65,536 voice-frames per iteration in all three benchmarks.
const int kVoices = 64;
const int kBlock = 1024;

// A quarter-amplitude sine; 440 Hz over 48,000 frames at 48 kHz and 330 Hz over 44,100 frames at
// 44.1 kHz are each one second of whole cycles, so the loop point joins without a step.
std::vector<float> Tone(int frames, float frequency, int rate)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[i] = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * frequency * i / rate));
    return samples;
}

// Mono float PCM from memory, loaded whole and looping; length is in bytes, so 48,000 samples give
// 192,000.
Sound* MakeSound(System* system, const std::vector<float>& samples, int rate)
{
    CreateSoundExInfo info = {};
    info.size = sizeof(info);
    info.format = kSoundFormatPCMFloat;
    info.channelCount = 1;
    info.defaultFrequency = rate;
    info.length = static_cast<unsigned int>(samples.size() * sizeof(float));
    Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(samples.data()), kModeOpenMemory | kModeOpenRaw | kModeCreateSample | kModeLoopNormal, &info, &sound);
    return sound;
}

void SetPerVoiceFrame(benchmark::State& state)
{
    // Seconds per voice-frame: iteration time divided by 65,536, so 1 ms per iteration prints as
    // about 15.3 ns.
    state.counters["per_voice_frame"] = benchmark::Counter(static_cast<double>(kVoices) * kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_KitMix64Voices(benchmark::State& state)
{
    // Set before the system is created and initialised, so it starts on the no-sound output.
    setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
    System* system = nullptr;
    System_Create(&system);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareChannels(kVoices);
    system->init(kVoices, 0, nullptr);
    Sound* native = MakeSound(system, Tone(48000, 440.0f, 48000), 48000);
    Sound* resampled = MakeSound(system, Tone(44100, 330.0f, 44100), 44100);
    for (int i = 0; i < kVoices; ++i)
    {
        Channel* channel = nullptr;
        // Even voices play the 48 kHz tone and odd ones the 44.1 kHz tone, which must be
        // resampled.
        system->playSound(kChannelFree, i % 2 == 0 ? native : resampled, false, &channel);
        // Pans spread from -1 for voice 0 through 0 for voice 32 to 0.96875 for voice 63.
        channel->setPan(-1.0f + 2.0f * i / kVoices);
        channel->setVolume(0.5f);
    }
    for (auto _ : state)
        system->update();
    SetPerVoiceFrame(state);
    native->release();
    resampled->release();
    system->release();
}
BENCHMARK(BM_KitMix64Voices);

void BM_AnchorMonoToStereoGain(benchmark::State& state)
{
    const std::vector<float> source = Tone(48000, 440.0f, 48000);
    std::vector<float> out(kBlock * 2);
    size_t position = 0;
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int voice = 0; voice < kVoices; ++voice)
        {
            // Gains vary by voice: voice 0 mixes 0.3 left and 0.6 right, voice 63 mixes 0.363 and
            // 0.537.
            const float left = 0.3f + voice * 0.001f, right = 0.6f - voice * 0.001f;
            const float* s = source.data() + position;
            for (int i = 0; i < kBlock; ++i)
            {
                out[2 * i] += s[i] * left;
                out[2 * i + 1] += s[i] * right;
            }
        }
        // Advances a block at a time and wraps modulo 46,976 so s[i] stays inside the 48,000
        // samples; after 46,080 comes 47,104 mod 46,976 = 128.
        position = (position + kBlock) % (source.size() - kBlock);
        benchmark::DoNotOptimize(out.data());
        // Forces the sums to be stored each iteration so the mixing cannot be dropped.
        benchmark::ClobberMemory();
    }
    SetPerVoiceFrame(state);
}
BENCHMARK(BM_AnchorMonoToStereoGain);

void BM_AnchorLinearResampling(benchmark::State& state)
{
    const std::vector<float> source = Tone(48000, 440.0f, 48000);
    std::vector<float> out(kBlock * 2);
    // 0.91875 source frames per output frame, the 44.1-to-48 kHz ratio.
    const double step = 44100.0 / 48000.0;
    double start = 0.0;
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int voice = 0; voice < kVoices; ++voice)
        {
            const float left = 0.3f + voice * 0.001f, right = 0.6f - voice * 0.001f;
            double position = start;
            for (int i = 0; i < kBlock; ++i)
            {
                const size_t index = static_cast<size_t>(position);
                const float frac = static_cast<float>(position - index);
                // Linear interpolation between neighbouring samples; index + 1 stays in range
                // because of the reset below.
                const float s = source[index] + (source[index + 1] - source[index]) * frac;
                out[2 * i] += s * left;
                out[2 * i + 1] += s * right;
                position += step;
            }
        }
        // After one block start is 940.8; it resets to 0 once past 48,000 - 2,048 = 45,952,
        // leaving room for a whole block plus the next sample.
        start += step * kBlock;
        if (start > source.size() - 2.0 * kBlock)
            start = 0.0;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetPerVoiceFrame(state);
}
BENCHMARK(BM_AnchorLinearResampling);
}

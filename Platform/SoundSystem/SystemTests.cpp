/*
 * Drives the sound system end to end through its public calls. Each case picks an output with
 * ScopedOutput, starts a system, plays sounds, and then checks the result through queries,
 * callbacks or the samples a WAV output wrote to a temporary file. Non-real-time outputs advance
 * the mixer clock only inside update, one 1024-frame block per call in the cases shown, so frame
 * counts, delays and end callbacks can be predicted exactly. The real-time cases instead poll with
 * deadlines. The group cases check direct and tree counts as voices and subtrees move, end and are
 * released, and the driver case runs in a forked child so its environment changes stay out of this
 * process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <AL/alc.h>

#include "Platform/SoundSystem/DriverMessages.h"
#include "Platform/SoundSystem/SoundTestSupport.h"
#include "Runtime/Testing/ForkedChild.h"

using namespace SoundSystem;
using namespace SoundTest;

namespace
{
// Builds a per-process file name under the test temp directory: "sine" in process 4242 gives
// "<tempdir>sine4242.wav", so concurrent runs of the binary never share a WAV file.
std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + name + std::to_string(::getpid()) + ".wav";
}

// Shared by several cases; each resets it to zero before the calls whose end callbacks it counts.
int s_EndCallbacks = 0;
// Channel callback that counts only end notifications; other callback types are ignored, and every
// call answers OK.
Result CountEnd(Channel*, ChannelCallbackType type, void*, void*)
{
    if (type == kChannelCallbackEnd)
        ++s_EndCallbacks;
    return kResultOK;
}
}

TEST(SoundSystemMix, SineAtHalfVolumeReachesTheWavWriterWithItsLevelAndPitch)
{
    const std::string path = TempPath("sine");
    {
        // Inside a scope that closes before the file is read, so the output and system are gone
        // when ReadWriterFile opens it.
        ScopedOutput output("wav:" + path);
        System* system = StartSystem();
        // One second of 440 Hz at 48000 Hz, looped, so 40 blocks never run out of sound.
        Sound* sound = SoundFromMemory(system, SineWav(440.0f, 48000, 48000), kModeCreateSample | kModeLoopNormal);
        Channel* channel = nullptr;
        // Started paused so volume and pan are in place before any frame is mixed.
        ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, true, &channel));
        ASSERT_EQ(kResultOK, channel->setVolume(0.5f));
        ASSERT_EQ(kResultOK, channel->setPan(0.0f));
        ASSERT_EQ(kResultOK, channel->setPaused(false));
        // Each update mixes one block: 40 x 1024 frames in stereo gives the 81920 samples checked
        // below.
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(kResultOK, system->update());
        sound->release();
        system->release();
    }
    int channels = 0;
    const std::vector<float> written = ReadWriterFile(path, channels);
    std::remove(path.c_str());
    ASSERT_EQ(2, channels);
    ASSERT_EQ(40u * 1024u * 2u, written.size());
    // Centre pan puts cos(pi/4) ≈ 0.7071 of the signal into each side.
    const double centreGain = std::cos(M_PI / 4.0);
    const std::vector<float> left = ChannelOf(written, 2, 0);
    // A full-scale sine has RMS 0.70710678. Times volume 0.5 and the centre gain that is ≈ 0.25,
    // with a 1 percent tolerance.
    EXPECT_NEAR(0.5 * 0.70710678 * centreGain, Rms(left), 0.01 * 0.5 * 0.70710678 * centreGain);
    EXPECT_NEAR(Rms(left), Rms(ChannelOf(written, 2, 1)), 1e-4);
    // A 16384-point spectrum at 48000 Hz resolves 48000 / 16384 ≈ 2.93 Hz per bin, the allowed
    // pitch error.
    const double bin = 48000.0 / 16384.0;
    EXPECT_NEAR(440.0, PeakFrequency(left, 16384, 48000), bin);
}

TEST(SoundSystemMix, NonRealTimeClockStartAndEndDelaysActOnTheExactFrame)
{
    const std::string path = TempPath("delays");
    ScopedOutput output("wav:" + path);
    System* system = StartSystem();
    // Three non-real-time updates move the clock by exactly 3 x 1024 = 3072 frames.
    for (int i = 0; i < 3; ++i)
        system->update();
    EXPECT_EQ(3u * 1024u, Clock(system));

    Sound* sound = SoundFromMemory(system, ConstantWav(0.5f, 48000, 48000), kModeCreateSample);
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, true, &channel));
    // start = 3072 + 1000 = 4072 falls inside the next block (3072..4095), and end = 5072 falls
    // inside the one after (4096..5119).
    const uint64_t start = Clock(system) + 1000;
    const uint64_t end = start + 1000;
    // Delays take the 64-bit clock as a high and a low 32-bit half.
    ASSERT_EQ(kResultOK, channel->setDelay(kDelayDSPClockStart, static_cast<unsigned int>(start >> 32), static_cast<unsigned int>(start)));
    ASSERT_EQ(kResultOK, channel->setDelay(kDelayDSPClockEnd, static_cast<unsigned int>(end >> 32), static_cast<unsigned int>(end)));
    ASSERT_EQ(kResultOK, channel->setCallback(&CountEnd));
    ASSERT_EQ(kResultOK, channel->setPaused(false));
    s_EndCallbacks = 0;
    // This block plays only frames 4072..4095, so the voice is alive and no end has been delivered
    // yet.
    system->update();
    EXPECT_EQ(0, s_EndCallbacks);
    bool playing = false;
    EXPECT_EQ(kResultOK, channel->isPlaying(&playing));
    EXPECT_TRUE(playing);
    // The block holding frame `end` ends the voice and delivers its end in this update.
    system->update();
    EXPECT_EQ(1, s_EndCallbacks);
    EXPECT_EQ(kResultInvalidHandle, channel->isPlaying(&playing));
    // A third update must not deliver the end a second time; it brings the clock to 6 x 1024.
    system->update();
    EXPECT_EQ(1, s_EndCallbacks);
    EXPECT_EQ(6u * 1024u, Clock(system));
    sound->release();
    system->release();

    int channels = 0;
    const std::vector<float> left = ChannelOf(ReadWriterFile(path, channels), 2, 0);
    std::remove(path.c_str());
    // The written file starts at clock 0, so the first non-zero left sample sits at index start,
    // and one past the last non-zero sample is end.
    size_t first = 0;
    while (first < left.size() && left[first] == 0.0f)
        ++first;
    EXPECT_EQ(start, first);
    size_t last = left.size();
    while (last > 0 && left[last - 1] == 0.0f)
        --last;
    EXPECT_EQ(end, last);
}

TEST(SoundSystemMix, TheQuietestVoicesGoVirtualAndTheLoudestAreMixed)
{
    ScopedOutput output("none-nrt");
    // The expectation below that exactly four of the eight voices stay real rests on this second
    // argument.
    System* system = StartSystem(64, 4);
    Sound* sound = SoundFromMemory(system, ConstantWav(1.0f, 48000, 48000), kModeCreateSample | kModeLoopNormal);
    Channel* channels[8] = {};
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, true, &channels[i]));
        // Volumes 0.1 ... 0.8, the quietest played first.
        channels[i]->setVolume(0.1f * (i + 1));
        channels[i]->setPaused(false);
    }
    // A unit on the master group sees the mix.
    static float s_Seen = 0.0f;
    DSPDescription description = {};
    // Records the first sample of the block's first input channel; after one update it holds that
    // block's value.
    description.read = [](DSPState*, float* in, float*, unsigned int, int, int) -> Result {
        s_Seen = in[0];
        return kResultOK;
    };
    DSP* probe = nullptr;
    ASSERT_EQ(kResultOK, system->createDSP(&description, &probe));
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    ASSERT_EQ(kResultOK, master->addDSP(probe, nullptr));
    system->update();
    for (int i = 0; i < 8; ++i)
    {
        bool isVirtual = false;
        ASSERT_EQ(kResultOK, channels[i]->isVirtual(&isVirtual));
        // Voices 0..3 (volumes 0.1..0.4) must be virtual and voices 4..7 real.
        EXPECT_EQ(i < 4, isVirtual) << "voice " << i;
    }
    // Only the four loudest reach the mix: (0.5+0.6+0.7+0.8) x cos(pi/4) ≈ 1.8385 for a constant
    // full-scale source.
    EXPECT_NEAR((0.5 + 0.6 + 0.7 + 0.8) * std::cos(M_PI / 4.0), s_Seen, 1e-4);
    probe->release();
    sound->release();
    system->release();
}

TEST(SoundSystemMix, PlayingPastTheVirtualVoiceLimitAnswersChannelAlloc)
{
    ScopedOutput output("none-nrt");
    System* system = StartSystem(512, 32);
    Sound* sound = SoundFromMemory(system, ConstantWav(0.1f, 48000, 64), kModeCreateSample | kModeLoopNormal);
    Channel* channel = nullptr;
    // Takes every one of the 512 allowed voices before the extra play.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, false, &channel));
    // The 513th play fails and clears the out-pointer rather than leaving the previous handle in
    // it.
    EXPECT_EQ(kResultChannelAlloc, system->playSound(kChannelFree, sound, false, &channel));
    EXPECT_EQ(nullptr, channel);
    int playing = 0;
    system->getChannelsPlaying(&playing);
    EXPECT_EQ(512, playing);
    sound->release();
    system->release();
}

TEST(SoundSystemMix, SoundWithoutLoopEndsAndStopDeliversTheEndBeforeReturning)
{
    ScopedOutput output("none-nrt");
    System* system = StartSystem();
    // 1500 frames without a loop. The first 1024-frame update leaves 476 frames to play, and the
    // second reaches the end.
    Sound* sound = SoundFromMemory(system, ConstantWav(0.25f, 48000, 1500), kModeCreateSample);
    Channel* ending = nullptr;
    Channel* stopped = nullptr;
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, false, &ending));
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, false, &stopped));
    ending->setCallback(&CountEnd);
    stopped->setCallback(&CountEnd);
    s_EndCallbacks = 0;
    // stop delivers the end callback synchronously, before it returns.
    ASSERT_EQ(kResultOK, stopped->stop());
    EXPECT_EQ(1, s_EndCallbacks);
    // This update only mixes frames 0..1023 of the other voice, so the count stays at one.
    system->update();
    EXPECT_EQ(1, s_EndCallbacks);
    system->update();
    EXPECT_EQ(2, s_EndCallbacks);
    bool playing = true;
    // Once a voice has ended, its handle is no longer valid.
    EXPECT_EQ(kResultInvalidHandle, ending->isPlaying(&playing));
    sound->release();
    system->release();
}

TEST(SoundSystemMix, RolloffCallbackRunsOnTheCallingThreadInsideUpdate)
{
    ScopedOutput output("none-nrt");
    System* system = StartSystem();
    // Statics, because the rolloff callback is a captureless lambda passed as a function pointer.
    static std::thread::id s_CallbackThread;
    static float s_Distance = 0.0f;
    system->set3DRolloffCallback([](Channel*, float distance) -> float {
        s_CallbackThread = std::this_thread::get_id();
        s_Distance = distance;
        return 0.25f;
    });
    Sound* sound = SoundFromMemory(system, ConstantWav(1.0f, 48000, 48000), kModeCreateSample | kModeLoopNormal | kMode3D);
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, false, &channel));
    // The callback is expected to see this position as distance 4.
    const Vector position = {0.0f, 0.0f, 4.0f};
    ASSERT_EQ(kResultOK, channel->set3DAttributes(&position, nullptr));
    // A pan level of 0.5 applies only half of the rolloff's attenuation, as the worked value below
    // shows.
    ASSERT_EQ(kResultOK, channel->set3DPanLevel(0.5f));
    system->update();
    // The callback runs on the thread that called update.
    EXPECT_EQ(std::this_thread::get_id(), s_CallbackThread);
    EXPECT_FLOAT_EQ(4.0f, s_Distance);
    system->update();
    float audibility = 0.0f;
    channel->getAudibility(&audibility);
    // Attenuation 1 + (0.25 - 1) x 0.5.
    EXPECT_NEAR(0.625f, audibility, 1e-5);
    sound->release();
    system->release();
}

TEST(SoundSystemMix, StartUpAndConfigurationChecks)
{
    ScopedOutput output("none-nrt");
    System* system = nullptr;
    ASSERT_EQ(kResultOK, System_Create(&system));
    int drivers = 0;
    ASSERT_EQ(kResultOK, system->getNumDrivers(&drivers));
    // The no-sound output reports a single driver.
    EXPECT_EQ(1, drivers);
    // Speaker mode 9 is refused with its own result code before init.
    EXPECT_EQ(kResultInvalidSpeakerMode, system->setSpeakerMode(static_cast<SpeakerMode>(9)));
    // A 7999 Hz sample rate is refused, and the parameters are checked already before init.
    EXPECT_EQ(kResultInvalidParam, system->setSoftwareFormat(7999, kSoundFormatPCMFloat, 0, 8, kResampleLinear));
    // update refuses to run on a system that has not been initialised.
    EXPECT_EQ(kResultUninitialized, system->update());
    ASSERT_EQ(kResultOK, system->setSpeakerMode(kSpeakerMode5Point1));
    ASSERT_EQ(kResultOK, system->init(16, 0, nullptr));
    // A second init, and any buffer-size change after init, both answer kResultInitialized.
    EXPECT_EQ(kResultInitialized, system->init(16, 0, nullptr));
    EXPECT_EQ(kResultInitialized, system->setDSPBufferSize(512, 4));
    int outputs = 0;
    // Null out-pointers are allowed here; only the output channel count is read, and 5.1 gives 6.
    system->getSoftwareFormat(nullptr, nullptr, &outputs, nullptr, nullptr, nullptr);
    EXPECT_EQ(6, outputs);
    system->release();
}

TEST(SoundSystemMix, WavWriterThatCannotOpenItsFileRefusesInit)
{
    // The folder does not exist, so the WAV writer cannot open its file.
    ScopedOutput output("wav:/nonexistent-folder/out.wav");
    System* system = nullptr;
    ASSERT_EQ(kResultOK, System_Create(&system));
    EXPECT_EQ(kResultOutputInit, system->init(16, 0, nullptr));
    // The failed init leaves the system usable: after switching output, the next init succeeds.
    ASSERT_EQ(kResultOK, system->setOutput(kOutputNoSound));
    EXPECT_EQ(kResultOK, system->init(16, 0, nullptr));
    system->release();
}

TEST(SoundSystemMix, RealTimeNoSoundAdvancesTheClockOnItsOwn)
{
    ScopedOutput output("none");
    System* system = StartSystem(16, 16, 256);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for at least four 256-frame blocks and gives up after five seconds, so a stalled clock
    // fails instead of hanging.
    while (Clock(system) < 4 * 256 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(Clock(system), 4u * 256u);
    // The real-time clock advances in whole blocks, so it stays a multiple of 256.
    EXPECT_EQ(0u, Clock(system) % 256);
    system->release();
}

TEST(SoundSystemMix, StreamsDecodeAheadOnTheStreamThreadInRealTime)
{
    ScopedOutput output("none");
    System* system = StartSystem(16, 16, 256);
    // 24000 frames at 48000 Hz gives half a second of 440 Hz at amplitude 0.5.
    const std::vector<uint8_t> bytes = SineWav(440.0f, 48000, 24000, 0.5f);
    CreateSoundExInfo info = {};
    info.size = sizeof(info);
    // For a memory open, length carries the byte count of the in-memory file.
    info.length = static_cast<unsigned int>(bytes.size());
    Sound* stream = nullptr;
    // The non-blocking open returns at once; readiness is polled below until the deadline.
    ASSERT_EQ(kResultOK, system->createSound(reinterpret_cast<const char*>(bytes.data()), kModeOpenMemory | kModeCreateStream | kModeNonBlocking, &info, &stream));
    OpenState state = kOpenStateLoading;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (state != kOpenStateReady && std::chrono::steady_clock::now() < deadline)
    {
        stream->getOpenState(&state, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kOpenStateReady, state);
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, stream, false, &channel));
    s_EndCallbacks = 0;
    channel->setCallback(&CountEnd);
    // Half a second of sound at 48000 Hz ends on its own in real time.
    while (s_EndCallbacks == 0 && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(5))
    {
        // update delivers the end callback, and the sleep lets real-time blocks accumulate in
        // between.
        system->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(1, s_EndCallbacks);
    // The voice cannot end before the clock has covered all 24000 of its frames.
    EXPECT_GE(Clock(system), 24000u);
    stream->release();
    system->release();
}

TEST(SoundSystemMix, APauseDelayPausesTheVoiceOnItsFrame)
{
    const std::string path = TempPath("pause");
    ScopedOutput output("wav:" + path);
    System* system = StartSystem();
    // 48000 frames without a loop, so the voice is still sounding at frame 700.
    Sound* sound = SoundFromMemory(system, ConstantWav(0.5f, 48000, 48000), kModeCreateSample);
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, false, &channel));
    // Right after start the clock is 0, as the file checks below assume, so the high half is 0 and
    // the pause lands on frame 700.
    const uint64_t pause = Clock(system) + 700;
    ASSERT_EQ(kResultOK, channel->setDelay(kDelayDSPClockPause, 0, static_cast<unsigned int>(pause)));
    system->update();
    bool paused = false;
    channel->getPaused(&paused);
    EXPECT_TRUE(paused);
    unsigned int position = 0;
    channel->getPosition(&position, kTimeUnitPCM);
    // The voice stopped after exactly 700 frames of its sound.
    EXPECT_EQ(700u, position);
    system->update();
    sound->release();
    system->release();
    int channels = 0;
    const std::vector<float> left = ChannelOf(ReadWriterFile(path, channels), 2, 0);
    std::remove(path.c_str());
    // Two updates of 1024 frames each. Samples 0..699 carry sound, and from 700 on the output is
    // silent.
    ASSERT_EQ(2048u, left.size());
    EXPECT_NE(0.0f, left[699]);
    EXPECT_EQ(0.0f, left[700]);
    EXPECT_EQ(0.0f, left[2047]);
}

TEST(SoundSystemMix, ReleasingAUserStreamWaitsForItsReadCallback)
{
    ScopedOutput output("none");
    System* system = StartSystem(16, 16, 256);
    // Statics for the captureless read callback; they are atomic because the callback runs on the
    // stream thread.
    static std::atomic<int> s_Reads{0};
    static std::atomic<bool> s_Inside{false};
    CreateSoundExInfo info = {};
    info.size = sizeof(info);
    info.format = kSoundFormatPCMFloat;
    info.channelCount = 1;
    info.defaultFrequency = 48000;
    // Ten seconds of mono float at 48000 Hz (4 bytes per sample), looped, so reads keep coming
    // while the stream plays.
    info.length = 48000 * 4 * 10;
    // Marks itself busy for about 2 ms per read, widening the window in which release can meet a
    // read in progress.
    info.pcmReadCallback = [](Sound*, void*, unsigned int) -> Result {
        s_Inside = true;
        ++s_Reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        s_Inside = false;
        return kResultOK;
    };
    Sound* stream = nullptr;
    ASSERT_EQ(kResultOK, system->createSound(nullptr, kModeOpenUser | kModeCreateStream | kModeLoopNormal, &info, &stream));
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, stream, false, &channel));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Spins until a read is in progress, so the release below overlaps it.
    while (!s_Inside && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(kResultOK, stream->release());
    // release must return only after the running read has left the callback.
    EXPECT_FALSE(s_Inside.load());
    const int reads = s_Reads.load();
    // 30 ms would hold many 2 ms reads; the count must stay the same once the stream is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(reads, s_Reads.load());
    system->release();
}

TEST(SoundSystemMix, GroupGainsAudibilityFactorsAndPriorityDecideWhichVoicesAreReal)
{
    ScopedOutput output("none-nrt");
    // Two real voices, as the comment further down relies on.
    System* system = StartSystem(64, 2);
    Sound* sound = SoundFromMemory(system, ConstantWav(1.0f, 48000, 4800), kModeCreateSample | kModeLoopNormal);
    ChannelGroup* quiet = nullptr;
    ChannelGroup* dimmed = nullptr;
    system->createChannelGroup("quiet", &quiet);
    system->createChannelGroup("dimmed", &dimmed);
    // Group volume 0.1 makes its voice's audibility 0.1, the lowest of the four voices.
    quiet->setVolume(0.1f);
    // A factor of 0.2 brings its voice's audibility down to 0.2 without changing its volume.
    dimmed->setAudibilityFactor(0.2f);
    Channel* inQuiet = nullptr;
    Channel* inDimmed = nullptr;
    Channel* important = nullptr;
    Channel* ordinary = nullptr;
    system->playSound(kChannelFree, sound, false, &inQuiet);
    system->playSound(kChannelFree, sound, false, &inDimmed);
    system->playSound(kChannelFree, sound, false, &ordinary);
    system->playSound(kChannelFree, sound, false, &important);
    inQuiet->setChannelGroup(quiet);
    inDimmed->setChannelGroup(dimmed);
    // Three voices of audibility 0.2 (one through its group's factor) for
    // two real voices: the priority numbers decide, the lower wins.
    ordinary->setPriority(200);
    important->setPriority(10);
    ordinary->setVolume(0.2f);
    important->setVolume(0.2f);
    system->update();
    const struct
    {
        const char* name;
        Channel* channel;
        bool isVirtual;
    } expected[] = {{"quiet group", inQuiet, true}, {"dimmed group, priority 128", inDimmed, false}, {"priority 200", ordinary, true}, {"priority 10", important, false}};
    for (const auto& e : expected)
    {
        bool isVirtual = false;
        ASSERT_EQ(kResultOK, e.channel->isVirtual(&isVirtual));
        EXPECT_EQ(e.isVirtual, isVirtual) << e.name;
    }
    // A paused group's voices do not advance.
    unsigned int before = 0, after = 0;
    // Pausing the group must freeze its voices' positions through the next update.
    quiet->setPaused(true);
    inQuiet->getPosition(&before, kTimeUnitPCM);
    system->update();
    inQuiet->getPosition(&after, kTimeUnitPCM);
    EXPECT_EQ(before, after);
    quiet->release();
    dimmed->release();
    sound->release();
    system->release();
}

TEST(SoundSystemMix, AnAudibilityFactorWeighsInVoiceChoiceButDoesNotScaleTheSound)
{
    const std::string path = TempPath("audibility");
    {
        ScopedOutput output("wav:" + path);
        System* system = StartSystem();
        Sound* sound = SoundFromMemory(system, ConstantWav(0.5f, 48000, 4800), kModeCreateSample | kModeLoopNormal);
        ChannelGroup* dimmed = nullptr;
        system->createChannelGroup("dimmed", &dimmed);
        dimmed->setAudibilityFactor(0.25f);
        Channel* channel = nullptr;
        ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, true, &channel));
        channel->setChannelGroup(dimmed);
        channel->setPaused(false);
        system->update();
        float audibility = 0.0f;
        channel->getAudibility(&audibility);
        // The factor pulls the reported audibility under 0.5.
        EXPECT_LT(audibility, 0.5f);
        dimmed->release();
        sound->release();
        system->release();
    }
    int channels = 0;
    const std::vector<float> written = ReadWriterFile(path, channels);
    std::remove(path.c_str());
    ASSERT_EQ(2, channels);
    ASSERT_FALSE(written.empty());
    // The last frame's left sample (size - 2 in interleaved stereo) is the full 0.5 x cos(pi/4) ≈
    // 0.3536, so the factor did not scale the sound.
    EXPECT_NEAR(0.5 * std::cos(M_PI / 4.0), written[written.size() - 2], 1e-4);
}

// The count queries read sizes the writers publish: they must follow every
// change that moves, ends or releases voices and groups.
TEST(SoundSystemGroups, ChannelAndGroupCountsFollowEveryMoveEndAndRelease)
{
    ScopedOutput output("none-nrt");
    System* system = StartSystem();
    Sound* sound = SoundFromMemory(system, ConstantWav(0.25f, 48000, 1500), kModeCreateSample);
    ChannelGroup* master = nullptr;
    ChannelGroup* parent = nullptr;
    ChannelGroup* child = nullptr;
    ASSERT_EQ(kResultOK, system->getMasterChannelGroup(&master));
    ASSERT_EQ(kResultOK, system->createChannelGroup("parent", &parent));
    ASSERT_EQ(kResultOK, system->createChannelGroup("child", &child));
    // Returns (direct voices, direct child groups); a -1 survives if a query fails to write its
    // value.
    auto counts = [](ChannelGroup* group) {
        int channels = -1, groups = -1;
        EXPECT_EQ(kResultOK, group->getNumChannels(&channels));
        EXPECT_EQ(kResultOK, group->getNumGroups(&groups));
        return std::make_pair(channels, groups);
    };
    // New groups start under master, so moving child under parent lowers master's group count by
    // one.
    int masterGroups = counts(master).second;
    ASSERT_EQ(kResultOK, parent->addGroup(child));
    EXPECT_EQ(std::make_pair(0, 1), counts(parent));
    EXPECT_EQ(masterGroups - 1, counts(master).second);

    Channel* ending = nullptr;
    Channel* kept = nullptr;
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, true, &ending));
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, true, &kept));
    // Taken after both voices land in master and before any of them moves.
    const int masterChannels = counts(master).first;
    ASSERT_EQ(kResultOK, ending->setChannelGroup(child));
    ASSERT_EQ(kResultOK, kept->setChannelGroup(child));
    EXPECT_EQ(std::make_pair(2, 0), counts(child));
    EXPECT_EQ(masterChannels - 2, counts(master).first);
    // A stopped voice leaves its group's count at once, without waiting for an update.
    ASSERT_EQ(kResultOK, ending->stop());
    EXPECT_EQ(std::make_pair(1, 0), counts(child));

    // Releasing a group hands its voices and child groups to the master.
    ASSERT_EQ(kResultOK, child->release());
    EXPECT_EQ(std::make_pair(0, 0), counts(parent));
    // kept comes back to master, giving masterChannels - 2 + 1.
    EXPECT_EQ(masterChannels - 1, counts(master).first);
    int channels = 0;
    EXPECT_EQ(kResultInvalidHandle, child->getNumChannels(&channels));
    EXPECT_EQ(kResultInvalidHandle, child->getNumGroups(&channels));
    EXPECT_EQ(kResultInvalidParam, parent->getNumGroups(nullptr));

    // The lock-free audibility factor keeps its checks and clamp.
    float factor = -1.0f;
    EXPECT_EQ(kResultInvalidFloat, parent->setAudibilityFactor(NAN));
    // Negative factors are clamped to 0, while NaN is refused outright.
    EXPECT_EQ(kResultOK, parent->setAudibilityFactor(-2.0f));
    EXPECT_EQ(kResultOK, parent->getAudibilityFactor(&factor));
    EXPECT_EQ(0.0f, factor);
    EXPECT_EQ(kResultInvalidHandle, child->setAudibilityFactor(0.5f));
    parent->release();
    sound->release();
    system->release();
}

// The tree count is kept by the same writers along every group above: it
// must follow voices and whole subtrees as they move, end and are released.
TEST(SoundSystemGroups, TreeChannelCountFollowsVoicesAndMovedSubtrees)
{
    ScopedOutput output("none-nrt");
    System* system = StartSystem();
    Sound* sound = SoundFromMemory(system, ConstantWav(0.25f, 48000, 1500), kModeCreateSample);
    ChannelGroup* master = nullptr;
    ChannelGroup* top = nullptr;
    ChannelGroup* mid = nullptr;
    ChannelGroup* leaf = nullptr;
    ASSERT_EQ(kResultOK, system->getMasterChannelGroup(&master));
    ASSERT_EQ(kResultOK, system->createChannelGroup("top", &top));
    ASSERT_EQ(kResultOK, system->createChannelGroup("mid", &mid));
    ASSERT_EQ(kResultOK, system->createChannelGroup("leaf", &leaf));
    ASSERT_EQ(kResultOK, top->addGroup(mid));
    ASSERT_EQ(kResultOK, mid->addGroup(leaf));
    // Counts the voices in the group and in every group below it.
    auto inTree = [](ChannelGroup* group) {
        int channels = -1;
        EXPECT_EQ(kResultOK, group->getNumChannelsInTree(&channels));
        return channels;
    };
    // Baseline, so voices outside this case cannot disturb the numbers.
    const int masterStart = inTree(master);

    Channel* ending = nullptr;
    Channel* kept = nullptr;
    Channel* moved = nullptr;
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, true, &ending));
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, true, &kept));
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, true, &moved));
    EXPECT_EQ(masterStart + 3, inTree(master));
    ASSERT_EQ(kResultOK, ending->setChannelGroup(leaf));
    ASSERT_EQ(kResultOK, kept->setChannelGroup(leaf));
    ASSERT_EQ(kResultOK, moved->setChannelGroup(mid));
    const struct
    {
        ChannelGroup* group;
        int channels;
    } placed[] = {{leaf, 2}, {mid, 3}, {top, 3}, {master, masterStart + 3}};
    for (const auto& expect : placed)
        EXPECT_EQ(expect.channels, inTree(expect.group));

    // A voice moving between branches leaves every group above its old one.
    ASSERT_EQ(kResultOK, moved->setChannelGroup(top));
    // moved now sits directly under top: mid drops to 2 and top stays at 3.
    EXPECT_EQ(2, inTree(mid));
    EXPECT_EQ(3, inTree(top));

    // A subtree carries its voices to its new parent.
    ASSERT_EQ(kResultOK, master->addGroup(leaf));
    // leaf's two voices leave mid and top along with it, so top keeps only moved.
    EXPECT_EQ(0, inTree(mid));
    EXPECT_EQ(1, inTree(top));
    ASSERT_EQ(kResultOK, top->addGroup(leaf));
    EXPECT_EQ(3, inTree(top));

    // A voice that plays out counts until the update retires it; a stopped one at once.
    ASSERT_EQ(kResultOK, ending->setPaused(false));
    // Four blocks cover the 1500-frame sound, and the update retires the ended voice.
    for (int i = 0; i < 4; ++i)
        system->update();
    bool playing = true;
    EXPECT_EQ(kResultInvalidHandle, ending->isPlaying(&playing));
    EXPECT_EQ(2, inTree(top));
    ASSERT_EQ(kResultOK, moved->stop());
    EXPECT_EQ(1, inTree(top));

    // Releasing a group hands its voices to the master.
    ASSERT_EQ(kResultOK, leaf->release());
    EXPECT_EQ(0, inTree(top));
    // kept returns to master directly; ending and moved are gone, so master is one above its
    // baseline.
    EXPECT_EQ(masterStart + 1, inTree(master));
    int channels = 0;
    EXPECT_EQ(kResultInvalidHandle, leaf->getNumChannelsInTree(&channels));
    EXPECT_EQ(kResultInvalidParam, top->getNumChannelsInTree(nullptr));
    top->release();
    mid->release();
    sound->release();
    system->release();
}

namespace
{
// Collects every message the driver handler receives inside the child.
std::vector<std::string> s_DriverMessages;
void KeepDriverMessage(const char* message)
{
    s_DriverMessages.push_back(message);
}

// Opens the default OpenAL device as the kit's output does, with standard
// error caught and the handler set, in a child (the verbose switch is read
// per message, the libraries are quieted once per process). Empty when all
// held, else what went wrong and what reached standard error.
std::string OpenDefaultDeviceInChild(bool verbose)
{
    // Environment changes and library quieting happen only in the forked child, which hands back
    // its result string.
    return RunInForkedChild([verbose]() {
        if (verbose)
            setenv("MIRUX_AUDIO_VERBOSE", "1", 1);
        else
            unsetenv("MIRUX_AUDIO_VERBOSE");
        SetDriverMessageHandler(&KeepDriverMessage);
        char path[] = "/tmp/mirux-driver-messages-XXXXXX";
        // mkstemp replaces the X's with a unique suffix and opens the file.
        const int file = mkstemp(path);
        if (file < 0)
            return std::string("no temporary file");
        // Standard error is pointed at the temporary file for the device open and close, then
        // restored from the saved copy.
        const int saved = dup(2);
        dup2(file, 2);
        Detail::QuietDriverLibraries();
        ALCdevice* device = alcOpenDevice(nullptr);
        if (device != nullptr)
            alcCloseDevice(device);
        // Flushes first so any buffered standard-error text lands in the file before the
        // descriptor is switched back.
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::string caught;
        // Rewinds the file offset, which the writes moved to the end.
        lseek(file, 0, SEEK_SET);
        char buffer[512];
        ssize_t count;
        while ((count = read(file, buffer, sizeof(buffer))) > 0)
            caught.append(buffer, size_t(count));
        close(file);
        unlink(path);
        int alsaLines = 0;
        for (const std::string& message : s_DriverMessages)
            alsaLines += message.compare(0, 9, "ALSA lib ") == 0 ? 1 : 0;
        std::string problems;
        // ALSA text must never reach standard error; OpenAL Soft text and handler messages are
        // allowed only with verbose.
        if (caught.find("ALSA lib") != std::string::npos)
            problems += "ALSA wrote to standard error; ";
        if (!verbose && caught.find("AL lib") != std::string::npos)
            problems += "OpenAL Soft wrote to standard error; ";
        if (!verbose && !s_DriverMessages.empty())
            problems += "handled without verbose: " + s_DriverMessages[0] + "; ";
        // Without a sound card ALSA always has something to say.
        if (verbose && device == nullptr && alsaLines == 0)
            problems += "no ALSA line reached the handler; ";
        // An empty result means every check held. Otherwise the problems are followed by the
        // captured standard error.
        return problems.empty() ? problems : problems + "stderr: " + caught;
    });
}
}

TEST(SoundSystemDrivers, TheAudioLibrariesStayQuietUnlessVerboseAndThenALSASpeaksThroughTheHandler)
{
    // Both the quiet and the verbose run must report no problems.
    EXPECT_EQ("", OpenDefaultDeviceInChild(false));
    EXPECT_EQ("", OpenDefaultDeviceInChild(true));
}

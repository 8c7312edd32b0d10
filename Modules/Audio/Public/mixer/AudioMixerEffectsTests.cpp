/*
 * Checks the built-in units by calling their callbacks directly on a hand-built AudioEffectState
 * at 48000 Hz. The tests cover definition names, flags and sizes, the fader's ramp and meter
 * countdown, the ducker's settled gain and parameter bounds, and the send/receive side-chain
 * bounds. Only the last test starts a sound system, to run the ducker as a kit unit created from
 * its definition.
 */
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "Modules/Audio/Public/mixer/AudioMixerMath.h"
#include "Platform/SoundSystem/SoundSystem.h"

namespace
{
AudioEffectState MakeState(void* effectData, float* sideChain = nullptr, uint32_t sideChainLength = 0)
{
    // The state is zeroed first so flags and fields the test does not set start empty; the ducker
    // reads sampleRate.
    AudioEffectState state;
    std::memset(&state, 0, sizeof(state));
    state.sampleRate = 48000;
    state.effectData = effectData;
    state.sideChainBuffer = sideChain;
    state.sideChainLength = sideChainLength;
    return state;
}

struct MixerKit
{
    MixerKit()
    {
        setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
        SoundSystem::System_Create(&system);
        system->init(32, 0, nullptr);
        system->getMasterChannelGroup(&master);
    }
    ~MixerKit() { system->release(); }
    SoundSystem::System* system = nullptr;
    SoundSystem::ChannelGroup* master = nullptr;
};

std::vector<float> Ones(size_t count)
{
    return std::vector<float>(count, 1.0f);
}
}

TEST(MixerEffectDefinitions, NamesFlagsAndTheDuckersParameters)
{
    EXPECT_STREQ("VUFader", GetVUFaderDefinition().name);
    EXPECT_STREQ("EmbeddedFader", GetEmbeddedFaderDefinition().name);
    EXPECT_STREQ("Send", GetSendDefinition().name);
    EXPECT_EQ(0u, GetSendDefinition().flags & AudioEffectDefinition::kFlagSideChainTarget);
    EXPECT_NE(0u, GetReceiveDefinition().flags & AudioEffectDefinition::kFlagSideChainTarget);
    const AudioEffectDefinition& duck = GetDuckVolumeDefinition();
    EXPECT_STREQ("Duck Volume", duck.name);
    // 136 and 64 pin the sizes of the definition and parameter structs as sizeof gives them.
    EXPECT_EQ(136u, duck.structSize);
    EXPECT_EQ(64u, duck.parameterStructSize);
    ASSERT_EQ(7u, duck.numParameters);
    EXPECT_STREQ("Sidechain Mix", duck.parameterDefinitions[6].name);
    EXPECT_FLOAT_EQ(100.0f, duck.parameterDefinitions[6].displayScale);
    EXPECT_FLOAT_EQ(-10.0f, duck.parameterDefinitions[0].defaultValue);
    EXPECT_FLOAT_EQ(3.0f, duck.parameterDefinitions[3].displayExponent);
}

TEST(FaderProcess, PassesNearUnityAndRampsFromTheGainLastReached)
{
    MixerFaderRecord record;
    record.flags = MixerFaderRecord::kApplyGain;
    // 1.0005 is within 0.001 of unity, so the block is copied and currentGain stays at its initial
    // 0.
    record.targetGain = 1.0005f;
    AudioEffectState state = MakeState(&record);
    std::vector<float> in = {0.5f, -0.5f, 0.25f, -0.25f};
    std::vector<float> out(4, 9.0f);
    FaderProcess(&state, in.data(), out.data(), 2, 2, 2);
    EXPECT_EQ(in, out);
    EXPECT_EQ(0.0f, record.currentGain.load()) << "a new fader starts from silence";

    // The ramp starts from gain 0, not 1: frames 0..3 at 0, 1/8, 2/8, 3/8.
    record.targetGain = 0.5f;
    in = Ones(8);
    out.assign(8, 0.0f);
    FaderProcess(&state, in.data(), out.data(), 4, 2, 2);
    const float expected[8] = {0.0f, 0.0f, 0.125f, 0.125f, 0.25f, 0.25f, 0.375f, 0.375f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(expected[i], out[i]) << i;
    EXPECT_FLOAT_EQ(0.5f, record.currentGain.load());

    // In place, at rest at the target.
    FaderProcess(&state, in.data(), in.data(), 4, 2, 2);
    // Current and target are now both 0.5, so the step is 0 and every sample of the ones is halved
    // in place.
    EXPECT_FLOAT_EQ(0.5f, in[7]);

    // Without the apply bit the signal passes whatever the target.
    record.flags = 0;
    in = Ones(4);
    FaderProcess(&state, in.data(), out.data(), 2, 2, 2);
    EXPECT_FLOAT_EQ(1.0f, out[3]);
}

TEST(FaderProcess, TheLevelDetectorSmoothsThePeakAndCountsDown)
{
    MixerFaderRecord record;
    record.flags = MixerFaderRecord::kMeasureLevel;
    InitFaderMeter(record, 48000);
    // The tolerance allows for the fast exp2/log2 fit against the exact pow.
    EXPECT_NEAR(1.0 - std::pow(0.01, 1.0 / 14400.0), record.levelCoefficient, 2e-5);
    record.countdown = 100;
    AudioEffectState state = MakeState(&record);
    std::vector<float> in(2 * 64, 0.0f);
    for (size_t k = 0; k < 64; ++k)
        in[2 * k + 1] = -0.5f;
    std::vector<float> out(in.size());
    FaderProcess(&state, in.data(), out.data(), 64, 2, 2);
    // 100 - 64 leaves 36; the next 64 frames would overshoot, so the count stops at 0.
    EXPECT_EQ(36, record.countdown.load());
    FaderProcess(&state, in.data(), out.data(), 64, 2, 2);
    EXPECT_EQ(0, record.countdown.load());
    // Peak 0.5: the power grows towards 0.25.
    EXPECT_GT(record.level.load(), 0.0f);
    EXPECT_LT(record.level.load(), 0.25f);
    record.countdown = -1;
    FaderProcess(&state, in.data(), out.data(), 64, 2, 2);
    EXPECT_EQ(-1, record.countdown.load()) << "a suspended mixer stays suspended";
}

TEST(DuckVolume, SettlesOnTheKneeAndFollowsAttackAtOnceWhenItIsZero)
{
    AudioEffectState state = MakeState(nullptr);
    DuckVolumeCreate(&state);
    ASSERT_NE(nullptr, state.effectData);
    const float settings[7] = {-10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f};
    for (int k = 0; k < 7; ++k)
        DuckVolumeSetParameter(&state, k, settings[k]);
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(state.effectData);

    // A constant side chain 6 dB above the threshold (power -4 dB).
    const unsigned int frames = 512;
    std::vector<float> sideChain(2 * frames, std::pow(10.0f, -0.2f));
    state.sideChainBuffer = sideChain.data();
    state.sideChainLength = uint32_t(sideChain.size());
    std::vector<float> in = Ones(2 * frames);
    std::vector<float> out(in.size());
    // 400 blocks of 512 frames is 204800 frames, over 4 s at 48000 Hz, so the envelope and gain
    // have time to settle.
    for (int block = 0; block < 400; ++block)
        DuckVolumeProcess(&state, in.data(), out.data(), frames, 2, 2);
    float meter[2] = {0.0f, 0.0f};
    DuckVolumeGetMeter(&state, "ignored", meter, 2);
    EXPECT_NEAR(-4.0f, meter[0], 0.05f);
    // A power ratio of 10^0.6 above the threshold lies inside the 10 dB knee. y = 16 and kneeScale
    // = -0.000625 give 10^-0.16, which is -3.2 dB.
    EXPECT_NEAR(-3.2f, meter[1], 0.05f);
    // The input is all ones, so the last output sample equals the applied gain.
    EXPECT_NEAR(std::pow(10.0f, -3.2f / 20.0f), out.back(), 0.01f);

    // Index 7 and a unit without state change nothing.
    DuckVolumeSetParameter(&state, 7, 99.0f);
    DuckVolumeSetParameter(&state, -1, 99.0f);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(settings[k], duck->parameters[k]);
    AudioEffectState empty = MakeState(nullptr);
    EXPECT_EQ(0, DuckVolumeSetParameter(&empty, 0, 1.0f));

    // Attack 0 and mix 0: the envelope takes the input's own level in one frame.
    duck->envelope = 0.0f;
    DuckVolumeSetParameter(&state, DuckVolumeState::kAttackTime, 0.0f);
    DuckVolumeSetParameter(&state, DuckVolumeState::kSidechainMix, 0.0f);
    std::vector<float> loud = {0.8f, -0.9f};
    DuckVolumeProcess(&state, loud.data(), out.data(), 1, 2, 2);
    // An attack of 0 gives a coefficient of 1, and with a mix of 0 the detector is the larger
    // square of the input, 0.9² = 0.81.
    EXPECT_NEAR(0.81f, duck->envelope, 1e-6f);

    DuckVolumeRelease(&state);
    EXPECT_EQ(nullptr, state.effectData);
}

TEST(SendAndReceive, RampIntoTheSideChainAndStayInsideIt)
{
    MixerEffectRuntime send;
    send.wetLevel = 1.0f;
    std::vector<float> buffer = {0.0f, 0.0f, 0.0f, 7.0f};
    send.sideChainBuffer = buffer.data();
    send.sideChainLength = 3;
    AudioEffectState sendState = MakeState(&send);
    std::vector<float> in = Ones(4);
    std::vector<float> out(4, 0.0f);
    SendProcess(&sendState, in.data(), out.data(), 2, 2, 2);
    EXPECT_EQ(in, out) << "a send passes its input on";
    EXPECT_FLOAT_EQ(0.0f, buffer[0]);
    // The send ramps per sample: the step is 0.25 over 4 samples, from a start of 0 to a wet level
    // of 1.
    EXPECT_FLOAT_EQ(0.25f, buffer[1]);
    EXPECT_FLOAT_EQ(0.5f, buffer[2]);
    EXPECT_FLOAT_EQ(7.0f, buffer[3]) << "nothing past the buffer's length";
    EXPECT_FLOAT_EQ(1.0f, send.sendGain);

    std::vector<float> slice = {0.5f, -0.5f, 2.0f};
    AudioEffectState receiveState = MakeState(nullptr, slice.data(), 3);
    std::vector<float> mixed(4, 0.0f);
    ReceiveProcess(&receiveState, in.data(), mixed.data(), 2, 2, 2);
    // Each of the first three samples gets its side-chain value added; the fourth is past the
    // buffer.
    EXPECT_EQ((std::vector<float>{1.5f, 0.5f, 3.0f, 1.0f}), mixed);

    AudioEffectState noBuffer = MakeState(nullptr);
    ReceiveProcess(&noBuffer, in.data(), mixed.data(), 2, 2, 2);
    // Without a side-chain buffer, receive is a plain copy.
    EXPECT_EQ(in, mixed);
}

TEST(DuckVolume, AsAKitUnitItsParametersReachItsOwnStateAndReleaseFreesIt)
{
    MixerKit kit;
    AudioEffectDefinitionHolder holder(GetDuckVolumeDefinition());
    MixerEffectRuntime runtime;
    std::vector<float> sideChain(4096, 0.0f);
    // The runtime record is passed as the unit's user state, as CreateEffectUnit does, together
    // with a 4096-float side chain.
    SoundSystem::DSP* unit = holder.CreateDSP(kit.system, &runtime, sideChain.data(), uint32_t(sideChain.size()), nullptr, nullptr);
    ASSERT_NE(nullptr, unit);
    AudioEffectState* state = GetAudioEffectState(unit);
    ASSERT_NE(nullptr, state);
    ASSERT_NE(static_cast<void*>(&runtime), state->effectData) << "create replaces the runtime record with the ducking state";
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(state->effectData);
    ASSERT_NE(nullptr, duck);
    int count = 0;
    unit->getNumParameters(&count);
    EXPECT_EQ(7, count);
    // The kit's setParameter reaches DuckVolumeSetParameter with the same index.
    EXPECT_EQ(SoundSystem::kResultOK, unit->setParameter(DuckVolumeState::kKnee, 4.0f));
    EXPECT_FLOAT_EQ(4.0f, duck->parameters[DuckVolumeState::kKnee]);
    kit.master->addDSP(unit, nullptr);
    kit.system->update();
    unit->release();
}

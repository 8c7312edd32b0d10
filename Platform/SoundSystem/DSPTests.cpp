/*
 * Tests of the mixing graph: how groups and voices stack units with addDSP, what remove and
 * release do to the chain, how read callbacks are pulled once per block and what bypass and
 * inactive change, and a user unit played as a voice through the built-in low-pass filter. Most
 * tests use SoundSystemGraph, which starts a system on the "none-nrt" output with a looping
 * constant-level sample ready to play. Units come from MakeUnit; a unit reading through RecordRead
 * reports into the Probe passed as its user data. The tests expect each update on that output to
 * mix one block, moving a voice on by 1024 frames.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "Platform/SoundSystem/SoundTestSupport.h"

using namespace SoundSystem;
using namespace SoundTest;

namespace
{
// What RecordRead saw: how many reads ran, and the channel count and first input sample of the
// last one.
struct Probe
{
    int calls = 0;
    int inChannels = 0;
    float firstIn = 0.0f;
};

// Finds its Probe through the unit's user data, so several units can record side by side; that
// data must point to a Probe and the block must hold at least one frame, as in[0] is read. It
// writes nothing to out, which ReadCallbackThatLeavesItsOutputAlonePassesTheInput expects to pass
// the input through.
Result RecordRead(DSPState* state, float* in, float*, unsigned int, int inChannels, int)
{
    void* data = nullptr;
    state->instance->getUserData(&data);
    Probe* probe = static_cast<Probe*>(data);
    ++probe->calls;
    probe->inChannels = inChannels;
    probe->firstIn = in[0];
    return kResultOK;
}

// Uses inChannels for both buffers, so it relies on the output being as wide as the input; for a
// stereo block of 1024 frames it writes 2048 samples.
Result DoubleRead(DSPState*, float* in, float* out, unsigned int length, int inChannels, int)
{
    for (unsigned int i = 0; i < length * static_cast<unsigned int>(inChannels); ++i)
        out[i] = in[i] * 2.0f;
    return kResultOK;
}

// The description starts zeroed, so every callback but read stays null. snprintf cuts a long name
// to fit the field. A failed createDSP is only recorded by EXPECT_EQ, and the possibly null unit
// is still returned.
DSP* MakeUnit(System* system, DSPReadCallback read, void* userData, const char* name = "Probe")
{
    DSPDescription description = {};
    std::snprintf(description.name, sizeof(description.name), "%s", name);
    description.read = read;
    description.userData = userData;
    DSP* dsp = nullptr;
    EXPECT_EQ(kResultOK, system->createDSP(&description, &dsp));
    return dsp;
}

class SoundSystemGraph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh system, so units and groups never carry over between tests.
        m_System = StartSystem();
        m_System->getMasterChannelGroup(&m_Master);
        // The level is 1.0, which ReadCallbackThatLeavesItsOutputAlonePassesTheInput relies on to
        // expect 2.0 after a doubler.
        m_Sound = SoundFromMemory(m_System, ConstantWav(1.0f, 48000, 48000), kModeCreateSample | kModeLoopNormal);
    }
    void TearDown() override
    {
        // The sound goes before the system that made it.
        m_Sound->release();
        m_System->release();
    }

    // As a member it is set up before SetUp starts the system and is torn down only after
    // TearDown.
    ScopedOutput m_Output{"none-nrt"};
    System* m_System = nullptr;
    ChannelGroup* m_Master = nullptr;
    Sound* m_Sound = nullptr;
};
}

TEST_F(SoundSystemGraph, AddDSPPutsTheNewestUnitNearestTheGroupOutput)
{
    DSP* head = nullptr;
    // The head of an empty group is the group's own unit, which reports the name "ChannelGroup".
    m_Master->getDSPHead(&head);
    char name[32] = {};
    head->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ("ChannelGroup", name);
    DSP* first = MakeUnit(m_System, nullptr, nullptr, "First");
    DSP* second = MakeUnit(m_System, nullptr, nullptr, "Second");
    ASSERT_EQ(kResultOK, m_Master->addDSP(first, nullptr));
    ASSERT_EQ(kResultOK, m_Master->addDSP(second, nullptr));
    m_Master->getDSPHead(&head);
    // Each addDSP puts the new unit at the head, and the old head becomes its input 0.
    EXPECT_EQ(second, head);
    DSP* below = nullptr;
    second->getInput(0, &below, nullptr);
    EXPECT_EQ(first, below);
    // A unit already in a chain is refused, even by the same owner.
    EXPECT_EQ(kResultDSPInUse, m_Master->addDSP(first, nullptr));
    // Removing joins the chain again.
    ASSERT_EQ(kResultOK, second->remove());
    m_Master->getDSPHead(&head);
    EXPECT_EQ(first, head);
    // Removed or not, each unit stays alive until released.
    first->release();
    second->release();
}

// A group and a voice take units the same way: the same refusals, and the
// units outlive their owner, out of the graph and free for another one.
TEST_F(SoundSystemGraph, AddDSPOnAGroupOrAVoiceRefusesWhatItCannotTakeAndFreesItsUnitsWhenTheOwnerGoes)
{
    // Runs the same steps twice, once against a group and once against a voice; SCOPED_TRACE tags
    // failures with which one.
    for (const bool onVoice : {false, true})
    {
        SCOPED_TRACE(onVoice ? "voice" : "group");
        ChannelGroup* group = nullptr;
        ASSERT_EQ(kResultOK, m_System->createChannelGroup("owner", &group));
        Channel* channel = nullptr;
        // A group and a voice are made on both passes, so each pass ends by tearing down the one
        // it did not test.
        ASSERT_EQ(kResultOK, m_System->playSound(kChannelFree, m_Sound, false, &channel));
        auto add = [&](DSP* unit, DSPConnection** connection) {
            return onVoice ? channel->addDSP(unit, connection) : group->addDSP(unit, connection);
        };
        auto head = [&]() {
            DSP* dsp = nullptr;
            EXPECT_EQ(kResultOK, onVoice ? channel->getDSPHead(&dsp) : group->getDSPHead(&dsp));
            return dsp;
        };

        // The owner's own head unit, which addDSP must refuse to take as an added unit.
        DSP* bottom = head();
        DSP* first = MakeUnit(m_System, nullptr, nullptr, "First");
        DSP* second = MakeUnit(m_System, nullptr, nullptr, "Second");
        ASSERT_EQ(kResultOK, add(first, nullptr));
        DSPConnection* connection = nullptr;
        ASSERT_EQ(kResultOK, add(second, &connection));
        EXPECT_NE(nullptr, connection);
        EXPECT_EQ(second, head());

        EXPECT_EQ(kResultDSPInUse, add(first, nullptr));
        EXPECT_EQ(kResultInvalidParam, add(bottom, nullptr));
        DSP* gone = MakeUnit(m_System, nullptr, nullptr, "Gone");
        ASSERT_EQ(kResultOK, gone->release());
        // A released unit's handle is refused as invalid, not mistaken for a live unit.
        EXPECT_EQ(kResultInvalidHandle, add(gone, nullptr));

        // Ending the owner, by stopping the voice or releasing the group, must leave both added
        // units alive with no connections left.
        if (onVoice)
            ASSERT_EQ(kResultOK, channel->stop());
        else
            ASSERT_EQ(kResultOK, group->release());
        for (DSP* unit : {first, second})
        {
            int inputs = -1, outputs = -1;
            ASSERT_EQ(kResultOK, unit->getNumInputs(&inputs));
            ASSERT_EQ(kResultOK, unit->getNumOutputs(&outputs));
            EXPECT_EQ(0, inputs);
            EXPECT_EQ(0, outputs);
            // With no connections left, either unit can join another owner.
            EXPECT_EQ(kResultOK, m_Master->addDSP(unit, nullptr));
        }
        first->release();
        second->release();
        if (onVoice)
            group->release();
        else
            channel->stop();
    }
}

TEST_F(SoundSystemGraph, AConnectionBesideTheChainKeepsItsHeadAndAddDSPAboveIt)
{
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kResultOK, m_System->createChannelGroup("chain", &group));
    DSP* fader = nullptr;
    // The group's own unit, which sits below every unit added later.
    group->getDSPHead(&fader);
    DSP* first = MakeUnit(m_System, nullptr, nullptr, "First");
    DSP* second = MakeUnit(m_System, nullptr, nullptr, "Second");
    ASSERT_EQ(kResultOK, group->addDSP(first, nullptr));
    ASSERT_EQ(kResultOK, group->addDSP(second, nullptr));
    // A dry path: the first unit's input also summed straight into the second.
    ASSERT_EQ(kResultOK, second->addInput(fader, nullptr));
    // With a second input on the head unit, the group must still find the same head.
    DSP* head = nullptr;
    group->getDSPHead(&head);
    EXPECT_EQ(second, head);
    DSP* third = MakeUnit(m_System, nullptr, nullptr, "Third");
    ASSERT_EQ(kResultOK, group->addDSP(third, nullptr));
    group->getDSPHead(&head);
    EXPECT_EQ(third, head);
    DSP* below = nullptr;
    // The new unit links to the old head, not to the extra path beside it.
    third->getInput(0, &below, nullptr);
    EXPECT_EQ(second, below);
    // Units go before the group that held them.
    third->release();
    second->release();
    first->release();
    group->release();
}

TEST_F(SoundSystemGraph, UnitsRunOnceWithTheirInputsWidthAndBypassOrInactivePassOrSilence)
{
    Probe top, shared;
    DSP* sharedUnit = MakeUnit(m_System, &RecordRead, &shared);
    DSP* topUnit = MakeUnit(m_System, &RecordRead, &top);
    ASSERT_EQ(kResultOK, m_Master->addDSP(topUnit, nullptr));
    ChannelGroup* a = nullptr;
    ChannelGroup* b = nullptr;
    m_System->createChannelGroup("A", &a);
    m_System->createChannelGroup("B", &b);
    // One unit feeding two groups has two outputs and still runs once.
    DSP* headA = nullptr;
    DSP* headB = nullptr;
    a->getDSPHead(&headA);
    b->getDSPHead(&headB);
    ASSERT_EQ(kResultOK, headA->addInput(sharedUnit, nullptr));
    ASSERT_EQ(kResultOK, headB->addInput(sharedUnit, nullptr));
    int outputs = 0;
    sharedUnit->getNumOutputs(&outputs);
    EXPECT_EQ(2, outputs);
    // headA already takes sharedUnit as its input, and the reverse edge is refused with
    // kResultDSPConnection.
    EXPECT_EQ(kResultDSPConnection, sharedUnit->addInput(headA, nullptr));
    Channel* channel = nullptr;
    m_System->playSound(kChannelFree, m_Sound, false, &channel);
    m_System->update();
    EXPECT_EQ(1, shared.calls);
    EXPECT_EQ(1, top.calls);
    // The master mix reaches topUnit as two channels.
    EXPECT_EQ(2, top.inChannels);

    topUnit->setBypass(true);
    m_System->update();
    // A bypassed unit passes its input without its read callback running, so the count stays at 1.
    EXPECT_EQ(1, top.calls);

    // Inactive: not pulled, so the unit above sees silence; the voice below goes on.
    Probe above;
    DSP* aboveUnit = MakeUnit(m_System, &RecordRead, &above);
    topUnit->setBypass(false);
    topUnit->setActive(false);
    // aboveUnit becomes the head, directly above the inactive topUnit.
    m_Master->addDSP(aboveUnit, nullptr);
    unsigned int before = 0, after = 0;
    channel->getPosition(&before, kTimeUnitPCM);
    m_System->update();
    channel->getPosition(&after, kTimeUnitPCM);
    EXPECT_EQ(1, top.calls);
    EXPECT_EQ(0.0f, above.firstIn);
    // The voice below the inactive unit still moved on by one block of 1024 frames.
    EXPECT_EQ(before + 1024, after);
    channel->stop();
    aboveUnit->release();
    topUnit->release();
    sharedUnit->release();
    a->release();
    b->release();
}

TEST_F(SoundSystemGraph, ReadCallbackThatLeavesItsOutputAlonePassesTheInput)
{
    Probe probe;
    // A captureless lambda that leaves its output alone, at the bottom of the three units.
    DSP* idle = MakeUnit(m_System, [](DSPState*, float*, float*, unsigned int, int, int) -> Result { return kResultOK; }, nullptr);
    DSP* doubler = MakeUnit(m_System, &DoubleRead, nullptr);
    DSP* reader = MakeUnit(m_System, &RecordRead, &probe);
    m_Master->addDSP(idle, nullptr);
    m_Master->addDSP(doubler, nullptr);
    m_Master->addDSP(reader, nullptr);
    Channel* channel = nullptr;
    m_System->playSound(kChannelFree, m_Sound, false, &channel);
    // Full left pan keeps the left channel at 1.0; idle passes it on, the doubler makes it 2.0,
    // and the reader sees 2.0 as its first sample.
    channel->setPan(-1.0f);
    m_System->update();
    EXPECT_NEAR(2.0f, probe.firstIn, 1e-5);
    idle->release();
    doubler->release();
    reader->release();
}

TEST_F(SoundSystemGraph, CreateCallbackFailureGivesNoUnitAndReleaseCallsReleaseOnce)
{
    DSPDescription failing = {};
    failing.create = [](DSPState*) -> Result { return kResultUnsupported; };
    // A non-null value, so the check below shows createDSP cleared the pointer on failure.
    DSP* dsp = reinterpret_cast<DSP*>(0x10);
    EXPECT_EQ(kResultUnsupported, m_System->createDSP(&failing, &dsp));
    EXPECT_EQ(nullptr, dsp);

    // Static, because a captureless lambda can only reach state that is not on the stack.
    static int s_Releases = 0;
    DSPDescription counted = {};
    counted.release = [](DSPState*) -> Result {
        ++s_Releases;
        return kResultOK;
    };
    ASSERT_EQ(kResultOK, m_System->createDSP(&counted, &dsp));
    ASSERT_EQ(kResultOK, dsp->release());
    EXPECT_EQ(1, s_Releases);
    // The second release finds no unit and does not run the release callback again.
    EXPECT_EQ(kResultInvalidHandle, dsp->release());
    EXPECT_EQ(1, s_Releases);
}

// Runs on the real-time "none" output, so reads happen on the mixer thread at the same time as
// this test.
TEST(SoundSystemRealTime, ReleaseReturnsOnlyWhenNoCallbackOfTheUnitRuns)
{
    ScopedOutput output("none");
    System* system = StartSystem(16, 16, 256);
    static std::atomic<int> s_Calls{0};
    static std::atomic<bool> s_Inside{false};
    DSPDescription description = {};
    // Sleeps 3 ms inside each read so that release is likely to be called while a read runs.
    description.read = [](DSPState*, float*, float*, unsigned int, int, int) -> Result {
        s_Inside = true;
        ++s_Calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        s_Inside = false;
        return kResultOK;
    };
    DSP* dsp = nullptr;
    ASSERT_EQ(kResultOK, system->createDSP(&description, &dsp));
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    master->addDSP(dsp, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits up to five seconds for a read to be under way before releasing.
    while (!s_Inside && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(kResultOK, dsp->release());
    EXPECT_FALSE(s_Inside.load());
    const int calls = s_Calls.load();
    // If any read ran after release, the count would grow within these 30 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(calls, s_Calls.load());
    system->release();
}

TEST_F(SoundSystemGraph, AUnitPlayedAsAVoiceAndTheBuiltInLowPassShapesIt)
{
    // A generator of our own: a 1000 Hz sine on every channel.
    static double s_Phase = 0.0;
    // The phase grows by 2π·1000/48000 ≈ 0.1309 rad per frame, the same value written to every
    // channel; it is static, as a captureless lambda cannot keep it.
    DSP* tone = MakeUnit(m_System, [](DSPState*, float*, float* out, unsigned int length, int, int outChannels) -> Result {
        for (unsigned int i = 0; i < length; ++i)
        {
            for (int c = 0; c < outChannels; ++c)
                out[i * outChannels + c] = static_cast<float>(std::sin(s_Phase));
            s_Phase += 2.0 * M_PI * 1000.0 / 48000.0;
        }
        return kResultOK;
    }, nullptr, "Tone");
    DSP* lowPass = nullptr;
    ASSERT_EQ(kResultOK, m_System->createDSPByType(kDSPTypeLowPass, &lowPass));
    ASSERT_EQ(kResultOK, lowPass->setParameter(0, 100.0f));
    // A NaN parameter is refused with kResultInvalidFloat.
    EXPECT_EQ(kResultInvalidFloat, lowPass->setParameter(0, NAN));
    // Each of these type values is refused, and the out pointer is set to null.
    for (int type : {0, 2, 4, 99})
    {
        DSP* unknown = nullptr;
        EXPECT_EQ(kResultUnsupported, m_System->createDSPByType(static_cast<DSPType>(type), &unknown)) << type;
        EXPECT_EQ(nullptr, unknown);
    }
    static float s_Peak = 0.0f;
    // Resets the peak on each call, so s_Peak holds the loudest input sample of the last block
    // only.
    DSP* meter = MakeUnit(m_System, [](DSPState*, float* in, float*, unsigned int length, int channels, int) -> Result {
        s_Peak = 0.0f;
        for (unsigned int i = 0; i < length * static_cast<unsigned int>(channels); ++i)
            s_Peak = std::max(s_Peak, std::fabs(in[i]));
        return kResultOK;
    }, nullptr);
    m_Master->addDSP(meter, nullptr);
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOK, m_System->playDSP(kChannelFree, tone, false, &channel));
    // Three blocks so the peak is read from a block the tone has filled.
    for (int i = 0; i < 3; ++i)
        m_System->update();
    const float open = s_Peak;
    EXPECT_GT(open, 0.5f);
    // The filter goes above the meter, so the meter must be moved up to measure its output.
    m_Master->addDSP(lowPass, nullptr);
    // The meter sits above the filter only if added after it.
    meter->remove();
    m_Master->addDSP(meter, nullptr);
    for (int i = 0; i < 3; ++i)
        m_System->update();
    // With the filter in place the peak must drop below a fifth of the open peak; for an open peak
    // of 1.0 that is under 0.2.
    EXPECT_LT(s_Peak, open * 0.2f);
    channel->stop();
    meter->release();
    lowPass->release();
    tone->release();
}

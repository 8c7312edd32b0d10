/*
 * Tests drive the mixer runtime against a real kit system. The fixture starts the kit on the exact
 * non-real-time output or on the WAV writer, builds a constant from a test description, creates
 * the runtime on it and releases everything in reverse order. Most tests read runtime fields and
 * kit state directly after an update. Two tests render audio to a WAV file and measure the levels
 * written. Create must come before Update. The runtime must be destroyed while its constant and
 * the system still exist.
 */
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <unistd.h>

#include "Modules/Audio/Public/AudioPluginHostState.h"
#include "Modules/Audio/Public/mixer/AudioMixerMath.h"
#include "Modules/Audio/Public/mixer/AudioMixerTestSupport.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Platform/SoundSystem/SoundTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace SoundSystem;
using namespace SoundTest;
using MixerTest::Description;

namespace
{
// Minus infinity: the runtime's mark for an unset override, and what GetExposedValue returns for
// an index past the parameters.
const float kNone = -std::numeric_limits<float>::infinity();

// A kit system on the exact non-real-time output (or the WAV writer), a
// built constant and its runtime.
class MixerRuntimeTest : public ::testing::Test
{
protected:
    // Releases every kit object even when an ASSERT ends the test early; a second Stop after an
    // explicit one finds only nulls and does nothing.
    void TearDown() override { Stop(); }

    // Tests that need the WAV writer or another block length call this before Create. The
    // ScopedOutput is kept until Stop, which resets it only after the system is released.
    void StartKit(const std::string& output = "none-nrt", unsigned int blockLength = 1024)
    {
        m_Output.reset(new ScopedOutput(output));
        m_System = StartSystem(64, 32, blockLength);
    }

    // Starts the kit with the defaults unless the test already started it. Building runs the same
    // check the runtime relies on, so every index the runtime follows is in range.
    AudioMixerRuntime& Create(const Description& description, int startSnapshot = 0, bool suspend = false)
    {
        if (m_System == nullptr)
            StartKit();
        core::string error;
        m_Constant = MixerTest::Build(description, m_Allocator, &error);
        // A description the check refuses is a mistake in the test itself.
        if (m_Constant == nullptr)
            std::abort();
        m_Runtime = CreateAudioMixerRuntime(*m_Constant, m_System, m_Allocator, startSnapshot, suspend);
        EXPECT_NE(nullptr, m_Runtime);
        return *m_Runtime;
    }

    // The default threshold 0 never suspends, so only the suspension test ever passes a real one.
    void Update(float delta, float threshold = 0.0f) { UpdateAudioMixerRuntime(*m_Constant, *m_Runtime, m_System, delta, threshold); }

    // The order matters. The runtime is destroyed with its constant and system still alive,
    // because DestroyAudioMixerRuntime takes both. The shared sound goes before the system that
    // made it. Each pointer is nulled so a test can Stop and Create again.
    void Stop()
    {
        if (m_Runtime != nullptr)
            DestroyAudioMixerRuntime(m_Runtime, *m_Constant, m_System, m_Allocator);
        m_Runtime = nullptr;
        if (m_Constant != nullptr)
            DestroyAudioMixerConstant(m_Constant, m_Allocator);
        m_Constant = nullptr;
        if (m_Sound != nullptr)
            m_Sound->release();
        m_Sound = nullptr;
        if (m_System != nullptr)
            m_System->release();
        m_System = nullptr;
        m_Output.reset();
    }

    // A looping constant voice playing into `group`.
    Channel* PlayInto(ChannelGroup* group, float value = 0.5f)
    {
        // The sound is built on the first call and reused afterwards, so `value` only counts on
        // that first call. A test that assigns m_Sound itself picks what later calls play.
        if (m_Sound == nullptr)
            m_Sound = SoundFromMemory(m_System, ConstantWav(value, 48000, 4800), kModeCreateSample | kModeLoopNormal);
        Channel* channel = nullptr;
        // Started paused, moved into the group, then unpaused, so no block mixes the voice
        // anywhere but in `group`.
        EXPECT_EQ(kResultOK, m_System->playSound(kChannelFree, m_Sound, true, &channel));
        channel->setChannelGroup(group);
        channel->setPaused(false);
        return channel;
    }

    // The kit's own top group: the target AttachMixerOutput routes the mixer's master group to.
    ChannelGroup* Master()
    {
        ChannelGroup* master = nullptr;
        m_System->getMasterChannelGroup(&master);
        return master;
    }

    // Parameter 0 of the low-pass is what snapshot value 5 drives in FourGroups.
    float Parameter(DSP* unit, int index)
    {
        float value = 0.0f;
        EXPECT_EQ(kResultOK, unit->getParameter(index, &value, nullptr, 0));
        return value;
    }

    bool Bypassed(DSP* unit)
    {
        bool bypassed = false;
        unit->getBypass(&bypassed);
        return bypassed;
    }

    std::unique_ptr<ScopedOutput> m_Output;
    System* m_System = nullptr;
    Sound* m_Sound = nullptr;
    motion::memory::MotionAllocator m_Allocator{kMemAudio};
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
};

// Master > Music > Drums, plus Voice under Master; a low-pass on Music.
// Values: 0-3 group volumes, 4 pitch, 5 low-pass cutoff, 6 low-pass wet.
Description FourGroups()
{
    // Group fields here are name, parent index (-1 for the root), volume value and pitch value, so
    // all four groups share pitch value 4.
    Description d;
    d.groups = {{"Master", -1, 0, 4}, {"Music", 0, 1, 4}, {"Drums", 1, 2, 4}, {"Voice", 0, 3, 4}};
    // Effect fields: type, group, wet-level value, send target, a further index, bypass flag and
    // parameter values. The low-pass sits on Music, with value 6 as its wet level and value 5 as
    // its single parameter.
    d.effects = {{kDSPTypeLowPass, 1, 6, kMixerNoIndex, kMixerNoIndex, false, {5}}};
    // "Quiet" takes Master to -20 dB, Music to -10 dB and the cutoff to 1000, and leaves pitch at
    // 1.
    d.snapshots = {{"Start", {0, 0, 0, 0, 1, 5000, 0}, {}}, {"Quiet", {-20, -10, 0, 0, 1, 1000, 0}, {}}};
    // Exposed parameter 0 is bound to value 1, Music's volume.
    d.exposed = {{"MusicVolume", 1}};
    return d;
}

ChannelGroup* ParentOf(ChannelGroup* group)
{
    ChannelGroup* parent = nullptr;
    group->getParentGroup(&parent);
    return parent;
}

std::string GroupNameOf(ChannelGroup* group)
{
    char name[64] = {};
    group->getName(name, sizeof(name));
    return name;
}

// Input 0 of a unit is the unit just before it in its group's chain.
DSP* InputOf(DSP* unit)
{
    DSP* input = nullptr;
    unit->getInput(0, &input, nullptr);
    return input;
}
}

TEST_F(MixerRuntimeTest, BuildsTheGroupTreeUnderTheMuteGroupWithEachGroupsUnitsInOrder)
{
    // Effect indices in this test: 0 is the low-pass, 1 the plain unit and 2 the embedded fader,
    // all on Music.
    Description d = FourGroups();
    // Two more effects on Music after the low-pass: a plain unit and an embedded fader.
    d.effects.push_back({-1, 1});
    d.effects.push_back({kMixerEffectEmbeddedFader, 1});
    AudioMixerRuntime& runtime = Create(d);

    // The mute group is itself muted, so anything parented under it is silent.
    ASSERT_NE(nullptr, runtime.muteGroup);
    EXPECT_EQ("MuteGroup", GroupNameOf(runtime.muteGroup));
    bool muted = false;
    runtime.muteGroup->getMute(&muted);
    EXPECT_TRUE(muted);
    const char* names[4] = {"Master", "Music", "Drums", "Voice"};
    ChannelGroup* const* groups = runtime.groupChannelGroups;
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(names[g], GroupNameOf(groups[g]));
    // Before AttachMixerOutput the whole tree hangs under the mute group.
    EXPECT_EQ(runtime.muteGroup, ParentOf(groups[0])) << "silent until routed";
    EXPECT_EQ(groups[0], ParentOf(groups[1]));
    EXPECT_EQ(groups[1], ParentOf(groups[2]));
    EXPECT_EQ(groups[0], ParentOf(groups[3]));
    AttachMixerOutput(*m_Constant, runtime, Master());
    EXPECT_EQ(Master(), ParentOf(groups[0]));

    // Music's chain from its output down: embedded fader, plain unit,
    // low-pass. The embedded fader carries the gain, so Music has no VU unit.
    DSP* head = nullptr;
    // A group's DSP head is the unit nearest its output, so Music's head must be its last effect.
    ASSERT_EQ(kResultOK, groups[1]->getDSPHead(&head));
    EXPECT_EQ(nullptr, runtime.groupVUUnits[1]);
    EXPECT_EQ(runtime.effects[2].unit, head);
    // Drums has no effects, so its head is its VU unit.
    ASSERT_EQ(kResultOK, groups[2]->getDSPHead(&head));
    EXPECT_EQ(runtime.groupVUUnits[2], head);
    EXPECT_EQ(runtime.effects[1].unit, InputOf(runtime.effects[2].unit));
    EXPECT_EQ(runtime.effects[0].unit, InputOf(runtime.effects[1].unit));
    DSPType type = kDSPTypeUnknown;
    runtime.effects[1].unit->getType(&type);
    EXPECT_EQ(kDSPTypeMixer, type) << "type -1 is the plain summing unit";

    // The embedded fader carries Music's gain; its VU fader only measures.
    EXPECT_EQ(0u, runtime.vuFaders[1].flags.load() & MixerFaderRecord::kApplyGain);
    EXPECT_NE(0u, runtime.embeddedFaders[1].flags.load() & MixerFaderRecord::kApplyGain);
    EXPECT_NE(0u, runtime.vuFaders[0].flags.load() & MixerFaderRecord::kAlwaysPresent);
    // Music is skipped because it has no VU unit.
    for (int g : {0, 2, 3})
        EXPECT_FALSE(Bypassed(runtime.groupVUUnits[g])) << g;
    for (int e = 0; e < 3; ++e)
        EXPECT_FALSE(Bypassed(runtime.effects[e].unit)) << e;
}

TEST_F(MixerRuntimeTest, TheStartSnapshotReachesTheKitAtCreationAndOnlyChangedValuesArePushedLater)
{
    // Starts at snapshot 1 ("Quiet") rather than 0.
    AudioMixerRuntime& runtime = Create(FourGroups(), 1);
    DSP* lowPass = runtime.effects[0].unit;
    ASSERT_NE(nullptr, lowPass);
    EXPECT_EQ(1, runtime.currentSnapshot);
    // fromValues is filled from snapshot 0 even when the start snapshot differs.
    EXPECT_FLOAT_EQ(5000.0f, runtime.fromValues[5]) << "the from values are snapshot 0's";
    EXPECT_FLOAT_EQ(1000.0f, Parameter(lowPass, 0)) << "the kit already carries the start snapshot";
    // Master -20 dB and Music -10 dB reach their VU faders as linear target gains during creation,
    // before any update.
    EXPECT_FLOAT_EQ(DecibelsToGain(-20.0f), runtime.vuFaders[0].targetGain.load());
    EXPECT_FLOAT_EQ(DecibelsToGain(-10.0f), runtime.vuFaders[1].targetGain.load());

    // At rest nothing is pushed: a value changed behind the runtime's back stays.
    lowPass->setParameter(0, 2000.0f);
    Update(0.1f);
    EXPECT_FLOAT_EQ(2000.0f, Parameter(lowPass, 0));
    // Moving back to "Start" changes the cutoff, so the next update pushes 5000 over the 2000 set
    // behind the runtime's back.
    SetRuntimeSnapshot(runtime, 0, 0.0f);
    Update(0.1f);
    EXPECT_FLOAT_EQ(5000.0f, Parameter(lowPass, 0)) << "a changed value is pushed";
    EXPECT_FLOAT_EQ(1.0f, runtime.vuFaders[0].targetGain.load());

    // Start indices outside the snapshots are clamped.
    Stop();
    EXPECT_EQ(1, Create(FourGroups(), 7).currentSnapshot);
    Stop();
    EXPECT_EQ(0, Create(FourGroups(), -3).currentSnapshot);
}

TEST_F(MixerRuntimeTest, TransitionTypesShapeTheMoveToTheSnapshot)
{
    // Value k moves from 0 to 1 with transition type k; values 6 and 7 keep the base type.
    Description d;
    // Values 8 (volume) and 9 (pitch) are identical in both snapshots, so only values 0 to 7 move.
    d.groups = {{"Master", -1, 8, 9}};
    std::vector<float> from(10, 0.0f), to(10, 1.0f);
    from[9] = to[9] = 1.0f;
    from[8] = to[8] = 0.0f;
    d.snapshots = {{"A", from, {}}, {"B", to, {}}};
    // Entry {k, k} gives value k transition type k. Values 6 and 7 have no entry and move on the
    // base type.
    for (uint32_t k = 0; k <= 5; ++k)
        d.snapshots[1].transitions.push_back({k, k});
    AudioMixerRuntime& runtime = Create(d);

    SetRuntimeSnapshot(runtime, 1, 1.0f);
    // With duration 1 s, the deltas 0, 0.25, 0.5 and 0.5 give progress 0, 0.25, 0.75 and 1, where
    // the last 1.25 is clamped. At 0.25 the expectations fit 3t²−2t³ = 0.15625 for type 1, t² =
    // 0.0625 for type 2 and √t = 0.5 for type 3. Type 4 is already at 1, type 5 stays at 0 until
    // progress 1, and types 0, 6 and 7 are linear.
    const struct
    {
        float delta;
        float expected[8];
    } steps[] = {
        {0.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0.25f, {0.25f, 0.15625f, 0.0625f, 0.5f, 1, 0, 0.25f, 0.25f}},
        {0.5f, {0.75f, 0.84375f, 0.5625f, std::sqrt(0.75f), 1, 0, 0.75f, 0.75f}},
        {0.5f, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& step : steps)
    {
        Update(step.delta);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(step.expected[i], runtime.currentValues[i], 1e-6f) << "value " << i << " after " << step.delta;
    }
    EXPECT_FLOAT_EQ(1.0f, runtime.transitionProgress);

    // Asking again for the current snapshot changes only the speed.
    SetRuntimeSnapshot(runtime, 0, 2.0f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(0.75f, runtime.currentValues[0]) << "a quarter of the way back";
    // Asking for the same snapshot keeps progress at 0.25 and only changes the speed. The next
    // 0.25 s at a 1 s duration adds 0.25, giving 0.5; the old 2 s duration would have given 0.375.
    SetRuntimeSnapshot(runtime, 0, 1.0f);
    EXPECT_FLOAT_EQ(0.25f, runtime.transitionProgress) << "nothing restarts";
    Update(0.25f);
    EXPECT_FLOAT_EQ(0.5f, runtime.transitionProgress);
    // Duration 0 lands in one update.
    SetRuntimeSnapshot(runtime, 1, 0.0f);
    Update(0.0f);
    EXPECT_FLOAT_EQ(1.0f, runtime.currentValues[0]);
    // Out-of-range snapshots are refused.
    SetRuntimeSnapshot(runtime, 2, 0.0f);
    SetRuntimeSnapshot(runtime, -1, 0.0f);
    EXPECT_EQ(1, runtime.currentSnapshot);
}

// Each push pass runs only when one of its own values moved; a value moving
// alone, at either end of what a pass reads, must still reach the kit.
TEST_F(MixerRuntimeTest, AValueMovingAloneReachesTheKitWhicheverPassPushesIt)
{
    Description d = FourGroups();
    // Each added snapshot differs from "Start" in one value only. Value 0 is the first and value 4
    // the last value the group pass reads, value 5 is the parameter pass's and value 6 the wet
    // pass's.
    const std::vector<float> start = d.snapshots[0].values;
    const struct
    {
        const char* name;
        uint32_t value;
        float target;
    } moves[] = {{"MasterVolume", 0, -6.0f}, {"Pitch", 4, 1.5f}, {"Cutoff", 5, 800.0f}, {"Wet", 6, -80.0f}};
    for (const auto& move : moves)
    {
        std::vector<float> values = start;
        values[move.value] = move.target;
        d.snapshots.push_back({move.name, values, {}});
    }
    AudioMixerRuntime& runtime = Create(d);
    DSP* lowPass = runtime.effects[0].unit;
    ASSERT_NE(nullptr, lowPass);
    auto pitch = [&]() {
        float value = 0.0f;
        runtime.groupChannelGroups[2]->getPitch(&value);
        return value;
    };
    // Snapshots 0 and 1 are "Start" and "Quiet", so the single-value moves are at indices 2 to 5.
    for (int snapshot = 2; snapshot < 6; ++snapshot)
    {
        // Returns to "Start" first so each move begins from the same applied values.
        SetRuntimeSnapshot(runtime, 0, 0.0f);
        Update(0.0f);
        SetRuntimeSnapshot(runtime, snapshot, 0.0f);
        Update(0.0f);
        EXPECT_FLOAT_EQ(snapshot == 2 ? DecibelsToGain(-6.0f) : 1.0f, runtime.vuFaders[0].targetGain.load()) << d.snapshots[snapshot].name;
        // Pitch is read from Drums, which shares the pitch value with every group.
        EXPECT_FLOAT_EQ(snapshot == 3 ? 1.5f : 1.0f, pitch()) << d.snapshots[snapshot].name;
        EXPECT_FLOAT_EQ(snapshot == 4 ? 800.0f : 5000.0f, Parameter(lowPass, 0)) << d.snapshots[snapshot].name;
        // Only the move of the wet level to -80 dB bypasses the low-pass.
        EXPECT_EQ(snapshot == 5, Bypassed(lowPass)) << d.snapshots[snapshot].name;
    }
}

// The base move must land on exactly what `a == b ? b : a + t(b - a)` gives
// for every pair, the awkward ones included, in whole lanes and in the tail.
TEST_F(MixerRuntimeTest, TheBaseInterpolationIsExactForEveryKindOfValuePair)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The pairs cover signed zeros, infinities, NaN on either side and a pair whose difference
    // overflows. For {inf, inf} the equal branch must give inf, since inf − inf would make a + t(b
    // − a) NaN. For {-3e38, 3e38}, b − a overflows to inf and so does the result.
    const std::pair<float, float> pairs[] = {
        {-3.0f, -30.0f}, {5000.0f, 800.0f}, {0.7f, 0.7f}, {0.0f, -0.0f}, {-0.0f, 0.0f}, {-0.0f, -0.0f}, {inf, inf},
        {-inf, -inf},    {nan, nan},        {nan, 1.0f},  {1.0f, nan},  {-3e38f, 3e38f}, {1.0f, inf},
    };
    // Thirteen pairs, followed by the group's volume and pitch at indices 13 and 14.
    const uint32_t count = uint32_t(sizeof(pairs) / sizeof(pairs[0]));
    Description d;
    // The group's volume and pitch come last and stay still.
    d.groups = {{"Master", -1, count, count + 1}};
    std::vector<float> from, to;
    for (const auto& pair : pairs)
    {
        from.push_back(pair.first);
        to.push_back(pair.second);
    }
    from.insert(from.end(), {0.0f, 1.0f});
    to.insert(to.end(), {0.0f, 1.0f});
    d.snapshots = {{"From", from, {}}, {"To", to, {}}};
    AudioMixerRuntime& runtime = Create(d);

    SetRuntimeSnapshot(runtime, 1, 1.0f);
    // Progress runs 0.3, 0.6 and then 1, clamped from 1.6.
    for (const float delta : {0.3f, 0.3f, 1.0f})
    {
        Update(delta);
        const float t = runtime.transitionProgress;
        for (uint32_t i = 0; i < count; ++i)
        {
            const float a = from[i], b = to[i];
            // For {0, -0} the pair compares equal, so the expected value is -0, the target's sign.
            const float expected = a == b ? b : a + t * (b - a);
            // Compared as bit patterns: a float comparison would call every NaN unequal and 0
            // equal to -0.
            uint32_t wantBits, gotBits;
            std::memcpy(&wantBits, &expected, sizeof(wantBits));
            std::memcpy(&gotBits, &runtime.currentValues[i], sizeof(gotBits));
            EXPECT_EQ(wantBits, gotBits) << "pair " << i << " (" << a << ", " << b << ") at progress " << t;
        }
    }
}

TEST_F(MixerRuntimeTest, AnOverridePinsItsValueThroughTransitionsUntilCleared)
{
    AudioMixerRuntime& runtime = Create(FourGroups());
    // Lookup by name is case-sensitive.
    EXPECT_EQ(0, FindExposedParameter(*m_Constant, "MusicVolume"));
    EXPECT_EQ(-1, FindExposedParameter(*m_Constant, "musicvolume"));
    // With no override, the value of snapshot 0 (0 dB for Music) shows before any update.
    EXPECT_FLOAT_EQ(0.0f, GetExposedValue(runtime, 0));

    SetExposedOverride(runtime, 0, -6.0f);
    EXPECT_FLOAT_EQ(-6.0f, GetExposedValue(runtime, 0)) << "visible at once";
    EXPECT_FLOAT_EQ(1.0f, runtime.vuFaders[1].targetGain.load()) << "the kit hears it at the next update";
    Update(0.0f);
    EXPECT_FLOAT_EQ(DecibelsToGain(-6.0f), runtime.vuFaders[1].targetGain.load());
    // Over 1.5 s the transition to "Quiet" finishes, yet the override keeps value 1 at -6.
    SetRuntimeSnapshot(runtime, 1, 1.0f);
    for (int i = 0; i < 3; ++i)
    {
        Update(0.5f);
        EXPECT_FLOAT_EQ(-6.0f, runtime.currentValues[1]);
    }
    ClearExposedOverride(runtime, 0);
    EXPECT_FLOAT_EQ(-6.0f, GetExposedValue(runtime, 0)) << "the last update's value until the next";
    Update(0.0f);
    EXPECT_FLOAT_EQ(-10.0f, GetExposedValue(runtime, 0));
    SetExposedOverride(runtime, 0, 3.0f);
    // Clearing all overrides puts minus infinity back in each slot.
    ClearExposedOverrides(*m_Constant, runtime);
    EXPECT_EQ(kNone, runtime.overrides[0]);
    EXPECT_EQ(kNone, GetExposedValue(runtime, 5)) << "an index past the parameters has no value";
}

// Updates lay only the overrides that are set; the bookkeeping behind that
// must survive repeated sets and clears in any order.
TEST_F(MixerRuntimeTest, OverridesSetAndClearedInAnyOrderAllStillApply)
{
    Description d = FourGroups();
    d.exposed = {{"MasterVolume", 0}, {"MusicVolume", 1}, {"DrumsVolume", 2}, {"VoiceVolume", 3}};
    AudioMixerRuntime& runtime = Create(d);
    // Set, repeated set, repeated clear and clear of an unset slot must leave the count of set
    // overrides right, or the later overrides would be skipped.
    SetExposedOverride(runtime, 0, -1.0f);
    SetExposedOverride(runtime, 3, -4.0f);
    SetExposedOverride(runtime, 3, -5.0f);
    ClearExposedOverride(runtime, 0);
    ClearExposedOverride(runtime, 0);
    ClearExposedOverride(runtime, 1);
    // Setting minus infinity is the same as clearing, so value 2 keeps the snapshot's 0.
    SetExposedOverride(runtime, 2, kNone);
    Update(0.0f);
    // Only the second set on slot 3 counts: -5 rather than -4.
    EXPECT_FLOAT_EQ(-5.0f, runtime.currentValues[3]) << "the last override still applies after clears of others";
    EXPECT_FLOAT_EQ(0.0f, runtime.currentValues[0]);
    EXPECT_FLOAT_EQ(DecibelsToGain(-5.0f), runtime.vuFaders[3].targetGain.load());

    // After clearing all, one new override must still be laid although the count went back to zero
    // in between.
    ClearExposedOverrides(*m_Constant, runtime);
    SetExposedOverride(runtime, 2, -7.0f);
    SetRuntimeSnapshot(runtime, 1, 0.0f);
    Update(0.0f);
    EXPECT_FLOAT_EQ(-7.0f, runtime.currentValues[2]);
    EXPECT_FLOAT_EQ(0.0f, runtime.currentValues[3]) << "cleared overrides leave the snapshot's value";
    EXPECT_FLOAT_EQ(-20.0f, runtime.currentValues[0]);
}

TEST_F(MixerRuntimeTest, BypassFollowsWetLevelsFlagsAndTheDryPathKeepsFactorOne)
{
    // Values: 0 volume, 1 pitch, 2 and 3 wet levels, 4 the send level.
    Description d;
    // The last flag makes the "Fx" group bypass its effects. Fx shares Master's volume and pitch
    // values.
    d.groups = {{"Master", -1, 0, 1}, {"Fx", 0, 0, 1, false, false, true}};
    // Effect 3 sends to effect 2, the receive, and both read value 4 as their level. Effect 5 sets
    // its own bypass flag, and effect 6 is a send without a target.
    d.effects = {
        {kDSPTypeLowPass, 0, 2},
        {kDSPTypeLowPass, 0, 3, kMixerNoIndex, 0},
        {kMixerEffectReceive, 0, 4},
        {kMixerEffectSend, 0, 4, 2},
        {kDSPTypeLowPass, 1},
        {kDSPTypeLowPass, 0, kMixerNoIndex, kMixerNoIndex, kMixerNoIndex, true},
        {kMixerEffectSend, 0, 4},
    };
    d.sideChainBuffers = 1;
    // "Dry" takes the first wet level and the send level to -80 dB and keeps the second wet level
    // at -3 dB.
    d.snapshots = {{"Start", {0, 1, -6, -3, 0}, {}}, {"Dry", {0, 1, -80, -3, -80}, {}}};
    AudioMixerRuntime& runtime = Create(d);
    // Bypass from flags is set by this call; the wet levels are taken from the values.
    ApplyEffectBypassStates(*m_Constant, runtime);
    MixerEffectRuntime* e = runtime.effects;

    // The dry connection sums (1 - wet) of the input, also behind an effect that has one.
    ASSERT_NE(nullptr, e[1].dryConnection);
    float mix = 0.0f;
    e[1].wetConnection->getMix(&mix);
    // The wet connection carries the linear gain of -3 dB, about 0.708, so the dry one must carry
    // about 0.292.
    EXPECT_FLOAT_EQ(DecibelsToGain(-3.0f), mix);
    e[1].dryConnection->getMix(&mix);
    EXPECT_FLOAT_EQ(1.0f - DecibelsToGain(-3.0f), mix) << "dry factor 1, no boost from the previous effect";
    EXPECT_EQ(nullptr, e[2].dryConnection) << "receives, sends and duckers have no dry path";
    EXPECT_EQ(nullptr, e[4].dryConnection) << "nor effects without a wet level";
    EXPECT_EQ(e[2].sideChainBuffer, e[3].sideChainBuffer) << "the send feeds its target's slice";
    EXPECT_EQ(runtime.sideChainSliceLength, e[3].sideChainLength);
    EXPECT_EQ(nullptr, e[6].unit) << "a send without target gets no unit";

    EXPECT_FALSE(Bypassed(e[0].unit));
    EXPECT_TRUE(Bypassed(e[4].unit)) << "its group bypasses effects";
    EXPECT_TRUE(Bypassed(e[5].unit)) << "its own bypass flag";
    EXPECT_FALSE(Bypassed(e[3].unit));

    SetRuntimeSnapshot(runtime, 1, 0.0f);
    Update(0.0f);
    // The expected dry mix is exactly 1, not 1 − 10^-4, so at -80 dB the dry path carries the
    // whole input.
    EXPECT_TRUE(Bypassed(e[0].unit)) << "wet at -80 dB";
    EXPECT_TRUE(Bypassed(e[3].unit)) << "a send at level 0";
    EXPECT_FALSE(Bypassed(e[2].unit)) << "a receive is never bypassed by level";
    e[0].dryConnection->getMix(&mix);
    EXPECT_FLOAT_EQ(1.0f, mix);
    SetRuntimeSnapshot(runtime, 0, 0.0f);
    Update(0.0f);
    EXPECT_FALSE(Bypassed(e[0].unit));
}

TEST_F(MixerRuntimeTest, MissingUnitsAreReportedAndSkipped)
{
    Description d;
    d.groups = {{"Master", -1, 0, 0}};
    // Type 1001 is looked up among the plug-in names; 7 and 0 are built-in types that fail here.
    d.effects = {{7, 0}, {1001, 0}, {0, 0}};
    d.pluginNames = {"Echo", "Warp"};
    d.snapshots = {{"Start", {0}, {}}};
    LogCapture capture;
    AudioMixerRuntime& runtime = Create(d);
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : capture.Entries())
        messages.push_back(entry.message);
    const std::vector<std::string> expected = {
        "Could not initialise internal audio effect",
        "AudioMixer: Instantiation of DSP effect of type 7 failed. The target platform does not seem to support it.\n",
        "Audio effect Warp could not be found. Check that the project contains the correct native audio plugin libraries and that the importer settings are set up correctly.",
        "AudioMixer: Instantiation of DSP effect of type 0 failed. The target platform does not seem to support it.\n",
    };
    // One message per failure, in effect order; type 7 is preceded by the kit's own initialisation
    // message.
    EXPECT_EQ(expected, messages);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nullptr, runtime.effects[i].unit);
    // With every unit null, update, bypass and mute must still run through; the test only needs
    // them to return.
    Update(0.1f);
    ApplyEffectBypassStates(*m_Constant, runtime);
    SetMixerGroupMuted(*m_Constant, runtime, 0, true);
}

TEST_F(MixerRuntimeTest, SilencedGroupsAnswerTheMuteGroupAndPathsMatchAsSubstrings)
{
    AudioMixerRuntime& runtime = Create(FourGroups());
    // GUID 2 is Drums in FourGroups.
    EXPECT_EQ(runtime.groupChannelGroups[2], GetGroupChannelGroupByGUID(*m_Constant, runtime, MixerTest::GroupGUID(2)));
    // While a group is silenced, lookups hand out the mute group so new voices start silent.
    SetMixerGroupMuted(*m_Constant, runtime, 2, true);
    EXPECT_EQ(runtime.muteGroup, GetGroupChannelGroupByGUID(*m_Constant, runtime, MixerTest::GroupGUID(2)));
    SetMixerGroupMuted(*m_Constant, runtime, 2, false);
    EXPECT_EQ(runtime.groupChannelGroups[2], GetGroupChannelGroupByGUID(*m_Constant, runtime, MixerTest::GroupGUID(2)));
    // Only four groups exist, so GUID 9 is unknown.
    EXPECT_EQ(nullptr, GetGroupChannelGroupByGUID(*m_Constant, runtime, MixerTest::GroupGUID(9)));
    EXPECT_EQ(3, FindGroupByGUID(*m_Constant, MixerTest::GroupGUID(3)));

    // Paths are "/Master", "/Master/Music", "/Master/Music/Drums" and "/Master/Voice". "Music"
    // matches Music and Drums below it, the empty text matches every path, and "Drums/" matches
    // none because Drums has no children.
    const struct
    {
        const char* text;
        std::vector<uint32_t> groups;
    } cases[] = {
        {"Music", {1, 2}},
        {"", {0, 1, 2, 3}},
        {"/Master/V", {3}},
        {"music", {}},
        {"Drums/", {}},
    };
    for (const auto& c : cases)
    {
        // A fresh array per case, since FindGroupsByPath appends.
        dynamic_array<MiruxGUID> found(kMemTempAlloc);
        FindGroupsByPath(*m_Constant, c.text, found);
        ASSERT_EQ(c.groups.size(), found.size()) << c.text;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(0, std::memcmp(MixerTest::GroupGUID(c.groups[i]).data, found[i].data, 16)) << c.text << " " << i;
    }
}

TEST_F(MixerRuntimeTest, AnIdleMixerSuspendsAtCreationAndAPlayingChannelWakesIt)
{
    // The last argument enables suspension; nothing plays, so the master head is deactivated
    // during creation.
    AudioMixerRuntime& runtime = Create(FourGroups(), 0, true);
    AttachMixerOutput(*m_Constant, runtime, Master());
    DSP* head = nullptr;
    runtime.groupChannelGroups[0]->getDSPHead(&head);
    bool active = true;
    head->getActive(&active);
    EXPECT_FALSE(active) << "nothing plays: suspended at once";
    // A countdown of -1 is what the VU fader holds while suspended.
    EXPECT_EQ(-1, runtime.vuFaders[0].countdown.load());

    Channel* channel = PlayInto(runtime.groupChannelGroups[2]);
    // -80 dB as a power ratio is the suspension threshold.
    Update(0.02f, PowerFromDecibels(-80.0f));
    head->getActive(&active);
    EXPECT_TRUE(active) << "a channel in a group below the master wakes it";
    EXPECT_EQ(-1, runtime.vuFaders[0].countdown.load()) << "waking from suspension does not re-arm";
    Update(0.02f, PowerFromDecibels(-80.0f));
    // The first update while running arms 48000 frames.
    EXPECT_EQ(48000, runtime.vuFaders[0].countdown.load()) << "one second of frames while running";

    // Once the channel stops and a second has counted down, the level falls below the threshold.
    channel->stop();
    // 200 blocks of 1024 frames are over 200000 frames, enough for the 48000-frame countdown and
    // the level's fall.
    for (int i = 0; i < 200 && active; ++i)
    {
        m_System->update();
        Update(1024.0f / 48000.0f, PowerFromDecibels(-80.0f));
        head->getActive(&active);
    }
    EXPECT_FALSE(active);
    EXPECT_EQ(-1, runtime.vuFaders[0].countdown.load());

    // Without suspension the mixer never stops.
    Stop();
    // Without suspension the head stays active though nothing plays.
    AudioMixerRuntime& awake = Create(FourGroups(), 0, false);
    awake.groupChannelGroups[0]->getDSPHead(&head);
    head->getActive(&active);
    EXPECT_TRUE(active);
}

TEST_F(MixerRuntimeTest, AFaderTransitionFromZeroToMinusTwentyDecibelsShowsInTheWrittenLevel)
{
    // The process id keeps concurrent runs from sharing a file.
    const std::string path = std::string(::testing::TempDir()) + "mirux-mixer-fade-" + std::to_string(getpid()) + ".wav";
    const unsigned int block = 1200;
    // 1200 frames at 48000 Hz last 0.025 s, so ten updates make a quarter of the 1 s transition.
    const float blockSeconds = float(block) / 48000.0f;
    StartKit("wav:" + path, block);
    Description d;
    d.groups = {{"Master", -1, 0, 1}};
    d.snapshots = {{"Loud", {0, 1}, {}}, {"Soft", {-20, 1}, {}}};
    AudioMixerRuntime& runtime = Create(d);
    AttachMixerOutput(*m_Constant, runtime, Master());
    PlayInto(runtime.groupChannelGroups[0], 0.5f);
    // Renders one block at 0 dB before the transition starts, which shifts every block index below
    // by one.
    m_System->update();
    SetRuntimeSnapshot(runtime, 1, 1.0f);
    std::vector<float> targets;
    // Ten blocks per quarter second.
    for (int b = 1; b <= 40; ++b)
    {
        // Each runtime update is followed by one rendered block.
        Update(blockSeconds);
        m_System->update();
        if (b % 10 == 0)
            targets.push_back(runtime.vuFaders[0].targetGain.load());
    }
    int channels = 0;
    // The file is read only after Stop, once the system writing it is released.
    Stop();
    const std::vector<float> written = ReadWriterFile(path, channels);
    std::remove(path.c_str());
    ASSERT_EQ(2, channels);
    // One block before the loop plus forty, two interleaved channels each.
    ASSERT_GE(written.size(), 41u * block * 2u);
    const float expectedDb[4] = {-5.0f, -10.0f, -15.0f, -20.0f};
    // A mono voice of 0.5 centred on two channels is expected at 0.5·cos(π/4), about 0.354, per
    // channel.
    const double centre = 0.5 * std::cos(M_PI / 4.0);
    for (int q = 0; q < 4; ++q)
    {
        EXPECT_NEAR(DecibelsToGain(expectedDb[q]), targets[q], 1e-4f * DecibelsToGain(expectedDb[q])) << q;
        // The last frames of the block that ended the quarter.
        const size_t end = size_t(1 + 10 * (q + 1)) * block;
        // The last 8 frames of block 11 + 10q, all interleaved samples. For q = 0 that is frames
        // 13192 to 13199, expected at the -5 dB target of progress 0.25.
        std::vector<float> tail(written.begin() + long((end - 8) * 2), written.begin() + long(end * 2));
        EXPECT_NEAR(centre * DecibelsToGain(expectedDb[q]), Rms(tail), 0.02 * centre * DecibelsToGain(expectedDb[q])) << q;
    }
    // At 0 dB the first block passes unchanged.
    std::vector<float> first(written.begin() + long((block - 8) * 2), written.begin() + long(block * 2));
    EXPECT_NEAR(centre, Rms(first), 0.02 * centre);
}

TEST_F(MixerRuntimeTest, ADuckerKeyedBySendSettlesBelowItsThreshold)
{
    const std::string path = std::string(::testing::TempDir()) + "mirux-mixer-duck-" + std::to_string(getpid()) + ".wav";
    StartKit("wav:" + path, 512);
    // Music carries the ducker; Voice sends into it and is itself silent.
    // Values: 0 Music, 1 Voice volume, 2 pitch, 3 send level, 4-10 the
    // ducker's parameters, 11 Master volume.
    Description d;
    // Master reads volume value 11 and all groups share pitch value 2. Voice at -80 dB is silent
    // in the output; only its send keys the ducker.
    d.groups = {{"Master", -1, 11, 2}, {"Music", 0, 0, 2}, {"Voice", 0, 1, 2}};
    d.effects = {{kMixerEffectDuckVolume, 1, kMixerNoIndex, kMixerNoIndex, kMixerNoIndex, false, {4, 5, 6, 7, 8, 9, 10}},
                 {kMixerEffectSend, 2, 3, 0}};
    d.sideChainBuffers = 1;
    // The send level, value 3, is 0 dB, and the ducker's seven parameters are values 4 to 10.
    d.snapshots = {{"Start", {0, -80, 1, 0, -10, 2, 0.1f, 0.3f, 0, 10, 1, 0}, {}}};
    AudioMixerRuntime& runtime = Create(d);
    AttachMixerOutput(*m_Constant, runtime, Master());
    EXPECT_FALSE(Bypassed(runtime.effects[1].unit));
    // Assigned before PlayInto, so Music plays this full-scale sound, not the default 0.5.
    m_Sound = SoundFromMemory(m_System, ConstantWav(1.0f, 48000, 4800), kModeCreateSample | kModeLoopNormal);
    PlayInto(runtime.groupChannelGroups[1]);
    // The key: a centred mono voice at 6 dB above the threshold in power per channel.
    Sound* key = SoundFromMemory(m_System, ConstantWav(float(std::pow(10.0, -0.2) / std::cos(M_PI / 4.0)), 48000, 4800), kModeCreateSample | kModeLoopNormal);
    Channel* keyChannel = nullptr;
    m_System->playSound(kChannelFree, key, false, &keyChannel);
    keyChannel->setChannelGroup(runtime.groupChannelGroups[2]);
    // Without the audio manager's master effect the test advances the host
    // clock itself: side-chain buffers are kept only across consecutive blocks.
    AudioPluginHostState& host = GetAudioPluginHostState();
    // The host state is global: its rate is set for the loop and restored afterwards.
    const uint32_t savedRate = host.sampleRate.load();
    host.sampleRate.store(48000);
    for (int b = 0; b < 400; ++b)
    {
        Update(512.0f / 48000.0f);
        // One block of 512 frames per iteration, matching the update's delta.
        host.currentDSPClock.fetch_add(512);
        m_System->update();
    }
    host.sampleRate.store(savedRate);
    keyChannel->stop();
    key->release();
    int channels = 0;
    Stop();
    const std::vector<float> written = ReadWriterFile(path, channels);
    std::remove(path.c_str());
    ASSERT_EQ(2, channels);
    // The last block before the teardown's own update.
    const size_t last = 400u * 512u * 2u - 2u;
    ASSERT_GT(written.size(), last);
    const double music = std::cos(M_PI / 4.0);
    // Music alone would be cos(π/4) per channel, so the ratio gives the ducker's attenuation in
    // dB.
    const double level = 20.0 * std::log10(written[last] / music);
    EXPECT_NEAR(-3.2, level, 0.1);
}

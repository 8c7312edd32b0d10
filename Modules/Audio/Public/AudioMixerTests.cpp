/*
 * Tests the audio mixer through its public calls. Each test builds mixers from a MixerTest
 * description with MakeMixer, drives them with exposed parameters, snapshot transitions,
 * mixer-to-mixer routing and AudioSources, and then checks runtime values, channel-group parents
 * and the captured log. A global environment registers every class the tests create. The fixture
 * tracks each created object and destroys everything in TearDown. A settable clock lets the
 * unscaled-time test advance wall time while the game's time scale stays at zero.
 */
#include "Modules/Audio/Public/AudioMixer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/mixer/AudioMixerMath.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Public/mixer/AudioMixerTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

using namespace AudioTest;
using MixerTest::Description;
using SoundSystem::ChannelGroup;
using SoundSystem::DSP;

namespace
{
::testing::Environment* const s_AudioMixerEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager, TimeManager, EditorExtension, NamedObject, AudioMixer, AudioMixerGroup,
        AudioMixerSnapshot, Mirux::Component, GameObject, Transform, Behaviour, AudioBehaviour, AudioSource>);

// These are the wall-clock seconds that MixerTestClock returns. The unscaled-time test installs
// that function as the TimeManager clock and advances this value by hand.
double s_MixerTestNow = 0.0;

double MixerTestClock()
{
    return s_MixerTestNow;
}

// Returns the first captured entry whose message contains text, or null. The entries are copied
// into the caller's vector, so the returned pointer stays valid only while that vector lives
// unchanged.
const LogCapture::Entry* Find(const LogCapture& log, const std::string& text, std::vector<LogCapture::Entry>& entries)
{
    entries = log.Entries();
    for (const LogCapture::Entry& entry : entries)
        if (entry.message.find(text) != std::string::npos)
            return &entry;
    return nullptr;
}

// Master > Music (> Drums), Voice; values 0-3 the group volumes, 4 the pitch.
Description Groups(bool soloMusic = false, bool muteDrums = false)
{
    Description d;
    // Each entry gives the name, the parent index (-1 for the root), the group's volume value
    // index, the pitch index 4, and then the mute and solo flags. Music's solo is the sixth field
    // and Drums's mute is the fifth.
    d.groups = {{"Master", -1, 0, 4}, {"Music", 0, 1, 4, false, soloMusic}, {"Drums", 1, 2, 4, muteDrums}, {"Voice", 0, 3, 4}};
    // Music's value (index 1) is 0 dB in Start, -20 dB in Quiet and +6 dB in Loud. These are the
    // numbers the transition and start-snapshot tests check.
    d.snapshots = {{"Start", {0, 0, 0, 0, 1}, {}}, {"Quiet", {0, -20, 0, 0, 1}, {}}, {"Loud", {0, 6, 0, 0, 1}, {}}};
    // MusicVolume is exposed onto value index 1, which is Music's volume.
    d.exposed = {{"MusicVolume", 1}};
    return d;
}

class AudioMixerTest : public AudioFixture
{
protected:
    void TearDown() override
    {
        // Game objects go first, before the mixers their sources may route into.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject);
        m_GameObjects.clear();
        // Objects are destroyed in reverse creation order, so each mixer's snapshots and groups go
        // before the mixer they point at.
        for (size_t i = m_Objects.size(); i-- > 0;)
            DestroySingleObject(m_Objects[i]);
        m_Objects.clear();
        AudioFixture::TearDown();
    }

    struct Made
    {
        AudioMixer* mixer;
        std::vector<AudioMixerGroup*> groups;
        std::vector<AudioMixerSnapshot*> snapshots;
    };

    // A mixer with a group object per constant group (GUIDs as built), the
    // children lists following the parents, and a snapshot object per snapshot.
    Made MakeMixer(const Description& d, const char* name = "Mixer", bool suspend = false)
    {
        Made made;
        made.mixer = Track(NewObject<AudioMixer>());
        made.mixer->Reset();
        made.mixer->SetName(name);
        made.mixer->m_EnableSuspend = suspend;
        // Groups are built in description order. A parent must be listed before its child, because
        // the parent's object is looked up in made.groups before the child is appended.
        for (size_t g = 0; g < d.groups.size(); ++g)
        {
            AudioMixerGroup* group = Track(NewObject<AudioMixerGroup>());
            group->SetName(d.groups[g].name.c_str());
            group->m_AudioMixer = made.mixer;
            // The GUID comes from the same helper that MixerTest::Build uses, so group object g
            // matches constant group g.
            group->m_GroupID = MixerTest::GroupGUID(uint32_t(g));
            if (d.groups[g].parent >= 0)
                made.groups[size_t(d.groups[g].parent)]->m_Children.push_back(PPtr<AudioMixerGroup>(group));
            made.groups.push_back(group);
        }
        for (const MixerTest::Snapshot& s : d.snapshots)
        {
            AudioMixerSnapshot* snapshot = Track(NewObject<AudioMixerSnapshot>());
            snapshot->SetName(s.name.c_str());
            snapshot->m_AudioMixer = made.mixer;
            made.mixer->m_Snapshots.push_back(PPtr<AudioMixerSnapshot>(snapshot));
            made.snapshots.push_back(snapshot);
        }
        // The first described group becomes the master; an empty description leaves no master.
        made.mixer->m_MasterGroup = made.groups.empty() ? nullptr : made.groups[0];
        // The consistency check runs before the constant is set. The snapshot test relies on it
        // choosing the first snapshot as the start snapshot.
        made.mixer->CheckConsistency();
        // SetConstant returns false when the built data fails its check. That is reported as a
        // test failure here, and the mixer is still returned.
        EXPECT_TRUE(made.mixer->SetConstant(MixerTest::Build(d, made.mixer->GetAllocator())));
        // No runtime is built yet; the first test checks that the runtime appears only on first
        // use.
        made.mixer->AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);
        return made;
    }

    template<class T>
    T* Track(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

    AudioSource& MakeSource()
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        m_GameObjects.push_back(gameObject);
        AddComponentUnchecked(*gameObject, TypeOf<Transform>());
        AudioSource& source = *static_cast<AudioSource*>(AddComponentUnchecked(*gameObject, TypeOf<AudioSource>()));
        // Play-on-awake is turned off before activation, so the source does not start before the
        // test routes it.
        source.SetPlayOnAwake(false);
        gameObject->Activate();
        return source;
    }

    // Returns null for a null group, and the kit's answer otherwise. The tests use it to see where
    // a channel group is attached.
    static ChannelGroup* ParentOf(ChannelGroup* group)
    {
        ChannelGroup* parent = nullptr;
        if (group != nullptr)
            group->getParentGroup(&parent);
        return parent;
    }

    // Reads the active flag of the head DSP on the mixer's master channel group, which is how the
    // suspend tests see whether a mixer was woken. The mixer must have a runtime, because its
    // master channel group is dereferenced.
    static bool IsActive(AudioMixer* mixer)
    {
        DSP* head = nullptr;
        mixer->GetMasterChannelGroup()->getDSPHead(&head);
        bool active = false;
        head->getActive(&active);
        return active;
    }

    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
};
}

TEST_F(AudioMixerTest, ExposedParametersBuildTheRuntimeAndPinTheirValueUntilCleared)
{
    Made made = MakeMixer(Groups());
    AudioMixer& mixer = *made.mixer;
    EXPECT_EQ(nullptr, mixer.GetRuntime()) << "nothing is built before first use";

    ASSERT_TRUE(mixer.SetFloat("MusicVolume", -6.0f));
    ASSERT_NE(nullptr, mixer.GetRuntime());
    float value = 0.0f;
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_FLOAT_EQ(-6.0f, value) << "the override reads back at once";
    // SetFloat stores the override at once, but the kit fader keeps its starting gain of 1 until
    // the next frame.
    EXPECT_FLOAT_EQ(1.0f, mixer.GetRuntime()->vuFaders[1].targetGain.load());
    Frame();
    EXPECT_FLOAT_EQ(DecibelsToGain(-6.0f), mixer.GetRuntime()->vuFaders[1].targetGain.load()) << "and reaches the kit at the next update";

    // Music is pinned at -6 dB while a one-second transition to Quiet starts.
    mixer.TransitionToSnapshot(PPtr<AudioMixerSnapshot>(made.snapshots[1]), 1.0f);
    m_Manager->UpdateMixer(&mixer, 0.0f);
    EXPECT_FLOAT_EQ(-6.0f, mixer.GetRuntime()->currentValues[1]) << "pinned through the transition";
    ASSERT_TRUE(mixer.ClearFloat("MusicVolume"));
    // Worked example: after clearing, the value follows the transition from its pinned start. At
    // progress 0.5 it is -6 + 0.5 × (-20 - -6) = -13 dB.
    m_Manager->UpdateMixer(&mixer, 0.5f);
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_FLOAT_EQ(-13.0f, value) << "back to the transition, halfway from the pinned -6 dB to -20 dB";

    LogCapture log;
    // Exposed names are matched case-sensitively, so "musicvolume" is not found.
    EXPECT_FALSE(mixer.SetFloat("musicvolume", 1.0f));
    EXPECT_FALSE(mixer.ClearFloat("Nothing"));
    EXPECT_FALSE(mixer.GetFloat("Nothing", &value));
    // A valid name with a null output pointer fails without the missing-name warning.
    EXPECT_FALSE(mixer.GetFloat("MusicVolume", nullptr));
    std::vector<LogCapture::Entry> entries;
    const LogCapture::Entry* warning = Find(log, "Exposed name does not exist: musicvolume", entries);
    ASSERT_NE(nullptr, warning);
    EXPECT_EQ(LogType::kLogTypeWarning, warning->type);
    EXPECT_EQ(mixer.GetInstanceID(), warning->instanceID);
    // Three warnings are expected: the lowercase SetFloat, and ClearFloat and GetFloat on
    // "Nothing".
    EXPECT_EQ(3, Count(log, "Exposed name does not exist"));

    mixer.SetFloat("MusicVolume", 2.0f);
    mixer.ResetToStartSnapshot();
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    // The Start snapshot holds Music at 0 dB, so after the reset the value reads 0 even though 2
    // was set just before.
    EXPECT_FLOAT_EQ(0.0f, value) << "reset clears the overrides and returns to the start snapshot";
}

TEST_F(AudioMixerTest, SnapshotsAreFoundByObjectNameAndAnUnknownOneTransitionsToTheFirst)
{
    Made made = MakeMixer(Groups());
    AudioMixer& mixer = *made.mixer;
    EXPECT_EQ(made.snapshots[0], mixer.m_StartSnapshot.Dereference()) << "the consistency check picks the first";
    // Index 2 is Loud, so a runtime built now starts at Music's +6 dB.
    mixer.m_StartSnapshot = made.snapshots[2];
    EXPECT_EQ(2, mixer.GetStartSnapshotIndex());
    ASSERT_TRUE(mixer.EnsureRuntime());
    EXPECT_EQ(2, mixer.GetRuntime()->currentSnapshot);
    EXPECT_FLOAT_EQ(6.0f, mixer.GetRuntime()->currentValues[1]);

    // SetCurrentSnapshot jumps to Quiet without a transition; a zero-time update already shows -20
    // dB.
    mixer.SetCurrentSnapshot(PPtr<AudioMixerSnapshot>(made.snapshots[1]));
    m_Manager->UpdateMixer(&mixer, 0.0f);
    EXPECT_FLOAT_EQ(-20.0f, mixer.GetRuntime()->currentValues[1]);

    // This snapshot is not in the mixer's list, so the name lookup fails, logs once, and the mixer
    // falls back to snapshot 0.
    AudioMixerSnapshot* stray = Track(NewObject<AudioMixerSnapshot>());
    stray->SetName("Elsewhere");
    LogCapture log;
    mixer.TransitionToSnapshot(PPtr<AudioMixerSnapshot>(stray), 0.0f);
    EXPECT_EQ(1, Count(log, "Snapshot name does not exist: Elsewhere"));
    EXPECT_EQ(0, mixer.GetRuntime()->currentSnapshot);
}

TEST_F(AudioMixerTest, OneSoloedGroupLeavesOnlyItAndItsDescendantsAudible)
{
    // Drums is muted under the soloed Music: solo wins.
    Made made = MakeMixer(Groups(true, true));
    AudioMixer& mixer = *made.mixer;
    ASSERT_TRUE(mixer.EnsureRuntime());
    // With Music soloed, Master and Voice are marked silenced. Music and its child Drums stay
    // audible even though Drums is muted.
    const uint8_t expected[4] = {1, 0, 0, 1};
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(expected[g], mixer.GetRuntime()->groupSilenced[g]) << g;
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    // The master's channel group hangs under the manager's volume-controlled FX group.
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), ParentOf(runtime.groupChannelGroups[0])) << "routed to the device";
    EXPECT_EQ(runtime.groupChannelGroups[0], ParentOf(runtime.groupChannelGroups[1])) << "the soloed group still flows through the master";

    AudioSource& voice = MakeSource();
    voice.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(made.groups[3]));
    voice.SetupGroups();
    // Voice is silenced, so the source's wet group is parented to the mixer's mute group instead
    // of Voice's channel group.
    EXPECT_EQ(runtime.muteGroup, ParentOf(voice.GetWetGroup())) << "a source into a silenced group plays into the mute group";
    AudioSource& drums = MakeSource();
    drums.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(made.groups[2]));
    drums.SetupGroups();
    EXPECT_EQ(runtime.groupChannelGroups[2], ParentOf(drums.GetWetGroup()));

    // Without solo a mute silences the group and what is below it.
    Made plain = MakeMixer(Groups(false, true), "Plain");
    ASSERT_TRUE(plain.mixer->EnsureRuntime());
    // Without solo, only the muted Drums is silenced; it has no children to carry along.
    const uint8_t muted[4] = {0, 0, 1, 0};
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(muted[g], plain.mixer->GetRuntime()->groupSilenced[g]) << g;
}

TEST_F(AudioMixerTest, AMixerFeedingAnotherBuildsItFirstAndASourceWakesTheWholeChain)
{
    Made music = MakeMixer(Groups(), "Music", true);
    Made effects = MakeMixer(Groups(), "Effects", true);
    // Effects outputs into Music's group 1, so Music's runtime must exist before Effects can
    // attach to it.
    effects.mixer->m_OutputGroup = music.groups[1];

    ASSERT_TRUE(effects.mixer->EnsureRuntime());
    ASSERT_NE(nullptr, music.mixer->GetRuntime()) << "the output mixer is built first";
    EXPECT_EQ(music.mixer->GetRuntime()->groupChannelGroups[1], ParentOf(effects.mixer->GetMasterChannelGroup()));
    // Both mixers were made with suspend enabled and nothing is playing yet.
    EXPECT_FALSE(IsActive(music.mixer)) << "nothing plays: both suspend at creation";
    EXPECT_FALSE(IsActive(effects.mixer));

    AudioSource& source = MakeSource();
    source.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(effects.groups[3]));
    source.SetupGroups();
    EXPECT_EQ(effects.mixer->GetRuntime()->groupChannelGroups[3], ParentOf(source.GetWetGroup()));
    EXPECT_TRUE(IsActive(effects.mixer)) << "the source wakes its mixer";
    EXPECT_TRUE(IsActive(music.mixer)) << "and every mixer downstream";

    // Destroying the output mixer tears down the one feeding it.
    DestroySingleObject(music.mixer);
    // It is removed from tracking so TearDown does not destroy it a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), music.mixer));
    EXPECT_EQ(nullptr, effects.mixer->GetRuntime());
    LogCapture log;
    // With its output mixer gone, Effects has no runtime and reports that it is not initialized.
    EXPECT_FALSE(effects.mixer->SetFloat("MusicVolume", 0.0f));
    EXPECT_EQ(1, Count(log, "Mixer is not initialized"));
}

TEST_F(AudioMixerTest, AnOutputIntoASilencedGroupFeedsTheOtherMixersMuteGroup)
{
    Made music = MakeMixer(Groups(false, true), "Music");
    Made effects = MakeMixer(Groups(), "Effects");
    // Group 2 is Drums, which Groups(false, true) mutes, so Effects feeds Music's mute group.
    effects.mixer->m_OutputGroup = music.groups[2];
    ASSERT_TRUE(effects.mixer->EnsureRuntime());
    EXPECT_EQ(music.mixer->GetRuntime()->muteGroup, ParentOf(effects.mixer->GetMasterChannelGroup()));
}

TEST_F(AudioMixerTest, MixersFeedingEachOtherInALoopAreRoutedWakedAndUnloadedOnce)
{
    Made a = MakeMixer(Groups(), "A", true);
    Made b = MakeMixer(Groups(), "B", true);
    // Each mixer outputs into the other one's Music group, which forms a loop.
    a.mixer->m_OutputGroup = b.groups[1];
    b.mixer->m_OutputGroup = a.groups[1];
    LogCapture log;
    ASSERT_TRUE(a.mixer->EnsureRuntime());
    ASSERT_NE(nullptr, b.mixer->GetRuntime());
    // Building A builds B first. B's output leads back to A, so B is expected to warn and go to
    // the device, while A routes into B.
    EXPECT_GE(Count(log, "Invalid AudioMixerGroup output for mixer: B, routing directly to device output."), 1);
    EXPECT_EQ(0, Count(log, "Invalid AudioMixerGroup output for mixer: A"));
    EXPECT_EQ(b.mixer->GetRuntime()->groupChannelGroups[1], ParentOf(a.mixer->GetMasterChannelGroup()));
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), ParentOf(b.mixer->GetMasterChannelGroup())) << "the closing link goes to the device";

    // Waking A wakes B once even though the chain loops.
    a.mixer->WakeOutputChain();
    EXPECT_TRUE(IsActive(a.mixer));
    EXPECT_TRUE(IsActive(b.mixer));

    // Unloading A also unloads B, which depends on it, and the loop does not cause a repeated
    // teardown.
    m_Manager->UnloadMixer(a.mixer);
    EXPECT_EQ(nullptr, a.mixer->GetRuntime());
    EXPECT_EQ(nullptr, b.mixer->GetRuntime());
}

TEST_F(AudioMixerTest, AnOutputGroupWhoseMixerIsUnloadedRoutesToTheDevice)
{
    Made music = MakeMixer(Groups(), "Music");
    Made effects = MakeMixer(Groups(), "Effects");
    // Music loses its constant data, so its groups cannot serve as an output.
    music.mixer->ReleaseConstant();
    effects.mixer->m_OutputGroup = music.groups[1];
    LogCapture log;
    ASSERT_TRUE(effects.mixer->EnsureRuntime());
    EXPECT_GE(Count(log, "Invalid AudioMixerGroup output for mixer: Effects, routing directly to device output."), 1);
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), ParentOf(effects.mixer->GetMasterChannelGroup()));
}

TEST_F(AudioMixerTest, ConstantDataThatFailsItsCheckGetsNoRuntime)
{
    AudioMixer* mixer = Track(NewObject<AudioMixer>());
    mixer->Reset();
    mixer->SetName("Broken");
    Description d = Groups();
    AudioMixerConstant* constant = MixerTest::Build(d, mixer->GetAllocator());
    ASSERT_NE(nullptr, constant);
    // Drums and Voice name each other as parent. The constant check must refuse this cycle and log
    // the field name.
    constant->groups[2].parentConstantIndex = 3;
    constant->groups[3].parentConstantIndex = 2;
    LogCapture log;
    EXPECT_FALSE(mixer->SetConstant(constant));
    std::vector<LogCapture::Entry> entries;
    const LogCapture::Entry* error = Find(log, "AudioMixer Broken: Mixer constant data: parentConstantIndex", entries);
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(LogType::kLogTypeError, error->type);
    EXPECT_FALSE(mixer->SetFloat("MusicVolume", 0.0f));
    EXPECT_EQ(nullptr, mixer->GetGroupChannelGroup(MixerTest::GroupGUID(0)));
    // Two calls report this: SetFloat and GetGroupChannelGroup.
    EXPECT_EQ(2, Count(log, "Mixer is not initialized"));
    EXPECT_EQ(nullptr, mixer->GetRuntime());
}

TEST_F(AudioMixerTest, FindMatchingGroupsWalksTheGroupObjectsDepthFirst)
{
    Made made = MakeMixer(Groups());
    const struct
    {
        const char* text;
        std::vector<int> groups;
    } cases[] = {{"Music", {1, 2}}, {"", {0, 1, 2, 3}}, {"Voice", {3}}, {"Nothing", {}}};
    for (const auto& c : cases)
    {
        dynamic_array<int32_t> found(kMemTempAlloc);
        // The stale 12345 shows that the call replaces the contents of found rather than appending
        // to them.
        found.push_back(12345);
        made.mixer->FindMatchingGroups(c.text, found);
        std::vector<int32_t> expected;
        for (int g : c.groups)
            expected.push_back(made.groups[size_t(g)]->GetInstanceID());
        EXPECT_EQ(expected, std::vector<int32_t>(found.begin(), found.end())) << c.text;
    }
    // A children list that leads back up is walked once.
    made.groups[2]->m_Children.push_back(PPtr<AudioMixerGroup>(made.groups[0]));
    dynamic_array<int32_t> found(kMemTempAlloc);
    made.mixer->FindMatchingGroups("", found);
    EXPECT_EQ(4u, found.size());
}

TEST_F(AudioMixerTest, WithAudioDisabledEveryOperationAnswersNothingSilently)
{
    Made made = MakeMixer(Groups());
    m_Manager->m_DisableAudio = true;
    LogCapture log;
    float value = 0.0f;
    EXPECT_FALSE(made.mixer->EnsureRuntime());
    EXPECT_FALSE(made.mixer->SetFloat("MusicVolume", 0.0f));
    EXPECT_FALSE(made.mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(nullptr, made.mixer->GetGroupChannelGroup(MixerTest::GroupGUID(1)));
    made.mixer->TransitionToSnapshot(PPtr<AudioMixerSnapshot>(made.snapshots[1]), 1.0f);
    made.mixer->WakeOutputChain();
    m_Manager->UpdateMixer(made.mixer, 0.1f);
    // With audio disabled, none of these calls log anything.
    EXPECT_TRUE(log.Entries().empty());
    m_Manager->m_DisableAudio = false;
}

TEST_F(AudioMixerTest, TheConstantDataIsReadBackAndCheckedWithItsMixer)
{
    Made made = MakeMixer(Groups());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A write-then-read round trip must restore the constant data with its four groups, and leave
    // a copy that can set the exposed parameter.
    WriteObjectToMemory(*made.mixer, bytes, kReadWriteFromSerializedFile);
    AudioMixer* copy = Track(NewObject<AudioMixer>());
    copy->Reset();
    ReadObjectFromMemory(*copy, bytes, kReadWriteFromSerializedFile);
    ASSERT_NE(nullptr, copy->GetConstant());
    EXPECT_EQ(4u, copy->GetConstant()->groupCount);
    EXPECT_EQ(made.snapshots.size(), copy->m_Snapshots.size());
    EXPECT_TRUE(copy->SetFloat("MusicVolume", -3.0f));

    // The last word is the exposed parameter's value index: out of range, the
    // record is refused with the field named and the mixer never runs.
    ASSERT_GE(bytes.size(), 4u);
    // Only the two low bytes of that last word are overwritten, giving the out-of-range index that
    // the expected error names.
    bytes[bytes.size() - 4] = 0xE7;
    bytes[bytes.size() - 3] = 0x03;
    AudioMixer* broken = Track(NewObject<AudioMixer>());
    broken->Reset();
    LogCapture log;
    ReadObjectFromMemory(*broken, bytes, kReadWriteFromSerializedFile);
    EXPECT_EQ(1, Count(log, "exposedParameterIndices of entry 0 is 999, not below 5"));
    // The refused record leaves the mixer without a runtime, so SetFloat fails with the
    // not-initialized message.
    EXPECT_FALSE(broken->SetFloat("MusicVolume", -3.0f));
    EXPECT_EQ(1, Count(log, "Mixer is not initialized"));

    // A mixer without constant data writes an empty record of twelve zero words.
    AudioMixer* empty = Track(NewObject<AudioMixer>());
    empty->Reset();
    empty->SetName("Empty");
    dynamic_array<uint8_t> emptyBytes(kMemTempAlloc);
    WriteObjectToMemory(*empty, emptyBytes, kReadWriteFromSerializedFile);
    EXPECT_EQ(1, Count(log, "Unable to generate valid runtime data for serialization of AudioMixer: Empty."));
    ASSERT_GE(emptyBytes.size(), 48u);
    EXPECT_EQ(std::vector<uint8_t>(48, 0), std::vector<uint8_t>(emptyBytes.end() - 48, emptyBytes.end()));
}

TEST_F(AudioMixerTest, AMixerOnUnscaledTimeKeepsTransitioningWhileTimeStandsStill)
{
    // The previous clock is kept so it can be restored at the end.
    const TimeManager::ClockFunction previousClock = TimeManager::SetClockFunction(&MixerTestClock);
    s_MixerTestNow = 5.0;
    TimeManager* time = Track(NewObject<TimeManager>());
    time->Reset();
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    time->ResetTime(true);
    // Time scale 0 makes the game's delta time zero while the wall clock still advances.
    time->SetTimeScale(0.0f);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    // The clock's first frames take their nominal steps; then time stands still.
    for (double step : {0.0, 0.0, 0.1})
    {
        s_MixerTestNow += step;
        time->Update();
    }
    Made scaled = MakeMixer(Groups(), "Scaled");
    Made unscaled = MakeMixer(Groups(), "Unscaled");
    unscaled.mixer->m_UpdateMode = AudioMixer::kUpdateModeUnscaledTime;
    for (Made* made : {&scaled, &unscaled})
        made->mixer->TransitionToSnapshot(PPtr<AudioMixerSnapshot>(made->snapshots[1]), 1.0f);
    for (int i = 0; i < 2; ++i)
    {
        // Each frame advances the wall clock by 0.1 s, while the game delta stays 0.
        s_MixerTestNow += 0.1;
        time->Update();
        EXPECT_FLOAT_EQ(0.0f, time->GetDeltaTime());
        Frame();
    }
    EXPECT_FLOAT_EQ(0.0f, scaled.mixer->GetRuntime()->transitionProgress) << "the game's delta is 0";
    // Two 0.1 s wall-clock steps against a one-second transition. The check asks only for more
    // than 0.05.
    EXPECT_GT(unscaled.mixer->GetRuntime()->transitionProgress, 0.05f) << "the wall-clock delta moves on";
    // The global time manager and clock are restored so that later tests see real time.
    SetManagerInContext(ManagerContext::kTimeManager, nullptr);
    TimeManager::SetClockFunction(previousClock);
}

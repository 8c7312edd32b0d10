// The audio manager's registries and frame: scheduled starts on the mixer
// clock, the active listener, walks whose members leave, the speaker channel
// count, the plug-in name lookups and the mixer's fast power helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/GfxDevice/NativePlugins.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"

// Counts its per-frame and fixed updates; may remove itself from the list.
class CountingListener : public AudioListener
{
    MIRUX_DECLARE_OBJECT_CLASS(CountingListener, AudioListener)
public:
    using AudioListener::AudioListener;
    // Counting before leaving shows that a listener which removes itself mid-walk is still counted
    // once and that the walk goes on.
    void Update() override
    {
        ++updates;
        if (leaveOnUpdate)
            RemoveFromManager();
    }
    void FixedUpdate() override { ++fixedUpdates; }
    int updates = 0;
    int fixedUpdates = 0;
    bool leaveOnUpdate = false;
};

Type CountingListener::s_TypeRecord;

// Registers the test type under its own class ID so NewObject can create it.
void CountingListener::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<CountingListener>("CountingListener", "", 96881, kTypeNoFlags));
}

// Stands in for the physics room's rigid body: audio finds it by class ID.
class RegistryTestRigidbody : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(RegistryTestRigidbody, Mirux::Component)
public:
    using Mirux::Component::Component;
};

Type RegistryTestRigidbody::s_TypeRecord;

void RegistryTestRigidbody::RegisterClass(TypeRegistry& registry)
{
    // The name Rigidbody and class ID 54 are what audio's search matches; the component needs no
    // behaviour of its own.
    registry.RegisterType(MakeTypeDescriptor<RegistryTestRigidbody>("Rigidbody", "", 54, kTypeNoFlags));
}

namespace
{
class AudioRegistryEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Every class the tests create, including the two test types, is registered before any
        // test runs.
        RegisterClassesForTests<GameManager, GlobalGameManager, AudioManager, TimeManager, EditorExtension, Mirux::Component, GameObject, Transform, Behaviour, AudioBehaviour, AudioSource, AudioListener, CountingListener, RegistryTestRigidbody>();
    }
};
::testing::Environment* const s_AudioRegistryEnvironment = ::testing::AddGlobalTestEnvironment(new AudioRegistryEnvironment);

class AudioRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Uses the non-realtime null output, so the clock moves only when Update runs.
        setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
        m_Manager = NewObject<AudioManager>();
        m_Manager->Reset();
        SetManagerInContext(ManagerContext::kAudioManager, m_Manager);
    }
    // Sources are destroyed first, while the manager still exists. The manager is then cleaned up
    // and taken out of the context before it is destroyed.
    void TearDown() override
    {
        for (AudioSource* source : m_Sources)
            DestroySingleObject(source);
        m_Manager->MainThreadCleanup();
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        DestroySingleObject(m_Manager);
    }
    // Rate and block length are set before waking, for the manager to use when it starts.
    void Start(int rate, int block)
    {
        m_Manager->m_SampleRate = rate;
        m_Manager->m_DSPBufferSize = block;
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    AudioSource* MakeSource()
    {
        m_Sources.push_back(NewObject<AudioSource>());
        return m_Sources.back();
    }

    AudioManager* m_Manager = nullptr;
    std::vector<AudioSource*> m_Sources;
};

TEST_F(AudioRegistryTest, ScheduledStartsUseTheClockOrThePausedTicks)
{
    Start(48000, 960);
    m_Manager->Update();
    m_Manager->SetPlayerPaused(true);
    // 100 paused updates of 960 samples each give 96000 paused ticks.
    for (int i = 0; i < 100; ++i)
        m_Manager->Update();
    m_Manager->SetPlayerPaused(false);
    ASSERT_EQ(96000u, m_Manager->GetPausedTicks());

    AudioSource* delayed = MakeSource();
    AudioSource* absolute = MakeSource();
    AudioSource* now = MakeSource();
    // A negative time is a delay from now: -0.5 s at 48000 Hz is 24000 samples. A positive time is
    // absolute: 10 s is 480000 samples, plus the 96000 paused ticks. Zero starts with no scheduled
    // clock.
    m_Manager->ScheduleSource(delayed, -0.5);
    m_Manager->ScheduleSource(absolute, 10.0);
    m_Manager->ScheduleSource(now, 0.0);
    // Scheduling again moves the source instead of linking it twice.
    m_Manager->ScheduleSource(now, 0.0);
    const uint64_t clock = m_Manager->GetDSPClock();
    // This Update moves every scheduled source onto the main list in scheduling order and empties
    // the scheduled list.
    m_Manager->Update();

    EXPECT_EQ(clock + 24000u, delayed->GetScheduledStartClock());
    EXPECT_EQ(480000u + 96000u, absolute->GetScheduledStartClock());
    EXPECT_TRUE(delayed->HasScheduledStart());
    EXPECT_FALSE(now->HasScheduledStart());
    EXPECT_TRUE(m_Manager->GetScheduledSources().IsEmpty());
    std::vector<AudioSource*> order;
    for (AudioListNode<AudioSource>* node = m_Manager->GetSources().First(); node != m_Manager->GetSources().End(); node = node->Next())
        order.push_back(node->GetOwner());
    EXPECT_EQ((std::vector<AudioSource*>{delayed, absolute, now}), order);

    // Removing a source unlinks it from the manager's list.
    m_Manager->RemoveSource(absolute);
    EXPECT_FALSE(absolute->GetManagerLink().IsLinked());
}

TEST_F(AudioRegistryTest, ScheduledTimesThatAreNotFiniteOrHugeAreClamped)
{
    Start(48000, 960);
    struct Case
    {
        double time;
        bool scheduled;
    };
    // NaN and both infinities give no scheduled start. 1e300 is too large for the clock and is
    // clamped to UINT64_MAX. In every case the source still joins the manager's list.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
        {1e300, true},
    };
    for (const Case& c : cases)
    {
        AudioSource* source = MakeSource();
        m_Manager->ScheduleSource(source, c.time);
        m_Manager->Update();
        EXPECT_EQ(c.scheduled, source->HasScheduledStart()) << c.time;
        EXPECT_TRUE(source->GetManagerLink().IsLinked()) << c.time;
        if (c.time == 1e300)
        {
            EXPECT_EQ(UINT64_MAX, source->GetScheduledStartClock());
        }
    }
}

TEST_F(AudioRegistryTest, TheLastEnabledListenerIsActiveAndWalksSurviveRemoval)
{
    // Before waking no listener is active; after it, the most recently added one is.
    EXPECT_EQ(nullptr, m_Manager->GetActiveListener());
    Start(48000, 960);
    CountingListener* first = NewObject<CountingListener>();
    CountingListener* second = NewObject<CountingListener>();
    first->AddToManager();
    second->AddToManager();
    EXPECT_EQ(second, m_Manager->GetActiveListener());

    // The first listener leaves during the walk. It is still updated once, the walk reaches the
    // second, and the fixed step no longer sees the first.
    first->leaveOnUpdate = true;
    m_Manager->Update();
    m_Manager->FixedUpdate();
    EXPECT_EQ(1, first->updates);
    EXPECT_EQ(1, second->updates);
    EXPECT_EQ(0, first->fixedUpdates);
    EXPECT_EQ(1, second->fixedUpdates);

    // Re-adding makes the first active again. Removing it hands back to the second, and destroying
    // both leaves none active.
    first->AddToManager();
    EXPECT_EQ(first, m_Manager->GetActiveListener());
    first->RemoveFromManager();
    EXPECT_EQ(second, m_Manager->GetActiveListener());
    DestroySingleObject(first);
    DestroySingleObject(second);
    EXPECT_EQ(nullptr, m_Manager->GetActiveListener());
}

TEST_F(AudioRegistryTest, WithoutAKitSystemUpdatesWalkNothing)
{
    // With audio disabled there is no kit system, so the walks skip the listener and the channel
    // count falls back to 2.
    m_Manager->m_DisableAudio = true;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    CountingListener* listener = NewObject<CountingListener>();
    listener->AddToManager();
    m_Manager->Update();
    m_Manager->FixedUpdate();
    EXPECT_EQ(0, listener->updates + listener->fixedUpdates);
    EXPECT_EQ(2, m_Manager->GetSpeakerChannelCount());
    DestroySingleObject(listener);
}

TEST_F(AudioRegistryTest, SpeakerChannelCountFollowsTheActiveMode)
{
    // Indexed by the mode the kit reports as active, read back after each wake, not by the mode
    // that was requested.
    const int expected[] = {0, 1, 2, 4, 5, 6, 8, 2};
    for (int mode = 1; mode <= 7; ++mode)
    {
        m_Manager->m_DefaultSpeakerMode = mode;
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        SoundSystem::SpeakerMode active = SoundSystem::kSpeakerModeStereo;
        m_Manager->GetFMODSystem()->getSpeakerMode(&active);
        EXPECT_EQ(expected[static_cast<int>(active)], m_Manager->GetSpeakerChannelCount()) << mode;
    }
}

AudioEffectDefinition s_RegistrySpatializer;
AudioEffectDefinition* s_SpatializerList[] = {&s_RegistrySpatializer};

// Native plug-in callback that reports one definition. The list is static so it outlives the call.
int ReportSpatializer(AudioEffectDefinition*** definitions)
{
    *definitions = s_SpatializerList;
    return 1;
}

TEST_F(AudioRegistryTest, SpatializerNameIsEmptyUntilAnEffectCarriesIt)
{
    // A name is set but no plug-in carries it, so the lookups give an empty name and no plug-in,
    // and asking twice answers the same.
    m_Manager->m_SpatializerPlugin = "Ears";
    EXPECT_TRUE(m_Manager->HasSpatializerPluginName());
    EXPECT_EQ("", m_Manager->GetSpatializerPluginName());
    EXPECT_EQ("", m_Manager->GetSpatializerPluginName());
    EXPECT_EQ(nullptr, m_Manager->GetSpatializerPlugin());

    // Zeroed first, so only the sizes, channel count, spatializer flag and name are set.
    std::memset(&s_RegistrySpatializer, 0, sizeof(s_RegistrySpatializer));
    s_RegistrySpatializer.structSize = sizeof(AudioEffectDefinition);
    s_RegistrySpatializer.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    s_RegistrySpatializer.channels = 2;
    s_RegistrySpatializer.flags = AudioEffectDefinition::kFlagSpatializer;
    std::strcpy(s_RegistrySpatializer.name, "Ears");
    NativePluginEntryPoints plugin;
    plugin.audioEffectDefinitions = &ReportSpatializer;
    AddNativePlugin(plugin);
    EXPECT_EQ("Ears", m_Manager->GetSpatializerPluginName());
    ASSERT_NE(nullptr, m_Manager->GetSpatializerPlugin());
    EXPECT_STREQ("Ears", m_Manager->GetSpatializerPlugin()->GetDefinition()->name);
    // The ambisonic lookup asks for another flag: the spatializer is not a decoder.
    m_Manager->m_AmbisonicDecoderPlugin = "Ears";
    EXPECT_EQ("", m_Manager->GetAmbisonicDecoderPluginName(4));
    // Unloads the plug-in so later tests see none.
    UnloadNativePlugins();
}

TEST(AudioPowerHelpers, MatchTheMixersApproximations)
{
    // PowerFromDecibels returns 10^(dB/10): 0 dB gives 1, -80 dB gives 1e-8, and -6 dB about
    // 0.251.
    EXPECT_FLOAT_EQ(1.0f, PowerFromDecibels(0.0f));
    EXPECT_NEAR(1e-8, PowerFromDecibels(-80.0f), 2e-10);
    EXPECT_NEAR(std::pow(10.0, -6.0 / 20.0 * 2.0), PowerFromDecibels(-6.0f), 1e-3);
    // A zero or negative second argument gives 1, and so does a first argument of 1.
    EXPECT_FLOAT_EQ(1.0f, OneMinusPowComplement(0.3f, 0.0f));
    EXPECT_FLOAT_EQ(1.0f, OneMinusPowComplement(0.3f, -1.0f));
    // The fast fit's own result, about 4e-3 under the exact 0.11210.
    EXPECT_NEAR(0.108134, OneMinusPowComplement(0.3f, 3.0f), 1e-5);
    EXPECT_NEAR(1.0f, OneMinusPowComplement(1.0f, 2.0f), 1e-6);
}

// Fake clock for the time manager, so frame lengths are exact.
double s_ListenerTestNow = 0.0;

double ListenerTestClock()
{
    return s_ListenerTestNow;
}

TEST_F(AudioRegistryTest, AListenerMovedHalfAUnitInTwentyMillisecondsPushesItsVelocity)
{
    Start(48000, 960);
    s_ListenerTestNow = 10.0;
    const TimeManager::ClockFunction previousClock = TimeManager::SetClockFunction(&ListenerTestClock);
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    time->ResetTime(true);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    // Only the last step has a length: 0.02 s, which gives an inverse delta time of 50.
    for (double step : {0.0, 0.0, 0.02})
    {
        s_ListenerTestNow += step;
        time->Update();
    }
    ASSERT_NEAR(50.0f, time->GetInvDeltaTime(), 1e-3f);

    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    Transform& transform = *static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    AudioListener& listener = *static_cast<AudioListener*>(AddComponentUnchecked(*gameObject, TypeOf<AudioListener>()));
    listener.AddToManager();
    EXPECT_EQ(&listener, m_Manager->GetActiveListener());
    // Moving 0.5 units in a 20 ms frame gives 0.5 × 50 = 25 units per second along x.
    transform.SetLocalPosition(Vector3f(0.5f, 0.0f, 0.0f));
    m_Manager->Update();
    // Without a rigid body on it or above it the listener pushes each frame.
    EXPECT_EQ(2, listener.GetUpdateMode());
    EXPECT_NEAR(25.0f, listener.GetVelocity().x, 1e-3f);
    EXPECT_FLOAT_EQ(0.0f, listener.GetVelocity().y);
    EXPECT_FLOAT_EQ(0.0f, listener.GetVelocity().z);
    SoundSystem::Vector position{}, velocity{}, forward{}, up{};
    m_Manager->GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_FLOAT_EQ(0.5f, position.x);
    EXPECT_NEAR(25.0f, velocity.x, 1e-3f);
    // The kit holds the default orientation: forward +z, up +y.
    EXPECT_FLOAT_EQ(1.0f, forward.z);
    EXPECT_FLOAT_EQ(1.0f, up.y);
    // A fixed step does not push for a listener that pushes each frame.
    transform.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    m_Manager->FixedUpdate();
    EXPECT_NEAR(25.0f, listener.GetVelocity().x, 1e-3f);

    listener.RemoveFromManager();
    DestroyObjectImmediate(gameObject);
    SetManagerInContext(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);
    // Restores the previous clock so later tests keep real time.
    TimeManager::SetClockFunction(previousClock);
}

TEST_F(AudioRegistryTest, AListenerBelowARigidBodyPushesOnFixedStepsOnly)
{
    Start(48000, 960);
    GameObject* body = NewObject<GameObject>();
    body->Reset();
    Transform& bodyTransform = *static_cast<Transform*>(AddComponentUnchecked(*body, TypeOf<Transform>()));
    AddComponentUnchecked(*body, TypeOf<RegistryTestRigidbody>());
    GameObject* head = NewObject<GameObject>();
    head->Reset();
    Transform& headTransform = *static_cast<Transform*>(AddComponentUnchecked(*head, TypeOf<Transform>()));
    // The head is a child of the body, so the rigid body above it puts both objects in mode 1.
    headTransform.SetParent(&bodyTransform, Transform::kWorldPositionStays);
    AudioListener& listener = *static_cast<AudioListener*>(AddComponentUnchecked(*head, TypeOf<AudioListener>()));
    EXPECT_EQ(1, GetVelocityUpdateMode(*head));
    EXPECT_EQ(1, GetVelocityUpdateMode(*body));
    listener.AddToManager();
    headTransform.SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // In mode 1 a frame update does not push, so the kit still holds x = 0. Only the fixed step
    // pushes x = 3.
    m_Manager->Update();
    SoundSystem::Vector position{}, velocity{}, forward{}, up{};
    m_Manager->GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_FLOAT_EQ(0.0f, position.x);
    m_Manager->FixedUpdate();
    m_Manager->GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_FLOAT_EQ(3.0f, position.x);
    EXPECT_EQ(1, listener.GetUpdateMode());
    listener.RemoveFromManager();
    DestroyObjectImmediate(head);
    DestroyObjectImmediate(body);
}
}

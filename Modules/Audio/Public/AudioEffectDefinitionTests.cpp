/*
 * Tests for effect definitions and their holders, each building its own sound-kit system while a
 * global environment registers the manager classes. They check that a holder's unit exposes the
 * definition's parameters, name and effect-state header, and that a failing create gives no unit
 * while a spatializer's data starts as identity matrices. They also check when the side-chain
 * slice is cleared relative to the process callback, and that the manager keeps one holder per
 * effect name across plugin loads and unloads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioPluginHostState.h"
#include "Runtime/GfxDevice/NativePlugins.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"

using namespace SoundSystem;

namespace
{
::testing::Environment* const s_AudioEffectTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager>);

// Three parameters, the last with a null description; their units come back below as the kit's
// labels.
AudioEffectParameterDefinition s_Parameters[3] = {
    {"Gain", "dB", "Output gain", -80.0f, 20.0f, 0.0f, 1.0f, 1.0f},
    {"Mix", "%", "Wet share", 0.0f, 100.0f, 50.0f, 1.0f, 1.0f},
    {"Time", "ms", nullptr, 1.0f, 5000.0f, 250.0f, 1.0f, 1.0f},
};

// The memset leaves every callback and the parameter table null and numParameters at 0, so only
// structSize, name and flags are set; snprintf cuts a name longer than 31 characters.
AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags)
{
    AudioEffectDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    definition.structSize = sizeof(definition);
    std::snprintf(definition.name, sizeof(definition.name), "%s", name);
    definition.flags = flags;
    return definition;
}

// Two definitions share the name Echo, one per plugin, so the manager's one-holder-per-name rule
// can be checked.
AudioEffectDefinition s_Echo = MakeDefinition("Echo", 0);
AudioEffectDefinition s_EchoAgain = MakeDefinition("Echo", 0);
AudioEffectDefinition s_Spatializer = MakeDefinition("Spatial", AudioEffectDefinition::kFlagSpatializer);
AudioEffectDefinition* s_First[] = {&s_Echo, &s_Spatializer};
AudioEffectDefinition* s_Second[] = {&s_EchoAgain};

// Entry points in the shape the manager calls: each hands out a static array and returns its
// length.
int FirstPlugin(AudioEffectDefinition*** definitions)
{
    *definitions = s_First;
    return 2;
}

int SecondPlugin(AudioEffectDefinition*** definitions)
{
    *definitions = s_Second;
    return 1;
}

// Records, per process call, whether the side-chain buffer had been cleared
// already, then fills it again as a sender would.
int s_ProcessCalls = 0;
bool s_SawClearedBuffer = false;
// Only float 0 of the slice is checked; the copy passes length frames of inChannels floats each
// through unchanged.
int SideChainProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    ++s_ProcessCalls;
    s_SawClearedBuffer = state->sideChainBuffer[0] == 0.0f;
    std::memcpy(out, in, sizeof(float) * length * inChannels);
    return 0;
}

// One kit system per test with 32 channels, released at the end of the test; the output variable
// is set before System_Create and init run.
struct KitSystem
{
    KitSystem()
    {
        setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
        System_Create(&system);
        system->init(32, 0, nullptr);
        system->getMasterChannelGroup(&master);
    }
    ~KitSystem() { system->release(); }
    System* system = nullptr;
    ChannelGroup* master = nullptr;
};
}

// A unit reports the definition's parameter count, names, units as labels, ranges and, before any
// set, the defaults; getInfo gives the definition's name, and its state holds the 80-byte size an
// effect sees, a fixed host API version and the shared host record.
TEST(AudioEffectDefinitions, TheKitDescriptionCarriesTheParametersOfTheDefinition)
{
    AudioEffectDefinition definition = MakeDefinition("Delay", 0);
    definition.numParameters = 3;
    definition.parameterDefinitions = s_Parameters;
    AudioEffectDefinitionHolder holder(definition);
    KitSystem kit;
    DSP* dsp = holder.CreateDSP(kit.system, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    int count = 0;
    dsp->getNumParameters(&count);
    ASSERT_EQ(3, count);
    const char* units[] = {"dB", "%", "ms"};
    for (int i = 0; i < 3; ++i)
    {
        char name[16], label[16], description[32];
        float min = 0, max = 0, value = 0;
        dsp->getParameterInfo(i, name, label, description, sizeof(description), &min, &max);
        EXPECT_STREQ(s_Parameters[i].name, name);
        EXPECT_STREQ(units[i], label);
        EXPECT_EQ(s_Parameters[i].min, min);
        EXPECT_EQ(s_Parameters[i].max, max);
        dsp->getParameter(i, &value, nullptr, 0);
        EXPECT_EQ(s_Parameters[i].defaultValue, value);
    }
    char info[32];
    dsp->getInfo(info, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ("Delay", info);
    AudioEffectState* state = GetAudioEffectState(dsp);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(80u, state->structSize);
    EXPECT_EQ(0x10400u, state->hostAPIVersion);
    EXPECT_EQ(&GetAudioPluginHostState(), state->hostState);
    dsp->release();
}

TEST(AudioEffectDefinitions, FailingCreateGivesNoUnitAndSpatializersStartWithIdentityMatrices)
{
    KitSystem kit;
    AudioEffectDefinition failing = MakeDefinition("Broken", 0);
    // Any nonzero result from create makes CreateDSP return null.
    failing.create = [](AudioEffectState*) { return 1; };
    AudioEffectDefinitionHolder broken(failing);
    EXPECT_EQ(nullptr, broken.CreateDSP(kit.system, nullptr, nullptr, 0, nullptr, nullptr));

    // s_Spatializer has no create callback, and the unit is still made.
    AudioEffectDefinitionHolder spatializer(s_Spatializer);
    AudioSpatializerData* data = nullptr;
    DSP* dsp = spatializer.CreateDSP(kit.system, nullptr, nullptr, 0, nullptr, &data);
    ASSERT_NE(nullptr, dsp);
    ASSERT_NE(nullptr, data);
    for (int i = 0; i < 16; ++i)
    {
        // In a 4x4 matrix stored as 16 floats, indices 0, 5, 10 and 15 (i % 5 == 0) form the
        // diagonal.
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, data->listenerMatrix[i]);
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, data->sourceMatrix[i]);
    }
    dsp->release();
}

TEST(AudioEffectDefinitions, SideChainIsClearedAfterConsecutiveBlocksBeforeAfterAJumpAndNeverPastItsSlice)
{
    KitSystem kit;
    AudioEffectDefinition definition = MakeDefinition("Ducker", AudioEffectDefinition::kFlagSideChainTarget);
    definition.process = &SideChainProcess;
    AudioEffectDefinitionHolder holder(definition);
    // The slice is 10 floats, far less than a block of two channels; the
    // guard after it must survive.
    float buffer[12];
    std::fill(buffer, buffer + 12, 7.0f);
    DSP* dsp = holder.CreateDSP(kit.system, nullptr, buffer, 10, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    kit.master->addDSP(dsp, nullptr);
    AudioPluginHostState& host = GetAudioPluginHostState();

    // The previous clock starts at 0, so 5000 counts as a jump and the slice is cleared before
    // process runs.
    host.currentDSPClock = 5000;
    kit.system->update();
    EXPECT_TRUE(s_SawClearedBuffer) << "first block: a jump from 0";
    std::fill(buffer, buffer + 10, 7.0f);
    // 1024 past the last clock counts as consecutive: process sees the refilled 7s, then floats 0
    // to 9 are zeroed after it, leaving the guard at 10 and 11.
    host.currentDSPClock = 5000 + 1024;
    kit.system->update();
    EXPECT_FALSE(s_SawClearedBuffer) << "consecutive: cleared after the call";
    EXPECT_EQ(0.0f, buffer[0]);
    EXPECT_EQ(0.0f, buffer[9]);
    EXPECT_EQ(7.0f, buffer[10]);
    EXPECT_EQ(7.0f, buffer[11]);
    std::fill(buffer, buffer + 10, 7.0f);
    // Ten blocks past the start is a jump again, so clearing happens before the call.
    host.currentDSPClock = 5000 + 10 * 1024;
    kit.system->update();
    EXPECT_TRUE(s_SawClearedBuffer) << "after a jump: cleared before the call";
    // One process call per update, three updates in all.
    EXPECT_EQ(3, s_ProcessCalls);
    dsp->release();
}

// Before any plugin the list is empty and the array is null, with 1024 slots already reserved.
TEST(AudioEffectDefinitions, TheManagersListHasOneHolderPerNameAndDropsVanishedOnes)
{
    setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
    AudioManager* manager = NewObject<AudioManager>();
    manager->Reset();
    int count = 0;
    EXPECT_EQ(nullptr, manager->GetAudioEffectDefinitions(count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(1024u, manager->GetEffectDefinitionArray().capacity());

    NativePluginEntryPoints plugin;
    plugin.audioEffectDefinitions = &FirstPlugin;
    AddNativePlugin(plugin);
    // A plugin without an effect entry point adds no holder.
    AddNativePlugin(NativePluginEntryPoints());
    plugin.audioEffectDefinitions = &SecondPlugin;
    // The second plugin's Echo has a name already held, so the count stays 2.
    AddNativePlugin(plugin);
    AudioEffectDefinitionHolder** holders = manager->GetAudioEffectDefinitions(count);
    ASSERT_EQ(2, count);
    EXPECT_STREQ("Echo", holders[0]->GetDefinition()->name);
    EXPECT_STREQ("Spatial", holders[1]->GetDefinition()->name);
    dynamic_array<AudioEffectDefinitionHolder*> spatializers(kMemTempAlloc);
    manager->GetAudioEffectDefinitionsWithFlags(spatializers, AudioEffectDefinition::kFlagSpatializer);
    ASSERT_EQ(1u, spatializers.size());
    EXPECT_STREQ("Spatial", spatializers[0]->GetDefinition()->name);

    // After the unload only the second plugin returns; Spatial has no source any more and its
    // holder is dropped.
    UnloadNativePlugins();
    AddNativePlugin(plugin);
    holders = manager->GetAudioEffectDefinitions(count);
    ASSERT_EQ(1, count);
    EXPECT_STREQ("Echo", holders[0]->GetDefinition()->name);
    UnloadNativePlugins();
    manager->MainThreadCleanup();
    DestroySingleObject(manager);
}

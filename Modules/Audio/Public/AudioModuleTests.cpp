/*
 * Tests the audio module against its audio manager and the player registry. With no manager, every
 * query answers 0, false or null, and audio counts as disabled. With a manager on the non-realtime
 * null output, the queries read the rate, block length and driver count once it is awake.
 * Registered players are walked for quit, update and scene unload. The registrar adds one create,
 * one register and one destroy callback; create publishes the module and its three loop steps, and
 * destroy withdraws them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioPlayerRegistry.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Misc/ModuleCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
::testing::Environment* const s_AudioModuleTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager>);

// Records each call in order so a test can compare the whole sequence as one string. The notify
// calls are not overridden and leave no trace.
struct RecordingPlayer : public AudioPlayer
{
    std::string trace;
    void BeginQuit() override { trace += "begin "; }
    void Stop(int mode) override { trace += "stop" + std::to_string(mode) + " "; }
    void EndQuit() override { trace += "end "; }
    void Update() override { trace += "update "; }
    void OnScenesUnloading() override { trace += "unloading "; }
};
}

TEST(AudioModule, WithoutAManagerEveryQueryAnswersNeutrally)
{
    AudioModule module;
    // Without a manager in the context, each call must simply return and each query give its
    // neutral value.
    module.SetPlayerPaused(true);
    module.SetPause(true);
    module.Update();
    module.FixedUpdate();
    module.AwakeManager(0);
    EXPECT_EQ(0u, module.GetDSPClock());
    EXPECT_EQ(0, module.GetOutputSampleRate());
    EXPECT_EQ(0, module.GetDSPBufferSize());
    EXPECT_EQ(0, module.GetNumDrivers());
    EXPECT_TRUE(module.IsAudioDisabled());
    EXPECT_FALSE(module.SetOutputDriver(nullptr));
    module.SetInputDeviceID(nullptr);
    module.DestroyAudioCustomFilter(nullptr);
    // Without a manager, no clip is made even for a well-formed stream URL.
    EXPECT_EQ(nullptr, module.CreateAudioClipForStream(nullptr, "http://127.0.0.1/a.ogg", true, false, 0));
}

TEST(AudioModule, NonMPEGExtensionsAreKnownTypesOtherThanMPEG)
{
    const struct
    {
        const char* name;
        bool expected;
    } cases[] = {{"ogg", true}, {"WAV", true}, {"xm", true}, {"It", true}, {"MP3", false}, {"mp2", false}, {"mpeg", false}, {"", false}};
    AudioModule module;
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, module.IsNonMPEGAudioExtension(c.name)) << c.name;
}

TEST(AudioModule, ManagerOperationsForwardAndTheQueriesReadTheKit)
{
    // Selects the non-realtime null output, for which the test expects 48000 Hz, 1024-sample
    // blocks and one driver once the manager is awake.
    setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
    AudioManager* manager = NewObject<AudioManager>();
    manager->Reset();
    SetManagerInContext(ManagerContext::kAudioManager, manager);
    AudioModule module;
    // Before AwakeManager the queries still answer 0, yet audio does not count as disabled.
    EXPECT_EQ(0, module.GetOutputSampleRate());
    EXPECT_EQ(0, module.GetDSPBufferSize());
    EXPECT_EQ(0u, module.GetDSPClock());
    EXPECT_EQ(0, module.GetNumDrivers());
    EXPECT_FALSE(module.IsAudioDisabled());
    module.AwakeManager(kDefaultAwakeFromLoad);
    EXPECT_EQ(48000, module.GetOutputSampleRate());
    EXPECT_EQ(1024, module.GetDSPBufferSize());
    EXPECT_EQ(1, module.GetNumDrivers());
    module.Update();
    // One Update advances the clock by exactly one block, from 0 to 1024.
    EXPECT_EQ(1024u, module.GetDSPClock());
    // The two pause states are separate: SetPlayerPaused is read by IsPaused(true) and SetPause by
    // IsPaused(false).
    module.SetPlayerPaused(true);
    EXPECT_TRUE(manager->IsPaused(true));
    module.SetPlayerPaused(false);
    module.SetPause(true);
    EXPECT_TRUE(manager->IsPaused(false));
    EXPECT_FALSE(manager->IsPaused(true));
    EXPECT_EQ(SoundSystem::kResultOK, module.SetDSPBypass(manager->GetMasterDSP(), true));
    bool bypass = false;
    manager->GetMasterDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    manager->m_DisableAudio = true;
    EXPECT_TRUE(module.IsAudioDisabled());
    // Cleans up before destroying; after destruction the context no longer returns the manager.
    manager->MainThreadCleanup();
    DestroySingleObject(manager);
    EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kAudioManager));
}

TEST(AudioModule, PlayersAreWalkedForQuitUpdateAndSceneUnload)
{
    AudioModule module;
    // With no player registered, both walks do nothing.
    module.StopPlayers();
    module.UpdatePlayers();
    RecordingPlayer active, idle;
    // Only the active player with its frame flag set is updated, and the update clears the flag.
    // Both players get the quit sequence, with 0 for Stop, and the unload call.
    active.m_Active = true;
    active.m_UpdatedThisFrame = true;
    AudioPlayerRegistry::Register(&active);
    AudioPlayerRegistry::Register(&idle);
    module.StopPlayers();
    module.UpdatePlayers();
    module.OnScenesUnloading();
    EXPECT_EQ("begin stop0 end update unloading ", active.trace);
    EXPECT_EQ("begin stop0 end unloading ", idle.trace);
    EXPECT_FALSE(active.m_UpdatedThisFrame);
    AudioPlayerRegistry::Unregister(&active);
    AudioPlayerRegistry::Unregister(&idle);
}

TEST(AudioModule, RegistrarPublishesTheModuleAndItsThreeStepsAndTakesThemBack)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    const uint32_t first = callbacks.createCallbacks.GetCount();
    RegisterAudioModule();
    EXPECT_EQ(first + 1, callbacks.createCallbacks.GetCount());
    EXPECT_EQ(first + 1, callbacks.registerCallbacks.GetCount());
    EXPECT_EQ(first + 1, callbacks.destroyCallbacks.GetCount());
    // The register callbacks publish nothing; the module appears only once the create callbacks
    // run.
    callbacks.registerCallbacks.Invoke();
    EXPECT_EQ(nullptr, GetIAudio());
    callbacks.createCallbacks.Invoke();
    ASSERT_NE(nullptr, GetIAudio());
    EXPECT_NE(nullptr, GetPlayerLoopSlot(kPlayerLoopUpdateAudioFixed));
    EXPECT_NE(nullptr, GetPlayerLoopSlot(kPlayerLoopUpdateAudio));
    EXPECT_NE(nullptr, GetPlayerLoopSlot(kPlayerLoopUpdateAudioPlayers));
    // Without a world playing or a valid device, the fixed and player steps do nothing.
    RecordingPlayer player;
    player.m_Active = true;
    AudioPlayerRegistry::Register(&player);
    // Run directly, the player step skips even an active player, since no world is playing and no
    // device is valid.
    GetPlayerLoopSlot(kPlayerLoopUpdateAudioPlayers)();
    EXPECT_EQ("", player.trace);
    AudioPlayerRegistry::Unregister(&player);
    // The destroy callbacks withdraw the module and clear all three loop slots.
    callbacks.destroyCallbacks.Invoke();
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, GetPlayerLoopSlot(kPlayerLoopUpdateAudio));
    EXPECT_EQ(nullptr, GetPlayerLoopSlot(kPlayerLoopUpdateAudioFixed));
    EXPECT_EQ(nullptr, GetPlayerLoopSlot(kPlayerLoopUpdateAudioPlayers));
}

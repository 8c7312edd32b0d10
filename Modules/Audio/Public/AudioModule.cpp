/*
 * Connects the audio module to the engine. On create, it places an AudioModule behind the IAudio
 * interface, fills the three audio player-loop slots, and registers hooks that install and remove
 * the scripting calls. On destroy, it undoes these steps. Most AudioModule methods forward to the
 * AudioManager when one exists and answer zero, false or nothing otherwise. The player methods
 * walk the AudioPlayerRegistry list. A small table maps lowercase file extensions to sound types.
 */
#include "Modules/Audio/Public/AudioModule.h"

#include <cstring>
#include <new>
#include <string>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManagedCalls.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/AudioPlayerRegistry.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/ModuleCallbacks.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopGraphics.h"

using namespace SoundSystem;

namespace
{

void UpdateAudioFixedStep()
{
    // The fixed-step audio update runs only while the world is playing; the regular update step
    // runs on every loop.
    if (IsWorldPlaying())
        GetIAudio()->FixedUpdate();
}

void UpdateAudioStep()
{
    GetIAudio()->Update();
}

void UpdateAudioPlayersStep()
{
    IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics();
    // Players update only on frames that render, and only when the graphics interface exists and
    // reports a valid state.
    if (ShouldRenderFrame() && graphics != nullptr && graphics->IsValidState())
        GetIAudio()->UpdatePlayers();
}

// This is registered as the module's register-phase callback and has nothing to do.
void AudioModuleSecondPhase()
{
}

// Audio calls into scripts only while the script runtime runs with the
// assemblies loaded: the runtime's initialise list installs the calls, its
// clean-up list takes them away.
void InstallAudioScriptCalls()
{
    SetAudioManagedCalls(&GetAudioScriptingManagedCalls());
}

void RemoveAudioScriptCalls()
{
    SetAudioManagedCalls(nullptr);
}

void CreateAudioModule()
{
    // The storage is 16-byte aligned and labelled as audio memory. Placement new builds the module
    // in it, and DestroyAudioModule frees it with the same label.
    void* memory = MallocWithLabel(sizeof(AudioModule), 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
    SetIAudio(new (memory) AudioModule());
    SetPlayerLoopSlot(kPlayerLoopUpdateAudioFixed, &UpdateAudioFixedStep);
    SetPlayerLoopSlot(kPlayerLoopUpdateAudio, &UpdateAudioStep);
    SetPlayerLoopSlot(kPlayerLoopUpdateAudioPlayers, &UpdateAudioPlayersStep);
    RegisterRuntimeInitializeAndCleanupCallbacks(&InstallAudioScriptCalls, &RemoveAudioScriptCalls);
}

void DestroyAudioModule()
{
    // The slots are emptied before the module is freed. Each step function reaches the module
    // through GetIAudio, so a step left in place would call into freed or null storage.
    SetPlayerLoopSlot(kPlayerLoopUpdateAudioFixed, nullptr);
    SetPlayerLoopSlot(kPlayerLoopUpdateAudio, nullptr);
    SetPlayerLoopSlot(kPlayerLoopUpdateAudioPlayers, nullptr);
    RemoveAudioScriptCalls();
    // The module holds nothing: its storage goes without a destructor call.
    FreeWithLabel(static_cast<AudioModule*>(GetIAudio()), kMemAudio);
    SetIAudio(nullptr);
}

// Entries are lowercase and have no dot, so "MP3" or ".mp3" match nothing. mp2 and mp3 share the
// MPEG type.
const struct
{
    const char* extension;
    int type;
} kAudioTypesByExtension[] = {
    {"it", kSoundTypeIT},
    {"mod", kSoundTypeMOD},
    {"mp2", kSoundTypeMPEG},
    {"mp3", kSoundTypeMPEG},
    {"ogg", kSoundTypeOggVorbis},
    {"s3m", kSoundTypeS3M},
    {"wav", kSoundTypeWAV},
    {"xm", kSoundTypeXM},
};
}

void RegisterAudioModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.registerCallbacks.Register(&AudioModuleSecondPhase);
    callbacks.createCallbacks.Register(&CreateAudioModule);
    callbacks.destroyCallbacks.Register(&DestroyAudioModule);
}

int GetAudioTypeFromExtension(const char* extension)
{
    // This is a linear, case-sensitive exact match. An unknown extension gives kSoundTypeUnknown,
    // and extension must not be null because strcmp reads it.
    for (const auto& entry : kAudioTypesByExtension)
        if (std::strcmp(entry.extension, extension) == 0)
            return entry.type;
    return kSoundTypeUnknown;
}

// The player pauses and quits before the managers load and after they are
// gone, so every forwarding operation tests for the manager.
void AudioModule::SetPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(paused);
}

void AudioModule::SetPlayerPaused(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPlayerPaused(paused);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // The sound manager updates after the audio manager within the same step; a missing sound
    // manager is skipped.
    manager->Update();
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

uint64_t AudioModule::GetDSPClock()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Returns 0 when there is no manager.
    return manager != nullptr ? manager->GetDSPClock() : 0;
}

int AudioModule::GetOutputSampleRate()
{
    AudioManager* manager = GetAudioManagerPtr();
    System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return 0;
    int rate = 0;
    // Only the sample rate is requested; the other format outputs are passed as null.
    system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

int AudioModule::GetDSPBufferSize()
{
    AudioManager* manager = GetAudioManagerPtr();
    System* m_FMODSystem = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int blockSize = 0;
    // The result is passed through MIRUX_AUDIO_CHECK before it is compared, and any result other
    // than kResultOK gives 0.
    if (MIRUX_AUDIO_CHECK(m_FMODSystem->getDSPBufferSize(&blockSize, NULL)) != kResultOK)
        return 0;
    return static_cast<int>(blockSize);
}

void AudioModule::StopPlayers()
{
    // Each player is stopped between BeginQuit and EndQuit. The loop walks the registry directly,
    // so these calls must not add or remove players.
    for (AudioPlayer* player : AudioPlayerRegistry::GetPlayers())
    {
        player->BeginQuit();
        player->Stop(0);
        player->EndQuit();
    }
}

void AudioModule::UpdatePlayers()
{
    std::vector<AudioPlayer*>& players = AudioPlayerRegistry::GetPlayers();
    // An update may add or remove players: the end is read again each time.
    for (size_t i = 0; i < players.size(); ++i)
    {
        AudioPlayer* player = players[i];
        // The flag is cleared on every player, active or not; only active players then update.
        player->m_UpdatedThisFrame = false;
        if (player->m_Active)
            player->Update();
    }
}

void AudioModule::OnScenesUnloading()
{
    for (AudioPlayer* player : AudioPlayerRegistry::GetPlayers())
        player->OnScenesUnloading();
}

void AudioModule::NotifyPlayersFirst()
{
    for (AudioPlayer* player : AudioPlayerRegistry::GetPlayers())
        player->NotifyFirst();
}

void AudioModule::NotifyPlayersSecond()
{
    for (AudioPlayer* player : AudioPlayerRegistry::GetPlayers())
        player->NotifySecond();
}

AudioClip* AudioModule::CreateAudioClipForStream(IAudioDownloadSource* source, const char* url, bool stream, bool compressed, int audioType)
{
    // A clip for a download without one would never get a sound.
    if (source == nullptr)
        return nullptr;
    AudioClip* clip = NewObject<AudioClip>();
    // The legacy data is created before Reset and InitStream run. If InitStream fails, the clip is
    // destroyed and the caller gets null.
    clip->GetOrCreateLegacyData();
    clip->Reset();
    if (clip->InitStream(source, url, nullptr, stream, compressed, audioType))
        return clip;
    DestroySingleObject(clip);
    return nullptr;
}

bool AudioModule::IsNonMPEGAudioExtension(const char* urlOrName)
{
    if (urlOrName == nullptr)
        return false;
    // Only ASCII A to Z are lowered. For example, "OGG" becomes "ogg" and maps to Ogg Vorbis,
    // giving true, while "MP3" maps to MPEG and gives false.
    std::string lowered(urlOrName);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const int type = GetAudioTypeFromExtension(lowered.c_str());
    return type != kSoundTypeUnknown && type != kSoundTypeMPEG;
}

DSP* AudioModule::GetOrCreateFilterDSP(AudioCustomFilter* filter)
{
    // A null filter gives a null DSP without calling into the filter.
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

AudioCustomFilter* AudioModule::CreateAudioCustomFilter(MonoBehaviour* behaviour)
{
    // The filter is heap-allocated here and must be released through DestroyAudioCustomFilter.
    return new AudioCustomFilter(behaviour);
}

void AudioModule::DestroyAudioCustomFilter(AudioCustomFilter* filter)
{
    delete filter;
}

DSP* AudioModule::GetFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : nullptr;
}

int AudioModule::SetDSPBypass(DSP* dsp, bool bypass)
{
    // A null DSP returns kResultInvalidHandle instead of calling the kit; otherwise the kit's
    // result is returned as is.
    return dsp != nullptr ? dsp->setBypass(bypass) : kResultInvalidHandle;
}

void AudioModule::AwakeManager(int awakeMode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AwakeFromLoad(static_cast<AwakeFromLoadMode>(awakeMode));
}

bool AudioModule::SetOutputDriver(const void* driverIdentifier)
{
    AudioManager* manager = GetAudioManagerPtr();
    // The opaque identifier is read as a Guid. The result is false without a manager or when the
    // manager refuses the driver.
    return manager != nullptr && manager->SetOutputDriverByGUID(static_cast<const Guid*>(driverIdentifier));
}

void AudioModule::SetInputDeviceID(const void* identifier)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetInputDeviceID(static_cast<const Guid*>(identifier));
}

int AudioModule::GetNumDrivers()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Returns 0 without a manager or sound system, and also when the driver query fails.
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return 0;
    System* m_FMODSystem = manager->GetFMODSystem();
    int numDrivers = 0;
    if (MIRUX_AUDIO_CHECK(m_FMODSystem->getNumDrivers(&numDrivers)) != kResultOK)
        return 0;
    return numDrivers;
}

bool AudioModule::IsAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    // A missing manager counts as audio being disabled.
    return manager == nullptr || manager->IsAudioDisabled();
}

/*
 * Owns the audio kit's system object for the engine and drives it each frame. InitFMOD creates or
 * reuses the system and has InitOutput pick the driver, speaker mode, buffer size, sample rate and
 * voice counts; it then builds the channel-group tree under the master group, adds the
 * pass-through master unit and creates the sound manager. CloseFMOD makes every source, listener,
 * filter, mixer and clip let go of its kit objects before closing the system, and ReloadFMOD pairs
 * it with InitFMOD to restart in place. Sources, scheduled sources, listeners and mixers sit in
 * intrusive lists that Update and FixedUpdate walk in a fixed order. Configuration changes are
 * flagged by device and reload code and delivered once by DispatchConfigurationChanged, to native
 * listeners and, when registered, to managed code.
 */
#include "Modules/Audio/Public/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioKitCallbacks.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManagedCalls.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioPluginHostState.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/GfxDevice/NativePlugins.h"
#include "Modules/Audio/Public/ScriptCallbackBuffers.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/SoundSystem/DriverMessages.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"

using namespace SoundSystem;

namespace
{
// Debug level InitFMOD sets on the kit whenever the level it reads back differs.
const unsigned int kDebugLevel = 0x9000000;
// A default speaker mode equal to this one is kept even when the driver reports a lower mode (see
// InitOutput).
const int kSpeakerModeKeptAsAsked = kSpeakerModeMatrixStereo;
// Capacity reserved for the effect-definition holders the first time the array is used.
const int kEffectDefinitionReserve = 1024;

// Set by the constructor and cleared by the destructor only when it still names that instance; the
// static kit and script callbacks reach the manager through it and do nothing while it is null.
AudioManager* s_AudioManager = nullptr;

// The kit's per-platform driver data: session category, force speaker output, mix with others.
struct AudioSessionData
{
    int32_t category;
    uint8_t forceSpeakerOutput;
    uint8_t mixWithOthers;
};

// Session categories InitOutput chooses from for AudioSessionData::category.
enum
{
    kSessionCategoryAmbient = 1,
    kSessionCategorySoloAmbient = 2,
    kSessionCategoryPlayAndRecord = 4,
};

// Passes audio through unchanged while advancing the shared host DSP clock by each block's length;
// e.g. length 512 with 2 input channels copies 1024 floats and adds 512 to the clock, so plugins
// see a clock that moves with processed audio.
int MasterDSPProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    state->hostState->currentDSPClock.fetch_add(length, std::memory_order_relaxed);
    std::memcpy(out, in, static_cast<size_t>(length) * static_cast<size_t>(inChannels) * sizeof(float));
    return 0;
}

// Zero-fills the definition, then sets the struct sizes, a 64-channel limit, the name and the
// pass-through process callback; every other field stays 0.
AudioEffectDefinition MakeMasterDSPDefinition()
{
    AudioEffectDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    definition.channels = 64;
    std::strcpy(definition.name, "MasterDSP");
    definition.process = &MasterDSPProcess;
    return definition;
}

// The engine computes distance attenuation itself; the kit reads the factor
// the voice's channel stores (1 for voices that are not channels).
float DistanceAttenuationForVoice(Channel* channel, float)
{
    return SoundChannelInstance::GetDistanceAttenuationForVoice(channel);
}

// Returns low below the range and high above it; e.g. Clamped(9, 1, 7) is 7 and Clamped(0, 1, 7)
// is 1.
template<class T>
T Clamped(T value, T low, T high)
{
    return value < low ? low : value > high ? high : value;
}

// Compares every byte with a value-initialised Guid.
bool IsZeroGuid(const Guid& guid)
{
    static const Guid zero = {};
    return std::memcmp(&guid, &zero, sizeof(Guid)) == 0;
}
}

Type AudioManager::s_TypeRecord;

// Starts the serialized settings at the same values Reset uses and leaves all kit objects null
// until InitFMOD; makes this the instance the static callbacks reach and hooks the script-buffer
// rebuild to each assembly load.
AudioManager::AudioManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Volume(1.0f)
    , m_RolloffScale(1.0f)
    , m_DopplerFactor(1.0f)
    , m_DefaultSpeakerMode(kSpeakerModeStereo)
    , m_SampleRate(0)
    , m_DSPBufferSize(0)
    , m_VirtualVoiceCount(512)
    , m_RealVoiceCount(32)
    , m_DisableAudio(false)
    , m_VirtualizeEffects(true)
    , m_CurrentVolume(1.0f)
    , m_IsPaused(false)
    , m_IsPlayerPaused(false)
    , m_FMODSystem(nullptr)
    , m_ChannelGroup_FMODMaster(nullptr)
    , m_ChannelGroup_FX_IgnoreVolume(nullptr)
    , m_ChannelGroup_FX_UseVolume(nullptr)
    , m_ChannelGroup_NoFX_IgnoreVolume(nullptr)
    , m_ChannelGroup_NoFX_UseVolume(nullptr)
    , m_DriverCaps(0)
    , m_DriverSpeakerMode(kSpeakerModeStereo)
    , m_ActiveConfiguration{kSpeakerModeStereo, 0, 0, 512, 32}
    , m_LastErrorCode(0)
    , m_PausedTicks(0)
    , m_PauseStartTicks(0)
    , m_DefaultDSPBufferSize(0)
    , m_SoundManager(nullptr)
    , m_ConfigurationChanged(false)
    , m_DeviceChanged(false)
    , m_ResetRequested(false)
    , m_NotificationDepth(0)
    , m_MasterDSP(nullptr)
    , m_MasterDSPHolder(nullptr)
    , m_EffectDefinitions(kMemDynamicArray)
    , m_InputDeviceID()
    , m_OutputDriverID()
    , m_ScriptCallbackBuffers(nullptr)
    , m_SpeakerChannelCount(2)
{
    // The instance constructed last wins; the destructor clears the pointer only when it still
    // names this one.
    s_AudioManager = this;
    GlobalCallbacks::Get().didLoadScriptAssemblies.Register(&AudioManager::RebuildScriptCallbackBuffers);
}

// Undoes only the constructor's registration and pointer and deletes the script buffers; the kit
// system itself is released in MainThreadCleanup.
AudioManager::~AudioManager()
{
    GlobalCallbacks::Get().didLoadScriptAssemblies.Unregister(&AudioManager::RebuildScriptCallbackBuffers);
    if (s_AudioManager == this)
        s_AudioManager = nullptr;
    if (m_ScriptCallbackBuffers != nullptr)
        MIRUX_DELETE(m_ScriptCallbackBuffers, kMemAudio);
}

// Static so it can be a global callback; it goes through GetScriptCallbackBuffers, so the first
// assembly load also creates the buffers if nothing asked for them before, and nothing happens
// while audio is disabled.
void AudioManager::RebuildScriptCallbackBuffers()
{
    if (s_AudioManager != nullptr && !s_AudioManager->m_DisableAudio)
        s_AudioManager->GetScriptCallbackBuffers().Rebuild(s_AudioManager->m_FMODSystem);
}

// Creates the buffers on first use; they are rebuilt against the current system only while audio
// is enabled, so with audio disabled the caller gets buffers that were never rebuilt.
ScriptCallbackBuffers& AudioManager::GetScriptCallbackBuffers()
{
    if (m_ScriptCallbackBuffers == nullptr)
    {
        m_ScriptCallbackBuffers = MIRUX_NEW(ScriptCallbackBuffers, kMemAudio)();
        if (!m_DisableAudio)
            m_ScriptCallbackBuffers->Rebuild(m_FMODSystem);
    }
    return *m_ScriptCallbackBuffers;
}

namespace
{
// The object list is gathered before the first call, so objects that action creates are not
// visited in this pass.
template<class T>
void ForEachObject(void (*action)(T& object))
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(T::GetTypeStatic(), objects);
    for (Object* object : objects)
        action(*static_cast<T*>(object));
}
}

// Opens a sound whose bytes come from the download source through AudioClip's stream callbacks;
// returns null when the sound manager, source or clip is missing or creation fails. MPEG data is
// searched for frames and other types skip tags; stream wins over compressed sample, which wins
// over plain sample, and raw data is also opened raw.
SoundHandle::Instance* AudioManager::CreateUserFileSound(IAudioDownloadSource* source, int audioType, int soundFormat, int frequency, int channels, bool stream, bool compressed, AudioClip* clip)
{
    if (m_SoundManager == nullptr || source == nullptr || clip == nullptr)
        return nullptr;
    CreateSoundExInfo info;
    std::memset(&info, 0, sizeof(info));
    info.size = sizeof(info);
    info.format = static_cast<SoundFormat>(soundFormat);
    info.decodeBufferSize = 16384;
    info.suggestedSoundType = static_cast<SoundType>(audioType);
    info.channelCount = channels;
    info.defaultFrequency = frequency;
    info.userOpen = &AudioClip::StreamFileOpen;
    info.userClose = &AudioClip::StreamFileClose;
    info.userRead = &AudioClip::StreamFileRead;
    info.userSeek = &AudioClip::StreamFileSeek;
    Mode mode = (audioType == kAudioTypeMPEG ? kModeMpegSearch : kModeIgnoreTags) | kModeSoftware | kMode3D | kModeLoopOff;
    mode |= stream ? kModeCreateStream : compressed ? kModeCreateCompressedSample : kModeCreateSample;
    if (audioType == kAudioTypeRaw)
        mode |= kModeOpenRaw;
    // The kit hands the name to the user-file callbacks as given: the
    // download source stands in for it.
    SoundHandle::Instance* instance = nullptr;
    if (m_SoundManager->CreateFMODSoundInstance(&instance, reinterpret_cast<const char*>(source), mode, clip->GetWeakPtr(), 0, 0, &info) != kResultOK)
        return nullptr;
    // The created sound arrives in m_FSB; it is moved to m_Sound and m_FSB is cleared, the same
    // hand-over CreateMovieSound does.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    return instance;
}

// Opens a mono 16-bit PCM stream at 22050 Hz whose samples AudioClip::moviepcmread supplies; the
// length is the largest 32-bit unsigned value. Returns null without a sound manager or clip, or
// when creation fails.
SoundHandle::Instance* AudioManager::CreateMovieSound(AudioClip* clip)
{
    if (m_SoundManager == nullptr || clip == nullptr)
        return nullptr;
    CreateSoundExInfo info;
    std::memset(&info, 0, sizeof(info));
    info.size = sizeof(info);
    info.length = 0xFFFFFFFFu;
    info.channelCount = 1;
    info.defaultFrequency = 22050;
    info.format = kSoundFormatPCM16;
    info.decodeBufferSize = 4096;
    info.pcmReadCallback = &AudioClip::moviepcmread;
    const Mode mode = kModeIgnoreTags | kModeOpenUser | kModeCreateStream | kModeSoftware | kMode3D | kModeLoopOff;
    SoundHandle::Instance* instance = nullptr;
    if (m_SoundManager->CreateFMODSoundInstance(&instance, nullptr, mode, clip->GetWeakPtr(), 0, 0, &info) != kResultOK)
        return nullptr;
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    return instance;
}

void AudioManager::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AudioManager>("AudioManager", "", kClassID, kTypeNoFlags));
}

// Restores the serialized settings to the constructor's values and zeroes both device ids; the
// running kit system and lists are left as they are.
void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = kSpeakerModeStereo;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    std::memset(&m_InputDeviceID, 0, sizeof(Guid));
    std::memset(&m_OutputDriverID, 0, sizeof(Guid));
}

// Clamps every serialized number into its accepted range; e.g. a rolloff scale of 25 becomes 10, a
// real voice count of 0 becomes 1, and a sample rate or DSP buffer size of 0 stays 0, which
// InitOutput reads as keeping the driver's value.
void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN fails both comparisons: it becomes the lower bound.
    m_Volume = m_Volume >= 0.0f ? (m_Volume > 1.0f ? 1.0f : m_Volume) : 0.0f;
    m_RolloffScale = m_RolloffScale >= 0.0f ? (m_RolloffScale > 10.0f ? 10.0f : m_RolloffScale) : 0.0f;
    m_DopplerFactor = m_DopplerFactor >= 0.0f ? (m_DopplerFactor > 10.0f ? 10.0f : m_DopplerFactor) : 0.0f;
    m_DefaultSpeakerMode = Clamped(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = Clamped(m_SampleRate, 0, 96000);
    m_DSPBufferSize = Clamped(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = Clamped(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = Clamped(m_RealVoiceCount, 1, 255);
}

// Serializes the settings in this fixed order; three fields go under the quoted names instead of
// their member names, and the final bool carries the align flag.
template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Volume);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    TRANSFER(m_SampleRate);
    TRANSFER(m_DSPBufferSize);
    TRANSFER(m_VirtualVoiceCount);
    TRANSFER(m_RealVoiceCount);
    TRANSFER(m_SpatializerPlugin);
    TRANSFER(m_AmbisonicDecoderPlugin);
    TRANSFER(m_DisableAudio);
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects", kAlignBytesFlag);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

AudioManager::Configuration AudioManager::GetSettingsConfiguration() const
{
    return Configuration{m_DefaultSpeakerMode, m_SampleRate, m_DSPBufferSize, m_VirtualVoiceCount, m_RealVoiceCount};
}

// Returns true on success; on failure stores the result's text and code as the last error and logs
// the step's message followed by that text.
bool AudioManager::CheckStep(Result result, const char* message)
{
    if (result == kResultOK)
        return true;
    m_LastErrorText = ResultString(result);
    m_LastErrorCode = result;
    const core::string text = core::string(message) + m_LastErrorText.c_str();
    LogEntry(text.c_str(), 0, "", 0, kLogModeError);
    return false;
}

// The definition holder is made once and kept across reloads until MainThreadCleanup frees it;
// each call makes a fresh unit on the current system, and a null unit is simply not added to the
// master group.
bool AudioManager::CreateMasterDSP()
{
    if (m_MasterDSPHolder == nullptr)
    {
        const AudioEffectDefinition definition = MakeMasterDSPDefinition();
        // Placement new into 16-byte-aligned audio memory; the matching teardown is an explicit
        // destructor call followed by FreeWithLabel.
        void* memory = MallocWithLabel(sizeof(AudioEffectDefinitionHolder), 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
        m_MasterDSPHolder = new (memory) AudioEffectDefinitionHolder(definition);
    }
    m_MasterDSP = m_MasterDSPHolder->CreateDSP(m_FMODSystem, nullptr, nullptr, 0, nullptr, nullptr);
    return m_MasterDSP != nullptr;
}

// Creates the system only when none exists (after CloseFMOD the old one is reused), then sets the
// stream buffer, system and rolloff callbacks, the output, the master group with its pass-through
// unit and the child groups. Returns false when audio is disabled or any step fails; only an
// output failure releases the system and disables audio.
bool AudioManager::InitFMOD()
{
    if (m_DisableAudio)
        return false;

    unsigned int level = 0;
    // The level is forced only when it can be read and differs; only an unsupported answer is
    // reported to the log.
    if (Debug_GetLevel(&level) == kResultOK && level != kDebugLevel)
    {
        if (Debug_SetLevel(kDebugLevel) == kResultUnsupported)
            ErrorString("This version of FMOD does not support debug output. Please rebuild Mirux with the Debug (-D postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");
    }

    if (m_FMODSystem == nullptr)
    {
        // The memory hooks go in before System_Create, so the system's own allocations already use
        // the engine allocator.
        Memory_Initialize(nullptr, 0, &AudioKitAlloc, &AudioKitRealloc, &AudioKitFree, kMemoryAll);
        // The audio libraries' own messages join the engine's log (at the kit's verbose setting).
        SetDriverMessageHandler([](const char* message) { LogString(message); });
        if (!CheckStep(System_Create(&m_FMODSystem), "FMOD failed to initialize ... "))
        {
            // Reset so every later null check treats audio as not running.
            m_FMODSystem = nullptr;
            return false;
        }
        // Sound files opened by the kit are read through the engine's file callbacks.
        m_FMODSystem->setFileSystem(&AudioKitFileOpen, &AudioKitFileClose, &AudioKitFileRead, &AudioKitFileSeek, nullptr, nullptr, -1);
    }

    unsigned int version = 0;
    MIRUX_AUDIO_CHECK(m_FMODSystem->getVersion(&version));
    if (!CheckStep(m_FMODSystem->setStreamBufferSize(64000, kTimeUnitRawBytes), "FMOD failed to initialize ... "))
        return false;
    if (!CheckStep(m_FMODSystem->setCallback(&AudioManager::SystemCallback), "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckStep(m_FMODSystem->set3DRolloffCallback(&DistanceAttenuationForVoice), "FMOD failed to setup channel callbacks ... "))
        return false;

    if (!InitOutput())
    {
        // CloseFMOD runs before release so every component first drops the kit objects it holds.
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        // A device that cannot start keeps audio off for the rest of the run.
        m_DisableAudio = true;
        return false;
    }

    if (!CheckStep(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), "FMOD failed to setup channel groups ... "))
        return false;

    // Publishes the output rate, DSP block length and current 64-bit DSP clock to the shared host
    // state; e.g. high 1 and low 5 give 4294967301. From here on MasterDSPProcess advances the
    // clock.
    AudioPluginHostState& host = GetAudioPluginHostState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    unsigned int blockLength = 0;
    m_FMODSystem->getDSPBufferSize(&blockLength, nullptr);
    unsigned int high = 0, low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    host.sampleRate.store(static_cast<uint32_t>(rate));
    host.dspBufferLength.store(blockLength);
    host.currentDSPClock.store(static_cast<uint64_t>(high) << 32 | low);

    // The master unit is optional; without it nothing advances the host clock stored above.
    if (CreateMasterDSP())
        MIRUX_AUDIO_CHECK(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    // Builds master → FX_IgnoreVol → FX_UseVol and master → NoFX_IgnoreVol → NoFX_UseVol; only the
    // two UseVol groups receive the manager volume in SetVolume and AwakeFromLoad.
    if (!CheckStep(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume), "FMOD failed to setup channel groups ... "))
        return false;
    if (!CheckStep(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVolume), "FMOD failed to setup channel groups ... "))
        return false;
    if (!CheckStep(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume), "FMOD failed to setup channel groups ... "))
        return false;
    if (!CheckStep(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume), "FMOD failed to setup channel groups ... "))
        return false;
    if (!CheckStep(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), "FMOD failed to setup channel groups ... "))
        return false;
    if (!CheckStep(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), "FMOD failed to setup channel groups ... "))
        return false;
    if (!CheckStep(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), "FMOD failed to setup channel groups ... "))
        return false;
    if (!CheckStep(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume), "FMOD failed to setup channel groups ... "))
        return false;

    // Runs only after the group tree exists, since it walks the unit chain below the master group.
    RerouteReverb();
    // Records the settings configuration itself, not the possibly lowered speaker mode InitOutput
    // chose, so AwakeFromLoad sees no mismatch right after this start.
    m_ActiveConfiguration = GetSettingsConfiguration();
    // Every source asks each update; the mode changes only with a new start.
    m_SpeakerChannelCount = ReadSpeakerChannelCount();
    // Made last; CreateUserFileSound and CreateMovieSound return null until it exists.
    m_SoundManager = MIRUX_NEW(SoundManager, kMemAudio)(m_FMODSystem);
    return true;
}

// Configures a created but not yet initialised system from the clamped settings and then calls
// init. Falls back to the no-sound output when no driver exists, audio is disabled or the device
// fails to init; a rejected speaker mode falls back to stereo and a rejected sample rate to the
// driver's rate.
bool AudioManager::InitOutput()
{
    // Clamps first so the values used below are inside their accepted ranges.
    CheckConsistency();

    int numDrivers = 0;
    // A failed driver count counts as zero drivers and leads to the no-sound output.
    if (!CheckStep(m_FMODSystem->getNumDrivers(&numDrivers), "FMOD failed to get number of drivers ... "))
        numDrivers = 0;
    if (numDrivers == 0 || m_DisableAudio)
    {
        if (!m_DisableAudio)
            LogString("No audio output device was found: audio falls back to no sound");
        if (!CheckStep(m_FMODSystem->setOutput(kOutputNoSound), "FMOD failed to initialize nosound device ... "))
            return false;
    }

    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    SpeakerMode driverMode = kSpeakerModeStereo;
    if (!CheckStep(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, &driverMode), "FMOD failed to get driver capabilities ... "))
        return false;
    m_DriverSpeakerMode = driverMode;

    m_ActiveConfiguration = GetSettingsConfiguration();
    // A driver mode lower than the asked one replaces it, except when the asked mode is
    // kSpeakerModeKeptAsAsked; a higher driver mode never raises it.
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != kSpeakerModeKeptAsAsked)
        m_ActiveConfiguration.speakerMode = m_DriverSpeakerMode;

    // Session data for init: prepareIOSForRecording picks play-and-record, else muting other audio
    // picks solo ambient, else ambient; other audio mixes in unless muting is set, and speaker
    // output is forced only when that setting is on.
    AudioSessionData session = {};
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool record = settings != nullptr && settings->prepareIOSForRecording;
    const bool muteOthers = settings != nullptr && settings->muteOtherAudioSources;
    session.category = record ? kSessionCategoryPlayAndRecord : muteOthers ? kSessionCategorySoloAmbient : kSessionCategoryAmbient;
    session.forceSpeakerOutput = settings != nullptr && settings->forceIOSSpeakersWhenRecording ? 1 : 0;
    session.mixWithOthers = muteOthers ? 0 : 1;

    Result result = m_FMODSystem->setSpeakerMode(static_cast<SpeakerMode>(m_ActiveConfiguration.speakerMode));
    if (result != kResultOK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        result = m_FMODSystem->setSpeakerMode(kSpeakerModeStereo);
    }
    if (!CheckStep(result, "FMOD failed to set speaker mode ... "))
        return false;

    // The driver's own buffer length is read once, before anything here changes it, and kept
    // across reloads as the value used for a setting of 0.
    if (m_DefaultDSPBufferSize == 0)
        m_FMODSystem->getDSPBufferSize(&m_DefaultDSPBufferSize, nullptr);
    int numBuffers = 0;
    if (!CheckStep(m_FMODSystem->getDSPBufferSize(nullptr, &numBuffers), "FMOD failed to get number of DSP buffers"))
        return false;
    // E.g. a setting of 0 with a driver default of 1024 uses 1024, a setting of 256 uses 256; the
    // buffer count stays the kit's.
    const unsigned int bufferLength = m_DSPBufferSize != 0 ? static_cast<unsigned int>(m_DSPBufferSize) : m_DefaultDSPBufferSize;
    if (!CheckStep(m_FMODSystem->setDSPBufferSize(bufferLength, numBuffers), "FMOD failed to set DSP Buffer size ... "))
        return false;

    int rate = 0;
    SoundFormat format = kSoundFormatNone;
    ResampleMethod resampler = kResampleLinear;
    if (!CheckStep(m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr), "FMOD failed to get driver capabilities ... "))
        return false;
    // A rate of 0 keeps the driver rate; a rate rejected as an invalid parameter is retried with
    // the driver rate, while any other error fails the step.
    result = m_FMODSystem->setSoftwareFormat(m_ActiveConfiguration.sampleRate != 0 ? m_ActiveConfiguration.sampleRate : rate, format, 0, 8, resampler);
    if (result == kResultInvalidParam)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!CheckStep(result, "FMOD failed to get driver capabilities ... "))
        return false;

    // The real voice count becomes the kit's software channel count.
    if (!CheckStep(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;

    // The virtual voice count is init's channel limit; on failure the output drops to no sound and
    // init is tried once more.
    result = m_FMODSystem->init(m_VirtualVoiceCount, 0, &session);
    if (result != kResultOK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_FMODSystem->setOutput(kOutputNoSound);
        result = m_FMODSystem->init(m_VirtualVoiceCount, 0, &session);
    }
    return CheckStep(result, "FMOD failed to initialize ... ");
}

// Looks among the inputs of the unit fed by the master group's head for units named "SFX Reverb",
// drops their output links and attaches them as inputs of the unit two steps below the head. Any
// failed or empty lookup ends the walk quietly.
void AudioManager::RerouteReverb()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    DSP* dspMaster = nullptr;
    if (MIRUX_AUDIO_CHECK(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)) != kResultOK || dspMaster == nullptr)
        return;
    DSP* dspMasterParent = nullptr;
    if (MIRUX_AUDIO_CHECK(dspMaster->getOutput(0, &dspMasterParent, NULL)) != kResultOK || dspMasterParent == nullptr)
        return;
    DSP* dspTarget = nullptr;
    if (MIRUX_AUDIO_CHECK(dspMaster->getInput(0, &dspTarget, NULL)) != kResultOK || dspTarget == nullptr)
        return;
    if (MIRUX_AUDIO_CHECK(dspTarget->getInput(0, &dspTarget, NULL)) != kResultOK || dspTarget == nullptr)
        return;
    int numInputs = 0;
    if (MIRUX_AUDIO_CHECK(dspMasterParent->getNumInputs(&numInputs)) != kResultOK)
        return;
    for (int n = 0; n < numInputs; ++n)
    {
        DSP* dspToBeRerouted = nullptr;
        if (MIRUX_AUDIO_CHECK(dspMasterParent->getInput(n, &dspToBeRerouted, NULL)) != kResultOK || dspToBeRerouted == nullptr)
            return;
        // Zero-filled so a name shorter than the buffer stays terminated for strcmp.
        char namebuf[32] = {};
        if (MIRUX_AUDIO_CHECK(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)) != kResultOK)
            continue;
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        MIRUX_AUDIO_CHECK(dspToBeRerouted->disconnectAll(false, true));
        MIRUX_AUDIO_CHECK(dspTarget->addInput(dspToBeRerouted, NULL));
        // The unit left the parent's inputs: the next one moved into its place.
        --n;
        --numInputs;
    }
}

// Does nothing without a system. Otherwise it saves each script filter's bypass, releases every
// component's groups and units, mixer runtimes, the four child groups, the master unit, every
// clip's sound and the sound manager, then closes the system without releasing it, so InitFMOD can
// initialise the same object again.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // Script filters keep their bypass across the rebuild. Every one lets go
    // of its effect here, also on game objects without a source or a
    // listener: an effect of the closed system could never be made again.
    ForEachObject<MonoBehaviour>([](MonoBehaviour& behaviour) {
        AudioCustomFilter* customFilter = behaviour.GetAudioCustomFilter();
        DSP* dsp = behaviour.GetAudioScriptFilterDSP();
        if (customFilter == nullptr || dsp == nullptr)
            return;
        // The bypass is saved only when the unit's user data points back at this filter.
        void* userData = nullptr;
        const Result result = CheckAudioKitResult(dsp->getUserData(&userData), __FILE__, __LINE__, "result = dsp->getUserData((void**)&customFilter)");
        if (result == kResultOK && userData == customFilter)
            CheckAudioKitResult(dsp->getBypass(&customFilter->m_SavedBypassState), __FILE__, __LINE__, "result = dsp->getBypass(&customFilter->m_SavedBypassState)");
    });
    // The sources' groups and voices go before the kit objects they hang on.
    ForEachObject<AudioSource>([](AudioSource& source) { source.ReleaseGroupsAndEffects(); });
    ForEachObject<AudioListener>([](AudioListener& listener) { listener.ReleaseFilters(); });
    ForEachObject<MonoBehaviour>([](MonoBehaviour& behaviour) {
        if (AudioCustomFilter* customFilter = behaviour.GetAudioCustomFilter())
            customFilter->ReleaseDSP();
    });
    ForEachObject<AudioFilter>([](AudioFilter& filter) { filter.ReleaseDSP(); });
    // Every mixer, listed or not: a script call builds a runtime without an awake.
    System* system = m_FMODSystem;
    dynamic_array<Object*> mixers(kMemTempAlloc);
    Object::FindObjectsOfType(AudioMixer::GetTypeStatic(), mixers);
    for (Object* mixer : mixers)
        static_cast<AudioMixer*>(mixer)->ReleaseRuntime(system);
    // Each pointer is nulled even when already null, so a second close releases nothing twice.
    ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume};
    for (ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    // The master group is only forgotten, not released; InitFMOD fetches it again from the system.
    m_ChannelGroup_FMODMaster = nullptr;
    ForEachObject<AudioClip>([](AudioClip& clip) { clip.ReleaseFMODSound(); });
    if (m_SoundManager != nullptr)
    {
        // Waits for the sounds the kit is still opening.
        MIRUX_DELETE(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    // The system object stays alive for InitFMOD; MainThreadCleanup releases it.
    m_FMODSystem->close();
}

// Restarts the kit in place and rebuilds every component against it, then delivers the
// configuration change at once. Does nothing without a system, so audio that is disabled or never
// started stays off.
void AudioManager::ReloadFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD();
    // Only buffers that already exist are rebuilt here; otherwise they are built when first asked
    // for.
    if (m_ScriptCallbackBuffers != nullptr)
        m_ScriptCallbackBuffers->Rebuild(m_FMODSystem);
    ForEachObject<AudioClip>([](AudioClip& clip) { clip.ReloadFromDisk(); });
    // Sources rerun their load-time setup against the new system.
    ForEachObject<AudioSource>([](AudioSource& source) { source.AwakeFromLoad(kDefaultAwakeFromLoad); });
    // Only listeners registered with the manager get their filters applied again.
    for (AudioListNode<AudioListener>* node = m_Listeners.First(); node != m_Listeners.End(); node = node->Next())
        node->GetOwner()->ApplyFilters();
    ForEachObject<MonoBehaviour>([](MonoBehaviour& behaviour) {
        AudioCustomFilter* customFilter = behaviour.GetAudioCustomFilter();
        // Each behaviour with a custom filter gets its unit made again; the bypass CloseFMOD saved
        // is restored when the unit's user data points back at the filter, otherwise the bypass
        // follows whether the behaviour is disabled.
        DSP* dsp = customFilter != nullptr ? behaviour.GetOrCreateAudioScriptFilter() : nullptr;
        if (dsp == nullptr)
            return;
        void* userData = nullptr;
        const Result result = CheckAudioKitResult(dsp->getUserData(&userData), __FILE__, __LINE__, "result = dsp->getUserData((void**)&customFilter)");
        if (result == kResultOK && userData == customFilter)
            MIRUX_AUDIO_CHECK(dsp->setBypass(customFilter->m_SavedBypassState));
        else
            CheckAudioKitResult(dsp->setBypass(!behaviour.GetEnabled()), __FILE__, __LINE__, "dsp->setBypass(!behaviour->GetEnabled())");
    });
    // Flagged and dispatched here so handlers learn of the restart without waiting for the next
    // Update.
    m_ConfigurationChanged = true;
    DispatchConfigurationChanged();
}

// Starts the kit on the first load, restarts it when the settings configuration differs from the
// running one, then applies the volume and rolloff scale. With audio disabled it returns before
// any of this.
void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        InitFMOD();
        // A fresh start begins with the manager pause off; m_IsPlayerPaused is kept.
        m_IsPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    if (GetSettingsConfiguration() != m_ActiveConfiguration)
    {
        ReloadFMOD();
        if (m_FMODSystem == nullptr)
            return;
    }
    m_CurrentVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        MIRUX_AUDIO_CHECK(m_ChannelGroup_FX_UseVolume->setVolume(m_CurrentVolume));
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        MIRUX_AUDIO_CHECK(m_ChannelGroup_NoFX_UseVolume->setVolume(m_CurrentVolume));
    // Only the rolloff scale comes from the settings; the other two arguments are fixed at 0 and
    // 1.
    MIRUX_AUDIO_CHECK(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

// Final teardown: closes and releases the system, destroys every cached effect-definition holder
// and the master one, clears the four lists and deletes the script buffers.
void AudioManager::MainThreadCleanup()
{
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    for (AudioEffectDefinitionHolder* holder : m_EffectDefinitions)
    {
        // Matches the placement new in GetAudioEffectDefinitions.
        holder->~AudioEffectDefinitionHolder();
        FreeWithLabel(holder, kMemAudio);
    }
    m_EffectDefinitions.clear_dealloc();
    if (m_MasterDSPHolder != nullptr)
    {
        m_MasterDSPHolder->~AudioEffectDefinitionHolder();
        FreeWithLabel(m_MasterDSPHolder, kMemAudio);
        m_MasterDSPHolder = nullptr;
    }
    m_ScheduledSources.Clear();
    m_Sources.Clear();
    m_Listeners.Clear();
    m_Mixers.Clear();
    if (m_ScriptCallbackBuffers != nullptr)
        MIRUX_DELETE(m_ScriptCallbackBuffers, kMemAudio);
    m_ScriptCallbackBuffers = nullptr;
    Super::MainThreadCleanup();
}

// Returns true when the device with this id is the driver, whether it already was or has just been
// switched to. A null or zero id selects driver 0 and forgets the chosen id. A successful switch
// flags a device change for the next dispatch; an output-init failure puts the previous driver
// back, and an id matching no driver returns false with the driver unchanged.
bool AudioManager::SetOutputDriverByGUID(const Guid* identifier)
{
    if (m_FMODSystem == nullptr)
        return false;
    if (identifier == nullptr || IsZeroGuid(*identifier))
    {
        std::memset(&m_OutputDriverID, 0, sizeof(Guid));
        return m_FMODSystem->setDriver(0) == kResultOK;
    }
    int numDrivers = 0, current = 0;
    if (m_FMODSystem->getNumDrivers(&numDrivers) != kResultOK || m_FMODSystem->getDriver(&current) != kResultOK)
        return false;
    char name[64];
    Guid guid;
    // Already on that device: nothing changes and no notification is flagged.
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &guid) == kResultOK && std::memcmp(&guid, identifier, sizeof(Guid)) == 0)
        return true;
    for (int index = 0; index < numDrivers; ++index)
    {
        if (m_FMODSystem->getDriverInfo(index, name, sizeof(name), &guid) != kResultOK || std::memcmp(&guid, identifier, sizeof(Guid)) != 0)
            continue;
        const Result result = m_FMODSystem->setDriver(index);
        if (result == kResultOK)
        {
            m_ConfigurationChanged = true;
            m_DeviceChanged = true;
            m_OutputDriverID = *identifier;
            return true;
        }
        // Other errors go on to look for the same id among the remaining drivers.
        if (result == kResultOutputInit)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

// Only stores the id; null stores the zero id.
void AudioManager::SetInputDeviceID(const Guid* identifier)
{
    if (identifier == nullptr)
        std::memset(&m_InputDeviceID, 0, sizeof(Guid));
    else
        m_InputDeviceID = *identifier;
}

// Static so the kit can call it. A device-list change reselects the saved output device through
// s_AudioManager; on failure it asks the next Update for a full reload instead of reloading inside
// the callback. A reopen request with second data is refused, and every other callback type
// answers OK.
Result AudioManager::SystemCallback(System* system, SystemCallbackType type, void*, void* commandData2)
{
    if (type == kSystemCallbackDeviceListChanged)
    {
        int numDrivers = 0;
        // Ignored while no driver exists or no manager is registered.
        if (system != nullptr && system->getNumDrivers(&numDrivers) == kResultOK && numDrivers > 0 && s_AudioManager != nullptr)
        {
            if (!s_AudioManager->SetOutputDriverByGUID(&s_AudioManager->m_OutputDriverID))
            {
                WarningString("Default audio device was changed, but the audio system failed to initialize it (No errors.). Attempting to reset sound system.");
                s_AudioManager->m_ResetRequested = true;
            }
        }
        return kResultOK;
    }
    if (type == kSystemCallbackDeviceReopen)
        return commandData2 != nullptr ? kResultInvalidParam : kResultOK;
    return kResultOK;
}

// Delivers each flagged change once: the flags are cleared before the calls, so a handler that
// flags a new change dispatches it in a nested call. Depths 0 and 1 notify, and a third nested
// dispatch logs an error instead.
void AudioManager::DispatchConfigurationChanged()
{
    if (!m_ConfigurationChanged)
        return;
    const bool deviceWasChanged = m_DeviceChanged;
    m_ConfigurationChanged = false;
    m_DeviceChanged = false;
    // E.g. the outer call notifies at depth 0, a handler's reload notifies at depth 1, and that
    // handler's reload at depth 2 only logs.
    const int depth = m_NotificationDepth++;
    if (depth < 2)
    {
        GlobalCallbacks::Get().audioConfigurationChanged.Invoke();
        const AudioManagedCalls* calls = GetAudioManagedCalls();
        if (calls != nullptr && calls->invokeOnAudioConfigurationChanged != nullptr)
            calls->invokeOnAudioConfigurationChanged(deviceWasChanged);
    }
    else
    {
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.");
    }
    --m_NotificationDepth;
}

// One of two independent pause sources; audio counts as paused when either is set, and an
// unchanged value returns early so the pause clock is not restarted.
void AudioManager::SetPause(bool paused)
{
    if (m_IsPaused == paused)
        return;
    m_IsPaused = paused;
    UpdatePauseState();
}

// The player's pause source, combined with m_IsPaused in UpdatePauseState.
void AudioManager::SetPlayerPaused(bool paused)
{
    if (m_IsPlayerPaused == paused)
        return;
    m_IsPlayerPaused = paused;
    UpdatePauseState();
}

// Keeps the total paused DSP time: the clock is noted when pausing begins and the elapsed ticks
// are added to m_PausedTicks when it ends, e.g. paused at 1000 and resumed at 1600 adds 600. Each
// registered source then re-evaluates its own pause; without a system nothing happens.
void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem != nullptr)
    {
        const uint64_t clock = GetDSPClock();
        const bool paused = m_IsPaused || m_IsPlayerPaused;
        if (paused && m_PauseStartTicks == 0)
            m_PauseStartTicks = clock;
        else if (!paused && m_PauseStartTicks != 0)
        {
            m_PausedTicks += clock - m_PauseStartTicks;
            m_PauseStartTicks = 0;
        }
        for (AudioListNode<AudioSource>*node = m_Sources.First(), *next; node != m_Sources.End(); node = next)
        {
            // next is read before the call so a source can unlink itself while updating; the other
            // list walks here do the same.
            next = node->Next();
            node->GetOwner()->UpdatePauseState();
        }
    }
}

// Joins the kit's two 32-bit halves and returns 0 without a system; e.g. high 2 and low 10 give
// 8589934602.
uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int high = 0, low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    return static_cast<uint64_t>(high) << 32 | low;
}

// Sets only the two UseVol groups, so sources routed to the IgnoreVol groups are not affected;
// m_Volume keeps the saved setting, which AwakeFromLoad applies again.
void AudioManager::SetVolume(float volume)
{
    if (m_FMODSystem == nullptr)
        return;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        MIRUX_AUDIO_CHECK(m_ChannelGroup_FX_UseVolume->setVolume(volume));
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        MIRUX_AUDIO_CHECK(m_ChannelGroup_NoFX_UseVolume->setVolume(volume));
    m_CurrentVolume = volume;
}

// Per frame: mixers step, scheduled sources start, listeners and then sources update, the host
// state is published, the kit updates, a requested reset reloads, and the configuration and
// managed update notifications fire last. Nothing runs without a system.
void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    for (AudioListNode<AudioMixer>*node = m_Mixers.First(), *next; node != m_Mixers.End(); node = next)
    {
        next = node->Next();
        AudioMixer* mixer = node->GetOwner();
        float delta = 0.0f;
        if (time != nullptr)
            delta = mixer->m_UpdateMode == AudioMixer::kUpdateModeNormal ? time->GetDeltaTime() : time->GetUnscaledDeltaTime();
        UpdateMixer(mixer, delta);
    }
    StartScheduledSources();
    for (AudioListNode<AudioListener>*node = m_Listeners.First(), *next; node != m_Listeners.End(); node = next)
    {
        next = node->Next();
        node->GetOwner()->Update();
    }
    for (AudioListNode<AudioSource>*node = m_Sources.First(), *next; node != m_Sources.End(); node = next)
    {
        next = node->Next();
        node->GetOwner()->Update();
    }
    AudioPluginHostState& host = GetAudioPluginHostState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    host.sampleRate.store(static_cast<uint32_t>(rate));
    // Clears both bits, then sets Updated and, while the player is not running, PlayerPaused;
    // other flag bits are kept.
    const uint32_t flags = host.flags.load() & ~(AudioPluginHostState::kFlagUpdated | AudioPluginHostState::kFlagPlayerPaused);
    host.flags.store(flags | AudioPluginHostState::kFlagUpdated | (GetPlayerPause() != kPlayerRunning ? AudioPluginHostState::kFlagPlayerPaused : 0u));
    MIRUX_AUDIO_CHECK(m_FMODSystem->update());
    if (m_ResetRequested)
    {
        // A reset asked for by SystemCallback runs here, after the kit update.
        m_ResetRequested = false;
        ReloadFMOD();
    }
    DispatchConfigurationChanged();
    const AudioManagedCalls* calls = GetAudioManagedCalls();
    if (calls != nullptr && calls->invokeOnAudioManagerUpdate != nullptr)
        calls->invokeOnAudioManagerUpdate();
}

namespace
{
// Seconds times the output rate as a clock count: negative, NaN and huge
// products are clamped before the conversion, which would be undefined.
uint64_t SecondsToClock(double seconds, int rate)
{
    // E.g. 1.5 seconds at 48000 Hz gives 72000.
    const double frames = seconds * static_cast<double>(rate);
    if (!(frames > 0.0))
        return 0;
    // This literal rounds to 2^64 as a double, so every product at or above it saturates and every
    // smaller one converts without overflow.
    if (frames >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(frames);
}
}

// Drains the schedule queue: each source is unlinked, given an absolute start clock, added to the
// active list and asked to update its pause state. A positive time is a time in seconds on the DSP
// clock, shifted by the total paused ticks; a negative time is a delay from now; 0 or a non-finite
// time sets no start clock. E.g. at 48000 Hz, time 2 with 600 paused ticks starts at 96600, and
// time -0.5 at clock 10000 starts at 34000.
void AudioManager::StartScheduledSources()
{
    const uint64_t now = GetDSPClock();
    while (!m_ScheduledSources.IsEmpty())
    {
        AudioSource* source = m_ScheduledSources.First()->GetOwner();
        // Unlinked first so the queue shrinks on each pass.
        source->GetScheduleLink().Unlink();
        const double time = source->m_ScheduledTime;
        if (time != 0.0 && std::isfinite(time))
        {
            int rate = 0;
            m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
            const uint64_t start = time > 0.0 ? SecondsToClock(time, rate) + m_PausedTicks : SecondsToClock(-time, rate) + now;
            source->SetScheduledStartClock(start);
        }
        AddSource(source);
        source->UpdatePauseState();
    }
}

void AudioManager::AddMixer(AudioMixer* mixer)
{
    m_Mixers.PushBack(mixer->GetMixerListLink());
}

// Steps a mixer's runtime by delta; the suspend threshold is converted from decibels to power when
// suspend is on, else it is 0.
void AudioManager::UpdateMixer(AudioMixer* mixer, float delta)
{
    if (m_DisableAudio)
        return;
    if (!mixer->EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    const float threshold = mixer->m_EnableSuspend ? PowerFromDecibels(mixer->m_SuspendThreshold) : 0.0f;
    UpdateAudioMixerRuntime(*mixer->GetConstant(), *mixer->GetRuntime(), m_FMODSystem, delta, threshold);
}

namespace
{
// Whether `group` sits (at any depth) under `ancestor` in the kit's tree.
bool IsUnderGroup(ChannelGroup* group, ChannelGroup* ancestor)
{
    // The step limit ends the walk if parents ever form a cycle; a failed parent lookup counts as
    // not under.
    for (int depth = 0; group != nullptr && depth < 100000; ++depth)
    {
        if (group == ancestor)
            return true;
        ChannelGroup* parent = nullptr;
        if (group->getParentGroup(&parent) != kResultOK)
            return false;
        group = parent;
    }
    return false;
}

// A null mixer stands for every mixer, as RerouteMixerTargets passes it.
bool FeedsMixer(AudioMixer* candidate, AudioMixer* mixer)
{
    return mixer == nullptr || candidate->OutputsInto(*mixer);
}
}

// Connects a mixer's output to the channel group of its output mixer group, or to FX_UseVol when
// it has none, the group cannot be found or the group lies in the mixer's own tree.
void AudioManager::RouteMixerOutput(AudioMixer* mixer)
{
    if (m_DisableAudio)
        return;
    if (!mixer->EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    ChannelGroup* target = m_ChannelGroup_FX_UseVolume;
    if (AudioMixerGroup* group = mixer->m_OutputGroup)
    {
        AudioMixer* output = group->GetAudioMixer();
        ChannelGroup* found = output != nullptr ? output->GetGroupChannelGroup(group->GetGroupID()) : nullptr;
        // A group inside this mixer's own tree would close a loop of mixers
        // (A into B into A); that link goes to the device instead.
        if (found != nullptr && !IsUnderGroup(found, mixer->GetMasterChannelGroup()))
            target = found;
        else
            ErrorString(FormatString("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", mixer->GetName()).c_str());
    }
    if (target != nullptr)
        AttachMixerOutput(*mixer->GetConstant(), *mixer->GetRuntime(), target);
}

// With a mixer, re-routes the sources whose output group belongs to it (matched by instance id)
// and reconnects every mixer that outputs into it; with null, re-routes every source and
// reconnects every mixer.
void AudioManager::RerouteMixerTargets(AudioMixer* mixer)
{
    for (AudioListNode<AudioSource>*node = m_Sources.First(), *next; node != m_Sources.End(); node = next)
    {
        next = node->Next();
        AudioSource* source = node->GetOwner();
        AudioMixerGroup* group = source->m_OutputAudioMixerGroup;
        if (mixer == nullptr || (group != nullptr && group->m_AudioMixer.GetInstanceID() == mixer->GetInstanceID()))
            source->UpdateOutputRouting();
    }
    for (AudioListNode<AudioMixer>*node = m_Mixers.First(), *next; node != m_Mixers.End(); node = next)
    {
        next = node->Next();
        if (FeedsMixer(node->GetOwner(), mixer))
            RouteMixerOutput(node->GetOwner());
    }
}

// Connects the mixer's own output first, then everything that feeds it, so inputs find its groups
// already built.
void AudioManager::OnMixerAwake(AudioMixer* mixer)
{
    if (m_DisableAudio)
        return;
    if (!mixer->EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    RouteMixerOutput(mixer);
    RerouteMixerTargets(mixer);
}

void AudioManager::UnloadMixer(AudioMixer* mixer)
{
    // Every mixer that feeds an unloaded one goes too; a loop of mixers
    // unloads each of them once.
    dynamic_array<AudioMixer*> pending(kMemTempAlloc);
    dynamic_array<AudioMixer*> done(kMemTempAlloc);
    pending.push_back(mixer);
    while (!pending.empty())
    {
        AudioMixer* current = pending.back();
        pending.pop_back();
        if (std::find(done.begin(), done.end(), current) != done.end())
            continue;
        done.push_back(current);
        // Every mixer reached is released both in runtime and in constant data, not just the first
        // one.
        current->ReleaseRuntime(m_FMODSystem);
        current->ReleaseConstant();
        // Feeders are searched only in the manager's mixer list; unregistered mixers are not
        // followed.
        for (AudioListNode<AudioMixer>* node = m_Mixers.First(); node != m_Mixers.End(); node = node->Next())
            if (node->GetOwner() != current && node->GetOwner()->OutputsInto(*current))
                pending.push_back(node->GetOwner());
    }
}

// Listeners step before sources, as in Update; nothing runs without a system.
void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    for (AudioListNode<AudioListener>*node = m_Listeners.First(), *next; node != m_Listeners.End(); node = next)
    {
        next = node->Next();
        node->GetOwner()->FixedUpdate();
    }
    for (AudioListNode<AudioSource>*node = m_Sources.First(), *next; node != m_Sources.End(); node = next)
    {
        next = node->Next();
        node->GetOwner()->FixedUpdate();
    }
}

void AudioManager::AddSource(AudioSource* source)
{
    m_Sources.PushBack(source->GetManagerLink());
}

// Takes the source out of both the schedule queue and the active list, so a pending start never
// fires for it.
void AudioManager::RemoveSource(AudioSource* source)
{
    source->GetScheduleLink().Unlink();
    source->GetManagerLink().Unlink();
}

// Re-scheduling replaces any earlier pending time; the source waits in the queue until the next
// StartScheduledSources.
void AudioManager::ScheduleSource(AudioSource* source, double time)
{
    source->GetScheduleLink().Unlink();
    source->m_ScheduledTime = time;
    m_ScheduledSources.PushBack(source->GetScheduleLink());
}

void AudioManager::AddListener(AudioListener* listener)
{
    m_Listeners.PushBack(listener->GetManagerLink());
}

// The listener added last counts as the active one.
AudioListener* AudioManager::GetActiveListener() const
{
    return m_Listeners.Back();
}

// The count is cached at InitFMOD; it is 2 while no system exists.
int AudioManager::GetSpeakerChannelCount() const
{
    return m_FMODSystem != nullptr ? m_SpeakerChannelCount : 2;
}

// Maps the kit's speaker mode value to a channel count, e.g. mode 6 gives 8; unknown values count
// as 2.
int AudioManager::ReadSpeakerChannelCount() const
{
    SpeakerMode mode = kSpeakerModeStereo;
    m_FMODSystem->getSpeakerMode(&mode);
    switch (static_cast<int>(mode))
    {
        case 1: return 1;
        case 2: return 2;
        case 3: return 4;
        case 4: return 5;
        case 5: return 6;
        case 6: return 8;
        default: return 2;
    }
}

// Exact-name search among the effect definitions that have any mask bit set; an empty name returns
// null. Each call also re-syncs the definition cache through GetAudioEffectDefinitions.
AudioEffectDefinitionHolder* AudioManager::FindPluginByName(const core::string& name, uint64_t mask)
{
    if (name.empty())
        return nullptr;
    dynamic_array<AudioEffectDefinitionHolder*> candidates(kMemTempAlloc);
    GetAudioEffectDefinitionsWithFlags(candidates, mask);
    for (AudioEffectDefinitionHolder* holder : candidates)
        if (std::strcmp(holder->GetDefinition()->name, name.c_str()) == 0)
            return holder;
    return nullptr;
}

// Returns the configured name when it equals the cached one, skipping the plugin search; otherwise
// returns and caches it only when such a plugin exists, and returns an empty string when none
// does.
const core::string& AudioManager::GetPluginName(const core::string& configured, core::string& cached, uint64_t mask)
{
    static const core::string s_Empty;
    if (!configured.empty() && !cached.empty() && configured == cached)
        return configured;
    if (FindPluginByName(configured, mask) == nullptr)
        return s_Empty;
    cached = configured;
    return configured;
}

AudioEffectDefinitionHolder* AudioManager::GetSpatializerPlugin()
{
    return FindPluginByName(m_SpatializerPlugin, AudioEffectDefinition::kFlagSpatializer);
}

const core::string& AudioManager::GetSpatializerPluginName()
{
    return GetPluginName(m_SpatializerPlugin, m_CachedSpatializerName, AudioEffectDefinition::kFlagSpatializer);
}

AudioEffectDefinitionHolder* AudioManager::GetAmbisonicDecoderPlugin(uint64_t mask)
{
    return FindPluginByName(m_AmbisonicDecoderPlugin, mask);
}

const core::string& AudioManager::GetAmbisonicDecoderPluginName(uint64_t mask)
{
    return GetPluginName(m_AmbisonicDecoderPlugin, m_CachedAmbisonicDecoderName, mask);
}

// Reserves once, when the array has no capacity yet.
dynamic_array<AudioEffectDefinitionHolder*>& AudioManager::GetEffectDefinitionArray()
{
    if (m_EffectDefinitions.capacity() == 0)
        m_EffectDefinitions.reserve(kEffectDefinitionReserve);
    return m_EffectDefinitions;
}

// Syncs the cached holders with what the plugins report now: built-in holders and names reported
// again are kept, new names get a holder, and the rest are destroyed. Returns the cache's own
// storage, which a later call can change or free, or null with count 0 when audio is disabled or
// nothing is left.
AudioEffectDefinitionHolder** AudioManager::GetAudioEffectDefinitions(int& count)
{
    count = 0;
    if (m_DisableAudio)
        return nullptr;
    dynamic_array<AudioEffectDefinitionHolder*>& holders = GetEffectDefinitionArray();
    for (AudioEffectDefinitionHolder* holder : holders)
        holder->m_Seen = holder->GetBuiltinType() != kDSPTypeUnknown;
    const int plugins = GetPluginCount();
    for (int plugin = 0; plugin < plugins; ++plugin)
    {
        AudioEffectDefinition** definitions = nullptr;
        const int reported = GetPluginAudioEffectDefinitions(plugin, &definitions);
        for (int i = 0; i < reported && definitions != nullptr; ++i)
        {
            const AudioEffectDefinition* definition = definitions[i];
            if (definition == nullptr)
                continue;
            AudioEffectDefinitionHolder* found = nullptr;
            for (AudioEffectDefinitionHolder* holder : holders)
                if (holder->GetDefinition() != nullptr && std::strncmp(holder->GetDefinition()->name, definition->name, sizeof(definition->name)) == 0)
                {
                    found = holder;
                    break;
                }
            if (found != nullptr)
            {
                found->m_Seen = true;
                continue;
            }
            void* memory = MallocWithLabel(sizeof(AudioEffectDefinitionHolder), 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
            holders.push_back(new (memory) AudioEffectDefinitionHolder(*definition));
        }
    }
    for (size_t i = 0; i < holders.size();)
    {
        if (holders[i]->m_Seen)
        {
            ++i;
            continue;
        }
        holders[i]->~AudioEffectDefinitionHolder();
        FreeWithLabel(holders[i], kMemAudio);
        // Swap-remove: the last holder fills the hole and i is not advanced, so it is checked
        // next; the order of holders is not kept.
        holders[i] = holders.back();
        holders.pop_back();
    }
    count = static_cast<int>(holders.size());
    return count != 0 ? holders.data() : nullptr;
}

// Appends, without clearing out, each current holder whose definition has any of the mask bits.
void AudioManager::GetAudioEffectDefinitionsWithFlags(dynamic_array<AudioEffectDefinitionHolder*>& out, uint64_t mask)
{
    int count = 0;
    AudioEffectDefinitionHolder** holders = GetAudioEffectDefinitions(count);
    for (int i = 0; i < count; ++i)
        if (holders[i]->GetDefinition() != nullptr && (holders[i]->GetDefinition()->flags & mask) != 0)
            out.push_back(holders[i]);
}

// Null when the context has no audio manager or holds an object of another type.
AudioManager* GetAudioManagerPtr()
{
    Object* manager = GetManagerFromContext(ManagerContext::kAudioManager);
    return manager != nullptr && manager->Is<AudioManager>() ? static_cast<AudioManager*>(manager) : nullptr;
}


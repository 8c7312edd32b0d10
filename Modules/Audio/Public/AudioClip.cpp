/*
 * Implements the AudioClip asset. It builds the kit mode from the clip's stored load type, channel
 * count and compression, then loads the sound in one of two ways: on the loading thread as a
 * pending instance that AwakeFromLoad integrates, or on the main thread through the sound manager.
 * Legacy data is allocated on demand and switches sound creation to a download source, a movie's
 * queued audio or script PCM callbacks. The static callbacks run on kit threads and find their
 * clip through the sound's user data. The download-file callbacks keep one read position per open
 * file.
 */
#include "Modules/Audio/Public/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/ScriptCallbackBuffers.h"
#include "Modules/Audio/Public/ScriptThreadAttachment.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingArguments.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Player/EngineBridge.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

using namespace SoundSystem;

namespace
{
// The %s takes the signature of the refusing call; it is logged when a legacy-only call reaches a
// clip without legacy data.
const char kNonLegacyMessage[] = "Trying to call %s on non-legacy AudioClip!";
// Bytes reserved in the movie queue up front when a download is attached.
const unsigned int kQueuedDataReserve = 65536;
// The largest value an unsigned 32-bit length can hold, so a script clip's byte length fits the
// kit's unsigned info.length.
const uint64_t kMaxScriptPCMBytes = 0xFFFFFFFFull;

// The read position of one open download.
struct DownloadPosition
{
    IAudioDownloadSource* source;
    uint64_t position;
    // The total size capped at 32 bits; seeks past it are refused.
    uint64_t size;
};

// Returns null both when there is no manager and when audio is disabled, so callers treat the two
// cases alike.
AudioManager* EnabledAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager : nullptr;
}

// Stored resource paths are relative to the Data folder; tests and tools
// give absolute ones.
StreamedResource ResolveResource(const StreamedResource& resource)
{
    const core::string data = GetEngineDataFolder();
    // An empty source, an unknown Data folder or an absolute path passes unchanged; any other path
    // is joined onto the Data folder with AppendPathName.
    if (resource.m_Source.empty() || data.empty() || IsAbsoluteFilePath(resource.m_Source))
        return resource;
    StreamedResource resolved = resource;
    resolved.m_Source = AppendPathName(data, resource.m_Source);
    return resolved;
}

// Compression formats for which CalculateFMODMode asks for hardware mode instead of software.
bool IsHardwareCompressionFormat(int32_t format)
{
    return format == 4 || format == 5 || format == 8;
}
}

// Defaults: no sound created yet (state 3), script clips stream, and no download or movie is
// attached.
AudioClip::LegacyData::LegacyData()
    : audioType(kAudioTypeUnknown)
    , soundFormat(kSoundFormatNone)
    , scriptCreated(false)
    , scriptLength(0)
    , scriptStream(true)
    , downloadSource(nullptr)
    , externalSource(false)
    , movie(nullptr)
    , state(3)
    , scriptingDomain(nullptr)
    , readerMethod(nullptr)
    , setPositionMethod(nullptr)
    , stream(false)
    , compressed(false)
{
}

Type AudioClip::s_TypeRecord;

// Legacy data stays null until a download, movie or script setup asks for it through
// GetOrCreateLegacyData.
AudioClip::AudioClip(MemLabelIdentifier label, ObjectCreationMode mode)
    : SampleClip(label, mode)
    , m_LegacyData(nullptr)
    , m_PendingSoundInstance(nullptr)
{
}

AudioClip::~AudioClip()
{
    // Destroys and frees the legacy block; the download reference is dropped earlier, in
    // MainThreadCleanup.
    FreeLegacyData();
}

void AudioClip::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AudioClip>("AudioClip", "", kClassID, kTypeNoFlags));
}

std::mutex& AudioClip::GetQueuedDataLock()
{
    // One process-wide lock shared by every clip's movie queue; as a function-local static it is
    // built on first use, which C++11 makes thread-safe.
    static std::mutex s_Lock;
    return s_Lock;
}

void AudioClip::FreeLegacyData()
{
    // The pointer is reset after freeing, so a second call does nothing.
    if (m_LegacyData == nullptr)
        return;
    // The block was built with placement new, so it is destroyed by hand and freed with the label
    // it was allocated under.
    m_LegacyData->~LegacyData();
    FreeWithLabel(m_LegacyData, kMemAudio);
    m_LegacyData = nullptr;
}

AudioClip::LegacyData& AudioClip::GetOrCreateLegacyData()
{
    if (m_LegacyData == nullptr)
    {
        // Uses the same audio label that FreeLegacyData frees with.
        void* memory = MallocWithLabel(sizeof(LegacyData), alignof(LegacyData), kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
        m_LegacyData = new (memory) LegacyData();
    }
    return *m_LegacyData;
}

void AudioClip::MainThreadCleanup()
{
    // Drops the handle and unloads the clip from the sound manager before the download reference
    // goes.
    ReleaseFMODSound();
    if (m_LegacyData != nullptr && m_LegacyData->downloadSource != nullptr)
    {
        m_LegacyData->downloadSource->Release();
        m_LegacyData->downloadSource = nullptr;
    }
    if (m_PendingSoundInstance != nullptr)
    {
        // Loaded on the loading thread but never woken: hand it to the
        // manager so that it is freed once the kit is done with it.
        if (SoundManager* sounds = GetSoundManager())
            sounds->IntegrateFMODSound(m_PendingSoundInstance, ResolveResource(m_Resource), 0, m_SubsoundIndex, SoundHandle::kLoadStateLoadingContainer);
        m_PendingSoundInstance = nullptr;
    }
    Super::MainThreadCleanup();
}

// --- Mode -------------------------------------------------------------------

int AudioClip::GetEffectiveLoadType() const
{
    // Example: a mono 0.3 s clip stored as streaming loads compressed in memory, and a 6-channel
    // compressed clip with a non-zero compression format streams.
    int loadType = m_LoadType;
    if (m_Channels < 3)
    {
        // NaN fails the comparison and keeps the stream.
        if (loadType == kStreaming && m_Length < 0.5f)
            loadType = kCompressedInMemory;
    }
    else if (loadType == kCompressedInMemory && m_CompressionFormat != 0)
        loadType = kStreaming;
    return loadType;
}

// Rebuilt from stored fields on each call: 3D and looping every time, hardware or software by
// compression format, accurate time for tracker files or non-blocking for background loads, plus
// the creation flag of the effective load type.
Mode AudioClip::CalculateFMODMode() const
{
    Mode mode = kMode3D | kModeLoopNormal | (IsHardwareCompressionFormat(m_CompressionFormat) ? kModeHardware : kModeSoftware);
    if (m_IsTrackerFormat)
    {
        mode |= kModeAccurateTime;
        // Tracker files never get non-blocking mode; background loading only logs this error.
        if (m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will therefore block the system. Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.", GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= kModeNonBlocking;
    switch (GetEffectiveLoadType())
    {
        case kStreaming: mode |= kModeCreateStream; break;
        case kCompressedInMemory: mode |= kModeCreateCompressedSample; break;
        case kDecompressOnLoad: mode |= kModeCreateSample; break;
        default: break;
    }
    return mode;
}

namespace
{
// Streamed when the mode creates a stream, or for a tracker file whose stored load type, not the
// effective one, is compressed in memory.
bool IsStreamedMode(Mode mode, bool tracker, int32_t storedLoadType)
{
    return (mode & kModeCreateStream) != 0 || (tracker && storedLoadType == SampleClip::kCompressedInMemory);
}
}

bool AudioClip::IsStreamed() const
{
    return IsStreamedMode(CalculateFMODMode(), m_IsTrackerFormat, m_LoadType);
}

// --- Loading ----------------------------------------------------------------

void AudioClip::LoadSound()
{
    // Without an enabled manager, a resource path or a sound manager, m_Sound is left as it was.
    AudioManager* manager = EnabledAudioManager();
    if (manager == nullptr || m_Resource.m_Source.empty() || manager->GetSoundManager() == nullptr)
        return;
    const Mode mode = CalculateFMODMode();
    // The stream flag is taken from the same mode, so the handle's flags and its mode agree.
    const uint32_t flags = IsStreamedMode(mode, m_IsTrackerFormat, m_LoadType) ? SoundHandle::kFlagStream : 0u;
    m_Sound = manager->GetSoundManager()->GetHandle(ResolveResource(m_Resource), m_SubsoundIndex, mode, flags, GetWeakPtr(), false);
}

void AudioClip::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    AudioManager* manager = EnabledAudioManager();
    // The sound manager's accessor checks for the main thread; this runs on
    // the loading thread, so the manager is reached directly.
    SoundManager* sounds = manager != nullptr ? manager->GetSoundManager() : nullptr;
    // Only preloading, non-streaming clips with a resource and no pending instance prepare one
    // here; all others load on the main thread.
    if (sounds == nullptr || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty() || m_PendingSoundInstance != nullptr)
        return;
    // The kit reads 32-bit ranges; wider ones are refused by the main-thread load.
    if (m_Resource.m_Offset > 0xFFFFFFFFull || m_Resource.m_Size > 0xFFFFFFFFull)
        return;
    const StreamedResource resource = ResolveResource(m_Resource);
    // Size and offset are narrowed only after the 32-bit check above. The instance stays in
    // m_PendingSoundInstance until AwakeFromLoad or MainThreadCleanup takes it.
    sounds->CreateFMODSoundInstance(&m_PendingSoundInstance, resource.m_Source.c_str(), CalculateFMODMode(), GetWeakPtr(), static_cast<unsigned int>(m_Resource.m_Size), static_cast<unsigned int>(m_Resource.m_Offset), nullptr);
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    AudioManager* manager = EnabledAudioManager();
    if (manager == nullptr || manager->GetSoundManager() == nullptr)
        return;
    // When value 2 is set in the awake mode, a pending instance from the loading thread is
    // integrated, and with none pending nothing happens. Otherwise a preloading, non-streaming
    // clip reloads its sound here.
    if ((awakeMode & 2) != 0)
    {
        if (m_PendingSoundInstance != nullptr)
        {
            SoundHandle::Instance* pending = m_PendingSoundInstance;
            // Cleared before integration so that MainThreadCleanup cannot hand the same instance
            // to the manager a second time.
            m_PendingSoundInstance = nullptr;
            const uint32_t flags = IsStreamed() ? SoundHandle::kFlagStream : 0u;
            m_Sound = manager->GetSoundManager()->IntegrateFMODSound(pending, ResolveResource(m_Resource), flags, m_SubsoundIndex, SoundHandle::kLoadStateLoadingContainer);
        }
    }
    else if (m_PreloadAudioData && m_LoadType != kStreaming)
        ReloadFMODSound();
}

bool AudioClip::LoadAudioData()
{
    // Every path returns true; the result never reports failure.
    if (EnabledAudioManager() == nullptr)
        return true;
    LoadSound();
    // A non-preloading clip is registered as modified after loading, mirroring UnloadAudioData,
    // which registers a preloading clip after unloading.
    if (!m_PreloadAudioData)
        if (SoundManager* sounds = GetSoundManager())
            sounds->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (EnabledAudioManager() == nullptr)
        return true;
    const SoundHandle::LoadState state = m_Sound.GetLoadState();
    // Warns only for a valid handle that is still loading; ready or failed sounds unload quietly.
    if (m_Sound.IsValid() && state != SoundHandle::kLoadStateReady && state != SoundHandle::kLoadStateFailed)
        WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be doing too many dynamic load/unload operations which will negatively affect performance.", GetInstanceID());
    // The clip's own handle goes too: a sound it shares with other clips
        // stays loaded for them, but this clip reads unloaded.
    m_Sound.Release();
    if (SoundManager* sounds = GetSoundManager())
    {
        sounds->UnloadClip(this);
        if (m_PreloadAudioData)
            sounds->RegisterModifiedClip(this);
    }
    return true;
}

void AudioClip::ReloadFromDisk()
{
    // Leaves the modified-clips list first, then reloads through the persistent manager only if
    // the clip is persistent.
    GetModifiedClipsLink().Unlink();
    if (IsPersistent())
        if (PersistentManager* persistent = GetPersistentManagerPtr())
            persistent->ReloadFromDisk(*this);
}

StreamedResource AudioClip::GetResolvedResource() const
{
    return ResolveResource(m_Resource);
}

void AudioClip::ReleaseSoundIfMatches(const SoundHandle& sound)
{
    // Compares kit instances, so any handle to the same shared sound releases this clip's handle;
    // a null instance never matches.
    if (m_Sound.GetInstance() != nullptr && m_Sound.GetInstance() == sound.GetInstance())
        m_Sound.Release();
}

void AudioClip::ReleaseFMODSound()
{
    m_Sound.Release();
    // A clip with an empty resource path only drops its handle.
    if (!m_Resource.m_Source.empty())
    {
        // Uses GetAudioManagerPtr, not EnabledAudioManager, so the unload still reaches the
        // manager while audio is disabled.
        AudioManager* manager = GetAudioManagerPtr();
        if (manager != nullptr && manager->GetSoundManager() != nullptr)
            manager->GetSoundManager()->UnloadClip(this);
    }
}

bool AudioClip::ReloadFMODSound()
{
    if (EnabledAudioManager() == nullptr)
        return false;
    // The old sound is released first. If creation then fails, the clip is left without a sound
    // and returns false.
    ReleaseFMODSound();
    m_Sound = CreateFMODSound();
    if (!m_Sound.IsValid())
        return false;
    // State 0 marks the legacy sound as created, which IsReadyToPlay reads.
    if (m_LegacyData != nullptr)
        m_LegacyData->state = 0;
    return true;
}

bool AudioClip::ScriptPCMByteLength(int channels, int frames, unsigned int& bytes)
{
    bytes = 0;
    // Example: 2 channels of 44100 frames give 352800 bytes, while 8 channels of 200000000 frames
    // give 6400000000 bytes and are refused.
    if (channels < 1 || channels > 8 || frames < 0)
        return false;
    const uint64_t length = static_cast<uint64_t>(channels) * static_cast<uint64_t>(frames) * 4u;
    if (length > kMaxScriptPCMBytes)
        return false;
    bytes = static_cast<unsigned int>(length);
    return true;
}

SoundHandle AudioClip::CreateFMODSound()
{
    AudioManager* manager = EnabledAudioManager();
    if (manager == nullptr || manager->GetSoundManager() == nullptr)
        return SoundHandle();
    SoundManager& sounds = *manager->GetSoundManager();
    LegacyData* legacy = m_LegacyData;
    // A clip without legacy data, or one whose legacy data has neither an external source nor a
    // script, loads from its resource like an ordinary clip.
    if (legacy == nullptr || (!legacy->externalSource && !legacy->scriptCreated))
    {
        LoadSound();
        return m_Sound;
    }
    if (legacy->externalSource)
    {
        if (legacy->downloadSource != nullptr)
        {
            // A non-streaming download waits for bit 0 of IsDone. The empty handle makes
            // ReloadFMODSound fail, so IsReadyToPlay retries later.
            if (!legacy->stream && (legacy->downloadSource->IsDone() & 1u) == 0)
                return SoundHandle();
            // The manager builds the instance from the download, and the handle is tied to this
            // clip's weak pointer so the callbacks can find the clip.
            SoundHandle::Instance* instance = manager->CreateUserFileSound(legacy->downloadSource, legacy->audioType, legacy->soundFormat, m_Frequency, m_Channels, legacy->stream, legacy->compressed, this);
            return sounds.GetHandleFromFMODSound(instance, 0, GetWeakPtr());
        }
        if (legacy->movie != nullptr)
            return sounds.GetHandleFromFMODSound(manager->CreateMovieSound(this), 0, GetWeakPtr());
        // An external source with neither a download nor a movie keeps whatever sound the clip
        // already holds.
        return m_Sound;
    }

    unsigned int bytes = 0;
    if (!ScriptPCMByteLength(m_Channels, legacy->scriptLength, bytes))
    {
        ErrorStringObject(FormatString("Cannot create the sound of script clip %s: %d channels of %d sample frames (1 to 8 channels and at most 4 GiB of samples are allowed)", GetName(), m_Channels, legacy->scriptLength).c_str(), GetInstanceID());
        m_Sound.Release();
        return m_Sound;
    }
    // The creation info is zeroed so unset fields stay zero; size then carries the struct's own
    // size.
    CreateSoundExInfo info;
    std::memset(&info, 0, sizeof(info));
    info.size = sizeof(info);
    info.suggestedSoundType = static_cast<SoundType>(legacy->audioType);
    info.format = static_cast<SoundFormat>(legacy->soundFormat);
    info.defaultFrequency = m_Frequency;
    info.channelCount = m_Channels;
    // The byte length comes from ScriptPCMByteLength, so it fits the unsigned field.
    info.length = bytes;
    info.pcmReadCallback = &AudioClip::ScriptPCMReadCallback;
    info.pcmSetPositionCallback = &AudioClip::ScriptPCMSetPositionCallback;
    // scriptStream picks between the two mode values.
    const Mode mode = legacy->scriptStream ? Mode(0x4D2) : Mode(0x552);
    // On success m_Sound holds the new handle, which the PCM callbacks use to reach this clip.
    MIRUX_AUDIO_CHECK(sounds.CreateSoundInternal(GetName(), mode, &info, m_Sound, 0, GetWeakPtr()));
    return m_Sound;
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startDSPClock)
{
    if (EnabledAudioManager() == nullptr)
        return SoundChannel();
    // Loads on demand, so a clip that was never loaded can still yield a voice if its resource
    // loads now.
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // The 64-bit start clock is split into its high and low 32-bit halves for the delay call; 0
    // means no delay is set.
    if (channel.IsValid() && startDSPClock != 0)
        MIRUX_AUDIO_CHECK(channel->setDelay(kDelayDSPClockStart, static_cast<unsigned int>(startDSPClock >> 32), static_cast<unsigned int>(startDSPClock)));
    return channel;
}

bool AudioClip::IsReadyToPlay()
{
    if (EnabledAudioManager() == nullptr)
        return false;
    if (m_LegacyData == nullptr)
        return m_Sound.GetLoadState() == SoundHandle::kLoadStateReady;
    LegacyData& legacy = *m_LegacyData;
    // Ready at once for legacy clips with no download or movie, for script clips, and for clips
    // whose sound is already created (state 0); otherwise the sound is created now.
    if ((legacy.downloadSource == nullptr && legacy.movie == nullptr) || legacy.scriptCreated || legacy.state == 0)
        return true;
    if (ReloadFMODSound())
        return true;
    // On failure the clip is marked as having no sound yet, so the next call tries again.
    legacy.state = 3;
    return false;
}

int AudioClip::ScriptLoadStateOf(int handleState)
{
    static const int kScriptStates[] = {0, 1, 1, 2, 3};
    return handleState >= 0 && handleState <= 4 ? kScriptStates[handleState] : 0;
}

int AudioClip::GetScriptLoadState()
{
    // For legacy clips IsReadyToPlay may create the sound as a side effect.
    if (m_LegacyData != nullptr)
        return IsReadyToPlay() ? 2 : 0;
    return ScriptLoadStateOf(GetLoadState());
}

// --- Queries ----------------------------------------------------------------

float AudioClip::GetLengthSeconds() const
{
    // Without audio or legacy data the stored length is returned; a movie clip reports 0, and any
    // other legacy clip reports the kit's length in milliseconds converted to seconds.
    if (EnabledAudioManager() == nullptr || m_LegacyData == nullptr)
        return m_Length;
    if (m_LegacyData->movie != nullptr)
        return 0.0f;
    return m_Sound.GetLengthMS() * 0.001f;
}

unsigned int AudioClip::GetSampleCount() const
{
    if (EnabledAudioManager() == nullptr || m_LegacyData == nullptr)
    {
        // NaN, negative and huge products are clamped before the conversion.
        const float product = m_Length * static_cast<float>(m_Frequency);
        if (!(product > 0.0f))
            return 0;
        // 4294967296 is 2^32, the first value past unsigned int; larger products saturate to the
        // maximum.
        if (product >= 4294967296.0f)
            return 0xFFFFFFFFu;
        return static_cast<unsigned int>(product);
    }
    if (m_LegacyData->movie != nullptr)
        return 0;
    // The length in PCM samples as the handle reports it.
    return m_Sound.GetLengthPCM();
}

unsigned int AudioClip::GetFrequency() const
{
    // A zero or negative stored frequency reads as 0.
    const unsigned int stored = m_Frequency > 0 ? static_cast<unsigned int>(m_Frequency) : 0u;
    // The kit's frequency is used only for legacy clips with a valid sound.
    if (EnabledAudioManager() == nullptr || m_LegacyData == nullptr || !m_Sound.IsValid())
        return stored;
    return m_Sound.GetFrequency();
}

// --- Downloads and movies ---------------------------------------------------

bool AudioClip::InitStream(IAudioDownloadSource* source, const char* url, void* movie, bool stream, bool compressed, int audioType)
{
    LegacyData& legacy = GetOrCreateLegacyData();
    if (source != nullptr)
    {
        // Example: "dir/Song.OGG?x=1" is cut at '?' to "dir/Song.OGG". "OGG" is taken from after
        // the last dot, which follows the last slash, and lowercased to "ogg" for
        // GetAudioTypeFromExtension.
        if (audioType == kAudioTypeUnknown)
        {
            std::string text = url != nullptr ? url : "";
            const size_t query = text.find_first_of("?#");
            std::string path = text.substr(0, query);
            const size_t dot = path.find_last_of('.');
            const size_t slash = path.find_last_of('/');
            // A dot before the last slash belongs to a folder name, so no extension is taken.
            std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(dot + 1) : std::string();
            for (char& c : extension)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            audioType = GetAudioTypeFromExtension(extension.c_str());
            if (audioType == kAudioTypeUnknown)
            {
                ErrorStringObject(FormatString("Unable to determine the audio type from the URL (%s) . Please specify the type.", url != nullptr ? url : "").c_str(), GetInstanceID());
                return false;
            }
        }
        legacy.audioType = audioType;
        // Checked after the type is known, because a type derived from the URL may also be a
        // tracker type.
        if (stream && IsTrackerAudioType(audioType))
        {
            ErrorStringObject("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.", GetInstanceID());
            return false;
        }
        // The new source is retained before the old one is released, so passing the same source
        // again keeps it alive.
        source->Retain();
        if (legacy.downloadSource != nullptr)
            legacy.downloadSource->Release();
        legacy.downloadSource = source;
        legacy.externalSource = true;
        legacy.stream = stream;
        legacy.compressed = compressed;
        {
            std::lock_guard<std::mutex> guard(GetQueuedDataLock());
            // Reserved under the queue lock because the movie callback reads the queue from kit
            // threads.
            legacy.queuedData.reserve(kQueuedDataReserve);
        }
        // May fail quietly for an unfinished non-streaming download; IsReadyToPlay retries later.
        ReloadFMODSound();
    }
    // Runs for downloads too; with a null movie it only records that there is none.
    SetMoviePlayback(movie);
    if (movie != nullptr)
    {
        legacy.externalSource = true;
        ReloadFMODSound();
    }
    return true;
}

void AudioClip::SetMoviePlayback(void* movie)
{
    // With audio disabled the movie is not recorded at all.
    if (EnabledAudioManager() == nullptr)
        return;
    LegacyData& legacy = GetOrCreateLegacyData();
    legacy.movie = movie;
    if (movie == nullptr)
        return;
    legacy.externalSource = true;
    // A movie replaces any download, whose reference is dropped.
    if (legacy.downloadSource != nullptr)
    {
        legacy.downloadSource->Release();
        legacy.downloadSource = nullptr;
    }
    // Movie audio is fixed at 22050 Hz, mono, 16-bit raw PCM.
    m_Frequency = 22050;
    m_Channels = 1;
    m_BitsPerSample = 16;
    legacy.audioType = kAudioTypeRaw;
    legacy.soundFormat = kSoundFormatPCM16;
    // Marks the sound as not yet created, so IsReadyToPlay creates it.
    legacy.state = 3;
}

bool AudioClip::GetQueuedAudioData(void** buffer, unsigned int length)
{
    if (EnabledAudioManager() == nullptr)
        return false;
    if (m_LegacyData == nullptr)
    {
        ErrorStringObject(FormatString(kNonLegacyMessage, "bool AudioClip::GetQueuedAudioData(void **, unsigned int)").c_str(), GetInstanceID());
        return false;
    }
    std::lock_guard<std::mutex> guard(GetQueuedDataLock());
    std::vector<uint8_t>& queue = m_LegacyData->queuedData;
    // All or nothing: if fewer bytes are queued than asked for, the queue is left unchanged and
    // false is returned, which moviepcmread reports as not ready.
    if (buffer == nullptr || *buffer == nullptr || queue.size() < length)
        return false;
    std::memcpy(*buffer, queue.data(), length);
    // Consumed bytes are erased from the front, and the rest shift down.
    queue.erase(queue.begin(), queue.begin() + length);
    return true;
}

AudioClip* AudioClip::LegacyClipFromSound(Sound* sound, const char* caller)
{
    void* userData = nullptr;
    // Each failed step returns null without logging: no sound, no user data, a foreign tag, no
    // owner, a clip that is gone or is not an AudioClip. Only an AudioClip without legacy data
    // logs.
    if (sound == nullptr || sound->getUserData(&userData) != kResultOK || userData == nullptr)
        return nullptr;
    const SoundHandle::Instance::UserData* record = static_cast<const SoundHandle::Instance::UserData*>(userData);
    // The tag tells the manager's user-data records apart from any other pointer the sound might
    // carry.
    if (record->tag != SoundHandle::Instance::GetUserDataTag() || record->owner == nullptr)
        return nullptr;
    SampleClip* clip = record->owner->m_Clip.Get();
    if (clip == nullptr || !clip->Is<AudioClip>())
        return nullptr;
    AudioClip* audioClip = static_cast<AudioClip*>(clip);
    if (audioClip->m_LegacyData == nullptr)
    {
        ErrorStringObject(FormatString(kNonLegacyMessage, caller).c_str(), audioClip->GetInstanceID());
        return nullptr;
    }
    return audioClip;
}

Result AudioClip::moviepcmread(Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = LegacyClipFromSound(sound, "static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND *, void *, unsigned int)");
    if (clip == nullptr)
        return kResultFileNotFound;
    // data is passed by address because GetQueuedAudioData takes a pointer to the buffer pointer.
    return clip->GetQueuedAudioData(&data, length) ? kResultOK : kResultNotReady;
}

// --- Script PCM -------------------------------------------------------------

void AudioClip::CopyScriptSamples(void* destination, unsigned int bytes, const float* samples, uint32_t count)
{
    // Example: 256 bytes asked with 48 floats held copies 192 bytes and zeroes the last 64; more
    // floats than bytes copies only the bytes asked for.
    const size_t held = std::min<size_t>(size_t(count) * sizeof(float), bytes);
    if (held != 0)
        std::memcpy(destination, samples, held);
    std::memset(static_cast<uint8_t*>(destination) + held, 0, bytes - held);
}

Result AudioClip::ScriptPCMReadCallback(Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = LegacyClipFromSound(sound, "static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)");
    // End of file stops the kit reading for an unknown clip. The early returns below give OK
    // without writing the buffer.
    if (clip == nullptr)
        return kResultFileEOF;
    LegacyData& legacy = *clip->m_LegacyData;
    AudioManager* manager = GetAudioManagerPtr();
    ScriptCallbackBuffers* buffers = manager != nullptr ? manager->GetScriptCallbackBuffersIfCreated() : nullptr;
    if (buffers == nullptr || legacy.readerMethod == nullptr || legacy.scriptingDomain == nullptr)
        return kResultOK;
    // The attachment object lives until return, so it spans the managed call.
    ScriptThreadAttachment attachment(legacy.scriptingDomain);
    // One shared array is reused for every script clip, so this lock serialises their reads.
    std::lock_guard<std::mutex> guard(buffers->GetClipReadLock());
    // length is in bytes, and /4 gives float samples; for example, 4096 bytes ask for 1024 floats.
    ScriptingArray* array = buffers->GetClipReadArray(length / 4);
    ScriptingObject* wrapper = ScriptingGetLiveWrapper(*clip);
    if (array == nullptr || wrapper == nullptr)
        return kResultOK;
    ScriptingArguments arguments;
    arguments.AddArray(array);
    ScriptingObject* exception = nullptr;
    ScriptingInvokeMethod(static_cast<ScriptingMethod*>(legacy.readerMethod), wrapper, arguments, &exception);
    if (exception != nullptr)
    {
        // The exception is logged and the kit gets OK, with the buffer left unfilled.
        ScriptingLogException(exception, clip->GetInstanceID(), nullptr, true);
        return kResultOK;
    }
    // The script may have kept fewer samples than the kit asked for; only
    // what the array holds is copied.
    CopyScriptSamples(data, length, static_cast<const float*>(ScriptingArrayElementPtr(array, 0, sizeof(float))), ScriptingArrayLength(array));
    return kResultOK;
}

Result AudioClip::ScriptPCMSetPositionCallback(Sound* sound, int, unsigned int position, TimeUnit)
{
    AudioClip* clip = LegacyClipFromSound(sound, "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, FMOD_TIMEUNIT)");
    if (clip == nullptr)
        return kResultFileCouldNotSeek;
    LegacyData& legacy = *clip->m_LegacyData;
    if (legacy.setPositionMethod == nullptr || legacy.scriptingDomain == nullptr)
        return kResultOK;
    ScriptThreadAttachment attachment(legacy.scriptingDomain);
    ScriptingObject* wrapper = ScriptingGetLiveWrapper(*clip);
    if (wrapper == nullptr)
        return kResultOK;
    ScriptingArguments arguments;
    // The position goes to the script as a signed 32-bit int; the sub-sound and time-unit
    // arguments are not used.
    arguments.AddInt(static_cast<int32_t>(position));
    ScriptingObject* exception = nullptr;
    ScriptingInvokeMethod(static_cast<ScriptingMethod*>(legacy.setPositionMethod), wrapper, arguments, &exception);
    if (exception != nullptr)
        ScriptingLogException(exception, clip->GetInstanceID(), nullptr, true);
    return kResultOK;
}

// --- Download files ---------------------------------------------------------

Result AudioClip::StreamFileOpen(const char* name, unsigned int* fileSize, void** handle, void** userData)
{
    if (name == nullptr)
        return kResultInvalidParam;
    // The name is reinterpreted as the download source pointer, not read as text.
    IAudioDownloadSource* source = reinterpret_cast<IAudioDownloadSource*>(const_cast<char*>(name));
    source->Lock();
    // While nothing has arrived, the open is refused as not ready.
    if (source->GetReceivedSize() == 0)
    {
        source->Unlock();
        return kResultNotReady;
    }
    const uint64_t total = source->GetTotalSize();
    source->Unlock();
    // The kit's file sizes are 32-bit; a larger download reads as its first 4 GiB.
    const uint64_t size = std::min<uint64_t>(total, 0xFFFFFFFFull);
    if (fileSize != nullptr)
        *fileSize = static_cast<unsigned int>(size);
    if (handle != nullptr)
        *handle = source;
    // One position record per open; without a userData slot it is freed at once.
    void* memory = MallocWithLabel(sizeof(DownloadPosition), alignof(DownloadPosition), kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
    DownloadPosition* record = new (memory) DownloadPosition{source, 0, size};
    if (userData != nullptr)
        *userData = record;
    else
        FreeWithLabel(record, kMemAudio);
    return kResultOK;
}

Result AudioClip::StreamFileClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return kResultInvalidParam;
    // Frees the record from StreamFileOpen; the source's reference count is not touched.
    FreeWithLabel(userData, kMemAudio);
    return kResultOK;
}

Result AudioClip::StreamFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return kResultInvalidParam;
    DownloadPosition& record = *static_cast<DownloadPosition*>(userData);
    IAudioDownloadSource* source = record.source;
    source->Lock();
    const uint64_t received = source->GetReceivedSize();
    // A position past the received bytes reports not ready instead of reading.
    if (received < record.position)
    {
        source->Unlock();
        return kResultNotReady;
    }
    // Reads only what has arrived: with 1000 bytes received, position 800 and 512 asked, it copies
    // 200 bytes and returns FileEOF because 200 < 512.
    const uint64_t count = std::min<uint64_t>(received - record.position, size);
    if (count != 0)
        std::memcpy(buffer, source->GetReceivedData() + record.position, static_cast<size_t>(count));
    source->Unlock();
    record.position += count;
    if (bytesRead != nullptr)
        *bytesRead = static_cast<unsigned int>(count);
    // Any short read reports EOF, even while more is still downloading.
    return count < size ? kResultFileEOF : kResultOK;
}

Result AudioClip::StreamFileSeek(void* handle, unsigned int position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return kResultInvalidParam;
    DownloadPosition& record = *static_cast<DownloadPosition*>(userData);
    IAudioDownloadSource* source = record.source;
    source->Lock();
    const uint64_t received = source->GetReceivedSize();
    source->Unlock();
    // Seeks beyond the received bytes or the capped size fail, and the position is left unchanged.
    if (position > received || position > record.size)
        return kResultFileCouldNotSeek;
    record.position = position;
    return kResultOK;
}

// The audio clip asset: a SampleClip whose sound comes from its resource
// bytes, or, with legacy data, from a download in progress, a movie's audio
// queue or a script's PCM callbacks. The clip computes its kit mode afresh
// at each use (CalculateFMODMode), loads its sound with the asset (on the
// loading thread when it preloads) or on request, and makes voices for
// sources and playables through its sound handle.
//
// Threading: main thread, except AwakeFromLoadThreaded (loading thread: it
// only prepares the pending sound) and the kit callbacks (kit threads: they
// reach the clip through the sound's user data and the weak record, the
// movie queue under one global lock, script reads under the clip-read lock
// of ScriptCallbackBuffers, downloads under the source's own lock).
// Limits: script clips hold 1-8 channels and at most 4 GiB of PCM.
//
//   clip->LoadAudioData();
//   SoundChannel voice = clip->CreateChannel(true, 0);
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Modules/Audio/Public/SampleClip.h"
#include "Platform/SoundSystem/SoundSystem.h"

class SoundChannel;

// A download the clip streams from, supplied by the code that creates the
// clip. The counted reference is taken with Retain and dropped with Release.
class IAudioDownloadSource
{
public:
    virtual ~IAudioDownloadSource() {}
    virtual void Retain() = 0;
    virtual void Release() = 0;
    // Bit 0: every byte has arrived.
    virtual uint32_t IsDone() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual uint64_t GetTotalSize() = 0;
    virtual const uint8_t* GetReceivedData() = 0;
    virtual uint64_t GetReceivedSize() = 0;
};

// The kit's sound-type numbering of the audio types clips hand it.
enum AudioType
{
    kAudioTypeUnknown = 0,
    kAudioTypeIT = 10,
    kAudioTypeMOD = 12,
    kAudioTypeMPEG = 13,
    kAudioTypeOggVorbis = 14,
    kAudioTypeRaw = 16,
    kAudioTypeS3M = 17,
    kAudioTypeWAV = 20,
    kAudioTypeXM = 21,
};

// Tracker module types (IT, MOD, S3M, XM).
inline bool IsTrackerAudioType(int type)
{
    return type >= 0 && type < 32 && ((0x221400u >> type) & 1u) != 0;
}

class AudioClip : public SampleClip
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioClip, SampleClip)
public:
    enum { kClassID = 83 };

    struct LegacyData
    {
        int32_t audioType;
        int32_t soundFormat;
        // Movie audio waiting for the kit (guarded by the global queue lock).
        std::vector<uint8_t> queuedData;
        bool scriptCreated;
        // Sample frames of a script-created clip.
        int32_t scriptLength;
        bool scriptStream;
        IAudioDownloadSource* downloadSource;
        bool externalSource;
        void* movie;
        // 3: no sound created yet, 0: created.
        int32_t state;
        // The script runtime's domain and the clip's two managed methods
        // (ScriptingDomain*, ScriptingMethod*), kept opaque so that this
        // header does not pull in the runtime's.
        void* scriptingDomain;
        void* readerMethod;
        void* setPositionMethod;
        bool stream;
        bool compressed;

        LegacyData();
    };

    AudioClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioClip() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;

    SoundSystem::Mode CalculateFMODMode() const;
    // The load type the mode is built from (short streams load compressed,
    // compressed clips of 3 or more channels stream).
    int GetEffectiveLoadType() const;
    bool IsStreamed() const;

    bool LoadAudioData();
    bool UnloadAudioData();
    // Paused voice of the clip (every caller passes true), optionally with a
    // start delay on the mixer clock; empty with audio disabled or no sound.
    SoundChannel CreateChannel(bool paused, uint64_t startDSPClock);
    bool IsReadyToPlay();
    // What scripts see: a legacy clip 2 when ready to play, else 0; any
    // other clip its handle's state 0-4 as 0, 1, 1, 2, 3 (0 above that).
    int GetScriptLoadState();
    static int ScriptLoadStateOf(int handleState);

    float GetLengthSeconds() const;
    unsigned int GetSampleCount() const;
    unsigned int GetFrequency() const;
    int32_t GetCompressionFormat() const { return m_CompressionFormat; }
    const StreamedResource& GetResource() const { return m_Resource; }
    // The resource with a relative path resolved against the Data folder.
    StreamedResource GetResolvedResource() const;

    void ReleaseSoundIfMatches(const SoundHandle& sound);
    void ReleaseFMODSound();
    bool ReloadFMODSound();
    void ReloadFromDisk();

    // A clip for a download (a source or null, its URL), or a movie's audio.
    bool InitStream(IAudioDownloadSource* source, const char* url, void* movie, bool stream, bool compressed, int audioType);
    void SetMoviePlayback(void* movie);
    void* GetMoviePlayback() const { return m_LegacyData != nullptr ? m_LegacyData->movie : nullptr; }
    // Created on first use.
    LegacyData& GetOrCreateLegacyData();
    LegacyData* GetLegacyData() const { return m_LegacyData; }

    // Consumes `length` queued movie bytes into `buffer` when that many are queued.
    bool GetQueuedAudioData(void** buffer, unsigned int length);
    static std::mutex& GetQueuedDataLock();

    // Kit callbacks.
    static SoundSystem::Result moviepcmread(SoundSystem::Sound* sound, void* data, unsigned int length);
    static SoundSystem::Result ScriptPCMReadCallback(SoundSystem::Sound* sound, void* data, unsigned int length);
    static SoundSystem::Result ScriptPCMSetPositionCallback(SoundSystem::Sound* sound, int subSound, unsigned int position, SoundSystem::TimeUnit unit);
    static SoundSystem::Result StreamFileOpen(const char* name, unsigned int* fileSize, void** handle, void** userData);
    static SoundSystem::Result StreamFileClose(void* handle, void* userData);
    static SoundSystem::Result StreamFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
    static SoundSystem::Result StreamFileSeek(void* handle, unsigned int position, void* userData);

    // The byte length of a script clip's PCM (channels × frames × 4), or
    // false for 0 or more than 8 channels, negative frames or more than 4 GiB.
    static bool ScriptPCMByteLength(int channels, int frames, unsigned int& bytes);
    // Fills `bytes` of the kit's buffer from `count` script samples; what
    // the samples do not cover reads as silence.
    static void CopyScriptSamples(void* destination, unsigned int bytes, const float* samples, uint32_t count);

private:
    // The legacy clip behind a kit sound (through its instance's weak
    // record), or null; a clip without legacy data is reported as refusing
    // the call `caller`.
    static AudioClip* LegacyClipFromSound(SoundSystem::Sound* sound, const char* caller);
    void LoadSound();
    SoundHandle CreateFMODSound();
    void FreeLegacyData();

    LegacyData* m_LegacyData;
    SoundHandle::Instance* m_PendingSoundInstance;
};

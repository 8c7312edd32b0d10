// The base of audio clips: the format facts of one piece of encoded sound
// (rate, channels, bits, length), how it is to be loaded (decompressed,
// compressed in memory or streamed; preloaded or not; in the background or
// not) and where its bytes lie in a resource file. The clip does not own a
// kit sound: it holds a counted handle from the sound manager, which shares
// one sound between clips on the same bytes.
//
// Sound instances refer back to their clip through the clip's weak record,
// which the clip clears at its main-thread clean-up, so a kit callback that
// arrives later finds no clip.
//
// Threading: main thread; the weak record's count is atomic.
#pragma once

#include <cstdint>

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Utilities/WeakPtr.h"

class SampleClip : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(SampleClip, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 271 };

    enum LoadType
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SampleClip() override;

    void MainThreadCleanup() override;

    // 0 with audio disabled or without a sound, else the handle's load state.
    virtual int GetLoadState() const;

    // A weak reference for sound instances; empty once the clip is cleaned up.
    WeakPtr<SampleClip> GetWeakPtr() const { return WeakPtr<SampleClip>(m_WeakRecord); }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    AudioListNode<SampleClip>& GetModifiedClipsLink() { return m_ModifiedClipsLink; }

    int32_t m_Frequency;
    int32_t m_Channels;
    int32_t m_BitsPerSample;
    bool m_IsTrackerFormat;
    bool m_Ambisonic;
    float m_Length;
    int32_t m_LoadType;
    int32_t m_SubsoundIndex;
    bool m_PreloadAudioData;
    bool m_LoadInBackground;
    bool m_Legacy3D;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat;

protected:
    SoundHandle m_Sound;

private:
    WeakPtr<SampleClip>::SharedData* m_WeakRecord;
    AudioListNode<SampleClip> m_ModifiedClipsLink;
};

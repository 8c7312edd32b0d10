// One snapshot of an audio mixer (class 272): a named set of values the
// mixer moves to. The snapshot is found in the constant data by the CRC-32
// of its object name; scripts call TransitionTo on it.
//
// Threading: main thread.
#pragma once

#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class AudioMixer;

class AudioMixerSnapshot : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 272 };

    AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixerSnapshot() override;

    // A snapshot made at run time draws a new GUID.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    AudioMixer* GetAudioMixer() const;

    PPtr<AudioMixer> m_AudioMixer;
    // Serialized, not used at run time.
    MiruxGUID m_SnapshotID;
};

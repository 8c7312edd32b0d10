// One group of an audio mixer (class 273). Group objects form a tree through
// their children lists; each carries the GUID that names its group in the
// mixer's constant data. Audio sources name the group their sound goes to,
// and a mixer may name a group of another mixer as its own output. A group
// has no runtime state of its own: its kit channel group lives in its
// mixer's runtime.
//
// Threading: main thread.
#pragma once

#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"

class AudioMixer;

class AudioMixerGroup : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 273 };

    AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixerGroup() override;

    // A group made at run time draws a new GUID.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    AudioMixer* GetAudioMixer() const;
    const MiruxGUID& GetGroupID() const { return m_GroupID; }

    dynamic_array<PPtr<AudioMixerGroup> > m_Children;
    PPtr<AudioMixer> m_AudioMixer;
    MiruxGUID m_GroupID;
};

/*
 * Implements the mixer group object: construction with an empty children list and a default GUID,
 * type registration, a fresh GUID for groups made at run time, and serialization of the mixer
 * link, the GUID and the children.
 */
#include "Modules/Audio/Public/AudioMixerGroup.h"

#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/Serialize/TransferFunctions.h"

Type AudioMixerGroup::s_TypeRecord;

AudioMixerGroup::AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Children(kMemDynamicArray)
    , m_GroupID()
{
}

AudioMixerGroup::~AudioMixerGroup()
{
}

void AudioMixerGroup::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AudioMixerGroup>("AudioMixerGroup", "", kClassID, kTypeNoFlags));
}

void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Only instantiation or creation from code draws a new GUID. A group loaded from disk keeps
    // its serialized GUID, which is how the mixer's constant data names it.
    if ((mode & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0)
        m_GroupID = CreateGUID();
}

AudioMixer* AudioMixerGroup::GetAudioMixer() const
{
    return m_AudioMixer;
}

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    // Fields are transferred in this order, so reordering them changes how stored data is read.
    Super::Transfer(transfer);
    TRANSFER(m_AudioMixer);
    TRANSFER(m_GroupID);
    TRANSFER(m_Children);
    transfer.Align();
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)

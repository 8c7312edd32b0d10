/*
 * Implements the mixer snapshot object: construction with a default GUID, type registration, a
 * fresh GUID for snapshots made at run time, and serialization of the owning mixer link and the
 * GUID.
 */
#include "Modules/Audio/Public/AudioMixerSnapshot.h"

#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/Serialize/TransferFunctions.h"

Type AudioMixerSnapshot::s_TypeRecord;

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_SnapshotID()
{
}

AudioMixerSnapshot::~AudioMixerSnapshot()
{
}

void AudioMixerSnapshot::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AudioMixerSnapshot>("AudioMixerSnapshot", "", kClassID, kTypeNoFlags));
}

void AudioMixerSnapshot::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Only instantiation or creation from code draws a new GUID. A snapshot loaded from disk keeps
    // its serialized one.
    if ((mode & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0)
        m_SnapshotID = CreateGUID();
}

AudioMixer* AudioMixerSnapshot::GetAudioMixer() const
{
    return m_AudioMixer;
}

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    // The mixer link comes first and the GUID second; reordering them changes the stored layout.
    Super::Transfer(transfer);
    TRANSFER(m_AudioMixer);
    TRANSFER(m_SnapshotID);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)

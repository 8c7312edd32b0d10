/*
 * Sets up a clip with empty format facts and decompress-on-load defaults, registers its type,
 * serializes its fields in a fixed order, and tears down the weak record through which sound
 * instances reach the clip. The constructor makes that record with the clip as its target.
 * MainThreadCleanup unlinks the clip from the modified-clips list, then clears and drops the
 * record. The destructor repeats the record step only if the clean-up has not already done it.
 * GetLoadState asks the shared sound handle unless the audio manager is missing or disabled.
 */
#include "Modules/Audio/Public/SampleClip.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

Type SampleClip::s_TypeRecord;

SampleClip::SampleClip(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Frequency(0)
    , m_Channels(0)
    , m_BitsPerSample(0)
    , m_IsTrackerFormat(false)
    , m_Ambisonic(false)
    , m_Length(0.0f)
    , m_LoadType(kDecompressOnLoad)
    , m_SubsoundIndex(0)
    , m_PreloadAudioData(true)
    , m_LoadInBackground(false)
    , m_Legacy3D(false)
    , m_CompressionFormat(0)
    , m_WeakRecord(MIRUX_NEW(WeakPtr<SampleClip>::SharedData, kMemAudio)(kMemAudio, this))
    , m_ModifiedClipsLink(this)
{
}

SampleClip::~SampleClip()
{
    // Normally the clean-up has dropped the clip's reference already; the
    // record is dropped once either way and never touched after.
    if (m_WeakRecord != nullptr)
    {
        m_WeakRecord->ClearTarget();
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
    }
    // m_Sound goes with its destructor: the clean-up emptied it on the main
    // thread, and this may run on the batch-delete thread.
}

void SampleClip::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<SampleClip>("SampleClip", "", kClassID, kTypeNoFlags));
}

void SampleClip::MainThreadCleanup()
{
    m_ModifiedClipsLink.Unlink();
    if (m_WeakRecord != nullptr)
    {
        m_WeakRecord->ClearTarget();
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
    }
    Super::MainThreadCleanup();
}

int SampleClip::GetLoadState() const
{
    const AudioManager* manager = GetAudioManagerPtr();
    // A missing or disabled manager answers kLoadStateNone without touching the sound handle.
    if (manager == nullptr || manager->IsAudioDisabled())
        return SoundHandle::kLoadStateNone;
    return m_Sound.GetLoadState();
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_LoadType);
    TRANSFER(m_Channels);
    TRANSFER(m_Frequency);
    TRANSFER(m_BitsPerSample);
    TRANSFER(m_Length);
    TRANSFER(m_IsTrackerFormat);
    TRANSFER(m_Ambisonic);
    // The field order and the Align calls after each run of bools fix the serialized layout, so
    // changing either changes how existing data reads.
    transfer.Align();
    TRANSFER(m_SubsoundIndex);
    TRANSFER(m_PreloadAudioData);
    TRANSFER(m_LoadInBackground);
    TRANSFER(m_Legacy3D);
    transfer.Align();
    TRANSFER(m_Resource);
    TRANSFER(m_CompressionFormat);
    transfer.Align();
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(SampleClip)

/*
 * Base behaviour for built-in filters that owns one kit effect of type m_DSPType, made lazily
 * through the audio manager's kit system. Enabling makes the effect if needed, runs Update and
 * clears bypass; disabling only sets bypass, so the effect stays in any chain that holds it.
 * Clean-up releases the effect before the base clean-up runs. No effect is made while the manager
 * is missing or audio is disabled, or for kNoBuiltinDSPType.
 */
#include "Modules/Audio/Public/AudioFilter.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

using namespace SoundSystem;

namespace
{
// Null when there is no manager or audio is disabled; every effect creation goes through this
// check.
System* BuiltinFilterKitSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager->GetFMODSystem() : nullptr;
}
}

Type AudioFilter::s_TypeRecord;

AudioFilter::AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_DSPType(kNoBuiltinDSPType)
    , m_DSP(nullptr)
{
}

AudioFilter::~AudioFilter()
{
}

void AudioFilter::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AudioFilter>("AudioFilter", "", kClassID, kTypeIsAbstract));
}

template<class TransferFunction>
void AudioFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(AudioFilter)
// The filters run this part through Super::Transfer.
template void AudioFilter::Transfer(StreamWriter&);
template void AudioFilter::Transfer(StreamReader&);
template void AudioFilter::Transfer(PPtrRemapper&);
template void AudioFilter::Transfer(TypeTreeGenerator&);
template void AudioFilter::Transfer(SafeTypeTreeReader&);

void AudioFilter::MainThreadCleanup()
{
    // Released before the base clean-up, so the unit leaves every chain while the filter still
    // exists.
    ReleaseDSP();
    Super::MainThreadCleanup();
}

void AudioFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Update();
}

DSP* AudioFilter::GetOrCreateDSP()
{
    // An existing effect is returned as is, and kNoBuiltinDSPType gives null without asking the
    // kit.
    if (m_DSP != nullptr || m_DSPType == kNoBuiltinDSPType)
        return m_DSP;
    System* system = BuiltinFilterKitSystem();
    if (system == nullptr)
        return nullptr;
    // A refused type leaves the filter without an effect, unreported: it
    // then changes nothing.
    if (system->createDSPByType(static_cast<DSPType>(m_DSPType), &m_DSP) != kResultOK)
    {
        m_DSP = nullptr;
        return nullptr;
    }
    // A unit made while the filter is disabled starts bypassed, so a chain that asks for it first
    // stays silent until enable.
    m_DSP->setBypass(!GetEnabled());
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    m_DSP->release();
    m_DSP = nullptr;
}

void AudioFilter::AddToManager()
{
    // With audio off, enabling does nothing; the effect is made later when a chain asks once audio
    // is on.
    if (BuiltinFilterKitSystem() == nullptr)
        return;
    if (GetOrCreateDSP() == nullptr)
        return;
    // Update runs while the effect is still in its creation bypass state, before it is switched
    // on.
    Update();
    m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    // Bypassed, not released: the effect keeps its place in every chain and its settings for the
    // next enable.
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

/*
 * Resonant low-pass filter component: it maps normalized curve levels to cutoffs in Hz and back,
 * serializes its resonance and level curve, and keeps both within bounds. Data read from version 2
 * or older is flagged during Transfer, and the curve is rescaled by the sibling audio source's
 * maximum distance at the next awake that finds one. Reset empties the curve and CheckConsistency
 * restores the default key. Update pushes only the resonance; the cutoff reaches the effect
 * through ApplyCutoff, called by others.
 */
#include "Modules/Audio/Public/AudioLowPassFilter.h"

#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
const float kLowestCutoff = 10.0f;
const float kCutoffRange = 21990.0f;
const int kCutoffParameter = 0;
const int kResonanceParameter = 1;
const int kLowPassDSPType = 3;
}

float LowPassCutoffFromLevel(float level)
{
    // The negated test also catches NaN. In range, level 0.5 gives 0.5 * 21990 + 10 = 11005 Hz,
    // and anything above 1 is held at 22000.
    if (!(level >= 0.0f))
        return kLowestCutoff;
    return (level < 1.0f ? level : 1.0f) * kCutoffRange + kLowestCutoff;
}

float LowPassLevelFromCutoff(float hertz)
{
    // For example, 5000 Hz gives (5000 - 10) / 21990 ≈ 0.22692, while 5 Hz gives a negative level
    // that is then held at 0.
    const float level = (hertz - kLowestCutoff) / kCutoffRange;
    if (!(level >= 0.0f))
        return 0.0f;
    return level > 1.0f ? 1.0f : level;
}

Type AudioLowPassFilter::s_TypeRecord;

AudioLowPassFilter::AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioFilter(label, mode)
    , m_LowpassResonanceQ(1.0f)
    , m_NeedsCurveRescale(false)
{
    // Tells the base class which kit effect type to create.
    m_DSPType = kLowPassDSPType;
}

AudioLowPassFilter::~AudioLowPassFilter()
{
}

void AudioLowPassFilter::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AudioLowPassFilter>("AudioLowPassFilter", "", kClassID, kTypeNoFlags));
}

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The filter refers to no other object.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // Version 3 marks curves stored over normalized distance; older data was stored over world
    // distance.
    transfer.SetVersion(3);
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    // Only a type-tree read can carry an older version, so only that path raises the rescale flag.
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
        if (transfer.IsVersionSmallerOrEqual(2))
            m_NeedsCurveRescale = true;
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(AudioLowPassFilter)

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // If no source with a positive maximum distance is present yet, the flag stays raised and a
    // later awake tries again.
    if (!m_NeedsCurveRescale || GetGameObjectPtr() == nullptr)
        return;
    const AudioSource* source = GetGameObject().QueryComponent<AudioSource>();
    if (source == nullptr || !(source->m_MaxDistance > 0.0f))
        return;
    // For example, with a maximum distance of 500 a key at time 500 moves to 1, and a slope of
    // -0.002 becomes -1. Clearing the flag keeps a second awake from scaling again.
    m_LowpassLevelCustomCurve.ScaleTime(1.0f / source->m_MaxDistance);
    m_NeedsCurveRescale = false;
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN becomes the lower bound.
    if (!(m_LowpassResonanceQ >= 1.0f))
        m_LowpassResonanceQ = 1.0f;
    else if (m_LowpassResonanceQ > 10.0f)
        m_LowpassResonanceQ = 10.0f;
    // A curve left empty (by a reset or a script) gets back the single default key, so
    // GetCutoffFrequency has a key to read.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        m_LowpassLevelCustomCurve.AddKey(Keyframe(0.0f, kDefaultLevel, 0.0f, 0.0f));
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_LowpassResonanceQ = 1.0f;
    m_NeedsCurveRescale = false;
    // The curve is emptied here; CheckConsistency then puts the default key back.
    m_LowpassLevelCustomCurve.Assign(nullptr, nullptr);
    CheckConsistency();
}

void AudioLowPassFilter::Update()
{
    if (SoundSystem::DSP* dsp = GetDSP())
        dsp->setParameter(kResonanceParameter, m_LowpassResonanceQ);
}

float AudioLowPassFilter::GetCutoffFrequency() const
{
    // Only the first key is read. An empty curve counts as level 0, which is 10 Hz.
    const float level = m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value : 0.0f;
    return LowPassCutoffFromLevel(level);
}

void AudioLowPassFilter::SetCutoffFrequency(float hertz)
{
    // A lone key at time 0 gives the same value at any distance, so it acts as a fixed cutoff. Any
    // keys already there are replaced.
    const Keyframe key(0.0f, LowPassLevelFromCutoff(hertz), 0.0f, 0.0f);
    m_LowpassLevelCustomCurve.Assign(&key, &key + 1);
}

void AudioLowPassFilter::ApplyCutoff(float hertz)
{
    if (SoundSystem::DSP* dsp = GetDSP())
        dsp->setParameter(kCutoffParameter, hertz);
}

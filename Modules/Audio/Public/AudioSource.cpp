#include "Modules/Audio/Public/AudioSource.h"

#include "Modules/Audio/Public/AudioManager.h"

Type AudioSource::s_TypeRecord;

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode)
    , m_ScheduledTime(0.0)
    , m_ManagerLink(this)
    , m_ScheduleLink(this)
    , m_HasScheduledStart(false)
    , m_ScheduledStartClock(0)
    , m_PauseDSPClock(0)
{
}

AudioSource::~AudioSource()
{
}

void AudioSource::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AudioSource>("AudioSource", "", kClassID, kTypeNoFlags));
}

void AudioSource::AddToManager()
{
    // A source joins the manager's lists when it starts playing.
}

void AudioSource::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(this);
    else
    {
        m_ScheduleLink.Unlink();
        m_ManagerLink.Unlink();
    }
}

void AudioSource::SetScheduledStartClock(uint64_t dspClock)
{
    // The main voice takes the delay once sources own voices; the clock is
    // kept so that voice starts where the schedule says.
    m_ScheduledStartClock = dspClock;
    m_HasScheduledStart = true;
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    const bool paused = manager->IsPaused(false);
    if (paused && m_PauseDSPClock == 0)
        m_PauseDSPClock = manager->GetDSPClock();
    else if (!paused && m_PauseDSPClock != 0)
    {
        if (m_HasScheduledStart)
            m_ScheduledStartClock += manager->GetDSPClock() - m_PauseDSPClock;
        m_PauseDSPClock = 0;
    }
}

// The audio source component: plays clips on kit voices. The audio manager
// keeps active sources in its sources list and sources whose start waits
// for the next update in its scheduled-sources list; a scheduled start
// becomes a mixer-clock start delay on the main voice.
//
// Threading: main thread.
#pragma once

#include <cstdint>

#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioList.h"

class AudioSource : public AudioBehaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)
public:
    enum { kClassID = 82 };

    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;

    void AddToManager() override;
    void RemoveFromManager() override;

    // Records the mixer clock the main voice starts at and marks the start
    // as scheduled.
    void SetScheduledStartClock(uint64_t dspClock);
    // Re-applies the manager's and the script's pause to the voices.
    void UpdatePauseState();

    bool HasScheduledStart() const { return m_HasScheduledStart; }
    uint64_t GetScheduledStartClock() const { return m_ScheduledStartClock; }

    AudioListNode<AudioSource>& GetManagerLink() { return m_ManagerLink; }
    AudioListNode<AudioSource>& GetScheduleLink() { return m_ScheduleLink; }
    double m_ScheduledTime;

private:
    AudioListNode<AudioSource> m_ManagerLink;
    AudioListNode<AudioSource> m_ScheduleLink;
    bool m_HasScheduledStart;
    uint64_t m_ScheduledStartClock;
    uint64_t m_PauseDSPClock;
};

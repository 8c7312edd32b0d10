// The common base of the audio listener and the audio source: a behaviour
// the audio manager steps from its own registries (per frame from its
// update, per fixed step from its fixed update) rather than from the
// behaviour update lists. Abstract; no fields of its own.
//
// Threading: main thread.
#pragma once

#include "Runtime/GameCode/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour)
public:
    enum { kClassID = 180 };

    AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioBehaviour() override;
};

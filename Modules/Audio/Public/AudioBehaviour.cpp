/*
 * Defines the audio behaviour base's type record, forwarding constructor and empty destructor, and
 * registers it as abstract under kClassID.
 */
#include "Modules/Audio/Public/AudioBehaviour.h"

Type AudioBehaviour::s_TypeRecord;

AudioBehaviour::AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

AudioBehaviour::~AudioBehaviour()
{
}

void AudioBehaviour::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AudioBehaviour>("AudioBehaviour", "", kClassID, kTypeIsAbstract));
}

/*
 * Holds the pointer SetIParticleSystem last stored; it is null until the first call.
 */
#include "Runtime/Interfaces/IParticleSystem.h"

namespace
{
IParticleSystem* s_IParticleSystem = nullptr;
}

IParticleSystem* GetIParticleSystem()
{
    return s_IParticleSystem;
}

void SetIParticleSystem(IParticleSystem* value)
{
    s_IParticleSystem = value;
}

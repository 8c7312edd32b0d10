/*
 * Holds the pointer last passed to SetIAnimationStateNetworkProvider; it starts null, and the
 * getter returns it unchanged.
 */
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"

namespace
{
IAnimationStateNetworkProvider* s_IAnimationStateNetworkProvider = nullptr;
}

IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider()
{
    return s_IAnimationStateNetworkProvider;
}

void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* value)
{
    s_IAnimationStateNetworkProvider = value;
}

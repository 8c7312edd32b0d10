/*
 * Stores the raycast module in a file-local pointer that stays null until it is set.
 */
#include "Runtime/Interfaces/IRaycast.h"

namespace
{
IRaycast* s_IRaycast = nullptr;
}

IRaycast* GetRaycastInterface()
{
    return s_IRaycast;
}

void SetRaycastInterface(IRaycast* value)
{
    s_IRaycast = value;
}

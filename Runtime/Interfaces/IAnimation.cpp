/*
 * Stores the animation module's object; it stays null until SetIAnimation fills it.
 */
#include "Runtime/Interfaces/IAnimation.h"

namespace
{
IAnimation* s_IAnimation = nullptr;
}

IAnimation* GetIAnimation()
{
    return s_IAnimation;
}

void SetIAnimation(IAnimation* value)
{
    s_IAnimation = value;
}

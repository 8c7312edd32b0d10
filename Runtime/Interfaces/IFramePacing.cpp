/*
 * No slot is kept here: the getter always answers null.
 */
#include "Runtime/Interfaces/IFramePacing.h"

IFramePacing* GetIFramePacing()
{
    return nullptr;
}

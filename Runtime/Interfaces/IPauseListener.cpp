/*
 * No slot is kept here: the getter always answers null.
 */
#include "Runtime/Interfaces/IPauseListener.h"

IPauseListener* GetIPauseListener()
{
    return nullptr;
}

/*
 * Getter for a rendering companion slot that is never filled, so it always answers null.
 */
#include "Runtime/Interfaces/IRenderingCompanion.h"

IRenderingCompanion* GetIRenderingCompanion()
{
    return nullptr;
}

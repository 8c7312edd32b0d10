/*
 * Getter for a 2-D physics slot that is never filled, so it always answers null.
 */
#include "Runtime/Interfaces/IPhysics2D.h"

IPhysics2D* GetIPhysics2D()
{
    return nullptr;
}

// How a factory or Object::Produce registers the object it makes; shared by
// the class registry's factories and the object base.
#pragma once

#include <cstdint>

enum ObjectCreationMode : int32_t
{
    // The creator takes the object-creation lock to register the object.
    kCreateLocked = 0,
    // Built on the loading thread: an object given an identifier is entered
    // into the identifier map later by the persistent manager.
    kCreateDeferred = 1,
    // The caller already holds the object-creation lock.
    kCreateCallerHoldsLock = 2,
};

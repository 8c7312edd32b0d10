/*
 * Implements the Reverb handle methods. Each method resolves the public pointer to its ReverbImpl
 * record, returns kResultInvalidHandle if that fails, and holds the owning system's lock while it
 * reads or writes the stored fields. Settings are only kept and returned here, with no range
 * checks. release unlinks the record from the system's list and handle table before deleting it.
 */
#include "Platform/SoundSystem/Reverb.h"

#include <algorithm>
#include <mutex>

#include "Platform/SoundSystem/SoundMemory.h"
#include "Platform/SoundSystem/SoundSystemImpl.h"

namespace SoundSystem
{
using namespace Detail;

namespace
{
// Resolution asks for the kHandleReverb kind; callers treat a null result as an invalid handle.
ReverbImpl* ResolveReverb(const Reverb* reverb)
{
    return static_cast<ReverbImpl*>(HandleResolve(HandleOf(reverb), kHandleReverb));
}

// Declares the named record pointer and returns early on failure; the guard holds the system lock
// until the enclosing method returns.
#define MIRUX_SOUND_REVERB(name)                             \
    ReverbImpl* name = ResolveReverb(this);                  \
    if (name == nullptr)                                     \
        return kResultInvalidHandle;                         \
    std::unique_lock<std::mutex> guard(name->system->lock)
}

// The record is freed only after it has left both the system's reverb list and the handle table,
// all under the system lock.
Result Reverb::release()
{
    MIRUX_SOUND_REVERB(reverb);
    std::vector<ReverbImpl*>& list = reverb->system->reverbs;
    list.erase(std::remove(list.begin(), list.end(), reverb), list.end());
    HandleDestroy(reverb->handle);
    KitDelete(reverb);
    return kResultOK;
}

Result Reverb::setActive(bool active)
{
    MIRUX_SOUND_REVERB(reverb);
    reverb->active = active;
    return kResultOK;
}

Result Reverb::getActive(bool* active)
{
    MIRUX_SOUND_REVERB(reverb);
    return CopyOut(active, reverb->active);
}

Result Reverb::setProperties(const ReverbProperties* properties)
{
    MIRUX_SOUND_REVERB(reverb);
    if (properties == nullptr)
        return kResultInvalidParam;
    reverb->properties = *properties;
    return kResultOK;
}

Result Reverb::getProperties(ReverbProperties* properties)
{
    MIRUX_SOUND_REVERB(reverb);
    return CopyOut(properties, reverb->properties);
}

// A null position keeps the stored one, but both distances are always overwritten.
Result Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance)
{
    MIRUX_SOUND_REVERB(reverb);
    if (position != nullptr)
        reverb->position = *position;
    reverb->minDistance = minDistance;
    reverb->maxDistance = maxDistance;
    return kResultOK;
}

// Each output pointer is optional; null ones are skipped.
Result Reverb::get3DAttributes(Vector* position, float* minDistance, float* maxDistance)
{
    MIRUX_SOUND_REVERB(reverb);
    if (position != nullptr)
        *position = reverb->position;
    if (minDistance != nullptr)
        *minDistance = reverb->minDistance;
    if (maxDistance != nullptr)
        *maxDistance = reverb->maxDistance;
    return kResultOK;
}
}

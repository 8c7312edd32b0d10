/*
 * Collects instance ids reachable through kStrongPPtrMask references by running PPtrRemapper
 * passes with the collector as functor; the outermost call runs the work loop, and the calls the
 * passes make only queue objects.
 */
#include "Runtime/Serialize/IDCollectorFunctor.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/PPtrRemapper.h"

IDCollectorFunctor::IDCollectorFunctor(std::set<int32_t>& output)
    : m_Output(output)
    , m_Pending(kMemSerialization)
    , m_Walking(false)
{
}

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kStrongPPtrMask) == 0)
        return instanceID;
    Object* object = PPtr<Object>::FromInstanceID(instanceID).Dereference();
    // A failed insert means the id is already collected, so cycles such as owner back references
    // stop here; null covers id 0 and destroyed objects.
    if (object == nullptr || !m_Output.insert(instanceID).second)
        return instanceID;

    m_Pending.push_back(object);
    // A walk already in progress picks the object up from the list.
    if (m_Walking)
        return instanceID;
    // Set before the loop so nested calls from VirtualTransfer only push.
    m_Walking = true;
    while (!m_Pending.empty())
    {
        Object* next = m_Pending.back();
        m_Pending.pop_back();
        // With false as second argument the pass does not write the functor's answers back.
        PPtrRemapper remapper(kNoTransferInstructionFlags, false);
        remapper.SetFunctor(this);
        next->VirtualTransfer(remapper);
    }
    m_Walking = false;
    return instanceID;
}

void CollectReferencedObjects(Object* object, std::set<int32_t>& output)
{
    if (object == nullptr)
        return;
    IDCollectorFunctor collector(output);
    // The root enters under kStrongPPtrMask so it is itself added and walked.
    collector.GenerateInstanceID(object->GetInstanceID(), kStrongPPtrMask);
}

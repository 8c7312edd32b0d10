/*
 * Keeps id-to-object entries sorted by id, so each lookup or update is a binary search with
 * std::lower_bound, and a read maps the stored instance id back to a live object.
 */
#include "Modules/Director/ExposedReferenceTable.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"

const ExposedReferenceEntry* ExposedReferenceTable::LowerBound(int32_t id) const
{
    return std::lower_bound(m_References.begin(), m_References.end(), id,
        [](const ExposedReferenceEntry& e, int32_t key) { return e.id < key; });
}

void ExposedReferenceTable::SetReferenceValue(int32_t id, int32_t instanceID)
{
    const ExposedReferenceEntry* at = LowerBound(id);
    const size_t index = size_t(at - m_References.begin());
    if (at != m_References.end() && at->id == id)
        m_References[index].instanceID = instanceID;
    else
        m_References.insert(m_References.begin() + index, {id, instanceID});
}

Object* ExposedReferenceTable::GetReferenceValue(int32_t id, bool& found) const
{
    const ExposedReferenceEntry* at = LowerBound(id);
    found = at != m_References.end() && at->id == id;
    return found ? Object::IDToPointer(at->instanceID) : nullptr;
}

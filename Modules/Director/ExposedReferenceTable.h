// The table by which a director resolves the exposed references of its
// playables: {property-name id, object} pairs kept sorted by id (serialized
// as "m_References").
//
// Threading: main thread (objects are looked up by instance id).
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class Object;

struct ExposedReferenceEntry
{
    int32_t id;         // property-name id
    int32_t instanceID; // the object referred to
};

class ExposedReferenceTable
{
public:
    ExposedReferenceTable() : m_References(kMemDirector) {}

    // Keeps the table sorted; an existing id takes the new object.
    void SetReferenceValue(int32_t id, int32_t instanceID);
    // found: whether the id has an entry. The object is null when the entry
    // names an object that no longer exists.
    Object* GetReferenceValue(int32_t id, bool& found) const;
    const dynamic_array<ExposedReferenceEntry>& GetReferences() const { return m_References; }

private:
    const ExposedReferenceEntry* LowerBound(int32_t id) const;

    dynamic_array<ExposedReferenceEntry> m_References;
};

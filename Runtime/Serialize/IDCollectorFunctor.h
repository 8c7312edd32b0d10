// Reference collection: the set of objects an object holds together through
// hierarchy references (meta flag kStrongPPtrMask: a transform's children, a
// game object's components, a component's game object), transitively. Other
// references are not followed. Every object is walked once however many
// references lead to it; the walk keeps a work list rather than recursing,
// so a deep hierarchy costs heap, not stack.
//
// Threading: main thread only (dereferencing may load objects).
//
//   std::set<int32_t> ids;
//   CollectReferencedObjects(sceneRoot, ids);
#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"

class Object;

class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    // The set is the caller's; identifiers found are added to it.
    explicit IDCollectorFunctor(std::set<int32_t>& output);

    // Adds a hierarchy reference's object (loading it when needed) and walks
    // its references; answers the identifier unchanged.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    std::set<int32_t>& m_Output;
    // Objects found and not yet walked.
    dynamic_array<Object*> m_Pending;
    bool m_Walking;
};

// Adds the object and everything it reaches through hierarchy references.
// A null object, or one that is not registered, adds nothing.
void CollectReferencedObjects(Object* object, std::set<int32_t>& output);

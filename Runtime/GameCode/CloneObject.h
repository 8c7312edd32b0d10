// Cloning: a copy of an engine object under new instance identifiers. A game
// object, or a component attached to one, is cloned with the whole transform
// subtree of its game object (every game object and component in it); any
// other object is cloned alone. References among the copied objects are
// pointed at the copies, references to anything else are kept.
//
// Game objects and transforms are copied structurally (names, layers, tags,
// active flags, component lists, the transform storage); every other class
// goes through an in-memory write and read of its serialized fields,
// followed by a reference-remap pass. Clones are created empty, filled,
// named "<name>(Clone)" and only then awoken (mode 4), so no Awake sees a
// clone whose data or references are not final.
//
// Threading: main thread only. The object-creation lock is held while the
// clones are created and the remap table filled, never while data is copied.
// Errors: a parent whose game object is being destroyed is refused with a
// logged error, and the clone is made without a parent.
//
//   Object* copy = CloneObject(*prefabRoot);                  // "Player(Clone)"
//   Object* placed = InstantiateObject(*prefabRoot, Vector3f(0, 1, 0), Quaternionf::identity);
//   Object* child = CloneObjectWithParent(*prefabRoot, *holder, true);
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"

class Object;
class Transform;

// Source instance identifier -> clone instance identifier, sorted by source
// once collection is complete.
struct CloneRemapPair
{
    int32_t source;
    int32_t clone;
};

typedef dynamic_array<CloneRemapPair> CloneRemapTable;

// The table's clone for a cloned source, else the identifier unchanged.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const CloneRemapTable& table) : m_Table(table) {}

    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

    // 0 when the identifier was not cloned; the table must be sorted.
    static int32_t FindClone(const CloneRemapTable& table, int32_t sourceID);

private:
    const CloneRemapTable& m_Table;
};

// The four entry points of the script API's instantiation calls. Each
// answers the copy of the object asked for: for a component, the copy of
// that component on the cloned game object.
Object* CloneObject(Object& source);
// keepWorldPose gives the clone the source's world position, rotation and
// scale under the parent; without it the clone keeps the source's local
// values. The parent hears "OnTransformChildrenChanged".
Object* CloneObjectWithParent(Object& source, Transform& parent, bool keepWorldPose);
// Places the clone's transform at the world position and rotation, after
// the clones are awoken.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation);

#include "Runtime/GameCode/CloneObject.h"

#include <algorithm>

#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ComponentRequirementsScripting.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/GameCode/GameObjectQueries.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMessages.h"

namespace
{
// Game objects skip their component lists, components their game-object
// link and transforms their parent and child references: the structural
// copy already set those to the clones.
const uint32_t kCloneWriteOptions = kIsObjectCopy;
// The object copy bit, 0x80 (no after-deserialize calls) and 0x10000000,
// passed on to the classes that read it.
const uint32_t kCloneReadOptions = 0x10004080u;
const uint32_t kCloneRemapOptions = 0x4080u;

const size_t kCloneInitialTableSize = 64;
// Small subtrees keep their scratch arrays on the stack.
const size_t kCloneStackTransformPointers = 249;
const size_t kCloneStackSourceSlots = 499;

const char* const kCloneParentBeingDestroyedMessage =
    "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.";

// An array on the stack up to N elements, on the temporary allocator beyond.
template<class T, size_t N>
class CloneScratchArray
{
public:
    explicit CloneScratchArray(size_t count) : m_Heap(kMemTempAlloc), m_Data(m_Local)
    {
        if (count > N)
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    CloneScratchArray(const CloneScratchArray&) = delete;
    CloneScratchArray& operator=(const CloneScratchArray&) = delete;

    T* Data() { return m_Data; }

private:
    T m_Local[N];
    dynamic_array<T> m_Heap;
    T* m_Data;
};

void AddClonePair(CloneRemapTable& table, const Object& source, const Object& clone)
{
    table.push_back(CloneRemapPair{ source.GetInstanceID(), clone.GetInstanceID() });
}

void QueueClonedHierarchy(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        dispatch->QueueHierarchy(hierarchy);
}

// An empty object of the source's class, registered under a new identifier;
// the caller holds the object-creation lock.
Object* ProduceCloneOf(const Object& object)
{
    return Object::Produce(object.GetType(), object.GetType(), 0, kMemBaseObject, kCreateCallerHoldsLock);
}

// The clone of a transform's game object with clones of all its components
// at the same places, none attached or awoken; answers the clone of the
// transform itself.
Transform* CloneGameObjectOfTransform(Transform& transform, CloneRemapTable& table)
{
    GameObject* source = transform.GetGameObjectPtr();
    if (source == nullptr)
    {
        Object* lone = ProduceCloneOf(transform);
        if (lone != nullptr)
            AddClonePair(table, transform, *lone);
        return static_cast<Transform*>(lone);
    }

    GameObject* clone = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateCallerHoldsLock));
    if (clone == nullptr)
        return nullptr;
    AddClonePair(table, *source, *clone);
    clone->CopyNameLayerTagActive(*source);

    Transform* transformClone = nullptr;
    const GameObject::Container& components = source->GetComponentContainer();
    GameObject::Container& cloneComponents = clone->GetComponentContainerInternal();
    cloneComponents.reserve(components.size());
    for (const ComponentPair& pair : components)
    {
        if (pair.component == nullptr)
            continue;
        Object* produced = ProduceCloneOf(*pair.component);
        if (produced == nullptr)
            continue;
        Mirux::Component* component = static_cast<Mirux::Component*>(produced);
        component->SetGameObjectInternal(clone);
        cloneComponents.push_back(ComponentPair{ pair.typeIndex, component });
        AddClonePair(table, *pair.component, *component);
        if (pair.component == &transform)
            transformClone = static_cast<Transform*>(component);
    }

    // A transform its game object does not list still needs a clone to own its node.
    if (transformClone == nullptr)
    {
        Object* produced = ProduceCloneOf(transform);
        if (produced == nullptr)
            return nullptr;
        transformClone = static_cast<Transform*>(produced);
        transformClone->SetGameObjectInternal(clone);
        cloneComponents.insert(cloneComponents.begin(), ComponentPair{ int32_t(transformClone->GetRuntimeTypeIndex()), transformClone });
        AddClonePair(table, transform, *transformClone);
    }
    return transformClone;
}

// Copies root's subtree into new nodes (under parent's storage, or a storage
// of its own) and makes the game objects and components that own them.
// Answers the clone of root, null when no storage could be made.
Transform* CloneHierarchy(Transform& root, Transform* parent, CloneRemapTable& table)
{
    root.EnsureHierarchy();
    if (!root.HasHierarchy())
        return nullptr;
    const uint32_t count = root.GetTransformAccess().hierarchy->deepChildCount[root.GetTransformAccess().index];

    TransformHierarchy* destination = nullptr;
    if (parent != nullptr)
    {
        parent->EnsureHierarchy();
        if (!parent->HasHierarchy())
            return nullptr;
        // Growing may move the source too when both share a tree, so the
        // accesses are read afterwards.
        TransformHierarchy::Reserve(*parent, count);
        destination = parent->GetTransformAccess().hierarchy;
    }
    else
    {
        destination = TransformHierarchy::Create(count, kMemTransform);
        if (destination == nullptr)
            return nullptr;
    }

    const TransformAccess sourceAccess = root.GetTransformAccess();
    const TransformHierarchy& source = *sourceAccess.hierarchy;
    const TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    const uint64_t hasChangedMask = dispatch != nullptr ? dispatch->GetHasChangedSystemMask() : 0;

    int32_t first = -1;
    int32_t last = -1;
    if (!TransformHierarchy::CopyRun(source, sourceAccess.index, *destination, first, last, hasChangedMask, true) || first == -1)
    {
        if (parent == nullptr)
            TransformHierarchy::Destroy(destination);
        return nullptr;
    }
    destination->combinedChangedSystems |= hasChangedMask;

    CloneScratchArray<Transform*, kCloneStackTransformPointers> sourceTransforms(destination->capacity);
    CloneScratchArray<int32_t, kCloneStackSourceSlots> indexMap(source.capacity);

    // The copied nodes still name their source transforms.
    int32_t from = sourceAccess.index;
    int32_t to = first;
    for (uint32_t n = 0; n < count; n++)
    {
        Transform* sourceTransform = destination->transforms[to];
        sourceTransforms.Data()[to] = sourceTransform;
        indexMap.Data()[from] = to;
        destination->transforms[to] = CloneGameObjectOfTransform(*sourceTransform, table);
        from = source.nextIndices[from];
        to = destination->nextIndices[to];
    }

    from = sourceAccess.index;
    to = first;
    for (uint32_t n = 0; n < count; n++)
    {
        if (n == 0)
            destination->parentIndices[to] = parent != nullptr ? parent->GetTransformAccess().index : -1;
        else
            destination->parentIndices[to] = indexMap.Data()[source.parentIndices[from]];
        from = source.nextIndices[from];
        to = destination->nextIndices[to];
    }

    // Before the splice the new run ends the chain, as the rebind expects.
    TransformHierarchy::RebindFromSource(*destination, sourceTransforms.Data(), indexMap.Data(), first);

    Transform* rootClone = destination->transforms[first];
    if (parent != nullptr)
    {
        const int32_t insertAfter = TransformHierarchy::LastDescendant(*parent);
        parent->GetChildrenInternal().push_back(rootClone);
        TransformHierarchy::LinkRunAfter(*destination, insertAfter, first, last);
        TransformHierarchy::AddToAncestorCounts(*destination, parent->GetTransformAccess().index, int32_t(count));
    }
    QueueClonedHierarchy(*destination);
    return rootClone;
}

void CollectObjectsToClone(Object& source, Transform* parent, CloneRemapTable& table)
{
    table.reserve(kCloneInitialTableSize);
    LockObjectCreation();
    if (Transform* root = GetTransformOf(&source))
        CloneHierarchy(*root, parent, table);
    else if (Object* clone = ProduceCloneOf(source))
        AddClonePair(table, source, *clone);
    UnlockObjectCreation();

    std::sort(table.begin(), table.end(), [](const CloneRemapPair& a, const CloneRemapPair& b) { return a.source < b.source; });
}

// The source's serialized fields into the clone through the block writer.
void CopyCloneData(Object& source, Object& clone, BlockMemoryCacheWriter& blocks)
{
    StreamWriter writer(kCloneWriteOptions);
    CachedWriter& output = writer.GetCachedWriter();
    output.Open(&blocks);
    source.VirtualTransfer(writer);
    output.Finish();

    MemoryCacherReadBlocks input(blocks.GetBlocks(), int64_t(blocks.GetLength()), BlockMemoryCacheWriter::kBlockSize);
    StreamReader reader(kCloneReadOptions, clone.GetMemoryLabel());
    CachedReader& cache = reader.GetCachedReader();
    cache.Open(&input, 0, blocks.GetLength());
    clone.VirtualTransfer(reader);
    cache.Close();
}

Object* CloneObjectImpl(Object& source, Transform* parent, CloneRemapTable& table)
{
    CollectObjectsToClone(source, parent, table);

    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(table);
    PPtrRemapper remapper(kCloneRemapOptions, true);
    remapper.SetFunctor(&functor);

    const Type* gameObjectType = TypeOf<GameObject>();
    const Type* transformType = TypeOf<Transform>();
    IComponentScriptRules* rules = GetIComponentScriptRules();
    for (const CloneRemapPair& pair : table)
    {
        Object* original = DereferenceInstanceID(pair.source);
        Object* clone = Object::IDToPointer(pair.clone);
        if (original == nullptr || clone == nullptr)
            continue;
        // Exactly these two were copied structurally; subclasses such as
        // rectangle transforms carry more and go through the copy.
        const Type* type = original->GetType();
        if (type == gameObjectType || type == transformType)
            continue;
        // A script component's clone needs its script instance before the
        // fields are read into it; done here, outside the creation lock,
        // since attaching may load the script asset.
        if (rules != nullptr && original->Is<Mirux::Component>())
            rules->CopyScriptToClone(static_cast<Mirux::Component&>(*clone), static_cast<Mirux::Component&>(*original));
        CopyCloneData(*original, *clone, blocks);
        clone->VirtualTransfer(remapper);
    }
    return Object::IDToPointer(RemapFunctorTempRemapTable::FindClone(table, source.GetInstanceID()));
}

Object* CloneAndName(Object& source, Transform* parent, CloneRemapTable& table)
{
    Object* clone = CloneObjectImpl(source, parent, table);
    if (clone == nullptr)
        return nullptr;
    core::string name(clone->GetName());
    name.append("(Clone)");
    clone->SetName(name.c_str());
    return clone;
}

Object* AwakeClones(Object& clone, const CloneRemapTable& table)
{
    const int32_t cloneID = clone.GetInstanceID();
    int32_t ownerID = 0;
    if (clone.Is<Transform>())
        ownerID = static_cast<Transform&>(clone).GetGameObjectInstanceID();

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const CloneRemapPair& pair : table)
    {
        Object* object = Object::IDToPointer(pair.clone);
        if (object == nullptr)
            continue;
        object->SetHideFlags(0);
        queue.Add(*object);
    }
    queue.CheckConsistencyAndAwake(kInstantiateOrCreateFromCodeAwakeFromLoad, false);

    // Awaking may have replaced the game object's transform.
    if (ownerID != 0)
    {
        if (Object* owner = Object::IDToPointer(ownerID))
            return GetTransformOf(owner);
    }
    return Object::IDToPointer(cloneID);
}

Object* SetClonePositionRotation(Object& clone, const CloneRemapTable& table, const Vector3f& position, const Quaternionf& rotation)
{
    Object* awake = AwakeClones(clone, table);
    if (Transform* transform = GetTransformOf(awake))
    {
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
    return awake;
}

void CopyWorldPose(Object& source, Object& clone)
{
    Transform* from = GetTransformOf(&source);
    Transform* to = GetTransformOf(&clone);
    if (from == nullptr || to == nullptr || !to->HasHierarchy())
        return;
    from->EnsureHierarchy();
    if (!from->HasHierarchy())
        return;

    RectTransformReparentInterface* rect = GetRectTransformReparentInterface();
    const Type* rectType = rect != nullptr ? rect->GetRectTransformType() : nullptr;
    const bool sourceIsRect = rectType != nullptr && from->IsDerivedFrom(rectType);
    Vector2f rectSize;
    Vector3f rectWorldPosition;
    if (sourceIsRect)
        rect->GetSizeAndWorldPosition(*from, rectSize, rectWorldPosition);

    Vector3f position;
    Quaternionf rotation;
    from->GetPositionAndRotation(position, rotation);
    const Matrix3x3f rotationAndScale = from->GetWorldRotationAndScale();
    const TransformAccess access = to->GetTransformAccess();
    TransformHierarchy::SetWorldPositionRotationAndScale(*access.hierarchy, access.index, position, rotation, rotationAndScale);
    if (sourceIsRect && to->IsDerivedFrom(rectType))
        rect->RestoreAfterReparent(*to, rectSize, rectWorldPosition, false);
    QueueClonedHierarchy(*to->GetTransformAccess().hierarchy);
}

// Logs and answers true when the parent cannot take new children.
bool CloneParentIsBeingDestroyed(Transform& parent)
{
    GameObject* gameObject = parent.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsDestroying())
        return false;
    ErrorStringObject(kCloneParentBeingDestroyedMessage, gameObject->GetInstanceID());
    return true;
}

void SendChildrenChangedToParent(Transform& parent)
{
    MessageData data;
    parent.SendMessageAny(kOnTransformChildrenChanged, data);
}
}

int32_t RemapFunctorTempRemapTable::FindClone(const CloneRemapTable& table, int32_t sourceID)
{
    const CloneRemapPair* found = std::lower_bound(table.begin(), table.end(), sourceID,
        [](const CloneRemapPair& pair, int32_t id) { return pair.source < id; });
    return found != table.end() && found->source == sourceID ? found->clone : 0;
}

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, TransferMetaFlags)
{
    const int32_t clone = FindClone(m_Table, instanceID);
    return clone != 0 ? clone : instanceID;
}

Object* CloneObject(Object& source)
{
    CloneRemapTable table(kMemTempAlloc);
    Object* clone = CloneAndName(source, nullptr, table);
    return clone != nullptr ? AwakeClones(*clone, table) : nullptr;
}

Object* CloneObjectWithParent(Object& source, Transform& parent, bool keepWorldPose)
{
    // Children added to a game object being destroyed would be torn down
    // with it, or outlive its walk over them.
    if (CloneParentIsBeingDestroyed(parent))
        return CloneObject(source);

    CloneRemapTable table(kMemTempAlloc);
    Object* clone = CloneAndName(source, &parent, table);
    if (clone == nullptr)
        return nullptr;
    if (keepWorldPose)
        CopyWorldPose(source, *clone);
    clone = AwakeClones(*clone, table);
    SendChildrenChangedToParent(parent);
    return clone;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table(kMemTempAlloc);
    Object* clone = CloneAndName(source, nullptr, table);
    return clone != nullptr ? SetClonePositionRotation(*clone, table, position, rotation) : nullptr;
}

Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation)
{
    if (CloneParentIsBeingDestroyed(parent))
        return InstantiateObject(source, position, rotation);

    CloneRemapTable table(kMemTempAlloc);
    Object* clone = CloneAndName(source, &parent, table);
    if (clone == nullptr)
        return nullptr;
    clone = SetClonePositionRotation(*clone, table, position, rotation);
    SendChildrenChangedToParent(parent);
    return clone;
}

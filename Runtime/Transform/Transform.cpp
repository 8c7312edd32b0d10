// Sections:
//   Registration and the services other rooms reach transforms through
//   Construction, lifecycle and repair after loading
//   Building and releasing the storage
//   Local values
//   World values
//   Change marks and messages
//   Tree queries and Find
//   Tree edits: SetParent, SetSiblingIndex, DetachForDestroy
//   Serialization
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformMessages.h"
#include "Runtime/Transform/TransformParentChain.h"

// Implements the transform component. Each transform keeps its parent and children as pointer
// links, and keeps its local position, rotation and scale in one slot of a TransformHierarchy
// storage shared by its whole tree; the serialized fields are only a copy of that slot.
// EnsureHierarchy builds the storage from the links in depth-first order, and ReleaseHierarchy
// copies the values back into the fields and destroys it. SetParent, SetSiblingIndex and
// DetachForDestroy move runs of slots within one storage or between storages. Setters write the
// storage, mark the changed subtree and send OnTransformChanged to receivers that are found again
// by instance ID, because any message may destroy objects. World values are computed on demand by
// walking parent slot indices, and class initialization installs an adapter through which game
// objects reach these operations.
Type Transform::s_TypeRecord;

// ---------------------------------------------------------------------------
// Registration and the services other rooms reach transforms through

namespace
{
// Installed by SetTransformSceneInterface. Every use below checks it for null, so with no
// interface installed, scene root bookkeeping is skipped and scene handles are -1.
TransformSceneInterface* s_TransformScenes = nullptr;
// When null, GetRectTransformType yields null and IsRectTransform is false, so SetParent keeps no
// rectangle size or position.
RectTransformReparentInterface* s_RectTransformReparent = nullptr;
// Stays -1 until InitializeClass registers the system. CleanupClass sets it back to -1, so a later
// InitializeClass registers again instead of reusing a released ID.
int32_t s_HasChangedSystem = -1;
// Find's nesting across recursive calls; main thread only.
int s_TransformFindNesting = 0;
// Find returns null once this many calls are nested, so a very long path cannot recurse without
// bound. Calls through FindGameObjectByPath count toward the limit too.
const int kTransformFindMaxNesting = 2000;
// Collected message receivers up to this many stay on the stack.
const size_t kTransformMessageStackEntries = 124;

// Unchecked static_cast: the component passed in must really be a Transform.
Transform& AsTransform(Mirux::Component& component)
{
    return static_cast<Transform&>(component);
}

const Transform& AsTransform(const Mirux::Component& component)
{
    return static_cast<const Transform&>(component);
}

// The game objects' view of transforms (they live in a lower room).
class GameObjectTransformAdapter : public GameObjectTransformInterface
{
public:
    const Type* GetTransformType() const override { return TypeOf<Transform>(); }

    // Null when no rect transform interface is installed.
    const Type* GetRectTransformType() const override
    {
        return s_RectTransformReparent != nullptr ? s_RectTransformReparent->GetRectTransformType() : nullptr;
    }

    Mirux::Component* GetParent(const Mirux::Component& transform) const override { return AsTransform(transform).GetParent(); }
    int GetChildCount(const Mirux::Component& transform) const override { return int(AsTransform(transform).GetChildCount()); }

    // Any index outside 0 to count-1, negative ones included, yields null instead of reading past
    // the child list.
    Mirux::Component* GetChild(const Mirux::Component& transform, int index) const override
    {
        const Transform& t = AsTransform(transform);
        return index >= 0 && size_t(index) < t.GetChildCount() ? t.GetChild(size_t(index)) : nullptr;
    }

    int32_t GetSceneHandle(const Mirux::Component& transform) const override
    {
        Scene* scene = AsTransform(transform).GetScene();
        // -1 when the transform belongs to no scene or no scene interface is installed.
        return scene != nullptr && s_TransformScenes != nullptr ? s_TransformScenes->GetSceneHandle(*scene) : -1;
    }

    // newTransform takes oldTransform's whole place: its entry in the parent's child list, or its
    // scene root entry, plus its children and its storage slot. oldTransform is left with no
    // parent, no storage and newTransform's former child list.
    void ReplaceTransformHierarchy(Mirux::Component& oldTransform, Mirux::Component& newTransform) override
    {
        Transform& t = AsTransform(oldTransform);
        Transform& n = AsTransform(newTransform);
        if (&t == &n)
            return;
        // Gives the old transform a slot first, so the newcomer always inherits a live slot.
        t.EnsureHierarchy();

        // The newcomer's own tree (a fresh, childless root) gives way.
        const TransformAccess newAccess = n.GetTransformAccess();
        // Only a transform in slot 0 is the root of its storage, so only then is the newcomer's
        // storage destroyed. In every case the newcomer drops its access before taking the old
        // slot.
        if (newAccess.hierarchy != nullptr && newAccess.index == 0)
            TransformHierarchy::Destroy(newAccess.hierarchy);
        n.SetTransformAccessInternal(TransformAccess::Null());

        // The newcomer replaces the old transform at the same position in the parent's list, so
        // sibling order is unchanged.
        if (Transform* parent = t.GetParent())
        {
            const size_t slot = parent->FindChildSlot(&t);
            if (slot < parent->GetChildCount())
                parent->GetChildrenInternal()[slot] = &n;
            n.SetParentInternal(parent);
            t.SetParentInternal(nullptr);
        }
        else if (Scene* scene = t.GetSceneInternal())
        {
            // The scene list entry moves only when the old transform was actually listed as a
            // root.
            if (s_TransformScenes != nullptr && t.GetSceneRootNode().IsInList())
            {
                s_TransformScenes->RemoveRootObject(*scene, t);
                s_TransformScenes->AddRootObject(*scene, n);
            }
        }

        // A swap, not a move: the old transform ends up holding the newcomer's former child list.
        n.GetChildrenInternal().swap(t.GetChildrenInternal());
        for (Transform* child : n.GetChildrenInternal())
            child->SetParentInternal(&n);

        // The newcomer reuses the old slot, and transforms[index] is repointed so storage walks
        // reach it. The final copy brings its fields in line with the slot's values.
        const TransformAccess access = t.GetTransformAccess();
        n.SetTransformAccessInternal(access);
        t.SetTransformAccessInternal(TransformAccess::Null());
        if (access.hierarchy != nullptr)
            access.hierarchy->transforms[access.index] = &n;
        n.CopyFromHierarchyToSerializedFields();
    }

    // `into` takes `from`'s place in its parent or among the scene roots, and `from`'s children
    // are appended after `into`'s own. Both storages are released first and rebuilt from the new
    // links at the end. With copyLocalValues the local values carry over too.
    void MoveTransformHierarchy(Mirux::Component& from, Mirux::Component& into, bool copyLocalValues) override
    {
        Transform& a = AsTransform(from);
        Transform& b = AsTransform(into);
        if (&a == &b)
            return;

        // The links change under both trees: their storages are rebuilt afterwards.
        const bool hadHierarchy = a.HasHierarchy() || b.HasHierarchy();
        // Releasing copies the live storage values into the serialized fields. That is why the
        // copy of local values below sees current values and not stale ones.
        if (a.HasHierarchy())
            a.GetRoot()->ReleaseHierarchy();
        if (b.HasHierarchy())
            b.GetRoot()->ReleaseHierarchy();

        if (Transform* parent = a.GetParent())
        {
            dynamic_array<Transform*>& siblings = parent->GetChildrenInternal();
            const size_t slot = parent->FindChildSlot(&a);
            // If `into` already has a parent, it stays there and `from`'s entry is simply dropped.
            // Otherwise `into` takes `from`'s slot in the list, or is appended when `from` was
            // missing from it.
            if (b.GetParent() != nullptr)
            {
                if (slot < siblings.size())
                    siblings.erase(siblings.begin() + slot);
            }
            else
            {
                if (slot < siblings.size())
                    siblings[slot] = &b;
                else
                    siblings.push_back(&b);
                b.SetParentInternal(parent);
            }
            a.SetParentInternal(nullptr);
        }

        if (Scene* scene = a.GetSceneInternal())
        {
            if (s_TransformScenes != nullptr && a.GetSceneRootNode().IsInList())
            {
                s_TransformScenes->RemoveRootObject(*scene, a);
                // `into` joins the scene roots only if it is now a root that is not yet listed.
                if (b.GetParent() == nullptr && !b.GetSceneRootNode().IsInList())
                    s_TransformScenes->AddRootObject(*scene, b);
            }
        }

        dynamic_array<Transform*>& children = a.GetChildrenInternal();
        for (Transform* child : children)
        {
            // Null entries and `into` itself are skipped, so `into` can never become its own
            // child.
            if (child == nullptr || child == &b)
                continue;
            child->SetParentInternal(&b);
            b.GetChildrenInternal().push_back(child);
        }
        children.clear();

        if (copyLocalValues)
        {
            b.GetSerializedLocalPosition() = a.GetSerializedLocalPosition();
            b.GetSerializedLocalRotation() = a.GetSerializedLocalRotation();
            b.GetSerializedLocalScale() = a.GetSerializedLocalScale();
        }
        // Storage is rebuilt only when either tree had one before. Unbuilt trees stay unbuilt
        // until something calls EnsureHierarchy.
        if (hadHierarchy)
        {
            a.EnsureHierarchy();
            b.EnsureHierarchy();
        }
    }

    // Transform::DetachForDestroy leaves its integer argument unnamed and unused.
    void DetachForDestroy(Mirux::Component& transform) override { AsTransform(transform).DetachForDestroy(1); }
};

GameObjectTransformAdapter s_GameObjectTransformAdapter;

// May return null. Every helper below checks for null and then does nothing.
TransformChangeDispatch* ChangeDispatch()
{
    return TransformChangeDispatch::Get();
}

void QueueTransformHierarchy(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = ChangeDispatch())
        dispatch->QueueHierarchy(hierarchy);
}

void DispatchTransformSubtree(TransformHierarchy& hierarchy, int32_t index, uint32_t event)
{
    if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
        dispatch->DispatchSubtree(hierarchy, index, event);
}

void DispatchTransformAncestors(const Transform* transform, uint32_t event)
{
    TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get();
    if (dispatch == nullptr || transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr)
        dispatch->DispatchAncestors(*access.hierarchy, access.index, event);
}

// Returns 0 when no change dispatcher exists.
uint64_t TransformInterestMask(uint32_t interests)
{
    const TransformChangeDispatch* dispatch = ChangeDispatch();
    return dispatch != nullptr ? dispatch->GetInterestMask(interests) : 0;
}

bool GameObjectReceivesTransformChanged(const GameObject* gameObject)
{
    return gameObject != nullptr && gameObject->WillHandleMessage(kOnTransformChanged);
}

void SendToGameObject(GameObject* gameObject, const MessageIdentifier& message)
{
    if (gameObject == nullptr)
        return;
    MessageData data;
    gameObject->SendMessageAny(message, data);
}

// The lookup is cached once found. While the registry is missing or has no "int" type it returns
// null and tries again on the next call; MarkAndSendChanged then passes a null argument type.
const Type* TransformChangedArgumentType()
{
    static const Type* s_IntType = nullptr;
    if (s_IntType == nullptr && TypeRegistry::GetPtr() != nullptr)
        s_IntType = TypeRegistry::Get().FindTypeByName("int");
    return s_IntType;
}

// False whenever no rect transform interface is installed, whatever the transform's real type.
bool IsRectTransform(const Transform& transform)
{
    return s_RectTransformReparent != nullptr && transform.IsDerivedFrom(s_RectTransformReparent->GetRectTransformType());
}
}

void SetTransformSceneInterface(TransformSceneInterface* scenes)
{
    s_TransformScenes = scenes;
}

TransformSceneInterface* GetTransformSceneInterface()
{
    return s_TransformScenes;
}

void SetRectTransformReparentInterface(RectTransformReparentInterface* rectTransforms)
{
    s_RectTransformReparent = rectTransforms;
}

RectTransformReparentInterface* GetRectTransformReparentInterface()
{
    return s_RectTransformReparent;
}

// Registers the type with InitializeClass and CleanupClass as its setup and teardown callbacks.
void Transform::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Transform>("Transform", "", kClassID, kTypeNoFlags, &Transform::InitializeClass, nullptr, &Transform::CleanupClass));
}

// Registers the has-changed system, which is interested in position, rotation and scale, and
// installs the game object adapter.
void Transform::InitializeClass()
{
    if (TransformChangeDispatch* dispatch = ChangeDispatch())
    {
        // The guard means a repeated initialization without cleanup keeps the system already
        // registered instead of adding a second one.
        if (s_HasChangedSystem == -1)
            s_HasChangedSystem = dispatch->RegisterSystem(TransformChangeDispatch::kInterestPosition | TransformChangeDispatch::kInterestRotation | TransformChangeDispatch::kInterestScale);
        dispatch->SetHasChangedSystem(s_HasChangedSystem);
    }
    SetGameObjectTransformInterface(&s_GameObjectTransformAdapter);
}

// The adapter is uninstalled only if it is still the installed one, so an interface installed
// elsewhere is left in place.
void Transform::CleanupClass()
{
    if (GetGameObjectTransformInterface() == &s_GameObjectTransformAdapter)
        SetGameObjectTransformInterface(nullptr);
    if (TransformChangeDispatch* dispatch = ChangeDispatch())
        dispatch->UnregisterSystem(s_HasChangedSystem);
    s_HasChangedSystem = -1;
}

// ---------------------------------------------------------------------------
// Construction, lifecycle and repair after loading

Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Mirux::Component(label, mode)
    , m_TransformData(TransformAccess::Null())
    , m_LocalRotation(Quaternionf::identity)
    , m_LocalPosition(Vector3f::zero)
    , m_LocalScale(Vector3f::one)
    , m_Children(label)
    , m_Father(nullptr)
    , m_Scene(nullptr)
{
    // Links the scene root list node back to this transform. Scene membership is then tested
    // through m_SceneRootNode.IsInList().
    m_SceneRootNode.owner = this;
}

Transform::~Transform()
{
}

// Resets only the serialized fields. A storage slot, if one exists, keeps its values until
// AwakeFromLoad or the next build copies the fields in.
void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
}

// Repairs loaded data before any storage is built. Non-finite components become 0, the rotation is
// renormalized, this transform is added to its father's list if missing, and bad child entries are
// removed.
void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    float* values[10] = { &m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
        &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x, &m_LocalScale.y, &m_LocalScale.z };
    for (float* value : values)
    {
        // For example, a NaN scale x becomes 0. A zero scale is accepted as it is.
        if (!IsFinite(*value))
            *value = 0.0f;
    }

    // Example: (0,0,0,2) has length 2 and becomes (0,0,0,1). An all-zero rotation, including one
    // whose NaNs were just zeroed, falls below 1e-5 and becomes identity.
    const float length = Magnitude(m_LocalRotation);
    if (length < 1e-5f)
        m_LocalRotation = Quaternionf::identity;
    else
        m_LocalRotation /= length;

    // Keeps the father's child list consistent with this transform's own father link.
    if (m_Father != nullptr && m_Father->FindChildSlot(this) == m_Father->GetChildCount())
        m_Father->m_Children.push_back(this);

    bool removedRepeat = false;
    int32_t repeatedChild = 0;
    // i advances only when the entry at i is kept, since erasing shifts the next entry into
    // position i.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        // The first listing of a child is kept and every later repeat is erased. j does not
        // advance after an erase, for the same reason as above.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removedRepeat = true;
                repeatedChild = child->GetInstanceID();
                continue;
            }
            j++;
        }
        // One error per child that had repeats, naming the last repeated child's ID.
        if (removedRepeat)
        {
            ErrorStringObject("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", repeatedChild);
            removedRepeat = false;
        }
        i++;
    }
}

// Builds storage if there is none and refreshes this slot's receive flag. On a default awake it
// overwrites the slot with the serialized fields and marks the whole subtree changed. Finally, a
// non-persistent root not yet listed joins a scene.
void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_TransformData.hierarchy == nullptr)
        EnsureHierarchy();
    // The build can give up (too many nodes, or Create returned null). The transform then stays
    // without storage and the rest is skipped.
    if (m_TransformData.hierarchy == nullptr)
        return;

    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    hierarchy.SetReceivesChangeMessage(index, GameObjectReceivesTransformChanged(GetGameObjectPtr()));

    // Only kDefaultAwakeFromLoad pushes the fields into the storage. Other modes keep the slot's
    // existing values.
    if (mode == kDefaultAwakeFromLoad)
    {
        TransformTRS& trs = hierarchy.localTransforms[index];
        trs.position = m_LocalPosition;
        // The w components are zeroed here as they are in EnsureHierarchy.
        trs.positionW = 0.0f;
        trs.rotation = m_LocalRotation;
        trs.scale = m_LocalScale;
        trs.scaleW = 0.0f;
        hierarchy.transformTypes[index] = TransformHierarchy::CalculateTransformType(m_LocalScale);
        TransformHierarchy::MarkSubtree(hierarchy, index, hierarchy.positionInterest | hierarchy.rotationInterest | hierarchy.scaleInterest);
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged | kAwakeOrRectChanged);
    }

    // The integrating scene is preferred, and the active scene is the fallback. With neither, the
    // root stays unlisted.
    if (!m_SceneRootNode.IsInList() && m_Father == nullptr && !IsPersistent() && s_TransformScenes != nullptr)
    {
        Scene* scene = s_TransformScenes->GetIntegratingScene();
        if (scene == nullptr)
            scene = s_TransformScenes->GetActiveScene();
        if (scene != nullptr)
            s_TransformScenes->AddRootObject(*scene, *this);
    }
}

// Storage is destroyed only by the transform in slot 0. Any other transform just drops its access,
// and the slot stays in the tree's storage.
void Transform::MainThreadCleanup()
{
    if (m_SceneRootNode.IsInList() && m_Scene != nullptr && s_TransformScenes != nullptr)
        s_TransformScenes->RemoveRootObject(*m_Scene, *this);
    if (m_TransformData.hierarchy != nullptr && m_TransformData.index == 0)
        TransformHierarchy::Destroy(m_TransformData.hierarchy);
    m_TransformData = TransformAccess::Null();
    Super::MainThreadCleanup();
}

// One bit per message index, and only indices 0 to 31 fit the mask. For example, index 5 gives
// 0x20; any index outside that range, or no receiver, gives 0.
uint32_t Transform::GetSupportedMessages()
{
    const int32_t index = kOnTransformChanged.GetIndex();
    if (index < 0 || index >= 32 || !GameObjectReceivesTransformChanged(GetGameObjectPtr()))
        return 0;
    return 1u << index;
}

// Reads this message's bit out of the new mask and stores it as the slot's receive flag. It does
// nothing without storage.
void Transform::SupportedMessagesDidChange(uint32_t mask)
{
    const int32_t index = kOnTransformChanged.GetIndex();
    if (m_TransformData.hierarchy == nullptr || index < 0 || index >= 32)
        return;
    m_TransformData.hierarchy->SetReceivesChangeMessage(m_TransformData.index, ((mask >> index) & 1u) != 0);
}

// ---------------------------------------------------------------------------
// Building and releasing the storage

namespace
{
// Follows the parent links from start; when they loop, the link of one
// transform of the loop is cut so the chain ends.
void BreakTransformParentCycle(Transform& start)
{
    // Brent's cycle detection: no allocation, linear in the chain length.
    Transform* tortoise = &start;
    // Trace for A→B→C→B: the tortoise moves to B and power becomes 2; the hare steps to C and then
    // to B. The hare meets the tortoise at B, a node on the loop.
    Transform* hare = start.GetParent();
    size_t power = 1;
    size_t length = 1;
    while (hare != nullptr && hare != tortoise)
    {
        if (power == length)
        {
            tortoise = hare;
            power *= 2;
            length = 0;
        }
        hare = hare->GetParent();
        length++;
    }
    // A null hare means the chain reached a root, so there was no loop.
    if (hare == nullptr)
        return;

    // The hare is on the loop, so its parent is never null. Cutting the hare's link (B from C in
    // the trace above) leaves a chain that ends at B.
    Transform* parent = hare->GetParent();
    dynamic_array<Transform*>& siblings = parent->GetChildrenInternal();
    const size_t slot = parent->FindChildSlot(hare);
    if (slot < siblings.size())
        siblings.erase(siblings.begin() + slot);
    hare->SetParentInternal(nullptr);
    ErrorStringObject("Transform parent links form a cycle; the transform was detached from its parent to break it.", hare->GetInstanceID());
}

// Each transform from start up must be among its parent's children, or the
// build (which follows the child lists) would never reach start.
void EnsureListedByTransformParents(Transform& start)
{
    // Relies on BreakTransformParentCycle having run first, so the upward walk ends at a root.
    for (Transform* node = &start; node->GetParent() != nullptr; node = node->GetParent())
    {
        Transform* parent = node->GetParent();
        if (parent->FindChildSlot(node) == parent->GetChildCount())
        {
            parent->GetChildrenInternal().push_back(node);
            ErrorStringObject("Transform was missing from its parent's children; it was added to them.", node->GetInstanceID());
        }
    }
}

bool TransformPointerLess(const Transform* a, const Transform* b)
{
    // std::less gives a total order even for unrelated pointers, which the sort in
    // SanitizeTransformChildren needs.
    return std::less<const Transform*>()(a, b);
}

// Drops the entries of parent's child list that the storage cannot hold:
// missing children, children of another parent and repeated listings.
void SanitizeTransformChildren(Transform& parent)
{
    // A cheap check runs first, and the list is rebuilt only when an entry is bad. The sorted copy
    // finds repeats in n log n time without reordering the real list.
    dynamic_array<Transform*>& children = parent.GetChildrenInternal();
    const size_t count = children.size();
    bool valid = true;
    for (size_t i = 0; i < count && valid; i++)
        valid = children[i] != nullptr && children[i]->GetParent() == &parent;
    if (valid && count > 1)
    {
        dynamic_array<Transform*> sorted(kMemTempAlloc);
        sorted.assign(children.begin(), children.end());
        std::sort(sorted.begin(), sorted.end(), &TransformPointerLess);
        valid = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    }
    if (valid)
        return;

    // The rebuild keeps entries in their original order and keeps the first listing of each
    // repeated child.
    dynamic_array<Transform*> kept(kMemTempAlloc);
    kept.reserve(count);
    for (size_t i = 0; i < count; i++)
    {
        Transform* child = children[i];
        if (child == nullptr || child->GetParent() != &parent || std::find(kept.begin(), kept.end(), child) != kept.end())
            continue;
        kept.push_back(child);
    }
    children.assign(kept.begin(), kept.end());
    ErrorStringObject("Transform child list held missing children, children of another parent or repeated children; those entries were removed.", parent.GetInstanceID());
}

struct TransformBuildFrame
{
    // slot is used only by the second pass of EnsureHierarchy. nextChild is the index of the next
    // entry of transform's child list to visit.
    Transform* transform;
    int32_t slot;
    size_t nextChild;
};
}

void Transform::EnsureHierarchy()
{
    // Does nothing if this transform already has storage. Only transforms without storage trigger
    // a build of their whole tree.
    if (m_TransformData.hierarchy != nullptr)
        return;

    // The order matters. Cutting loops lets GetRoot terminate, and listing every ancestor link
    // makes the downward walk from the root reach this transform.
    BreakTransformParentCycle(*this);
    EnsureListedByTransformParents(*this);
    Transform* root = GetRoot();

    // First pass: make the child lists a proper tree and count it.
    dynamic_array<TransformBuildFrame> stack(kMemTempAlloc);
    size_t nodeCount = 0;
    stack.push_back(TransformBuildFrame{ root, 0, 0 });
    // Each node's list is sanitized before its children are read. The second pass therefore walks
    // exactly the lists counted here.
    SanitizeTransformChildren(*root);
    nodeCount++;
    while (!stack.empty())
    {
        TransformBuildFrame& frame = stack.back();
        if (frame.nextChild == frame.transform->m_Children.size())
        {
            stack.pop_back();
            continue;
        }
        Transform* child = frame.transform->m_Children[frame.nextChild++];
        SanitizeTransformChildren(*child);
        nodeCount++;
        stack.push_back(TransformBuildFrame{ child, 0, 0 });
    }
    // Building nothing leaves every node of the tree without storage. Callers such as
    // AwakeFromLoad test for that.
    if (nodeCount > TransformHierarchy::kMaxCapacity)
    {
        ErrorStringObject("A transform hierarchy cannot hold that many transforms.", root->GetInstanceID());
        return;
    }

    TransformHierarchy* hierarchy = TransformHierarchy::Create(uint32_t(nodeCount), root->GetMemoryLabel());
    if (hierarchy == nullptr)
        return;
    // The storage is sized to the exact node count, so it starts with no free slots.
    hierarchy->firstFree = -1;

    const TransformChangeDispatch* dispatch = ChangeDispatch();
    // Nodes without earlier storage start marked for, and interested in, the has-changed system.
    // This mask is 0 without a dispatcher.
    const uint64_t hasChangedMask = dispatch != nullptr ? dispatch->GetHasChangedSystemMask() : 0;

    // Old storages whose root joins this tree have no owner afterwards.
    dynamic_array<TransformHierarchy*> oldHierarchies(kMemTempAlloc);
    int32_t nextSlot = 0;
    // Gives a node the next slot and carries over its per-slot data from its old storage, or fills
    // the slot from its fields. Pushing its frame makes its children the next ones visited, so
    // slots follow pre-order.
    auto assignSlot = [&](Transform& node, int32_t parentSlot) {
        const int32_t slot = nextSlot++;
        const TransformAccess old = node.m_TransformData;
        hierarchy->parentIndices[slot] = parentSlot;
        hierarchy->transforms[slot] = &node;
        hierarchy->pendingChanges[slot] = 0;
        if (old.hierarchy != nullptr)
        {
            const TransformHierarchy& from = *old.hierarchy;
            hierarchy->localTransforms[slot] = from.localTransforms[old.index];
            hierarchy->transformTypes[slot] = from.transformTypes[old.index];
            hierarchy->SetReceivesChangeMessage(slot, from.ReceivesChangeMessage(old.index));
            hierarchy->changedSystems[slot] = from.changedSystems[old.index];
            hierarchy->interestedSystems[slot] = from.interestedSystems[old.index];
            hierarchy->hierarchySystems[slot] = from.hierarchySystems[old.index];
            hierarchy->reservedIds[slot] = from.reservedIds[old.index];
            // An old storage is listed once, and only through the node that held its slot 0.
            if (old.index == 0 && std::find(oldHierarchies.begin(), oldHierarchies.end(), old.hierarchy) == oldHierarchies.end())
                oldHierarchies.push_back(old.hierarchy);
        }
        else
        {
            TransformTRS& trs = hierarchy->localTransforms[slot];
            trs.position = node.m_LocalPosition;
            trs.positionW = 0.0f;
            trs.rotation = node.m_LocalRotation;
            trs.scale = node.m_LocalScale;
            trs.scaleW = 0.0f;
            hierarchy->transformTypes[slot] = TransformHierarchy::CalculateTransformType(node.m_LocalScale);
            hierarchy->SetReceivesChangeMessage(slot, GameObjectReceivesTransformChanged(node.GetGameObjectPtr()));
            hierarchy->changedSystems[slot] = hasChangedMask;
            hierarchy->interestedSystems[slot] = hasChangedMask;
            hierarchy->hierarchySystems[slot] = 0;
            hierarchy->reservedIds[slot] = -1;
        }
        hierarchy->combinedChangedSystems |= hierarchy->changedSystems[slot];
        // The node now points into the new storage. Its old storage stays readable until the
        // destroy loop at the end.
        node.m_TransformData = TransformAccess{ hierarchy, slot };
        stack.push_back(TransformBuildFrame{ &node, slot, 0 });
    };

    // Second pass: slots in pre-order, so the depth-first chain is 0, 1, 2, ...
    assignSlot(*root, -1);
    while (!stack.empty())
    {
        TransformBuildFrame& frame = stack.back();
        if (frame.nextChild == frame.transform->m_Children.size())
        {
            // Every slot assigned since this node's own slot belongs to its subtree, itself
            // included. Example: a root in slot 0 with leaf children in slots 1 and 2 ends with
            // nextSlot 3 and a count of 3, and slot 1 gets 2-1=1.
            hierarchy->deepChildCount[frame.slot] = uint32_t(nextSlot - frame.slot);
            stack.pop_back();
            continue;
        }
        Transform* child = frame.transform->m_Children[frame.nextChild++];
        assignSlot(*child, frame.slot);
    }

    // The new storage is queued before the old ones are destroyed, and listeners then get a
    // rebuilt event for the whole tree from slot 0.
    QueueTransformHierarchy(*hierarchy);
    for (TransformHierarchy* old : oldHierarchies)
        TransformHierarchy::Destroy(old);
    DispatchTransformSubtree(*hierarchy, 0, TransformHierarchyChangeDispatch::kEventHierarchyRebuilt);
}

void Transform::ReleaseHierarchy()
{
    // Releases the whole tree's storage, whichever node it is called on.
    TransformHierarchy* hierarchy = GetRoot()->m_TransformData.hierarchy;
    if (hierarchy == nullptr)
        return;
    // The walk follows the depth-first chain from slot 0 for the root's deep count, so it visits
    // every node once. Each node's values go back into its fields before it loses access.
    const uint32_t count = hierarchy->deepChildCount[0];
    int32_t slot = 0;
    for (uint32_t n = 0; n < count; n++, slot = hierarchy->nextIndices[slot])
    {
        Transform* node = hierarchy->transforms[slot];
        node->CopyFromHierarchyToSerializedFields();
        node->m_TransformData = TransformAccess::Null();
    }
    TransformHierarchy::Destroy(hierarchy);
}

void Transform::CopyFromHierarchyToSerializedFields()
{
    // Does nothing without storage, leaving the fields as they were.
    if (m_TransformData.hierarchy == nullptr)
        return;
    const TransformTRS& trs = m_TransformData.hierarchy->localTransforms[m_TransformData.index];
    m_LocalPosition = trs.position;
    m_LocalRotation = trs.rotation;
    m_LocalScale = trs.scale;
}

Scene* Transform::GetScene() const
{
    // A listed transform answers for itself. Any other transform answers with its topmost
    // ancestor's scene, or null if that root is not listed.
    if (m_SceneRootNode.IsInList())
        return m_Scene;
    const Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root->m_SceneRootNode.IsInList() ? root->m_Scene : nullptr;
}

// ---------------------------------------------------------------------------
// Local values

Vector3f Transform::GetLocalPosition() const
{
    // The local getters and setters read the storage directly and need EnsureHierarchy to have
    // run.
    return m_TransformData.hierarchy->localTransforms[m_TransformData.index].position;
}

Quaternionf Transform::GetLocalRotation() const
{
    return m_TransformData.hierarchy->localTransforms[m_TransformData.index].rotation;
}

Vector3f Transform::GetLocalScale() const
{
    return m_TransformData.hierarchy->localTransforms[m_TransformData.index].scale;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    Vector3f& stored = hierarchy.localTransforms[m_TransformData.index].position;
    const Vector3f old = stored;
    // The value is stored before the comparison. An equal value therefore returns without any mark
    // or message.
    stored = position;
    if (old == position)
        return;
    TransformHierarchy::MarkSubtree(hierarchy, m_TransformData.index, hierarchy.positionInterest);
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    // Normalizing before comparing means a rotation that only differs in length counts as
    // unchanged.
    const Quaternionf normalized = NormalizeSafe(rotation);
    Quaternionf& stored = hierarchy.localTransforms[m_TransformData.index].rotation;
    const Quaternionf old = stored;
    stored = normalized;
    if (old == normalized)
        return;
    // A rotation change also marks position interest, because the world positions of the
    // descendants move with it.
    TransformHierarchy::MarkSubtree(hierarchy, m_TransformData.index, hierarchy.positionInterest | hierarchy.rotationInterest);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    Vector3f& stored = hierarchy.localTransforms[index].scale;
    const Vector3f old = stored;
    stored = scale;
    if (old == scale)
        return;
    // The scale decides the slot's transform type, so the type is recalculated only when the scale
    // really changes.
    hierarchy.transformTypes[index] = TransformHierarchy::CalculateTransformType(scale);
    TransformHierarchy::MarkSubtree(hierarchy, index, hierarchy.positionInterest | hierarchy.rotationInterest | hierarchy.scaleInterest);
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

// The WithoutNotification local setters mark the subtree, adding the caller's extraMask, and
// record the change in pendingChanges. No message goes out until SendPendingChanges.
void Transform::SetLocalPositionWithoutNotification(const Vector3f& position, uint64_t extraMask)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    Vector3f& stored = hierarchy.localTransforms[index].position;
    const Vector3f old = stored;
    stored = position;
    if (old == position)
        return;
    TransformHierarchy::MarkSubtree(hierarchy, index, hierarchy.positionInterest | extraMask);
    hierarchy.pendingChanges[index] |= kPositionChanged;
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation, uint64_t extraMask)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    const Quaternionf normalized = NormalizeSafe(rotation);
    Quaternionf& stored = hierarchy.localTransforms[index].rotation;
    const Quaternionf old = stored;
    stored = normalized;
    if (old == normalized)
        return;
    TransformHierarchy::MarkSubtree(hierarchy, index, hierarchy.positionInterest | hierarchy.rotationInterest | extraMask);
    hierarchy.pendingChanges[index] |= kRotationChanged;
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale, uint64_t extraMask)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    Vector3f& stored = hierarchy.localTransforms[index].scale;
    const Vector3f old = stored;
    stored = scale;
    if (old == scale)
        return;
    hierarchy.transformTypes[index] = TransformHierarchy::CalculateTransformType(scale);
    TransformHierarchy::MarkSubtree(hierarchy, index, hierarchy.positionInterest | hierarchy.rotationInterest | hierarchy.scaleInterest | extraMask);
    hierarchy.pendingChanges[index] |= kScaleChanged;
}

// Position and rotation are compared and marked together, and scale separately. Any scale change
// sends all three flags, even when position and rotation are unchanged; otherwise position and
// rotation changes send one combined message.
void Transform::SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    TransformTRS& trs = hierarchy.localTransforms[index];
    const Quaternionf normalized = NormalizeSafe(rotation);
    const bool positionChanged = trs.position != position;
    const bool rotationChanged = trs.rotation != normalized;
    trs.position = position;
    trs.rotation = normalized;
    if (positionChanged || rotationChanged)
        TransformHierarchy::MarkSubtree(hierarchy, index, hierarchy.positionInterest | (rotationChanged ? hierarchy.rotationInterest : 0));

    const bool scaleChanged = trs.scale != scale;
    trs.scale = scale;
    if (scaleChanged)
    {
        hierarchy.transformTypes[index] = TransformHierarchy::CalculateTransformType(scale);
        TransformHierarchy::MarkSubtree(hierarchy, index, hierarchy.positionInterest | hierarchy.rotationInterest | hierarchy.scaleInterest);
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
    }
    else if (positionChanged || rotationChanged)
    {
        SendTransformChanged(kPositionChanged | kRotationChanged);
    }
}

void Transform::SetLocalEulerAngles(const Vector3f& eulerDegrees, RotationOrder order)
{
    // Sign vectors A and B of the rotation orders, as (x, y, z, w).
    static const float kEulerSignsA[kRotationOrderCount][4] = {
        { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, -1, 1, 1 }, { 1, 1, 1, 1 }, { 1, -1, 1, 1 }, { 1, -1, 1, 1 },
    };
    static const float kEulerSignsB[kRotationOrderCount][4] = {
        { -1, 1, -1, 1 }, { 1, 1, -1, -1 }, { -1, 1, 1, 1 }, { -1, 1, 1, -1 }, { 1, 1, -1, 1 }, { 1, 1, 1, -1 },
    };
    // The order must be 0 to kRotationOrderCount-1, since it indexes both sign tables.
    if (order < 0 || order >= kRotationOrderCount)
    {
        ErrorStringObject("SetLocalEulerAngles: the rotation order must be 0 to 5.", GetInstanceID());
        return;
    }

    // Half angles in radians. Example: all angles 0 give every s 0 and every c 1, so q is
    // (0,0,0,a[3]) = (0,0,0,1) for every order.
    const Vector3f half = eulerDegrees * (kDeg2Rad * 0.5f);
    float sx, cx, sy, cy, sz, cz;
    PolynomialSinCos(half.x, sx, cx);
    PolynomialSinCos(half.y, sy, cy);
    PolynomialSinCos(half.z, sz, cz);
    const float* a = kEulerSignsA[order];
    const float* b = kEulerSignsB[order];
    const Quaternionf q(a[0] * cy * sx * cz + b[0] * sy * cx * sz,
        a[1] * cy * sx * sz + b[1] * sy * cx * cz,
        a[2] * cy * cx * sz + b[2] * sy * sx * cz,
        a[3] * cy * cx * cz + b[3] * sy * sx * sz);
    SetLocalRotation(q);
}

// ---------------------------------------------------------------------------
// World values

Vector3f Transform::GetPosition() const
{
    // Applies each ancestor's scale, then its rotation, then its translation, moving outward.
    // Example: a parent at (10,0,0) with scale 2 and no rotation, and a child at local (1,0,0),
    // gives (12,0,0).
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    int32_t slot = m_TransformData.index;
    Vector3f v = hierarchy.localTransforms[slot].position;
    for (slot = hierarchy.parentIndices[slot]; slot != -1; slot = hierarchy.parentIndices[slot])
    {
        const TransformTRS& trs = hierarchy.localTransforms[slot];
        v = trs.position + RotateVectorByQuat(trs.rotation, Scale(trs.scale, v));
    }
    return v;
}

Quaternionf Transform::GetRotation() const
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    int32_t slot = m_TransformData.index;
    // Composes outward, multiplying each ancestor's rotation on the left of the sign-adjusted
    // running rotation.
    Quaternionf q = hierarchy.localTransforms[slot].rotation;
    for (slot = hierarchy.parentIndices[slot]; slot != -1; slot = hierarchy.parentIndices[slot])
    {
        const TransformTRS& trs = hierarchy.localTransforms[slot];
        q = trs.rotation * SignAdjust(q, trs.scale);
    }
    return q;
}

// One walk yields both results, the same as GetPosition and GetRotation separately.
void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    int32_t slot = m_TransformData.index;
    Vector3f v = hierarchy.localTransforms[slot].position;
    Quaternionf q = hierarchy.localTransforms[slot].rotation;
    for (slot = hierarchy.parentIndices[slot]; slot != -1; slot = hierarchy.parentIndices[slot])
    {
        const TransformTRS& trs = hierarchy.localTransforms[slot];
        v = trs.position + RotateVectorByQuat(trs.rotation, Scale(trs.scale, v));
        q = trs.rotation * SignAdjust(q, trs.scale);
    }
    position = v;
    rotation = q;
}

// Builds the full world rotation-and-scale matrix and then removes the world rotation with its
// conjugate. What remains is scale and any skew. Example: no rotations, a parent scale of 2 and a
// child scale of 3 give diagonal 6.
Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    Matrix3x3f world = Matrix3x3f::identity;
    for (int32_t slot = m_TransformData.index; slot != -1; slot = hierarchy.parentIndices[slot])
    {
        const TransformTRS& trs = hierarchy.localTransforms[slot];
        Matrix3x3f level;
        QuaternionToMatrix3x3(trs.rotation, level);
        level.Scale(trs.scale);
        world = level * world;
    }
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(Conjugate(GetRotation()), inverseRotation);
    return inverseRotation * world;
}

Vector3f Transform::GetLossyScale() const
{
    // Only the diagonal is kept, so skew from rotated non-uniform parents is dropped.
    const Matrix3x3f m = GetWorldRotationAndScale();
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    Matrix4x4f result;
    // level *= result puts each ancestor on the left. The result is the root's TRS times, down the
    // chain, this node's own TRS.
    for (int32_t slot = m_TransformData.index; slot != -1; slot = hierarchy.parentIndices[slot])
    {
        const TransformTRS& trs = hierarchy.localTransforms[slot];
        Matrix4x4f level;
        level.SetTRS(trs.position, trs.rotation, trs.scale);
        level *= result;
        result = level;
    }
    return result;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    Matrix4x4f result;
    // Each level is the inverse scale applied to the inverse translation-rotation. result *= level
    // puts ancestors on the right, the reverse order of GetLocalToWorldMatrix.
    for (int32_t slot = m_TransformData.index; slot != -1; slot = hierarchy.parentIndices[slot])
    {
        const TransformTRS& trs = hierarchy.localTransforms[slot];
        Matrix4x4f level;
        level.SetTRInverse(trs.position, trs.rotation);
        const Vector3f inverseScale = InverseScaleSafe(trs.scale);
        for (int column = 0; column < 4; column++)
        {
            level.Get(0, column) *= inverseScale.x;
            level.Get(1, column) *= inverseScale.y;
            level.Get(2, column) *= inverseScale.z;
        }
        result *= level;
    }
    return result;
}

// Uses world position and rotation only, so no scale from any level enters the matrix.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f result;
    result.SetTR(position, rotation);
    return result;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f result;
    result.SetTRInverse(position, rotation);
    return result;
}

// Like GetPosition, but it starts from the given point and includes this node's own TRS.
Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    Vector3f v = point;
    for (int32_t slot = m_TransformData.index; slot != -1; slot = hierarchy.parentIndices[slot])
    {
        const TransformTRS& trs = hierarchy.localTransforms[slot];
        v = trs.position + RotateVectorByQuat(trs.rotation, Scale(trs.scale, v));
    }
    return v;
}

// The same walk without translation.
Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    Vector3f v = vector;
    for (int32_t slot = m_TransformData.index; slot != -1; slot = hierarchy.parentIndices[slot])
    {
        const TransformTRS& trs = hierarchy.localTransforms[slot];
        v = RotateVectorByQuat(trs.rotation, Scale(trs.scale, v));
    }
    return v;
}

// Magnitudes of scale are ignored. Each ancestor's negative scale axes flip the matching
// components before its rotation applies, and this node's own scale is not used at all. Example:
// an ancestor scale of (-2,1,1) turns (1,0,0) into (-1,0,0).
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    int32_t slot = m_TransformData.index;
    Vector3f d = RotateVectorByQuat(hierarchy.localTransforms[slot].rotation, direction);
    for (slot = hierarchy.parentIndices[slot]; slot != -1; slot = hierarchy.parentIndices[slot])
    {
        const TransformTRS& trs = hierarchy.localTransforms[slot];
        d.x = trs.scale.x < 0.0f ? -d.x : d.x;
        d.y = trs.scale.y < 0.0f ? -d.y : d.y;
        d.z = trs.scale.z < 0.0f ? -d.z : d.z;
        d = RotateVectorByQuat(trs.rotation, d);
    }
    return d;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    return TransformHierarchy::InverseTransformPosition(*m_TransformData.hierarchy, m_TransformData.index, point);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return TransformHierarchy::InverseTransformDirection(*m_TransformData.hierarchy, m_TransformData.index, direction);
}

// The odd-negative bit is XORed along the chain, so two odd-negative levels cancel; the other bits
// are ORed. Any non-uniform bit in the result then clears the uniform bit.
uint32_t Transform::CalculateTransformTypeInHierarchy() const
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    int32_t slot = m_TransformData.index;
    uint32_t combined = hierarchy.transformTypes[slot];
    for (slot = hierarchy.parentIndices[slot]; slot != -1; slot = hierarchy.parentIndices[slot])
    {
        const uint32_t ancestor = hierarchy.transformTypes[slot];
        const uint32_t oddNegative = (combined ^ ancestor) & kOddNegativeScaleTransform;
        combined = ((combined | ancestor) & ~uint32_t(kOddNegativeScaleTransform)) | oddNegative;
    }
    if ((combined & kNonUniformScaleTransform) != 0)
        combined &= ~uint32_t(kUniformScaleTransform);
    return combined;
}

void Transform::SetPosition(const Vector3f& position)
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    // Only slot 0 lacks a parent in its storage, so there the world value is already the local
    // one.
    SetLocalPosition(index != 0 ? TransformHierarchy::InverseTransformPosition(hierarchy, hierarchy.parentIndices[index], position) : position);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    SetLocalRotation(index != 0 ? TransformHierarchy::InverseTransformRotation(hierarchy, hierarchy.parentIndices[index], rotation) : rotation);
}

// Writes both values with one subtree mark and one message instead of the two that SetPosition and
// SetRotation would send.
void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    if (index != 0)
    {
        const int32_t parent = hierarchy.parentIndices[index];
        localPosition = TransformHierarchy::InverseTransformPosition(hierarchy, parent, position);
        localRotation = TransformHierarchy::InverseTransformRotation(hierarchy, parent, rotation);
    }
    localRotation = NormalizeSafe(localRotation);
    TransformTRS& trs = hierarchy.localTransforms[index];
    const bool positionChanged = trs.position != localPosition;
    const bool rotationChanged = trs.rotation != localRotation;
    trs.position = localPosition;
    trs.rotation = localRotation;
    if (!positionChanged && !rotationChanged)
        return;
    TransformHierarchy::MarkSubtree(hierarchy, index, hierarchy.positionInterest | (rotationChanged ? hierarchy.rotationInterest : 0));
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

// Unlike the local WithoutNotification setters, the world ones record nothing in pendingChanges.
// The change is visible only through the marks.
void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    const Vector3f local = index != 0 ? TransformHierarchy::InverseTransformPosition(hierarchy, hierarchy.parentIndices[index], position) : position;
    Vector3f& stored = hierarchy.localTransforms[index].position;
    const Vector3f old = stored;
    stored = local;
    if (old != local)
        TransformHierarchy::MarkSubtree(hierarchy, index, hierarchy.positionInterest);
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    const Quaternionf local = NormalizeSafe(index != 0 ? TransformHierarchy::InverseTransformRotation(hierarchy, hierarchy.parentIndices[index], rotation) : rotation);
    Quaternionf& stored = hierarchy.localTransforms[index].rotation;
    const Quaternionf old = stored;
    stored = local;
    if (old != local)
        TransformHierarchy::MarkSubtree(hierarchy, index, hierarchy.positionInterest | hierarchy.rotationInterest);
}

// Shifts the position so that localPoint lands on target. Example: a position of (0,0,0) with
// localPoint at world (1,0,0) and a target of (5,0,0) gives (4,0,0).
void Transform::MoveLocalPointTo(const Vector3f& target, const Vector3f& localPoint)
{
    SetPosition(target - TransformPoint(localPoint) + GetPosition());
}

void Transform::RotateAround(const Vector3f& axis, float angle)
{
    Vector3f v = axis;
    const float lengthSquared = Dot(v, v);
    // v becomes the unit axis times angle. An axis whose squared length is at or below
    // kQuaternionNormalizeEpsilon gives the zero vector and so an identity rotation.
    v = lengthSquared > kQuaternionNormalizeEpsilon ? v * (ReciprocalSqrt(lengthSquared) * angle) : Vector3f::zero;

    const float theta = Magnitude(v);
    Quaternionf r = Quaternionf::identity;
    if (theta > 0.0f)
    {
        float s, c;
        PolynomialSinCos(theta * 0.5f, s, c);
        // Dividing by theta gives the unit axis times the sine of half the angle. A negative angle
        // already flipped v above, so the sign is preserved.
        const Vector3f axisPart = v * (s / theta);
        r = Quaternionf(axisPart.x, axisPart.y, axisPart.z, c);
    }

    // Multiplying on the left rotates about the axis in world space. The result is then expressed
    // relative to the parent before it is stored.
    Quaternionf world = r * GetRotation();
    const TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    if (index != 0)
        world = TransformHierarchy::InverseTransformRotation(hierarchy, hierarchy.parentIndices[index], world);
    SetLocalRotation(world);
}

// ---------------------------------------------------------------------------
// Change marks and messages

namespace
{
// Receivers may destroy any object, their own among them, so what is sent
// after a message is found again by its instance identifier.
struct TransformChangedReceiver
{
    // Instance IDs, not pointers, so each receiver can be looked up again after earlier messages.
    int32_t transformID;
    int32_t flags;
};

Transform* FindLiveTransform(int32_t instanceID)
{
    // Null when the object is gone or is not a Transform.
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
}
}

// Works in three stages: the change bytes are propagated through the subtree, receivers are
// collected with their final flags and every byte is cleared, and only then are messages sent. A
// receiver that changes transforms again therefore starts from cleared bytes.
void Transform::MarkAndSendChanged(TransformHierarchy& hierarchy, int32_t index, uint32_t flags)
{
    uint8_t* bytes = hierarchy.pendingChanges;
    // Only the bits in kChangeByteMask fit in the byte. The full flags still reach the receivers
    // below.
    bytes[index] |= uint8_t(flags & kChangeByteMask);

    const uint32_t count = hierarchy.deepChildCount[index];
    int32_t slot = hierarchy.nextIndices[index];
    // The walk starts at the first descendant. Pre-order puts each parent's slot before its
    // children, so the parent's byte is already final when a child reads it.
    for (uint32_t n = 1; n < count; n++, slot = hierarchy.nextIndices[slot])
    {
        const uint8_t own = bytes[slot];
        uint8_t byte = uint8_t(own | bytes[hierarchy.parentIndices[slot]] | kPositionChanged | kParentingChanged);
        // A node with a change of its own did not change only through its ancestors.
        if (own != 0 && (own & kParentingChanged) == 0)
            byte = uint8_t(byte & ~kParentingChanged);
        bytes[slot] = byte;
    }

    TransformChangedReceiver onStack[kTransformMessageStackEntries];
    TransformChangedReceiver* receivers = onStack;
    // The subtree size bounds the number of receivers. Only a subtree larger than the stack
    // array's capacity uses a temporary heap block.
    if (count > kTransformMessageStackEntries)
        receivers = static_cast<TransformChangedReceiver*>(MallocWithLabel(count * sizeof(TransformChangedReceiver), 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));

    size_t receiverCount = 0;
    slot = index;
    for (uint32_t n = 0; n < count; n++, slot = hierarchy.nextIndices[slot])
    {
        if (hierarchy.ReceivesChangeMessage(slot))
            receivers[receiverCount++] = TransformChangedReceiver{ hierarchy.transforms[slot]->GetInstanceID(), int32_t(bytes[slot] | flags) };
        bytes[slot] = 0;
    }

    const Type* argumentType = receiverCount != 0 ? TransformChangedArgumentType() : nullptr;
    for (size_t i = 0; i < receiverCount; i++)
    {
        // A receiver destroyed by an earlier message in this loop is skipped.
        Transform* receiver = FindLiveTransform(receivers[i].transformID);
        GameObject* gameObject = receiver != nullptr ? receiver->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        MessageData data;
        data.SetData(receivers[i].flags, argumentType);
        gameObject->SendMessageAny(kOnTransformChanged, data);
    }

    if (receivers != onStack)
        FreeWithLabel(receivers, kMemTempAlloc);
}

void Transform::SendTransformChanged(uint32_t flags)
{
    // Sends and then queues the storage. Both need this transform to have storage.
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    MarkAndSendChanged(hierarchy, m_TransformData.index, flags);
    QueueTransformHierarchy(hierarchy);
}

void Transform::SendHierarchyMessages(uint32_t flags)
{
    // Saved first, because a receiver may destroy this transform. Every step below checks that it
    // still exists.
    const int32_t selfID = GetInstanceID();
    MarkAndSendChanged(*m_TransformData.hierarchy, m_TransformData.index, flags);
    if (FindLiveTransform(selfID) == nullptr)
        return;
    // A parent change re-evaluates activation and then messages the whole subtree. A sibling order
    // change tells only the parent's game object.
    if ((flags & kParentChanged) != 0)
    {
        if (GameObject* gameObject = GetGameObjectPtr())
            gameObject->ReevaluateActivation();
        if (FindLiveTransform(selfID) == nullptr)
            return;
        MessageData data;
        SendMessageToHierarchy(kOnTransformParentChanged, data);
    }
    else if ((flags & kSiblingOrderChanged) != 0 && m_Father != nullptr)
    {
        SendToGameObject(m_Father->GetGameObjectPtr(), kOnTransformChildrenChanged);
    }
}

// Walks this subtree in pre-order. The first slot with a pending byte sends its whole subtree in
// one call, which clears those bytes, and the walk then continues past that subtree.
void Transform::SendPendingChanges(uint32_t flags)
{
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    QueueTransformHierarchy(hierarchy);
    const int32_t index = m_TransformData.index;
    const uint32_t count = hierarchy.deepChildCount[index];
    int32_t slot = index;
    for (uint32_t n = 0; n < count;)
    {
        const uint8_t byte = hierarchy.pendingChanges[slot];
        if (byte == 0)
        {
            slot = hierarchy.nextIndices[slot];
            n++;
            continue;
        }
        // The node's subtree is sent as one; continue after its last node.
        const uint32_t subtree = hierarchy.deepChildCount[slot];
        int32_t after = slot;
        for (uint32_t skip = 0; skip < subtree; skip++)
            after = hierarchy.nextIndices[after];
        // Only the caller's bits in kPendingCallerMask are added to the pending byte.
        MarkAndSendChanged(hierarchy, slot, (flags & kPendingCallerMask) | byte);
        slot = after;
        n += subtree;
    }
}

void Transform::SendMessageToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    // A receiver may destroy or move any transform of the walk: each step
    // finds its transform again and leaves what is gone.
    struct Frame
    {
        int32_t transformID;
        size_t nextChild;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    // This transform's game object receives the message first, then its descendants in pre-order.
    stack.push_back(Frame{ GetInstanceID(), 0 });
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessageAny(message, data);
    while (!stack.empty())
    {
        // A transform that has gone is popped, and so is one whose children have all been visited.
        Transform* transform = FindLiveTransform(stack.back().transformID);
        if (transform == nullptr || stack.back().nextChild >= transform->m_Children.size())
        {
            stack.pop_back();
            continue;
        }
        // The child is read from the live list when its turn comes. Its ID, not its pointer, is
        // pushed, so a child destroyed by its own message is popped.
        Transform* child = transform->m_Children[stack.back().nextChild++];
        const int32_t childID = child->GetInstanceID();
        if (GameObject* gameObject = child->GetGameObjectPtr())
            gameObject->SendMessageAny(message, data);
        stack.push_back(Frame{ childID, 0 });
    }
}

// ---------------------------------------------------------------------------
// Tree queries and Find

size_t Transform::FindChildSlot(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); i++)
    {
        if (m_Children[i] == child)
            return i;
    }
    // Absence returns the list size. Callers compare against the size to detect it.
    return m_Children.size();
}

Transform* Transform::GetRoot()
{
    Transform* root = this;
    // Follows the father links, not the storage, so it works before any storage exists.
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root;
}

bool Transform::IsChildOf(const Transform* other) const
{
    // Counts this transform itself. SetParent relies on that to refuse making a transform its own
    // parent.
    for (const Transform* node = this; node != nullptr; node = node->m_Father)
    {
        if (node == other)
            return true;
    }
    return false;
}

int Transform::GetDepth() const
{
    int depth = 0;
    // A root has depth 0.
    for (const Transform* node = m_Father; node != nullptr; node = node->m_Father)
        depth++;
    return depth;
}

size_t Transform::CountNodes() const
{
    // Iterative, so a deep chain cannot exhaust the stack.
    dynamic_array<const Transform*> pending(kMemTempAlloc);
    pending.push_back(this);
    size_t count = 0;
    while (!pending.empty())
    {
        const Transform* node = pending.back();
        pending.pop_back();
        // Counts this transform and every descendant through the child lists.
        count++;
        for (const Transform* child : node->m_Children)
            pending.push_back(child);
    }
    return count;
}

core::string Transform::GetPath(const Transform* stopAt) const
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    // Collects transforms from this one up to, but not including, stopAt. When stopAt is not an
    // ancestor, the chain runs up to the root.
    for (const Transform* node = this; node != nullptr && node != stopAt; node = node->m_Father)
        chain.push_back(node);
    core::string path(kMemString);
    // Joins the names from the top down. Example: Root/Arm/Hand with stopAt Root gives "Arm/Hand".
    for (size_t i = chain.size(); i-- > 0;)
    {
        path += chain[i]->GetName();
        if (i != 0)
            path += "/";
    }
    return path;
}

// Resolves a relative path one segment at a time. An empty path returns this transform, a leading
// '/' hands the path to FindGameObjectByPath, and ".." steps to the parent. activeOnly filters
// only the first segment, since deeper calls pass false.
Transform* Transform::Find(const char* path, bool activeOnly)
{
    struct NestingGuard
    {
        NestingGuard() { s_TransformFindNesting++; }
        ~NestingGuard() { s_TransformFindNesting--; }
    } guard;
    // The guard is built before this check, so early returns also decrement the count.
    if (s_TransformFindNesting > kTransformFindMaxNesting || path == nullptr)
        return nullptr;
    if (*path == '\0')
        return this;
    if (*path == '/')
        return FindGameObjectByPath(path);

    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? size_t(slash - path) : std::strlen(path);
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        // A lone ".." returns the father, which is null for a root.
        if (slash == nullptr)
            return m_Father;
        return m_Father != nullptr ? m_Father->Find(slash + 1, activeOnly) : nullptr;
    }

    for (size_t i = 0; i < m_Children.size(); i++)
    {
        Transform* child = m_Children[i];
        if (activeOnly)
        {
            const GameObject* gameObject = child->GetGameObjectPtr();
            if (gameObject == nullptr || !gameObject->IsActive())
                continue;
        }
        const char* name = child->GetName();
        // Lengths are compared as well as bytes, so "Arm" never matches a child named "Armor".
        if (std::strlen(name) != length || std::memcmp(name, path, length) != 0)
            continue;
        if (slash == nullptr)
            return child;
        // If a matching child leads nowhere, later children with the same name are still tried.
        if (Transform* found = child->Find(slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* FindGameObjectByPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // Searches the tagged active list and then the untagged one. A leading '/' restricts matches
    // to game objects whose transform is a root.
    const bool absolute = *path == '/';
    if (absolute)
        path++;
    if (*path == '\0')
        return nullptr;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;

    const GameObjectList* searched[2] = { &lists->tagged, &lists->untagged };
    for (const GameObjectList* list : searched)
    {
        for (GameObjectListNode* node = list->First(); node != list->End(); node = node->next)
        {
            GameObject* gameObject = node->owner;
            const char* name = gameObject->GetName();
            const size_t length = std::strlen(name);
            // The object's name must match the start of the path. After it, a following '/' is
            // skipped and the rest is searched below with activeOnly set.
            if (std::strncmp(path, name, length) != 0)
                continue;
            const char* rest = path + length;
            if (*rest == '/')
                rest++;
            Transform* transform = gameObject->QueryComponent<Transform>();
            if (transform == nullptr || (absolute && transform->GetParent() != nullptr))
                continue;
            if (*rest == '\0')
                return transform;
            if (Transform* found = transform->Find(rest, true))
                return found;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Tree edits: SetParent, SetSiblingIndex, DetachForDestroy

namespace
{
bool TransformGameObjectIsDestroying(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsDestroying();
}

bool TransformGameObjectIsActivating(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActivating();
}

void RemoveTransformChild(Transform& parent, Transform& child)
{
    // Does nothing when the child is not listed.
    dynamic_array<Transform*>& children = parent.GetChildrenInternal();
    const size_t slot = parent.FindChildSlot(&child);
    if (slot < children.size())
        children.erase(children.begin() + slot);
}
}

// Returns false when the change is refused or a receiver cuts it short. kOnlyRelink changes only
// the links and scene roots, with no storage work or messages. kWorldPositionStays, ignored with
// kOnlyRelink, restores the world position, rotation and scale afterwards.
bool Transform::SetParent(Transform* newParent, uint32_t options)
{
    Transform* oldParent = m_Father;
    // The same parent counts as success, and no messages are sent.
    if (newParent == oldParent)
        return true;
    if (TransformGameObjectIsDestroying(this) || TransformGameObjectIsDestroying(newParent))
        return false;
    if (TransformGameObjectIsActivating(oldParent) || TransformGameObjectIsActivating(newParent))
    {
        ErrorStringObject("Cannot change GameObject hierarchy while activating or deactivating the parent.", GetInstanceID());
        return false;
    }
    // Parenting under itself or one of its own descendants would form a loop, so it is refused.
    if (newParent != nullptr && newParent->IsChildOf(this))
        return false;

    // IDs are saved because the messages below may destroy any of these transforms.
    const int32_t selfID = GetInstanceID();
    const int32_t oldParentID = oldParent != nullptr ? oldParent->GetInstanceID() : 0;
    const int32_t newParentID = newParent != nullptr ? newParent->GetInstanceID() : 0;
    const bool relinkOnly = (options & kOnlyRelink) != 0;
    const bool keepWorld = (options & kWorldPositionStays) != 0 && !relinkOnly;
    const bool wasRoot = oldParent == nullptr;
    if (!relinkOnly)
    {
        // Both sides need storage, because the subtree's slots are moved from one to the other.
        EnsureHierarchy();
        if (newParent != nullptr)
            newParent->EnsureHierarchy();
        MessageData data;
        SendMessageToHierarchy(kOnBeforeTransformParentChanged, data);
        // A receiver that destroyed or moved any of the three ends the change.
        if (FindLiveTransform(selfID) == nullptr)
            return false;
        // If the new parent was destroyed, or a receiver already reparented this transform,
        // nothing more is done. The result is success only if it ended up under newParent anyway.
        if ((newParent != nullptr && FindLiveTransform(newParentID) == nullptr) || m_Father != oldParent)
            return m_Father == newParent;
    }

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldScale;
    const bool rectTransform = keepWorld && IsRectTransform(*this);
    Vector2f rectSize;
    Vector3f rectWorldPosition;
    // World values are captured while the old links and slots are still in place.
    if (keepWorld)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldScale = GetWorldRotationAndScale();
        if (rectTransform)
            s_RectTransformReparent->GetSizeAndWorldPosition(*this, rectSize, rectWorldPosition);
    }

    if (oldParent != nullptr)
        RemoveTransformChild(*oldParent, *this);

    int32_t insertAfter = -1;
    if (newParent != nullptr)
    {
        if (!relinkOnly)
        {
            TransformHierarchy* target = newParent->m_TransformData.hierarchy;
            // Growing is needed only when slots arrive from another storage. Example: moving a
            // 3-node subtree into a 5-node storage of capacity 6 needs 8, so the storage is
            // resized to GrownCapacity(8).
            if (wasRoot || oldParent->m_TransformData.hierarchy != target)
            {
                const uint64_t required = uint64_t(m_TransformData.hierarchy->deepChildCount[m_TransformData.index]) + target->deepChildCount[0];
                if (required > target->capacity)
                    TransformHierarchy::Resize(*newParent, TransformHierarchy::GrownCapacity(required));
            }
            // The moved run goes after newParent's last descendant. This matches it being appended
            // as the last child just below.
            insertAfter = TransformHierarchy::LastDescendant(*newParent);
        }
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;

    if (!relinkOnly)
    {
        TransformHierarchy* source = m_TransformData.hierarchy;
        const int32_t index = m_TransformData.index;
        const int32_t count = int32_t(source->deepChildCount[index]);
        uint32_t event = TransformHierarchyChangeDispatch::kEventParentChangedNewStorage;
        TransformHierarchy* destination = nullptr;
        int32_t first = -1;
        int32_t last = -1;

        // There are four cases. A former root has its whole storage copied in and destroyed. A new
        // root gets a fresh storage. A move within one storage relinks in place. A move between
        // storages copies the run out and frees its slots.
        if (wasRoot)
        {
            destination = newParent->m_TransformData.hierarchy;
            // CopyRun fills first and last with the run's end slots in the destination.
            // LinkRunAfter and AddToAncestorCounts use them.
            TransformHierarchy::CopyRun(*source, 0, *destination, first, last, 0, false);
            TransformHierarchy::LinkRunAfter(*destination, insertAfter, first, last);
            TransformHierarchy::AddToAncestorCounts(*destination, newParent->m_TransformData.index, count);
            TransformHierarchy::RebindRun(*destination, first);
            TransformHierarchy::Destroy(source);
        }
        else if (newParent == nullptr)
        {
            // The fresh storage is sized exactly to the moved subtree.
            destination = TransformHierarchy::Create(uint32_t(count), GetMemoryLabel());
            const int32_t sourceLast = TransformHierarchy::LastDescendant(*this);
            TransformHierarchy::CopyRun(*source, index, *destination, first, last, 0, false);
            TransformHierarchy::UnlinkRun(*source, index, sourceLast);
            TransformHierarchy::ReturnRunToFreeChain(*source, index, sourceLast);
            TransformHierarchy::AddToAncestorCounts(*source, oldParent->m_TransformData.index, -count);
            TransformHierarchy::RebindRun(*destination, 0);
        }
        else if (source == newParent->m_TransformData.hierarchy)
        {
            // Only this case keeps the same storage, so only it sends kEventParentChanged instead
            // of the new-storage event.
            destination = source;
            event = TransformHierarchyChangeDispatch::kEventParentChanged;
            const int32_t sourceLast = TransformHierarchy::LastDescendant(*this);
            TransformHierarchy::UnlinkRun(*source, index, sourceLast);
            // Counts are removed from the old ancestors before the run is linked under the new
            // parent, so no ancestor briefly holds both.
            TransformHierarchy::AddToAncestorCounts(*source, oldParent->m_TransformData.index, -count);
            TransformHierarchy::LinkRunAfter(*source, insertAfter, index, sourceLast);
            TransformHierarchy::AddToAncestorCounts(*source, newParent->m_TransformData.index, count);
            TransformHierarchy::RebindRun(*source, index);
        }
        else
        {
            destination = newParent->m_TransformData.hierarchy;
            const int32_t sourceLast = TransformHierarchy::LastDescendant(*this);
            TransformHierarchy::CopyRun(*source, index, *destination, first, last, 0, false);
            TransformHierarchy::UnlinkRun(*source, index, sourceLast);
            TransformHierarchy::AddToAncestorCounts(*source, oldParent->m_TransformData.index, -count);
            TransformHierarchy::ReturnRunToFreeChain(*source, index, sourceLast);
            TransformHierarchy::LinkRunAfter(*destination, insertAfter, first, last);
            TransformHierarchy::AddToAncestorCounts(*destination, newParent->m_TransformData.index, count);
            TransformHierarchy::RebindRun(*destination, first);
        }

        TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
        const int32_t moved = m_TransformData.index;
        // The moved subtree is marked for every interest, including the parent interest, since all
        // of its world values may differ.
        TransformHierarchy::MarkSubtree(hierarchy, moved, TransformInterestMask(TransformChangeDispatch::kInterestPosition | TransformChangeDispatch::kInterestRotation | TransformChangeDispatch::kInterestScale | TransformChangeDispatch::kInterestParent));
        QueueTransformHierarchy(hierarchy);

        if (keepWorld)
        {
            // Writes back the world values captured before the move, so the transform stays where
            // it was in world space.
            TransformHierarchy::SetWorldPositionRotationAndScale(hierarchy, moved, worldPosition, worldRotation, worldScale);
            if (rectTransform)
                s_RectTransformReparent->RestoreAfterReparent(*this, rectSize, rectWorldPosition, false);
            QueueTransformHierarchy(hierarchy);
        }

        DispatchTransformSubtree(*m_TransformData.hierarchy, m_TransformData.index, event);
        DispatchTransformAncestors(oldParent, TransformHierarchyChangeDispatch::kEventChildrenChanged);
        DispatchTransformAncestors(newParent, TransformHierarchyChangeDispatch::kEventChildrenChanged);
        // After the messages, each parent's game object is told about its children, but only if
        // that parent is still alive.
        SendHierarchyMessages(kPositionChanged | kRotationChanged | kScaleChanged | kParentChanged);
        if (Transform* parent = oldParentID != 0 ? FindLiveTransform(oldParentID) : nullptr)
            SendToGameObject(parent->GetGameObjectPtr(), kOnTransformChildrenChanged);
        if (Transform* parent = newParentID != 0 ? FindLiveTransform(newParentID) : nullptr)
            SendToGameObject(parent->GetGameObjectPtr(), kOnTransformChildrenChanged);
        // A receiver that destroyed this transform does not undo the reparent, so the result is
        // still success.
        if (FindLiveTransform(selfID) == nullptr)
            return true;
        // Looked up again, because the old parent may have been destroyed by the messages above.
        oldParent = oldParentID != 0 ? FindLiveTransform(oldParentID) : nullptr;
    }

    // A former root leaves the scene roots. A new root joins its old parent's scene, or the active
    // scene if that has none.
    if (s_TransformScenes != nullptr)
    {
        if (wasRoot)
        {
            if (m_SceneRootNode.IsInList() && m_Scene != nullptr)
                s_TransformScenes->RemoveRootObject(*m_Scene, *this);
        }
        else if (newParent == nullptr)
        {
            Scene* scene = oldParent != nullptr ? oldParent->GetScene() : nullptr;
            if (scene == nullptr)
                scene = s_TransformScenes->GetActiveScene();
            // m_Father is checked again, because a receiver may already have given this transform
            // another parent.
            if (m_Father == nullptr && scene != nullptr && !IsPersistent() && !m_SceneRootNode.IsInList())
                s_TransformScenes->AddRootObject(*scene, *this);
        }
    }
    return true;
}

// Any index outside 0 to count-1, negative included, moves the transform to the last place.
// Example: with 3 children, index 7 gives target 2. An index it already holds changes nothing.
void Transform::SetSiblingIndex(int index, bool notify)
{
    Transform* parent = m_Father;
    if (parent == nullptr)
        return;
    const size_t count = parent->m_Children.size();
    if (index >= 0 && size_t(index) < count && parent->m_Children[size_t(index)] == this)
        return;

    const size_t target = (index < 0 || size_t(index) >= count) ? count - 1 : size_t(index);
    RemoveTransformChild(*parent, *this);
    parent->m_Children.insert(parent->m_Children.begin() + target, this);

    if (m_TransformData.hierarchy != nullptr)
    {
        TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
        // The run is linked after its predecessor: the parent itself when it becomes first,
        // otherwise the last descendant of the sibling now before it. This keeps the storage chain
        // in pre-order.
        const int32_t predecessor = target == 0 ? parent->m_TransformData.index : TransformHierarchy::LastDescendant(*parent->m_Children[target - 1]);
        const int32_t first = m_TransformData.index;
        const int32_t last = TransformHierarchy::LastDescendant(*this);
        TransformHierarchy::UnlinkRun(hierarchy, first, last);
        TransformHierarchy::LinkRunAfter(hierarchy, predecessor, first, last);
    }

    // With notify false, or without storage, only the list and chain are reordered. No marks or
    // messages follow.
    if (!notify || m_TransformData.hierarchy == nullptr)
        return;
    DispatchTransformAncestors(parent, TransformHierarchyChangeDispatch::kEventChildrenChanged);
    TransformHierarchy& hierarchy = *m_TransformData.hierarchy;
    TransformHierarchy::MarkSubtree(hierarchy, m_TransformData.index, TransformInterestMask(TransformChangeDispatch::kInterestSiblingOrder));
    QueueTransformHierarchy(hierarchy);
    SendHierarchyMessages(kSiblingOrderChanged);
}

// Detaching a child can be refused (its game object is being destroyed, or
// an activation is under way): such a child stays and the others still go.
// Each pass walks the children recorded before it, since detaching sends
// messages that may change the list or destroy this transform; passes repeat
// until one detaches none.
void Transform::DetachChildren()
{
    // IDs are used so that children destroyed during a pass are skipped and not dereferenced.
    const int32_t selfID = GetInstanceID();
    dynamic_array<int32_t> children(kMemTempAlloc);
    while (!m_Children.empty())
    {
        children.clear();
        for (const Transform* child : m_Children)
            children.push_back(child->GetInstanceID());
        size_t detached = 0;
        for (int32_t childID : children)
        {
            Object* object = Object::IDToPointer(childID);
            Transform* child = object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
            if (child == nullptr || child->m_Father != this)
                continue;
            // World position is kept, so detached children stay where they are in world space.
            child->SetParent(nullptr, kWorldPositionStays);
            // If this transform itself was destroyed by a message, the remaining work is
            // abandoned.
            if (Object::IDToPointer(selfID) == nullptr)
                return;
            // A child destroyed by its own message has left the list too.
            child = FindLiveTransform(childID);
            if (child == nullptr || child->m_Father != this)
                ++detached;
        }
        // A pass that detached nothing ends the loop, so children whose detach is refused cannot
        // make it spin.
        if (detached == 0)
            return;
    }
}

void Transform::DetachForDestroy(int)
{
    // A root has nothing to detach from.
    Transform* parent = m_Father;
    if (parent == nullptr)
        return;
    TransformHierarchy* hierarchy = m_TransformData.hierarchy;
    const int32_t index = m_TransformData.index;
    // Listeners are told before any slots are freed, so they still see the subtree in its storage.
    if (hierarchy != nullptr)
        DispatchTransformSubtree(*hierarchy, index, TransformHierarchyChangeDispatch::kEventDestroyed);

    dynamic_array<Transform*>& siblings = parent->m_Children;
    // Removing the last child is the common case and avoids searching the list.
    if (!siblings.empty() && siblings.back() == this)
        siblings.pop_back();
    else
        RemoveTransformChild(*parent, *this);

    // Slots are freed only when this subtree shares its parent's storage. The transforms lose
    // their access first, because the freed slots can be reused.
    if (hierarchy != nullptr && hierarchy == parent->m_TransformData.hierarchy)
    {
        const int32_t count = int32_t(hierarchy->deepChildCount[index]);
        const int32_t last = TransformHierarchy::LastDescendant(*this);
        // The run's transforms keep no slot: the freed slots are reused by the next copy.
        for (int32_t slot = index, n = 0; n < count; slot = hierarchy->nextIndices[slot], n++)
            hierarchy->transforms[slot]->m_TransformData = TransformAccess::Null();
        TransformHierarchy::UnlinkRun(*hierarchy, index, last);
        TransformHierarchy::ReturnRunToFreeChain(*hierarchy, index, last);
        TransformHierarchy::AddToAncestorCounts(*hierarchy, parent->m_TransformData.index, -count);
    }

    DispatchTransformAncestors(parent, TransformHierarchyChangeDispatch::kEventChildrenChanged);
    SendToGameObject(parent->GetGameObjectPtr(), kOnTransformChildrenChanged);
}

// ---------------------------------------------------------------------------
// Serialization

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    // When writing, the live storage values are copied into the fields first, so what is written
    // is current.
    Super::Transfer(transfer);
    // The live values are the storage's; the fields are only its copy.
    if constexpr (TransferFunction::IsWriting())
        CopyFromHierarchyToSerializedFields();
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kTransferUsingFlowMappingStyle);
    // Cloning relinks the copies itself.
    if ((transfer.GetFlags() & kIsObjectCopy) != 0)
        return;

    // Readers start from the current links, so a checked read that finds a
    // field missing keeps it.
    dynamic_array<PPtr<Transform> > children(kMemTempAlloc);
    children.resize_uninitialized(m_Children.size());
    for (size_t i = 0; i < m_Children.size(); i++)
        children[i] = PPtr<Transform>(m_Children[i]);
    PPtr<Transform> father(m_Father);
    // Children are transferred as strong references, the father as a plain one.
    transfer.Transfer(children, "m_Children", kHideInEditorMask | kStrongPPtrMask);
    transfer.Transfer(father, "m_Father", kHideInEditorMask);

    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        // A read always relinks. A remap relinks only when some reference actually changed, so
        // unchanged trees keep their storage.
        bool changed = TransferFunction::IsReading() || children.size() != m_Children.size() || father != PPtr<Transform>(m_Father);
        for (size_t i = 0; i < children.size() && !changed; i++)
            changed = children[i] != PPtr<Transform>(m_Children[i]);
        if (!changed)
            return;
        const uint32_t options = transfer.GetFlags();
        dynamic_array<Transform*> resolved(kMemTempAlloc);
        resolved.resize_uninitialized(children.size());
        for (size_t i = 0; i < children.size(); i++)
            resolved[i] = ResolveTransferredReference<Transform>(children[i].GetInstanceID(), options);
        // IsReading becomes readValues, which tells SetLinksFromTransfer to keep the values just
        // read instead of the storage's.
        SetLinksFromTransfer(resolved, ResolveTransferredReference<Transform>(father.GetInstanceID(), options), TransferFunction::IsReading());
    }
}

void Transform::SetLinksFromTransfer(const dynamic_array<Transform*>& children, Transform* father, bool readValues)
{
    // Loading fills fresh transforms: the links are taken as they come and
    // repaired when the storage is built.
    if (m_TransformData.hierarchy == nullptr)
    {
        // Without storage the links are stored as they are. CheckConsistency and EnsureHierarchy
        // repair them later.
        m_Children.assign(children.begin(), children.end());
        m_Father = father;
        return;
    }

    // A live tree's storage is laid out after the old links: release it (the
    // live values go back into the fields), relink, then rebuild every tree
    // the change touched.
    const Quaternionf rotation = m_LocalRotation;
    // Saved because ReleaseHierarchy overwrites the fields with the storage values. When reading,
    // the values just read are put back.
    const Vector3f position = m_LocalPosition;
    const Vector3f scale = m_LocalScale;
    Transform* oldRoot = GetRoot();
    oldRoot->ReleaseHierarchy();
    if (readValues)
    {
        m_LocalRotation = rotation;
        m_LocalPosition = position;
        m_LocalScale = scale;
    }

    // This transform leaves its old father's list only if the father really changes.
    if (m_Father != nullptr && m_Father != father)
    {
        const size_t slot = m_Father->FindChildSlot(this);
        if (slot < m_Father->m_Children.size())
            m_Father->m_Children.erase(m_Father->m_Children.begin() + slot);
    }
    // Former children that are not listed any more become roots of their own.
    dynamic_array<Transform*> orphans(kMemTempAlloc);
    for (Transform* child : m_Children)
    {
        // Only former children that still point here and are missing from the new list are cut
        // loose. Each becomes a root whose storage is built below.
        if (child != nullptr && child->m_Father == this && std::find(children.begin(), children.end(), child) == children.end())
        {
            child->m_Father = nullptr;
            orphans.push_back(child);
        }
    }
    m_Children.assign(children.begin(), children.end());
    m_Father = father;
    // A transform that now has a father leaves the scene roots.
    if (m_Father != nullptr && m_SceneRootNode.IsInList() && m_Scene != nullptr && s_TransformScenes != nullptr)
        s_TransformScenes->RemoveRootObject(*m_Scene, *this);

    // Rebuilds the old tree, the orphans and finally this transform's own tree. EnsureHierarchy
    // returns at once for a transform an earlier call already placed in storage, so no tree is
    // built twice.
    if (oldRoot != this)
        oldRoot->EnsureHierarchy();
    for (Transform* orphan : orphans)
        orphan->EnsureHierarchy();
    EnsureHierarchy();
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(Transform)
// Rectangle transforms run the transform part through Super::Transfer.
template void Transform::Transfer(StreamWriter&);
template void Transform::Transfer(StreamReader&);
template void Transform::Transfer(PPtrRemapper&);
template void Transform::Transfer(TypeTreeGenerator&);
template void Transform::Transfer(SafeTypeTreeReader&);

// Game objects: the scene object, a named, layered, tagged container of
// components with an activation state. Component 0 is the object's
// transform once the object is consistent; through it the object takes part
// in the transform hierarchy, which decides whether it is active in the
// hierarchy. Activation walks the children before the object's own
// components and awakes the components of the whole subtree afterwards;
// messages go to the components whose class handles them (MessageHandler).
//
// Transforms live in a higher room: a game object reaches them only through
// GameObjectTransformInterface, which the transform room installs at
// start-up. Without it an object has no parent, children or scene.
//
// Threading: main thread only. Activation is guarded against re-entry by
// the activation state, not by a lock.
// Limits: layers 0-31.
//
//   GameObject* go = NewObject<GameObject>();
//   go->Reset();
//   go->SetName("Player");
//   AddComponentUnchecked(*go, TypeOf<Transform>());
//   go->Activate();                      // components awoken with mode 8
//   Transform* t = go->QueryComponent<Transform>();
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/InternedString.h"
#include "Runtime/Containers/DynamicArray.h"

class AwakeFromLoadQueue;
class GameObject;
class MessageData;
class MessageIdentifier;

// One entry of a game object's component list. The type index is the
// component's runtime type index, so type queries compare integers without
// touching the components; it is never serialized.
struct ComponentPair
{
    int32_t typeIndex;
    Mirux::Component* component;

    // Type index 0 for a null component.
    static ComponentPair FromComponent(Mirux::Component* component);
};

// A game object's membership in one of the active lists; unlinked nodes
// have null links.
struct GameObjectListNode
{
    GameObjectListNode* prev;
    GameObjectListNode* next;
    GameObject* owner;

    bool IsInList() const { return next != nullptr; }
    void Unlink();
};

// A circular intrusive list of game objects behind a head node.
class GameObjectList
{
public:
    GameObjectList();
    GameObjectList(const GameObjectList&) = delete;
    GameObjectList& operator=(const GameObjectList&) = delete;
    // Unlinks every node.
    ~GameObjectList();

    void PushFront(GameObjectListNode& node);
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // Walk with `for (n = First(); n != End(); n = n->next)`; not while
    // activation may change the lists.
    GameObjectListNode* First() const { return m_Head.next; }
    const GameObjectListNode* End() const { return &m_Head; }

private:
    GameObjectListNode m_Head;
};

// The game objects active in the hierarchy, tagged (tag != 0) and untagged.
// Created when the GameObject class is initialised, freed at its clean-up.
struct ActiveGameObjectLists
{
    GameObjectList tagged;
    GameObjectList untagged;
};

// Null before the GameObject class is initialised.
ActiveGameObjectLists* GetActiveGameObjectLists();

class GameObject : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(GameObject, EditorExtension)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 1 };

    // Activation state; the field holds one value at a time.
    enum ActivationState : int32_t
    {
        kNotActivating = 0,
        kActivatingChildren = 1,
        kActivatingComponents = 2,
        kDeactivatingChildren = 4,
        kDeactivatingComponents = 8,
        kBeingDestroyed = 16,
        kActivationInProgressMask = kActivatingChildren | kActivatingComponents | kDeactivatingChildren | kDeactivatingComponents,
    };

    typedef dynamic_array<ComponentPair> Container;

    GameObject(MemLabelIdentifier label, ObjectCreationMode mode);
    // Leaves its active list and detaches the components it still lists.
    ~GameObject() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Repairs the component list after loading (duplicates, unavailable
    // components, back links, exactly one transform at index 0).
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // The object and every component get the flags.
    void SetHideFlags(uint32_t flags) override;

    // Activation.
    // Active in the hierarchy (cached); a persistent object never is.
    bool IsActive() const;
    // Uncached: the own flag and that of every ancestor.
    bool IsSelfAndAncestorsActive() const;
    bool IsSelfActive() const { return m_IsActive; }
    void SetActive(bool active);
    void Activate();
    void Deactivate(DeactivateOperation operation = kNormalDeactivate);
    // After a parent change; an object whose state was never computed is left alone.
    void ReevaluateActivation();
    int32_t GetActivationState() const { return m_ActivationState; }
    bool IsActivating() const { return (m_ActivationState & kActivationInProgressMask) != 0; }
    bool IsDestroying() const { return (m_ActivationState & kBeingDestroyed) != 0; }

    // Component list. Index queries outside the list answer null.
    const Container& GetComponentContainer() const { return m_Component; }
    // The raw list, for loading and cloning; keeps no invariant by itself.
    Container& GetComponentContainerInternal() { return m_Component; }
    int GetComponentCount() const { return int(m_Component.size()); }
    Mirux::Component* GetComponentAtIndex(int index) const;
    int IndexOfComponent(const Mirux::Component* component) const;
    // First component of the type or a subclass of it.
    Mirux::Component* QueryComponentByType(const Type* type) const;
    // First component of exactly the type.
    Mirux::Component* FindComponentExact(const Type* type) const;
    template<class T>
    T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(TypeOf<T>())); }

    // List primitives of the checked operations and of cloning. A null
    // component, one already listed here, or one of another game object is
    // refused with an error (false).
    bool AppendComponent(Mirux::Component& component);
    bool InsertComponentFirst(Mirux::Component& component);
    // Appends and links only (loading and cloning).
    bool AppendComponentPair(Mirux::Component& component);
    // Sends "OnDidRemoveComponent" to the remaining components.
    void RemoveComponentAtIndex(int index);
    // The new transform takes the place of component 0's transform in the
    // hierarchy and in the list; the old one is destroyed.
    bool ReplaceTransform(Mirux::Component& newTransform);

    // Layer, tag, scene.
    uint32_t GetLayer() const { return m_Layer; }
    // 32 or more is refused with an error.
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    // The scene handle of the object's transform hierarchy, -1 for none.
    int32_t GetScene() const;

    // Messages.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message) const;
    // OR of the components' masks.
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateSupportedMessages();

    // Destruction: state 16 (kept), every component told WillDestroyComponent.
    // Refused with an error (false) while an activation is in progress.
    bool MarkBeingDestroyed();

    // Cloning: layer, tag, own active flag and name; the active state is recomputed.
    void CopyNameLayerTagActive(const GameObject& source);
    void MarkReachableComponents(UnusedAssetScan& scan) const;

    // Links this object into the tagged or untagged list when active.
    void UpdateActiveListMembership();
    const GameObjectListNode& GetActiveListNode() const { return m_ActiveListNode; }

private:
    friend class Mirux::Component;

    void UpdateActivation(DeactivateOperation operation);
    void PropagateActivation(DeactivateOperation operation, AwakeFromLoadQueue& queue);
    void AttachComponent(Mirux::Component& component);
    bool CanListComponent(const Mirux::Component& component) const;
    // Plain removal without messages (a component being freed).
    void ForgetComponent(const Mirux::Component* component);
    Mirux::Component* FindTransformComponent() const;
    void EnsureSingleTransformFirst(int& transformCount);
    void MergeTransform(Mirux::Component& from, Mirux::Component& into);
    template<class TransferFunction> void TransferComponents(TransferFunction& transfer);
    template<class TransferFunction> void TransferComponentsVersion4(TransferFunction& transfer);

    // "m_Component": the components in order; entry 0 is the transform.
    Container m_Component;
    // "m_Layer"
    uint32_t m_Layer;
    // "m_Tag": names in the tag manager; 0 is untagged.
    uint16_t m_Tag;
    // "m_IsActive": the object's own flag.
    bool m_IsActive;
    // 0 no, 1 yes, -1 unknown.
    mutable int8_t m_IsActiveCached;
    int32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    // "m_Name"
    InternedString m_Name;
    GameObjectListNode m_ActiveListNode;
};

// What game objects need of transforms. The transform room implements it
// and installs it at start-up (a lower room never includes a higher one).
// Every transform argument is a component of the transform type or a subclass.
class GameObjectTransformInterface
{
public:
    virtual ~GameObjectTransformInterface() {}

    virtual const Type* GetTransformType() const = 0;
    // Null while rectangle transforms do not exist.
    virtual const Type* GetRectTransformType() const = 0;
    virtual Mirux::Component* GetParent(const Mirux::Component& transform) const = 0;
    virtual int GetChildCount(const Mirux::Component& transform) const = 0;
    virtual Mirux::Component* GetChild(const Mirux::Component& transform, int index) const = 0;
    // The scene handle of the transform's hierarchy, -1 for none.
    virtual int32_t GetSceneHandle(const Mirux::Component& transform) const = 0;
    // The hierarchy side of ReplaceTransform: the new transform takes the old
    // one's place among its parent's children or in its scene's root list,
    // its children, its storage slot and the local values held there; the
    // old one keeps no hierarchy. Links to game objects are not touched.
    virtual void ReplaceTransformHierarchy(Mirux::Component& oldTransform, Mirux::Component& newTransform) = 0;
    // Moves `from`'s parent link, children and scene-root membership to
    // `into` (when `into` has a parent, `from` only leaves its parent's
    // children); with copyLocalValues also its local position, rotation and
    // scale (a rectangle transform also its anchored position).
    virtual void MoveTransformHierarchy(Mirux::Component& from, Mirux::Component& into, bool copyLocalValues) = 0;
    // A transform about to be destroyed while its parent lives on leaves the parent.
    virtual void DetachForDestroy(Mirux::Component& transform) = 0;
};

// Null until the transform room installs one.
void SetGameObjectTransformInterface(GameObjectTransformInterface* transforms);
GameObjectTransformInterface* GetGameObjectTransformInterface();

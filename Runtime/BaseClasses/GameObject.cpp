/*
 * Manages a game object: an ordered list of components with back links, a cached active state
 * derived from its own flag and its transform ancestors, and membership in one of two global
 * active lists chosen by tag. Adding, removing or replacing a component keeps the back link, hide
 * flags and the combined supported-message mask in step. Activation changes walk the transform
 * hierarchy children first. They deactivate components at once and queue activated ones for one
 * awake pass at the end. After loading, CheckConsistency repairs the list in fixed steps, ending
 * with one transform at position 0.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"

Type GameObject::s_TypeRecord;

namespace
{
// Created by InitializeClass and deleted by CleanupClass. While it is null,
// UpdateActiveListMembership files nothing.
ActiveGameObjectLists* s_ActiveGameObjectLists = nullptr;
// Set from outside through SetGameObjectTransformInterface. While it is null, no component counts
// as a transform and transform lookups return null.
GameObjectTransformInterface* s_GameObjectTransforms = nullptr;

// Value of m_IsActiveCached that means no cached answer. The values 0 and 1 are cached inactive
// and cached active.
const int8_t kGameObjectActiveUnknown = -1;
// Objects integrated from the loading thread are awoken with this mode; their
// active state is computed anew.
const int32_t kGameObjectThreadedAwakeMode = 3;
const uint32_t kGameObjectLayerCount = 32;
// What a component that another game object claims is left with.
const uint32_t kGameObjectRejectedComponentHideFlags = 61;

// A null component counts as instance ID 0, which CheckConsistency relies on when it compares
// entries.
int32_t GameObjectComponentInstanceID(const Mirux::Component* component)
{
    return component != nullptr ? component->GetInstanceID() : 0;
}

const char* GameObjectTypeNameForIndex(int32_t typeIndex)
{
    TypeRegistry* registry = TypeRegistry::GetPtr();
    const Type* type = registry != nullptr ? registry->GetTypeByRuntimeIndex(uint32_t(typeIndex)) : nullptr;
    return type != nullptr ? type->GetName() : "[UNREGISTERED]";
}

bool IsGameObjectTransform(const Mirux::Component* component)
{
    return component != nullptr && s_GameObjectTransforms != nullptr && component->IsDerivedFrom(s_GameObjectTransforms->GetTransformType());
}

// The game object of the transform's topmost ancestor (its own when it has no parent).
GameObject* TopmostGameObjectOfTransform(Mirux::Component& transform)
{
    Mirux::Component* root = &transform;
    // Climbs parents until one has none. This requires the transform interface to be set, which
    // the only caller has already checked.
    while (Mirux::Component* parent = s_GameObjectTransforms->GetParent(*root))
        root = parent;
    return root->GetGameObjectPtr();
}

bool IsObjectStillAlive(int32_t instanceID, const Object* object)
{
    // An ID that no longer maps to the same pointer means the object was destroyed. ID 0 is never
    // treated as alive.
    return instanceID != 0 && Object::IDToPointer(instanceID) == object;
}
}

ComponentPair ComponentPair::FromComponent(Mirux::Component* component)
{
    ComponentPair pair;
    pair.typeIndex = component != nullptr ? int32_t(component->GetRuntimeTypeIndex()) : 0;
    pair.component = component;
    return pair;
}

void GameObjectListNode::Unlink()
{
    // A node with no next pointer is in no list, so Unlink can be called repeatedly.
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

GameObjectList::GameObjectList()
{
    // The list is circular around a sentinel head, and it is empty when the head points to itself.
    m_Head.prev = &m_Head;
    m_Head.next = &m_Head;
    m_Head.owner = nullptr;
}

GameObjectList::~GameObjectList()
{
    // Unlinks every remaining node so that none keeps pointers into the destroyed head.
    while (!IsEmpty())
        m_Head.next->Unlink();
}

void GameObjectList::PushFront(GameObjectListNode& node)
{
    // Precondition: the node is in no list. UpdateActiveListMembership unlinks it first.
    node.prev = &m_Head;
    node.next = m_Head.next;
    m_Head.next->prev = &node;
    m_Head.next = &node;
}

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return s_ActiveGameObjectLists;
}

void SetGameObjectTransformInterface(GameObjectTransformInterface* transforms)
{
    s_GameObjectTransforms = transforms;
}

GameObjectTransformInterface* GetGameObjectTransformInterface()
{
    return s_GameObjectTransforms;
}

GameObject::GameObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
    , m_Component(label)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(false)
    , m_IsActiveCached(kGameObjectActiveUnknown)
    , m_ActivationState(kNotActivating)
    , m_SupportedMessages(0)
{
    // Null links mark the node as being in no list until activation files it.
    m_ActiveListNode.prev = nullptr;
    m_ActiveListNode.next = nullptr;
    m_ActiveListNode.owner = this;
}

GameObject::~GameObject()
{
    m_ActiveListNode.Unlink();
    // Clears the back link only of components that still point here, leaving alone any that
    // another game object has claimed.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Mirux::Component* component = m_Component[i].component;
        if (component != nullptr && component->m_GameObject == this)
            component->m_GameObject = nullptr;
    }
}

void GameObject::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<GameObject>("GameObject", "", kClassID, kTypeNoFlags, &InitializeClass, nullptr, &CleanupClass));
}

void GameObject::InitializeClass()
{
    if (s_ActiveGameObjectLists == nullptr)
        s_ActiveGameObjectLists = MIRUX_NEW(ActiveGameObjectLists, kMemBaseObject)();
}

void GameObject::CleanupClass()
{
    MIRUX_DELETE(s_ActiveGameObjectLists, kMemBaseObject);
    s_ActiveGameObjectLists = nullptr;
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
    // Only a game object that is already filed gets refiled, because resetting the tag to 0 may
    // move it from the tagged list to the untagged list.
    if (m_ActiveListNode.IsInList())
        UpdateActiveListMembership();
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name, GetMemoryLabel());
}

void GameObject::SetHideFlags(uint32_t flags)
{
    Super::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            m_Component[i].component->SetHideFlags(flags);
    }
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Objects integrated from the loading thread drop their cached state, so IsActive computes it
    // again before the list membership below is decided.
    if (int32_t(mode) == kGameObjectThreadedAwakeMode)
        m_IsActiveCached = kGameObjectActiveUnknown;
    UpdateSupportedMessages();
    UpdateActiveListMembership();
}

// ---------------------------------------------------------------------------
// Activation

bool GameObject::IsActive() const
{
    // A cached answer is returned as it is. PropagateActivation, a threaded AwakeFromLoad and
    // CopyNameLayerTagActive clear it.
    if (m_IsActiveCached != kGameObjectActiveUnknown)
        return m_IsActiveCached != 0;

    bool active = m_IsActive && !IsPersistent();
    // The own answer is cached first. It stands as the result when there is no transform, no
    // parent or no parent game object, and it is replaced only after the parent is asked.
    m_IsActiveCached = active ? 1 : 0;
    Mirux::Component* transform = FindTransformComponent();
    if (transform == nullptr)
        return active;
    Mirux::Component* parent = s_GameObjectTransforms->GetParent(*transform);
    if (parent == nullptr || parent->GetGameObjectPtr() == nullptr)
        return active;
    // An inactive or persistent object is inactive whatever its parent is. Otherwise it follows
    // its parent, whose answer is cached in turn. For example, an own flag of true under a parent
    // whose flag is false caches 0.
    if (active)
    {
        active = parent->GetGameObject().IsActive();
        m_IsActiveCached = active ? 1 : 0;
    }
    return active;
}

bool GameObject::IsSelfAndAncestorsActive() const
{
    // Unlike IsActive, this reads only the own flags up the hierarchy, and it ignores persistence
    // and the cache.
    for (const GameObject* go = this; go != nullptr;)
    {
        if (!go->m_IsActive)
            return false;
        Mirux::Component* transform = go->FindTransformComponent();
        Mirux::Component* parent = transform != nullptr ? s_GameObjectTransforms->GetParent(*transform) : nullptr;
        go = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return true;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

void GameObject::Activate()
{
    // The effective state decides, not the own flag. With the own flag set under an inactive
    // parent this still runs, and the propagation then finds no change.
    if (IsActive())
        return;
    if (IsDestroying())
    {
        ErrorStringObject("GameObjects can not be made active when they are being destroyed.", GetInstanceID());
        return;
    }
    m_IsActive = true;
    UpdateActivation(kNormalDeactivate);
}

void GameObject::Deactivate(DeactivateOperation operation)
{
    // Propagation is needed only when the effective state was active. Otherwise the children are
    // already inactive, and only the own flag is cleared.
    if (IsActive())
    {
        m_IsActive = false;
        UpdateActivation(operation);
    }
    else
    {
        m_IsActive = false;
    }
}

void GameObject::ReevaluateActivation()
{
    // With no cached state there is nothing to compare against, so nothing is propagated.
    if (m_IsActiveCached != kGameObjectActiveUnknown)
        UpdateActivation(kNormalDeactivate);
}

void GameObject::UpdateActivation(DeactivateOperation operation)
{
    // Components activated anywhere in the subtree are queued and awoken together after the whole
    // walk, so each one sees every game object's new state.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    PropagateActivation(operation, queue);
    queue.CheckConsistencyAndAwake(kActivateAwakeFromLoad, false);
}

void GameObject::PropagateActivation(DeactivateOperation operation, AwakeFromLoadQueue& queue)
{
    // Refuses to re-enter while this object is already in the middle of a walk.
    if (IsActivating())
    {
        ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }

    bool changed = true;
    bool active;
    // With no cached state, a change is assumed. Otherwise the cached value is cleared and
    // recomputed, and only a difference counts as a change.
    if (m_IsActiveCached == kGameObjectActiveUnknown)
    {
        active = IsActive();
    }
    else
    {
        const bool wasActive = m_IsActiveCached != 0;
        m_IsActiveCached = kGameObjectActiveUnknown;
        active = IsActive();
        changed = active != wasActive;
    }

    // Being destroyed is never cleared, not even by a walk over the object.
    const int32_t destroyed = m_ActivationState & kBeingDestroyed;
    // This object's cache is fresh before the children are visited, so each child's IsActive reads
    // its parent's new answer.
    m_ActivationState = (active ? kActivatingChildren : kDeactivatingChildren) | destroyed;
    if (Mirux::Component* transform = FindTransformComponent())
    {
        // The count is read again after each child: a child may leave.
        for (int i = 0; i < s_GameObjectTransforms->GetChildCount(*transform); ++i)
        {
            Mirux::Component* child = s_GameObjectTransforms->GetChild(*transform, i);
            if (child != nullptr && child->m_GameObject != nullptr)
                child->m_GameObject->PropagateActivation(operation, queue);
        }
    }

    // Children are visited even when this object is unchanged, because each child compares its own
    // cached state. Own components are handled only after the children.
    if (changed)
    {
        m_ActivationState = (active ? kActivatingComponents : kDeactivatingComponents) | destroyed;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Mirux::Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            // Activated components get their back link set and wait in the queue. Deactivated
            // components are deactivated at once with the caller's operation.
            if (active)
            {
                component->m_GameObject = this;
                queue.Add(*component);
            }
            else
            {
                component->Deactivate(operation);
            }
        }
        if (active)
            UpdateActiveListMembership();
        else
            m_ActiveListNode.Unlink();
    }
    // Only the destroyed bit survives once the walk leaves this object.
    m_ActivationState = destroyed;
}

void GameObject::UpdateActiveListMembership()
{
    // The node is always unlinked first, so PushFront never sees a linked node and an inactive
    // object leaves both lists.
    m_ActiveListNode.Unlink();
    if (s_ActiveGameObjectLists == nullptr || !IsActive())
        return;
    // Tag 0 files the object into the untagged list, and any other tag files it into the tagged
    // list.
    GameObjectList& list = m_Tag != 0 ? s_ActiveGameObjectLists->tagged : s_ActiveGameObjectLists->untagged;
    list.PushFront(m_ActiveListNode);
}

// ---------------------------------------------------------------------------
// Component list

Mirux::Component* GameObject::GetComponentAtIndex(int index) const
{
    if (index < 0 || size_t(index) >= m_Component.size())
        return nullptr;
    return m_Component[index].component;
}

int GameObject::IndexOfComponent(const Mirux::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component == component)
            return int(i);
    }
    return -1;
}

Mirux::Component* GameObject::QueryComponentByType(const Type* type) const
{
    if (type == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // An unsigned wrap lets one comparison check the range [base, base + descendant count).
        // For example, base 10 with count 3 matches 10, 11 and 12, while index 9 wraps to a huge
        // value and fails. The first match in list order wins.
        if (uint32_t(m_Component[i].typeIndex) - type->GetRuntimeTypeIndex() < type->GetDescendantCount())
            return m_Component[i].component;
    }
    return nullptr;
}

Mirux::Component* GameObject::FindComponentExact(const Type* type) const
{
    if (type == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (uint32_t(m_Component[i].typeIndex) == type->GetRuntimeTypeIndex())
            return m_Component[i].component;
    }
    return nullptr;
}

Mirux::Component* GameObject::FindTransformComponent() const
{
    return s_GameObjectTransforms != nullptr ? QueryComponentByType(s_GameObjectTransforms->GetTransformType()) : nullptr;
}

bool GameObject::CanListComponent(const Mirux::Component& component) const
{
    // Rejects a component that is already listed here or whose back link names another game
    // object. A null or matching back link is accepted.
    if (IndexOfComponent(&component) != -1)
    {
        const core::string message = FormatString("Cannot add the %s component: the game object already has it.", component.GetType()->GetName());
        ErrorStringObject(message.c_str(), GetInstanceID());
        return false;
    }
    if (component.m_GameObject != nullptr && component.m_GameObject != this)
    {
        const core::string message = FormatString("Cannot add the %s component: it belongs to another game object.", component.GetType()->GetName());
        ErrorStringObject(message.c_str(), GetInstanceID());
        return false;
    }
    return true;
}

bool GameObject::AppendComponent(Mirux::Component& component)
{
    if (!CanListComponent(component))
        return false;
    m_Component.push_back(ComponentPair::FromComponent(&component));
    AttachComponent(component);
    return true;
}

bool GameObject::InsertComponentFirst(Mirux::Component& component)
{
    if (!CanListComponent(component))
        return false;
    m_Component.insert(m_Component.begin(), ComponentPair::FromComponent(&component));
    AttachComponent(component);
    return true;
}

bool GameObject::AppendComponentPair(Mirux::Component& component)
{
    if (!CanListComponent(component))
        return false;
    // Unlike AppendComponent, this sets only the back link: it applies no hide flags, no
    // message-mask update and no awake.
    m_Component.push_back(ComponentPair::FromComponent(&component));
    component.m_GameObject = this;
    return true;
}

void GameObject::AttachComponent(Mirux::Component& component)
{
    // The mask is updated before the awake, so the combined mask already includes this component.
    // The awake mode follows the effective active state.
    component.m_GameObject = this;
    component.SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
    component.AwakeFromLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
}

void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || size_t(index) >= m_Component.size())
    {
        const core::string message = FormatString("Cannot remove component %d: the game object has %d components.", index, GetComponentCount());
        ErrorStringObject(message.c_str(), GetInstanceID());
        return;
    }
    // The back link is cleared only if it still names this object.
    Mirux::Component* removed = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (removed != nullptr && removed->m_GameObject == this)
        removed->m_GameObject = nullptr;

    // The removed component is already out of the list, so only the remaining components hear that
    // it left. The mask is recomputed afterwards.
    MessageData data;
    data.SetData(removed, TypeOf<Mirux::Component>());
    SendMessageAny(kOnDidRemoveComponent, data);
    UpdateSupportedMessages();
}

void GameObject::ForgetComponent(const Mirux::Component* component)
{
    // Silently ignores unlisted components, sends no message and leaves the back link alone.
    const int index = IndexOfComponent(component);
    if (index == -1)
        return;
    m_Component.erase(m_Component.begin() + index);
    UpdateSupportedMessages();
}

bool GameObject::ReplaceTransform(Mirux::Component& newTransform)
{
    if (!IsGameObjectTransform(&newTransform))
    {
        const core::string message = FormatString("Cannot replace the transform with a %s component: it is not a transform.", newTransform.GetType()->GetName());
        ErrorStringObject(message.c_str(), GetInstanceID());
        return false;
    }
    if (!CanListComponent(newTransform))
        return false;

    // Only a transform at position 0 counts as the old one. Any other first entry leaves
    // oldTransform null.
    Mirux::Component* oldTransform = m_Component.empty() ? nullptr : m_Component[0].component;
    if (!IsGameObjectTransform(oldTransform))
        oldTransform = nullptr;

    if (oldTransform != nullptr)
    {
        // The old transform's hierarchy moves to the new one before slot 0 is overwritten and the
        // old back link is cleared.
        s_GameObjectTransforms->ReplaceTransformHierarchy(*oldTransform, newTransform);
        m_Component[0] = ComponentPair::FromComponent(&newTransform);
        oldTransform->m_GameObject = nullptr;
    }
    else
    {
        // Nothing to take over; component 0 is kept, not overwritten.
        m_Component.insert(m_Component.begin(), ComponentPair::FromComponent(&newTransform));
    }
    AttachComponent(newTransform);
    // The old transform is destroyed only after the new one is attached and awoken.
    if (oldTransform != nullptr)
        DestroySingleObject(oldTransform);
    return true;
}

// ---------------------------------------------------------------------------
// Layer, tag, scene

void GameObject::SetLayer(uint32_t layer)
{
    if (layer >= kGameObjectLayerCount)
    {
        ErrorString("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = layer;
    MessageData data;
    // Components hear of the layer change. An out-of-range layer changes nothing and sends
    // nothing.
    SendMessageAny(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    // A tag change can move the object between the tagged and untagged active lists. It sends the
    // same message as a layer change.
    m_Tag = tag;
    UpdateActiveListMembership();
    MessageData data;
    SendMessageAny(kOnLayersChanged, data);
}

int32_t GameObject::GetScene() const
{
    Mirux::Component* transform = FindTransformComponent();
    return transform != nullptr ? s_GameObjectTransforms->GetSceneHandle(*transform) : -1;
}

// ---------------------------------------------------------------------------
// Messages

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler* handler = MessageHandler::GetPtr();
    if (handler == nullptr)
        return;
    const int32_t messageIndex = message.GetIndex();
    // The ID is taken once, before any handler runs. An ID of 0 turns off the liveness check
    // below.
    const int32_t instanceID = GetInstanceID();
    // By index with the count read again: handlers may add or remove components.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // This is a copy, not a reference, because a handler that adds components may reallocate
        // the array.
        const ComponentPair pair = m_Component[i];
        if (pair.component == nullptr || !handler->HasMessageCallback(pair.typeIndex, messageIndex))
            continue;
        handler->HandleMessage(*pair.component, pair.typeIndex, messageIndex, data);
        // A handler may have destroyed this game object.
        if (instanceID != 0 && !IsObjectStillAlive(instanceID, this))
            return;
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message) const
{
    const MessageHandler* handler = MessageHandler::GetPtr();
    if (handler == nullptr)
        return false;
    const int32_t messageIndex = message.GetIndex();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair& pair = m_Component[i];
        if (pair.component != nullptr && handler->WillHandleMessage(*pair.component, pair.typeIndex, messageIndex))
            return true;
    }
    return false;
}

void GameObject::UpdateSupportedMessages()
{
    // The mask is zeroed first, so a game object that is being destroyed ends with mask 0 and
    // notifies no component.
    const uint32_t oldMask = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (IsDestroying())
        return;
    uint32_t mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            mask |= m_Component[i].component->GetSupportedMessages();
    }
    m_SupportedMessages = mask;
    // Components are notified only when the OR of all masks changed, and each one receives the new
    // combined mask.
    if (mask == oldMask)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            m_Component[i].component->SupportedMessagesDidChange(mask);
    }
}

// ---------------------------------------------------------------------------
// Destruction, cloning, unused-asset scan

bool GameObject::MarkBeingDestroyed()
{
    if (IsActivating())
    {
        ErrorStringObject("Cannot destroy GameObject while it is being activated or deactivated.", GetInstanceID());
        return false;
    }
    // Overwrites any other state bits. PropagateActivation keeps this bit through later walks.
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            m_Component[i].component->WillDestroyComponent();
    }
    return true;
}

void GameObject::CopyNameLayerTagActive(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    // The cache is cleared so that the copied own flag is judged against this object's own parents
    // on the next IsActive. Components are not copied here.
    m_IsActiveCached = kGameObjectActiveUnknown;
    SetName(source.GetName());
}

void GameObject::MarkReachableComponents(UnusedAssetScan& scan) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        scan.MarkReachableInstanceID(GameObjectComponentInstanceID(m_Component[i].component));
}

// ---------------------------------------------------------------------------
// Consistency after loading

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    const int32_t instanceID = GetInstanceID();

    // 1. The same component listed twice (entries without one count as identifier 0).
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // All null entries share ID 0, so only the first of them survives. The message names entry
        // i's stored type index, which is taken before step 3 refreshes it.
        const int32_t componentID = GameObjectComponentInstanceID(m_Component[i].component);
        for (size_t j = i + 1; j < m_Component.size();)
        {
            if (GameObjectComponentInstanceID(m_Component[j].component) != componentID)
            {
                ++j;
                continue;
            }
            const core::string message = FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                GetType()->GetName(), GetName(), GameObjectTypeNameForIndex(m_Component[i].typeIndex));
            ErrorStringObject(message.c_str(), instanceID);
            // j is not advanced after an erase, because the next entry has moved into position j.
            m_Component.erase(m_Component.begin() + j);
        }
    }

    // 2. Components neither in memory nor loadable.
    for (size_t i = 0; i < m_Component.size();)
    {
        Mirux::Component* component = m_Component[i].component;
        // Null entries fail here too, so every later step may dereference each listed component.
        if (component != nullptr && IsObjectAvailable(component->GetInstanceID()))
        {
            ++i;
            continue;
        }
        ErrorStringObject("Component could not be loaded when loading game object. Cleaning up!", instanceID);
        m_Component.erase(m_Component.begin() + i);
        if (component != nullptr && component->m_GameObject == this)
            component->m_GameObject = nullptr;
    }

    // 3. Type indices from the components themselves.
    for (size_t i = 0; i < m_Component.size(); ++i)
        m_Component[i] = ComponentPair::FromComponent(m_Component[i].component);

    // 4. Back links.
    for (size_t i = 0; i < m_Component.size();)
    {
        Mirux::Component* component = m_Component[i].component;
        if (component->m_GameObject == this)
        {
            ++i;
            continue;
        }
        // A null back link is adopted. A back link naming another game object means that object
        // claims the component, so it gets the rejected hide flags and is dropped from this list.
        if (component->m_GameObject == nullptr)
        {
            const core::string message = FormatString("Component (%s) has a broken GameObject reference. Fixing!", component->GetType()->GetName());
            ErrorStringObject(message.c_str(), instanceID);
            component->m_GameObject = this;
            ++i;
            continue;
        }
        const core::string message = FormatString("Failed to load component (%s)! Removing it!", component->GetType()->GetName());
        ErrorStringObject(message.c_str(), instanceID);
        component->SetHideFlags(kGameObjectRejectedComponentHideFlags);
        m_Component.erase(m_Component.begin() + i);
    }

    // 5. Exactly one transform, first.
    int transformCount = 0;
    EnsureSingleTransformFirst(transformCount);

    // 6.
    if (transformCount > 1)
    {
        // Persistent objects keep their extra transforms, so only a report is given here. Other
        // objects were merged above.
        if (IsPersistent())
            ErrorStringObject("Prefab has multiple Transform components! Removing them automatically would not be safe.", instanceID);
        else
            ErrorStringObject("GameObject has multiple Transform components! Merged into single one.", instanceID);
    }
}

void GameObject::EnsureSingleTransformFirst(int& transformCount)
{
    // The count stays 0 when no transform interface is set, and nothing is reordered.
    transformCount = 0;
    if (s_GameObjectTransforms == nullptr)
        return;

    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (IsGameObjectTransform(m_Component[i].component))
            transformCount++;
    }
    // A persistent object with several transforms is left untouched and is not even reordered.
    if (transformCount > 1 && IsPersistent())
        return;

    // With no transform found the count stays 0, so the merge loop below does not run.
    if (transformCount == 0)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!", GetInstanceID());
        AddComponentUnchecked(*this, s_GameObjectTransforms->GetTransformType());
    }

    // The kept transform is always the first one listed; each merge removes
    // one. Bounded by the count found, whatever the merges' callbacks add.
    const Type* rectTransformType = s_GameObjectTransforms->GetRectTransformType();
    bool merged = false;
    // Each pass finds the first transform in list order (kept) and the next one (further).
    for (int merges = 1; merges < transformCount; ++merges)
    {
        Mirux::Component* kept = nullptr;
        Mirux::Component* further = nullptr;
        for (size_t i = 0; i < m_Component.size() && further == nullptr; ++i)
        {
            Mirux::Component* component = m_Component[i].component;
            if (!IsGameObjectTransform(component))
                continue;
            if (kept == nullptr)
                kept = component;
            else
                further = component;
        }
        if (further == nullptr)
            break;
        // Only on the first pass, and only when the types differ, can further survive. If kept
        // derives from the interface's rect transform type it absorbs further; otherwise kept is
        // folded into further, which then counts as the first transform on the next pass.
        // Same-type merges and later merges always fold further into kept.
        if (!merged && further->GetType() != kept->GetType())
        {
            if (rectTransformType != nullptr && kept->IsDerivedFrom(rectTransformType))
                MergeTransform(*further, *kept);
            else
                MergeTransform(*kept, *further);
        }
        else
        {
            MergeTransform(*further, *kept);
        }
        merged = true;
    }

    // The surviving transform moves to position 0 by an erase and an insert, which keeps the other
    // entries in their relative order.
    Mirux::Component* transform = FindTransformComponent();
    const int index = IndexOfComponent(transform);
    if (index > 0)
    {
        const ComponentPair pair = m_Component[index];
        m_Component.erase(m_Component.begin() + index);
        m_Component.insert(m_Component.begin(), pair);
    }
}

void GameObject::MergeTransform(Mirux::Component& from, Mirux::Component& into)
{
    // The IDs are saved so that destruction by callbacks can be detected after the deactivation
    // below.
    const int32_t fromID = from.GetInstanceID();
    const int32_t intoID = into.GetInstanceID();

    GameObject* top = TopmostGameObjectOfTransform(from);
    // When from's topmost game object is active, it is deactivated for the move. The topmost game
    // object of into is activated afterwards, if into survived.
    const bool reactivate = top != nullptr && top->IsActive();
    if (reactivate)
        top->Deactivate(kNormalDeactivate);

    // The deactivation's callbacks may have destroyed either transform.
    const bool fromAlive = IsObjectStillAlive(fromID, &from);
    if (fromAlive && IsObjectStillAlive(intoID, &into))
        s_GameObjectTransforms->MoveTransformHierarchy(from, into, from.GetType() != into.GetType());
    if (fromAlive)
    {
        const int index = IndexOfComponent(&from);
        if (index != -1)
            m_Component.erase(m_Component.begin() + index);
        if (from.m_GameObject == this)
            from.m_GameObject = nullptr;
        // from is removed from the list and destroyed only if it survived the deactivation.
        DestroySingleObject(&from);
    }

    if (reactivate && IsObjectStillAlive(intoID, &into))
    {
        // The move may have changed the hierarchy, so the topmost game object is looked up again
        // from into.
        if (GameObject* newTop = TopmostGameObjectOfTransform(into))
            newTop->Activate();
    }
}

// ---------------------------------------------------------------------------
// Serialization

namespace
{
// One stored entry of "m_Component"; the type index is never stored, it is
// taken from the component when the list is rebuilt.
struct GameObjectComponentEntry
{
    // The stored entry keeps the type name ComponentPair while carrying only the reference.
    static const char* GetTypeString() { return "ComponentPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(component, "component"); }

    PPtr<Mirux::Component> component;
};

// Layouts up to version 4 stored (an ignored number, the component).
typedef std::pair<int32_t, PPtr<Mirux::Component> > GameObjectLegacyComponentEntry;
typedef std::vector<GameObjectLegacyComponentEntry, stl_allocator<GameObjectLegacyComponentEntry, kMemTempAlloc> > GameObjectLegacyComponentList;

const int kGameObjectTransferVersion = 5;
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kGameObjectTransferVersion);
    // Cloning builds the copy's component list itself.
    if ((transfer.GetFlags() & kIsObjectCopy) == 0)
    {
        if (transfer.IsVersionSmallerOrEqual(4))
            TransferComponentsVersion4(transfer);
        else
            TransferComponents(transfer);
    }
    // One function serves both reading and writing, so fields are read in the same order they are
    // written.
    TRANSFER(m_Layer);
    core::string name(kMemString);
    // The name passes through a temporary string built from m_Name's characters. When reading, its
    // content is assigned back to m_Name below.
    name.assign_reference(m_Name.c_str(), std::strlen(m_Name.c_str()));
    transfer.Transfer(name, "m_Name");
    TRANSFER(m_Tag);
    TRANSFER(m_IsActive);
    if constexpr (TransferFunction::IsReading())
    {
        m_Name.Assign(name.c_str(), kMemString);
        // Before version 4 a stored prefab did not keep its own active flag.
        if (transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
            m_IsActive = true;
    }
}

template<class TransferFunction>
void GameObject::TransferComponents(TransferFunction& transfer)
{
    dynamic_array<GameObjectComponentEntry> entries(kMemTempAlloc);
    // Readers start from the current list, so a checked read that finds no
    // stored list keeps it.
    entries.resize_uninitialized(m_Component.size());
    for (size_t i = 0; i < m_Component.size(); ++i)
        entries[i].component = PPtr<Mirux::Component>(m_Component[i].component);
    transfer.Transfer(entries, "m_Component", kHideInEditorMask | kStrongPPtrMask);

    // On reading, the list is rebuilt with type indices taken from the components. A reference
    // that resolves to null is kept as a null entry with type index 0.
    if constexpr (TransferFunction::IsReading())
    {
        m_Component.clear();
        m_Component.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            m_Component.push_back(ComponentPair::FromComponent(ResolveTransferredReference<Mirux::Component>(entries[i].component.GetInstanceID(), transfer.GetFlags())));
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // Remapping replaces only the entries whose ID changed, over the shorter of the two
        // lengths.
        for (size_t i = 0; i < entries.size() && i < m_Component.size(); ++i)
        {
            if (entries[i].component.GetInstanceID() != GameObjectComponentInstanceID(m_Component[i].component))
                m_Component[i] = ComponentPair::FromComponent(ResolveTransferredReference<Mirux::Component>(entries[i].component.GetInstanceID(), transfer.GetFlags()));
        }
    }
}

template<class TransferFunction>
void GameObject::TransferComponentsVersion4(TransferFunction& transfer)
{
    GameObjectLegacyComponentList entries;
    entries.reserve(m_Component.size());
    for (size_t i = 0; i < m_Component.size(); ++i)
        entries.push_back(GameObjectLegacyComponentEntry(0, PPtr<Mirux::Component>(m_Component[i].component)));
    transfer.Transfer(entries, "m_Component", kHideInEditorMask | kStrongPPtrMask);

    if constexpr (TransferFunction::IsReading())
    {
        m_Component.clear();
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // Unlike the version 5 layout, references that resolve to null are dropped instead of
            // being kept.
            if (Mirux::Component* component = ResolveTransferredReference<Mirux::Component>(entries[i].second.GetInstanceID(), transfer.GetFlags()))
                m_Component.push_back(ComponentPair::FromComponent(component));
        }
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(GameObject)

/*
 * Implements Behaviour's registration, serialization and the bookkeeping of whether it sits in its
 * update lists. Awake, SetEnabled and Deactivate compare the enabled byte and the game object's
 * activity with m_IsAddedToManager, and call the subclass's AddToManager or RemoveFromManager only
 * on a change.
 */
#include "Runtime/GameCode/Behaviour.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// The enabled flag is shown as a check box by the authoring tools.
const TransferMetaFlags kBehaviourEnabledCheckBoxFlag = static_cast<TransferMetaFlags>(1u << 8);

// A component without a game object counts as inactive, so it is never added.
bool BehaviourGameObjectIsActive(const Mirux::Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}
}

Type Behaviour::s_TypeRecord;

Behaviour::Behaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Mirux::Component(label, mode)
    , m_Enabled(1)
    , m_IsAddedToManager(false)
{
}

Behaviour::~Behaviour()
{
}

void Behaviour::RegisterClass(TypeRegistry& registry)
{
    // Registered as abstract; the class hooks create the behaviour managers before any behaviour
    // can join them and destroy them at cleanup.
    registry.RegisterType(MakeTypeDescriptor<Behaviour>("Behaviour", "", kClassID, kTypeIsAbstract,
        &Behaviour::InitializeClass, nullptr, &Behaviour::CleanupClass));
}

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kBehaviourEnabledCheckBoxFlag);
    transfer.Align();
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(Behaviour)
// Subclasses in other rooms run the behaviour part through Super::Transfer.
template void Behaviour::Transfer(StreamWriter&);
template void Behaviour::Transfer(StreamReader&);
template void Behaviour::Transfer(PPtrRemapper&);
template void Behaviour::Transfer(TypeTreeGenerator&);
template void Behaviour::Transfer(SafeTypeTreeReader&);

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateEnabledState(BehaviourGameObjectIsActive(*this));
}

void Behaviour::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // The flag prevents a second RemoveFromManager when Deactivate follows an earlier removal.
    if (m_IsAddedToManager)
    {
        m_IsAddedToManager = false;
        RemoveFromManager();
    }
}

void Behaviour::SetEnabled(bool enabled)
{
    const uint8_t value = enabled ? 1 : 0;
    // Unchanged values return early, so repeated calls never add or remove twice.
    if (value == m_Enabled)
        return;
    m_Enabled = value;
    UpdateEnabledState(BehaviourGameObjectIsActive(*this));
}

void Behaviour::UpdateEnabledState(bool active)
{
    // Stored data may hold any byte; only 0 means disabled.
    const bool enabled = m_Enabled != 0;
    // Active, enabled and not added adds; active, disabled and added removes; inactive and added
    // removes; every other combination does nothing.
    if (active && enabled != m_IsAddedToManager)
    {
        m_IsAddedToManager = enabled;
        if (enabled)
            AddToManager();
        else
            RemoveFromManager();
    }
    else if (!active && m_IsAddedToManager)
    {
        m_IsAddedToManager = false;
        RemoveFromManager();
    }
}


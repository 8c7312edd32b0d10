/*
 * Implements the base component: its link back to the owning game object, the serialization of
 * that link, and the default answers to the game object's activation, enabled-state and messaging
 * calls. Transfer writes the link as a persistent reference. When reading or remapping, Transfer
 * turns the stored instance identifier back into a GameObject pointer through
 * ResolveTransferredReference. The destructor and CheckConsistency keep the game object's
 * component list and this link in agreement.
 */
#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"

// Identifier 0 names no object and yields null without a look-up. Otherwise the read-mode-1 bit of
// the transfer options selects the mode of the loading look-up.
Object* ResolveTransferredInstanceID(int32_t instanceID, uint32_t transferOptions)
{
    if (instanceID == 0)
        return nullptr;
    return InstanceIDToObjectLoading(instanceID, (transferOptions & kLoadPersistentManagerReadMode1) != 0);
}

namespace Mirux
{
Type Component::s_TypeRecord;

Component::Component(MemLabelIdentifier label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
    , m_GameObject(nullptr)
{
}

Component::~Component()
{
    // A detached component has no list to leave.
    if (m_GameObject != nullptr)
        m_GameObject->ForgetComponent(this);
}

void Component::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Component>("Component", "Mirux", kClassID, kTypeNoFlags));
}

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // An object copy keeps its own owner: cloning links the copy itself.
    if ((transfer.GetFlags() & kIsObjectCopy) != 0)
        return;
    PPtr<GameObject> gameObject(m_GameObject);
    // Recorded so that a remap which leaves the identifier unchanged does not resolve the pointer
    // again.
    const int32_t before = gameObject.GetInstanceID();
    transfer.Transfer(gameObject, "m_GameObject", kHideInEditorMask | kStrongPPtrMask);
    // Reading always resolves the link, while a remap resolves it only when it changed the
    // identifier. An identifier that names no GameObject leaves the link null.
    if (TransferFunction::IsReading() || (TransferFunction::IsRemapPPtrTransfer() && gameObject.GetInstanceID() != before))
        m_GameObject = ResolveTransferredReference<GameObject>(gameObject.GetInstanceID(), transfer.GetFlags());
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(Component)
// Derived classes in other rooms run the component part through Super::Transfer.
template void Component::Transfer(StreamWriter&);
template void Component::Transfer(StreamReader&);
template void Component::Transfer(PPtrRemapper&);
template void Component::Transfer(TypeTreeGenerator&);
template void Component::Transfer(SafeTypeTreeReader&);

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    // Nothing needs repair when the component is detached or already listed; IndexOfComponent
    // gives -1 when the component is missing from the list.
    if (m_GameObject == nullptr || m_GameObject->IndexOfComponent(this) != -1)
        return;
    const core::string message = FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetType()->GetName());
    ErrorStringObject(message.c_str(), m_GameObject->GetInstanceID());
    // Once the error is logged, this component is appended to the game object's list, which
    // restores the two-way link.
    m_GameObject->AppendComponent(*this);
}

const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetType()->GetName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

uint32_t Component::GetSupportedMessages()
{
    return 0;
}

void Component::SupportedMessagesDidChange(uint32_t)
{
}

void Component::WillDestroyComponent()
{
}

void Component::Deactivate(DeactivateOperation)
{
}

bool Component::HasEnabledState() const
{
    return false;
}

bool Component::GetEnabled() const
{
    return true;
}

void Component::SetEnabled(bool)
{
    // Only a warning is given and no state changes, because this class has no enabled state to
    // switch.
    const core::string message = FormatString("Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.", GetType()->GetName());
    WarningString(message.c_str());
}

int32_t Component::GetGameObjectInstanceID() const
{
    return m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageAny(message, data);
}

void Component::SendMessageAnyToSelf(const MessageIdentifier& message, MessageData& data)
{
    MessageHandler* handler = MessageHandler::GetPtr();
    // With no message handler the message is dropped. The handler chooses the receiving code by
    // this object's runtime type index and by the message index.
    if (handler != nullptr)
        handler->HandleMessage(*this, int32_t(GetRuntimeTypeIndex()), message.GetIndex(), data);
}

void Component::MarkReachableGameObject(UnusedAssetScan& scan) const
{
    // A detached component reports instance identifier 0 to the scan.
    scan.MarkReachableInstanceID(GetGameObjectInstanceID());
}
}

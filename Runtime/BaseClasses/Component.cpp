#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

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
    if (m_GameObject != nullptr)
        m_GameObject->ForgetComponent(this);
}

void Component::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Component>("Component", "Mirux", kClassID, kTypeNoFlags));
}

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_GameObject == nullptr || m_GameObject->IndexOfComponent(this) != -1)
        return;
    const core::string message = FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetType()->GetName());
    ErrorStringObject(message.c_str(), m_GameObject->GetInstanceID());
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
    if (handler != nullptr)
        handler->HandleMessage(*this, int32_t(GetRuntimeTypeIndex()), message.GetIndex(), data);
}

void Component::MarkReachableGameObject(UnusedAssetScan& scan) const
{
    scan.MarkReachableInstanceID(GetGameObjectInstanceID());
}
}

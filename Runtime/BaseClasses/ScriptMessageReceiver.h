// What the message system asks of script components, which the scripting
// bridge brings: the script's method named like a message receives it. The
// script component class derives from Mirux::Component and this interface
// and registers the forwarding handler once, in its class initialisation;
// its supported-message mask comes from ComputeScriptSupportedMessages.
//
// Only messages with kSendToScripts reach scripts; those that also have
// kDontSendToDisabled skip components whose enabled flag is clear.
//
// Threading: main thread only.
//
//   class MonoBehaviour : public Behaviour, public ScriptMessageReceiver { ... };
//   RegisterScriptMessageReceiver<MonoBehaviour>();
//   uint32_t MonoBehaviour::GetSupportedMessages()
//   {
//       return ComputeScriptSupportedMessages(MessageHandler::Get(), *this);
//   }
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

class ScriptMessageReceiver
{
public:
    virtual ~ScriptMessageReceiver() {}

    // The script has a method named like the message.
    virtual bool HasScriptMethod(const MessageIdentifier& message) const = 0;
    // Calls that method with the argument converted by the message's
    // parameter type; a component without a live script instance does nothing.
    virtual void CallScriptMethod(const MessageIdentifier& message, MessageData& data) = 0;
};

// Bit k for every message k that owns a mask bit, has kSendToScripts and is
// implemented by the script.
uint32_t ComputeScriptSupportedMessages(const MessageHandler& handler, const ScriptMessageReceiver& receiver);

// False for a message without kSendToScripts, and for one with
// kDontSendToDisabled while the receiver's enabled flag is clear.
bool ShouldSendMessageToScript(const MessageIdentifier& message, const Mirux::Component& receiver);

// The all-messages handler and filter of a script component class T
// (derived from Mirux::Component and ScriptMessageReceiver), registered with
// the process's handler.
template<class T>
void ForwardMessageToScript(Mirux::Component& receiver, int32_t messageIndex, MessageData& data)
{
    const MessageIdentifier* message = MessageHandler::Get().GetMessageForIndex(messageIndex);
    if (message == nullptr || !ShouldSendMessageToScript(*message, receiver))
        return;
    static_cast<T&>(receiver).CallScriptMethod(*message, data);
}

template<class T>
bool ScriptCanHandleMessage(Mirux::Component& receiver, int32_t messageIndex, MessageData&)
{
    const MessageIdentifier* message = MessageHandler::Get().GetMessageForIndex(messageIndex);
    return message != nullptr && static_cast<const T&>(receiver).HasScriptMethod(*message);
}

template<class T>
void RegisterScriptMessageReceiver()
{
    MessageHandler::Get().RegisterAllMessagesHandler(TypeOf<T>(), &ForwardMessageToScript<T>, &ScriptCanHandleMessage<T>);
}

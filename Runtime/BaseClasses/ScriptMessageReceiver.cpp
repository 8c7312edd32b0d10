/*
 * Builds a script component's supported-message mask from the process's message table and decides,
 * per message and component, whether the script is called.
 */
#include "Runtime/BaseClasses/ScriptMessageReceiver.h"

uint32_t ComputeScriptSupportedMessages(const MessageHandler& handler, const ScriptMessageReceiver& receiver)
{
    uint32_t mask = 0;
    const int32_t count = handler.GetMaskMessageCount();
    // Only indices 0 to 31 fit the 32-bit mask; a later message never gets a bit, even when the
    // script implements it.
    for (int32_t index = 0; index < count && index < 32; ++index)
    {
        const MessageIdentifier* message = handler.GetMessageForIndex(index);
        if (message != nullptr && message->HasOption(MessageIdentifier::kSendToScripts)
            && message->HasOption(MessageIdentifier::kHasSupportedMessageBit) && receiver.HasScriptMethod(*message))
            mask |= 1u << index;
    }
    return mask;
}

bool ShouldSendMessageToScript(const MessageIdentifier& message, const Mirux::Component& receiver)
{
    if (!message.HasOption(MessageIdentifier::kSendToScripts))
        return false;
    // Without kDontSendToDisabled the enabled flag does not matter.
    return !message.HasOption(MessageIdentifier::kDontSendToDisabled) || receiver.GetEnabled();
}

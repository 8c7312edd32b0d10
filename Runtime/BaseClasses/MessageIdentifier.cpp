/*
 * Keeps the process's list of message definitions and numbers it. Each MessageIdentifier appends
 * itself to a list when it is constructed. IndexDefinitions runs once and reports conflicting
 * definitions of one name. It sorts definitions with the mask option first and by name, strips the
 * option from mask definitions beyond the 32nd, and stores each definition's position as its
 * index. The process list is created by the first definition and deleted at runtime cleanup.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Constant-initialised, so definitions constructed by any static constructor find it.
MessageDefinitionList* s_MessageDefinitions = nullptr;

// One bit per mask message in the 32-bit supported-message masks.
const int32_t kMaxMaskMessages = 32;

void CleanupMessageDefinitions(void*)
{
    MIRUX_DELETE(s_MessageDefinitions, kMemPermanent);
    s_MessageDefinitions = nullptr;
}

// Only cleanup is registered; the list is created on demand by GetDefinitions.
RegisterRuntimeInitializeAndCleanup s_MessageDefinitionsRegistration(nullptr, &CleanupMessageDefinitions, 0);

bool MessageTextsDiffer(const char* a, const char* b)
{
    // Two nulls are equal; a null and a text always differ.
    if (a == nullptr || b == nullptr)
        return a != b;
    return std::strcmp(a, b) != 0;
}

bool MessageDefinitionLess(const MessageIdentifier* a, const MessageIdentifier* b)
{
    const bool aMask = a->HasOption(MessageIdentifier::kHasSupportedMessageBit);
    const bool bMask = b->HasOption(MessageIdentifier::kHasSupportedMessageBit);
    // Mask definitions sort before all others; within each group strcmp orders by bytes, so "Zeta"
    // comes before "beta".
    if (aMask != bMask)
        return aMask;
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

void LogConflictingMessageDefinitions(const MessageIdentifier& first, const MessageIdentifier& later)
{
    const core::string definitions = core::string("There are conflicting definitions of the message: ") + later.GetName()
        + ". The parameter of one message has to be the same across all definitions of that message.";
    // The parameter type and the script parameter name each log the same text, so one later
    // definition can produce up to three errors.
    if (first.GetParameterType() != later.GetParameterType())
        ErrorString(definitions.c_str());
    if (MessageTextsDiffer(first.GetScriptParameterName(), later.GetScriptParameterName()))
        ErrorString(definitions.c_str());
    if (first.GetOptions() != later.GetOptions())
    {
        const core::string options = core::string("There are conflicting options of the message: ") + later.GetName();
        ErrorString(options.c_str());
    }
}
}

MessageIdentifier kOnLayersChanged("OnLayersChanged");
MessageIdentifier kOnCullSceneChanged("OnCullSceneChanged");
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", MessageIdentifier::kNoOptions, TypeOf<Mirux::Component>());
MessageIdentifier kOnDidRemoveComponent("OnDidRemoveComponent", MessageIdentifier::kNoOptions, TypeOf<Mirux::Component>());

MessageIdentifier::MessageIdentifier(const char* name, int32_t options, const Type* parameterType, const char* scriptParameterName)
    : MessageIdentifier(GetDefinitions(), name, options, parameterType, scriptParameterName)
{
}

MessageIdentifier::MessageIdentifier(MessageDefinitionList& definitions, const char* name, int32_t options, const Type* parameterType, const char* scriptParameterName)
    : m_Name(name != nullptr ? name : "")
    , m_ScriptParameterName(scriptParameterName)
    , m_Index(-1)
    , m_ParameterType(parameterType)
    , m_Options(options)
{
    definitions.push_back(this);
}

MessageDefinitionList& MessageIdentifier::GetDefinitions()
{
    // Creating the list on first use lets a definition in any translation unit construct first.
    if (s_MessageDefinitions == nullptr)
        s_MessageDefinitions = MIRUX_NEW(MessageDefinitionList, kMemPermanent)(kMemDynamicArray);
    return *s_MessageDefinitions;
}

int32_t MessageIdentifier::IndexDefinitions(MessageDefinitionList& definitions)
{
    // Construction order: the first definition of a name is the reference.
    for (size_t i = 1; i < definitions.size(); ++i)
    {
        // Scans earlier definitions in order and stops at the first match, so each later duplicate
        // is compared only with the first definition of its name.
        for (size_t j = 0; j < i; ++j)
        {
            if (std::strcmp(definitions[j]->GetName(), definitions[i]->GetName()) == 0)
            {
                LogConflictingMessageDefinitions(*definitions[j], *definitions[i]);
                break;
            }
        }
    }

    // The stable sort keeps construction order among equal names.
    std::stable_sort(definitions.begin(), definitions.end(), &MessageDefinitionLess);

    // A mask has 32 bits: the mask messages past the 32nd (in name order) lose the option.
    int32_t maskCount = 0;
    bool refused = false;
    for (size_t i = 0; i < definitions.size(); ++i)
    {
        MessageIdentifier& definition = *definitions[i];
        // The sort put every mask definition first, so the first plain one ends the scan.
        if (!definition.HasOption(kHasSupportedMessageBit))
            break;
        // The 33rd mask definition and any after it, in name order, lose the option.
        if (maskCount == kMaxMaskMessages)
        {
            const core::string message = FormatString("The message %s cannot have a supported-message bit: at most %d messages can. It is sent without one.",
                definition.GetName(), int(kMaxMaskMessages));
            ErrorString(message.c_str());
            definition.m_Options &= ~kHasSupportedMessageBit;
            refused = true;
            continue;
        }
        maskCount++;
    }
    // Sorting again moves stripped definitions into the plain group, so mask definitions keep
    // indices 0 to maskCount - 1.
    if (refused)
        std::stable_sort(definitions.begin(), definitions.end(), &MessageDefinitionLess);

    for (size_t i = 0; i < definitions.size(); ++i)
        definitions[i]->m_Index = int32_t(i);
    return maskCount;
}

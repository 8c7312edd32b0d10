/*
 * Builds and serves the per-class message tables. Registration writes handlers into one entry per
 * runtime type index, and the entry list is grown to cover at least the root type's range.
 * ResolveCallbacks then copies ancestors' handlers into empty slots. It also packs one bit per
 * (class, message) pair into m_SupportedBits, and leaves out any pair whose handler expects a
 * parameter type other than the message's. HandleMessage and WillHandleMessage test that bit
 * before reading an entry, so they rely on ResolveCallbacks having run after every registration.
 * The single process instance is created and destroyed through the runtime initialise and cleanup
 * hooks.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/BitArray.h"
#include "Runtime/Utilities/Format.h"

MessageHandler* MessageHandler::s_Instance = nullptr;

namespace
{
void InitializeMessageHandlerRuntime(void*)
{
    MessageHandler::CreateInstance();
}

void CleanupMessageHandlerRuntime(void*)
{
    MessageHandler::DestroyInstance();
}

RegisterRuntimeInitializeAndCleanup s_MessageHandlerRegistration(&InitializeMessageHandlerRuntime, &CleanupMessageHandlerRuntime, 0);

// The mismatch report is formatted into a buffer of this size.
const size_t kMessageMismatchTextCapacity = 4096;

// A null type is printed as "null", as in "Component != null" when a handler expects a type the
// message lacks.
const char* MessageParameterTypeName(const Type* type)
{
    return type != nullptr ? type->GetName() : "null";
}

// Grows both per-message arrays to `count` slots, new slots null.
void GrowMessageHandlerEntry(MessageHandlerEntry& entry, size_t count)
{
    // Only grows, so sizing for a smaller message index keeps handlers already stored at higher
    // indices.
    if (entry.handlers.size() < count)
        entry.handlers.resize_initialized(count, nullptr);
    if (entry.parameterTypes.size() < count)
        entry.parameterTypes.resize_initialized(count, nullptr);
}
}

MessageHandlerEntry::MessageHandlerEntry()
    : handlers(kMemBaseObject)
    , parameterTypes(kMemBaseObject)
    , allMessagesHandler(nullptr)
    , allMessagesFilter(nullptr)
{
}

MessageHandler::MessageHandler()
    : m_Registry(nullptr)
    , m_RootType(nullptr)
    , m_Definitions(&MessageIdentifier::GetDefinitions())
    , m_SupportedBits(kMemBaseObject)
    , m_ClassCount(0)
    , m_MessageCount(0)
    , m_MaskMessageCount(0)
    , m_Entries(kMemBaseObject)
{
}

MessageHandler::~MessageHandler()
{
    Cleanup();
}

// A second call keeps the existing instance.
void MessageHandler::CreateInstance()
{
    if (s_Instance == nullptr)
        s_Instance = MIRUX_NEW(MessageHandler, kMemBaseObject)();
}

void MessageHandler::DestroyInstance()
{
    MIRUX_DELETE(s_Instance, kMemBaseObject);
    s_Instance = nullptr;
}

void MessageHandler::Initialize(TypeRegistry& registry, const Type* rootType)
{
    Initialize(registry, rootType, MessageIdentifier::GetDefinitions());
}

// Indexing here sets every definition's index, which RegisterMessageCallback requires. When the
// root has a runtime index, entries are created for every index below the root's index plus its
// descendant count.
void MessageHandler::Initialize(TypeRegistry& registry, const Type* rootType, MessageDefinitionList& definitions)
{
    m_Registry = &registry;
    m_RootType = rootType;
    m_Definitions = &definitions;
    m_MaskMessageCount = MessageIdentifier::IndexDefinitions(definitions);
    if (rootType != nullptr && rootType->GetRuntimeTypeIndex() != Type::kUndefinedRuntimeTypeIndex)
        EnsureEntryCount(rootType->GetRuntimeTypeIndex() + rootType->GetDescendantCount());
}

// Each entry is allocated on its own and owned by m_Entries until Cleanup. Growing the pointer
// array never moves an entry, so references into entries stay valid.
void MessageHandler::EnsureEntryCount(uint32_t count)
{
    if (count > uint32_t(TypeRegistry::kMaxRuntimeTypes))
        count = uint32_t(TypeRegistry::kMaxRuntimeTypes);
    while (m_Entries.size() < count)
        m_Entries.push_back(MIRUX_NEW(MessageHandlerEntry, kMemBaseObject)());
}

// Refuses indices at or past kMaxRuntimeTypes. Otherwise the table grows to the larger of
// classIndex + 1 and the root's end: with the root at 0 and a root end of 10, classIndex 3 grows
// the table to 10 entries.
MessageHandlerEntry* MessageHandler::EntryForClass(uint32_t classIndex)
{
    if (classIndex >= uint32_t(TypeRegistry::kMaxRuntimeTypes))
        return nullptr;
    uint32_t count = classIndex + 1;
    if (m_RootType != nullptr && m_RootType->GetRuntimeTypeIndex() != Type::kUndefinedRuntimeTypeIndex)
    {
        const uint32_t rootEnd = m_RootType->GetRuntimeTypeIndex() + m_RootType->GetDescendantCount();
        if (rootEnd > count)
            count = rootEnd;
    }
    EnsureEntryCount(count);
    return classIndex < m_Entries.size() ? m_Entries[classIndex] : nullptr;
}

void MessageHandler::RegisterMessageCallback(const Type* classType, const MessageIdentifier& message, MessageCallback handler, const Type* parameterType)
{
    // A negative index means the definition's list was never indexed, so there is no slot to store
    // the handler in.
    if (message.GetIndex() < 0)
    {
        const core::string text = FormatString("The message %s is registered before the messages are indexed; the handler is ignored.", message.GetName());
        ErrorString(text.c_str());
        return;
    }
    MessageHandlerEntry* entry = classType != nullptr ? EntryForClass(classType->GetRuntimeTypeIndex()) : nullptr;
    if (entry == nullptr)
    {
        const core::string text = FormatString("A handler of the message %s is registered for a class without a runtime type index; it is ignored.", message.GetName());
        ErrorString(text.c_str());
        return;
    }
    // Both arrays grow to index + 1. Registering the same class and message again overwrites the
    // earlier handler and parameter type.
    const size_t index = size_t(message.GetIndex());
    GrowMessageHandlerEntry(*entry, index + 1);
    entry->handlers[index] = handler;
    entry->parameterTypes[index] = parameterType;
}

void MessageHandler::RegisterAllMessagesHandler(const Type* classType, MessageCallback handler, CanHandleMessageCallback filter)
{
    MessageHandlerEntry* entry = classType != nullptr ? EntryForClass(classType->GetRuntimeTypeIndex()) : nullptr;
    if (entry == nullptr)
    {
        ErrorString("An all-messages handler is registered for a class without a runtime type index; it is ignored.");
        return;
    }
    // Replaces any earlier all-messages handler, and its filter is replaced along with it.
    entry->allMessagesHandler = handler;
    entry->allMessagesFilter = filter;
}

bool MessageHandler::HasMessageCallback(const MessageHandlerEntry& entry, const MessageIdentifier& message) const
{
    const int32_t index = message.GetIndex();
    if (index >= 0 && size_t(index) < entry.handlers.size() && entry.handlers[index] != nullptr)
        return true;
    // Messages without kSendToScripts never count as handled through the all-messages handler.
    return entry.allMessagesHandler != nullptr && message.HasOption(MessageIdentifier::kSendToScripts);
}

void MessageHandler::ResolveCallbacks()
{
    // Inheritance: empty slots take the nearest ancestor's handler.
    for (size_t classIndex = 0; classIndex < m_Entries.size(); ++classIndex)
    {
        const Type* type = m_Registry != nullptr ? m_Registry->GetTypeByRuntimeIndex(uint32_t(classIndex)) : nullptr;
        if (type == nullptr)
            continue;
        MessageHandlerEntry& entry = *m_Entries[classIndex];
        // Walks the ancestors from the nearest one upwards and fills only slots that are still
        // empty, so the nearest ancestor with a handler wins. Ancestors outside the table are
        // skipped.
        for (const Type* ancestor = type->GetBaseClass(); ancestor != nullptr; ancestor = ancestor->GetBaseClass())
        {
            const uint32_t ancestorIndex = ancestor->GetRuntimeTypeIndex();
            if (ancestorIndex >= m_Entries.size())
                continue;
            const MessageHandlerEntry& inherited = *m_Entries[ancestorIndex];
            // Grows the class's arrays to the ancestor's length so that every inherited slot fits.
            const size_t count = std::max(entry.handlers.size(), inherited.handlers.size());
            GrowMessageHandlerEntry(entry, count);
            for (size_t i = 0; i < inherited.handlers.size(); ++i)
            {
                if (entry.handlers[i] == nullptr && inherited.handlers[i] != nullptr)
                {
                    entry.handlers[i] = inherited.handlers[i];
                    // The parameter type travels with the handler, so inherited handlers go
                    // through the same mismatch check below.
                    entry.parameterTypes[i] = inherited.parameterTypes[i];
                }
            }
            if (entry.allMessagesHandler == nullptr && inherited.allMessagesHandler != nullptr)
            {
                entry.allMessagesHandler = inherited.allMessagesHandler;
                entry.allMessagesFilter = inherited.allMessagesFilter;
            }
        }
    }

    // Bits are laid out class-first within each message: bit = class + classCount × message. With
    // 50 classes, class 3 and message 2 give bit 103, which is word 3, bit 7.
    m_ClassCount = int32_t(m_Entries.size());
    m_MessageCount = int32_t(m_Definitions->size());
    const size_t bitCount = size_t(m_ClassCount) * size_t(m_MessageCount);
    m_SupportedBits.resize_initialized(BitArrayWordCount(bitCount), 0u);
    BitArrayClear(m_SupportedBits.data(), bitCount);

    for (int32_t classIndex = 0; classIndex < m_ClassCount; ++classIndex)
    {
        const MessageHandlerEntry& entry = *m_Entries[classIndex];
        for (int32_t messageIndex = 0; messageIndex < m_MessageCount; ++messageIndex)
        {
            const MessageIdentifier& message = *(*m_Definitions)[messageIndex];
            if (!HasMessageCallback(entry, message))
                continue;
            // All-messages handlers and handlers registered with a null parameter type have no
            // type here, so they skip the check.
            const Type* handlerType = size_t(messageIndex) < entry.parameterTypes.size() ? entry.parameterTypes[messageIndex] : nullptr;
            if (handlerType != nullptr && handlerType != message.GetParameterType())
            {
                core::string text = FormatString("The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                    message.GetName(), int(classIndex), MessageParameterTypeName(handlerType), MessageParameterTypeName(message.GetParameterType()));
                // Keeps the report within the buffer size, cutting it to 4095 characters.
                if (text.size() >= kMessageMismatchTextCapacity)
                    text.resize(kMessageMismatchTextCapacity - 1);
                ErrorString(text.c_str());
                // A mismatching pair gets no bit, so it is never delivered or reported as handled.
                continue;
            }
            const uint32_t bit = uint32_t(classIndex) + uint32_t(m_ClassCount) * uint32_t(messageIndex);
            m_SupportedBits[bit / 32] |= 1u << (bit % 32);
        }
    }
}

void MessageHandler::HandleMessage(Mirux::Component& receiver, int32_t typeIndex, int32_t messageIndex, MessageData& data) const
{
    // The bit test also rejects indices outside the tables, which guards the m_Entries lookup
    // below.
    if (!HasMessageCallback(typeIndex, messageIndex))
        return;
    const MessageHandlerEntry& entry = *m_Entries[typeIndex];
    // A handler at the message's own index takes precedence over the all-messages handler.
    if (size_t(messageIndex) < entry.handlers.size() && entry.handlers[messageIndex] != nullptr)
        entry.handlers[messageIndex](receiver, messageIndex, data);
    else if (entry.allMessagesHandler != nullptr)
        entry.allMessagesHandler(receiver, messageIndex, data);
}

bool MessageHandler::WillHandleMessage(Mirux::Component& receiver, int32_t typeIndex, int32_t messageIndex) const
{
    if (!HasMessageCallback(typeIndex, messageIndex))
        return false;
    const MessageHandlerEntry& entry = *m_Entries[typeIndex];
    if (size_t(messageIndex) < entry.handlers.size() && entry.handlers[messageIndex] != nullptr)
        return true;
    // Without a filter this answers false, even when the bit came from an all-messages handler
    // that HandleMessage would call. The filter is asked with empty data.
    if (entry.allMessagesFilter == nullptr || !(*m_Definitions)[messageIndex]->HasOption(MessageIdentifier::kSendToScripts))
        return false;
    MessageData empty;
    return entry.allMessagesFilter(receiver, messageIndex, empty);
}

void MessageHandler::Cleanup()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        MIRUX_DELETE(m_Entries[i], kMemBaseObject);
    // The zeroed counts make every later HasMessageCallback answer false through its bounds check.
    m_Entries.clear_dealloc();
    m_SupportedBits.clear_dealloc();
    m_ClassCount = 0;
    m_MessageCount = 0;
}

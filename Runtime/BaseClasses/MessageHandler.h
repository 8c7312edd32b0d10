// The message handler tables: per class, the handler of each message it
// understands (registered in the class's initialisation), inherited by
// subclasses from the nearest ancestor, resolved once into a bitset of
// (class, message) pairs so that delivery costs one bit test per component.
//
// Start-up order: the definitions exist from static initialisation;
// Initialize indexes them after class registration; classes register
// handlers in their class initialisation; ResolveCallbacks runs once with
// graphics; delivery is valid only after it.
//
// Threading: registration, resolving and delivery on the main thread; the
// tables are read-only after resolving.
//
//   void LightLayersChanged(Mirux::Component& receiver, int32_t messageIndex, MessageData& data);
//   MessageHandler::Get().RegisterMessageCallback(TypeOf<Light>(), kOnLayersChanged, &LightLayersChanged, nullptr);
//   ...
//   MessageHandler::Get().ResolveCallbacks();
//   if (MessageHandler::Get().HasMessageCallback(typeIndex, kOnLayersChanged.GetIndex())) ...
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Containers/DynamicArray.h"

class Type;
class TypeRegistry;

namespace Mirux
{
class Component;
}

typedef void (*MessageCallback)(Mirux::Component& receiver, int32_t messageIndex, MessageData& data);
// Answers whether the receiver would handle the message (asked with empty data).
typedef bool (*CanHandleMessageCallback)(Mirux::Component& receiver, int32_t messageIndex, MessageData& data);

// One class's handlers, by message index (null where none).
struct MessageHandlerEntry
{
    MessageHandlerEntry();

    dynamic_array<MessageCallback> handlers;
    dynamic_array<const Type*> parameterTypes;
    MessageCallback allMessagesHandler;
    CanHandleMessageCallback allMessagesFilter;
};

class MessageHandler
{
public:
    MessageHandler();
    ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // The process's handler, created empty at runtime initialisation.
    static MessageHandler& Get() { return *s_Instance; }
    static MessageHandler* GetPtr() { return s_Instance; }

    // Once, after class registration, with Object as root type: indexes the
    // definitions (the process's list unless another is given).
    void Initialize(TypeRegistry& registry, const Type* rootType);
    void Initialize(TypeRegistry& registry, const Type* rootType, MessageDefinitionList& definitions);

    // A handler for one class; parameterType is the type the handler expects
    // (null for none). Refused with an error before the message is indexed
    // or for a class without runtime index.
    void RegisterMessageCallback(const Type* classType, const MessageIdentifier& message, MessageCallback handler, const Type* parameterType);
    // The handler of every message with kSendToScripts (script components).
    void RegisterAllMessagesHandler(const Type* classType, MessageCallback handler, CanHandleMessageCallback filter);

    // Once, after all registrations: inheritance, then the supported bitset.
    void ResolveCallbacks();
    // Frees the tables (shut-down).
    void Cleanup();

    // A handler at the message's index, or an all-messages handler and
    // kSendToScripts: what the bitset is built from.
    bool HasMessageCallback(const MessageHandlerEntry& entry, const MessageIdentifier& message) const;
    // The resolved bit; false for an index outside the tables.
    bool HasMessageCallback(int32_t typeIndex, int32_t messageIndex) const
    {
        if (uint32_t(typeIndex) >= uint32_t(m_ClassCount) || uint32_t(messageIndex) >= uint32_t(m_MessageCount))
            return false;
        const uint32_t bit = uint32_t(typeIndex) + uint32_t(m_ClassCount) * uint32_t(messageIndex);
        return (m_SupportedBits[bit / 32] & (1u << (bit % 32))) != 0;
    }
    // Calls the class's handler for the message (or its all-messages handler)
    // when the bit is set.
    void HandleMessage(Mirux::Component& receiver, int32_t typeIndex, int32_t messageIndex, MessageData& data) const;
    // The bit is set and the class has a handler at the index, or its
    // all-messages filter (asked only for kSendToScripts) answers true.
    bool WillHandleMessage(Mirux::Component& receiver, int32_t typeIndex, int32_t messageIndex) const;

    // Null outside the definitions.
    const MessageIdentifier* GetMessageForIndex(int32_t index) const
    {
        return uint32_t(index) < uint32_t(m_Definitions->size()) ? (*m_Definitions)[index] : nullptr;
    }
    const MessageDefinitionList& GetMessageDefinitions() const { return *m_Definitions; }
    int32_t GetMessageCount() const { return m_MessageCount; }
    int32_t GetClassCount() const { return m_ClassCount; }
    // The definitions with kHasSupportedMessageBit; they hold indices 0 to count - 1.
    int32_t GetMaskMessageCount() const { return m_MaskMessageCount; }

    static void CreateInstance();
    static void DestroyInstance();

private:
    MessageHandlerEntry* EntryForClass(uint32_t classIndex);
    void EnsureEntryCount(uint32_t count);

    TypeRegistry* m_Registry;
    const Type* m_RootType;
    MessageDefinitionList* m_Definitions;
    dynamic_array<uint32_t> m_SupportedBits;
    int32_t m_ClassCount;
    int32_t m_MessageCount;
    int32_t m_MaskMessageCount;
    dynamic_array<MessageHandlerEntry*> m_Entries;

    static MessageHandler* s_Instance;
};

// Message definitions: a named engine event with the type of its argument
// and its options, defined once as a static record by the class that owns
// it. Every definition joins the process's list when it is constructed;
// MessageHandler::Initialize checks and indexes the list once at engine
// start. MessageData carries the argument to the handlers.
//
// Threading: definitions are constructed during static initialisation and
// indexed on the main thread at start-up; afterwards they are read-only.
// Limits: at most 32 definitions may carry kHasSupportedMessageBit (one bit
// each in the 32-bit supported-message masks); further ones lose the option
// with an error.
//
//   MessageIdentifier kOnLayersChanged("OnLayersChanged");
//   MessageIdentifier kOnDidAddComponent("OnDidAddComponent", MessageIdentifier::kNoOptions, TypeOf<Mirux::Component>());
//
//   MessageData data;
//   data.SetData(component, TypeOf<Mirux::Component>());
//   gameObject.SendMessageAny(kOnDidAddComponent, data);
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Containers/DynamicArray.h"

class MessageIdentifier;
class Type;

typedef dynamic_array<MessageIdentifier*> MessageDefinitionList;

class MessageIdentifier
{
public:
    enum Options : int32_t
    {
        kNoOptions = 0,
        // Script components may receive it.
        kSendToScripts = 1,
        // Script components receive it only while enabled.
        kDontSendToDisabled = 4,
        // The message owns a bit of the supported-message masks.
        kHasSupportedMessageBit = 8,
    };

    // Joins the process's definition list.
    MessageIdentifier(const char* name, int32_t options = kNoOptions, const Type* parameterType = nullptr, const char* scriptParameterName = nullptr);
    // Joins `definitions` instead (a list indexed on its own).
    MessageIdentifier(MessageDefinitionList& definitions, const char* name, int32_t options = kNoOptions, const Type* parameterType = nullptr, const char* scriptParameterName = nullptr);
    MessageIdentifier(const MessageIdentifier&) = delete;
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;

    const char* GetName() const { return m_Name; }
    // The script-side type the argument reaches scripts in, or null.
    const char* GetScriptParameterName() const { return m_ScriptParameterName; }
    // -1 until indexed.
    int32_t GetIndex() const { return m_Index; }
    const Type* GetParameterType() const { return m_ParameterType; }
    int32_t GetOptions() const { return m_Options; }
    bool HasOption(int32_t option) const { return (m_Options & option) != 0; }

    // Logs conflicting definitions of one name, sorts the list (definitions
    // with a supported-message bit first, each group by name in byte order),
    // numbers it and answers how many own a mask bit.
    static int32_t IndexDefinitions(MessageDefinitionList& definitions);

    // The process's list; created by the first definition.
    static MessageDefinitionList& GetDefinitions();

private:
    const char* m_Name;
    const char* m_ScriptParameterName;
    int32_t m_Index;
    const Type* m_ParameterType;
    int32_t m_Options;
};

// The argument handed to message handlers: its type record (null without an
// argument), one 8-byte value cell and a second pointer cell some senders fill.
class MessageData
{
public:
    MessageData() : m_Type(nullptr), m_Value(0), m_Extra(nullptr) {}

    // An object pointer, or an int, float or bool, as `type` says.
    template<class T>
    void SetData(T value, const Type* type)
    {
        static_assert(sizeof(T) <= sizeof(m_Value) && std::is_trivially_copyable<T>::value, "a message argument fits one 8-byte cell");
        m_Value = 0;
        std::memcpy(&m_Value, &value, sizeof(T));
        m_Type = type;
    }
    template<class T>
    T GetData() const
    {
        static_assert(sizeof(T) <= sizeof(m_Value) && std::is_trivially_copyable<T>::value, "a message argument fits one 8-byte cell");
        T value;
        std::memcpy(&value, &m_Value, sizeof(T));
        return value;
    }
    const Type* GetType() const { return m_Type; }

    void SetExtra(void* extra) { m_Extra = extra; }
    void* GetExtra() const { return m_Extra; }

private:
    const Type* m_Type;
    uint64_t m_Value;
    void* m_Extra;
};

// The messages the game objects send themselves.
extern MessageIdentifier kOnLayersChanged;
extern MessageIdentifier kOnCullSceneChanged;
// The argument is the component (Mirux::Component).
extern MessageIdentifier kOnDidAddComponent;
extern MessageIdentifier kOnDidRemoveComponent;

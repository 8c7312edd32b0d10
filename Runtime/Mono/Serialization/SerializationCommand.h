// Script field serialization without reflection at transfer time. Every
// script class gets, per transfer kind, a flat list of commands, one per
// serialized field (plus the serialization-callback commands); a transfer
// runs that list over one instance. What a command does for a field type is
// looked up once, when the list is built, in the command table of its kind.
//
// This header holds the records every kind shares: the type entries of a
// table, the command itself, and what a running command is given (the
// container it works on, the cursor over its list, the kind's transfer
// object).
//
// Threading: lists are built on the main or the loading thread and are
// read-only once published; a run uses only the thread that started it.
// Limits: nine command lists per class; nesting deeper than eight levels of
// classes, arrays or lists is cut with one warning per class.
//
//   const SerializationCommandList* list = GetScriptCacheSerializationCommands(cache, kSerializationKeyStreamRead, depthReported);
//   RunSerializationCommands(list->commands.begin(), list->commands.end(), &reader, root);
#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

struct SerializationCommand;
struct SerializationCommandContext;

typedef void (*SerializationCommandFunction)(const SerializationCommand& command, SerializationCommandContext& context);

// Transfer kinds, the low byte of a command-list key.
enum SerializationTransferKind
{
    kSerializationKindStreamRead = 1,
    kSerializationKindStreamReadSwapped = 2,
    kSerializationKindStreamWrite = 3,
    kSerializationKindSafeRead = 5,
    kSerializationKindTypeTree = 6,
    kSerializationKindRemapPPtr = 7,
    kSerializationKindJSONWrite = 8,
    kSerializationKindJSONRead = 9,
};

// The high byte: a field gets a command only when it may hold object
// references (or is a nested class or array whose own list is not empty).
enum
{
    kSerializationReferencesOnly = 0x100,
    kSerializationKeyRemapPPtr = kSerializationKindRemapPPtr | kSerializationReferencesOnly,
};

// Meta flags the tables and the builder set on commands.
enum
{
    kSerializationMetaAlignBytes = 0x4000,
    kSerializationMetaBoolean = 0x100,
    kSerializationMetaChar = 0x2000000,
    kSerializationMetaFixedBuffer = 0x8000000,
};

struct SerializationTypeEntry
{
    ScriptingClass* klass = nullptr;
    SerializationCommandFunction transfer = nullptr;
    // An array or List of this type; null: such fields get no command.
    SerializationCommandFunction transferArray = nullptr;
    // Only the twelve primitive types have one.
    SerializationCommandFunction transferFixedBuffer = nullptr;
    uint32_t metaFlags = 0;
    uint8_t mayHoldReferences = 0;
};

struct SerializationCommand
{
    SerializationCommandFunction execute = nullptr;
    ScriptingField* field = nullptr;
    const char* name = nullptr;
    const char* className = nullptr;
    ScriptingClass* klass = nullptr;
    int32_t typeCode = 0;
    // As the runtime reports it: the object header is included, also for
    // fields of structs.
    int32_t offset = 0;
    uint32_t metaFlags = 0;
    // The element class for arrays and Lists, else the field's class.
    ScriptingClass* elementClass = nullptr;
    int32_t elementTypeCode = 0;
    const char* elementClassName = nullptr;
    SerializationCommandFunction elementTransfer = nullptr;
    // Nested classes and arrays of them: how many of the following commands
    // belong to this one.
    int32_t subCommandCount = 0;
    uint8_t isValueType = 0;
    ScriptingMethod* method = nullptr;
    uint8_t isBeforeSerialize = 0;
    uint8_t isAfterDeserialize = 0;
};

// The container a command works on: a script object, or data embedded in
// one (a struct inside an object or an array element).
struct SerializationInstance
{
    uint8_t isObject = 1;
    void* instance = nullptr;
    ScriptingClass* klass = nullptr;
    // -1 for objects; for embedded data, what is added to a field's offset
    // before the object header it does not have is taken off.
    int32_t offsetAdjust = -1;

    uint8_t* FieldAddress(int32_t offset) const
    {
        uint8_t* base = static_cast<uint8_t*>(instance);
        return isObject ? base + offset : base + offset + offsetAdjust - kScriptingObjectHeaderSize;
    }
};

struct SerializationCommandCursor
{
    const SerializationCommand* begin = nullptr;
    // The command after the one running.
    const SerializationCommand* next = nullptr;
    const SerializationCommand* end = nullptr;
    int32_t remaining = 0;
    int32_t total = 0;
};

// A script array and how many of its elements count (a List's count);
// count all ones: no array.
struct ScriptingArrayRef
{
    ScriptingArray* array = nullptr;
    uint32_t count = 0xffffffffu;

    bool IsNull() const { return array == nullptr; }
};

struct SerializationCommandContext
{
    SerializationInstance instance;
    SerializationCommandCursor* cursor = nullptr;
    // The kind's transfer object: the stream reader, writer, remapper,
    // type-tree builder or checked reader.
    void* transfer = nullptr;
    // Element functions only.
    ScriptingArrayRef* arrayRef = nullptr;

    template<class T>
    T& Transfer() const { return *static_cast<T*>(transfer); }
};

// Building the command lists of a script class: which fields are serialized
// (IsFieldSerializable), which nested classes are transferred by value
// (IsClassSerializable), the commands of each accepted field, and the per-class
// set of lists the script cache holds, built once and published by a
// compare-and-swap.
//
// Threading: a set may be built on the main and the loading thread at once;
// the first to publish wins and the other frees its copy. The depth warning
// ties itself to a script asset only on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/Serialization/SerializationCommand.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

class MonoScriptCache;
struct CoreModuleScriptingClasses;
struct SerializationCommandTable;

// The keys of the built-in lists, in the order a set holds them.
enum
{
    kSerializationKeyStreamRead = kSerializationKindStreamRead,
    kSerializationKeyStreamWrite = kSerializationKindStreamWrite,
    kSerializationKeyTypeTree = kSerializationKindTypeTree,
    kSerializationKeySafeRead = kSerializationKindSafeRead,
    kSerializationMaxCommandLists = 9,
    // Classes, arrays and Lists nested this deep get no command.
    kSerializationMaxDepth = 8,
};

// The names a checked-read list's fields were saved under before a rename
// (their FormerlySerializedAs marks), keyed as the reader keys its lookups:
// by the name of the class each field is read into (the script class for
// its own fields, the field's class for a nested object or array element)
// and the field's current name. The registry points into `texts`.
struct SerializationFormerNames
{
    void Add(const char* containerName, const core::string& formerName, const char* currentName);

    RenamedFieldRegistry renames;
    std::deque<core::string> texts;
};

struct SerializationCommandList
{
    SerializationCommandList() : commands(kMemDynamicArray), depthReported(0) {}

    dynamic_array<SerializationCommand> commands;
    // Set once the depth warning was logged for this list or one built before
    // it in the same set.
    uint8_t depthReported;
    // Checked-read lists only, and only when a field carries a former name.
    std::unique_ptr<SerializationFormerNames> formerNames;
};

struct SerializationCommandSet
{
    struct Slot
    {
        uint16_t key;
        SerializationCommandList* list;
    };

    SerializationCommandSet() : count(0) {}
    ~SerializationCommandSet();

    // The list under exactly this key, or null.
    const SerializationCommandList* Find(uint16_t key) const;

    Slot slots[kSerializationMaxCommandLists] = {};
    int count;
};

// A candidate field while a list is built.
struct SerializationFieldInfo
{
    ScriptingField* field = nullptr;
    ScriptingClass* klass = nullptr;
    ScriptingType* type = nullptr;
    int32_t typeCode = 0;
    uint32_t fieldFlags = 0;
    const char* name = nullptr;
    uint16_t key = 0;
    uint32_t metaFlags = 0;
    int depth = 0;
    const CoreModuleScriptingClasses* coreClasses = nullptr;
    const SerializationFieldInfo* parent = nullptr;
    ScriptingClass* elementClass = nullptr;
    int32_t elementTypeCode = 0;
};

struct SerializationCommandBuilder
{
    ScriptingClass* klassWalked = nullptr;
    ScriptingClass* klassOfList = nullptr;
    const CoreModuleScriptingClasses* coreClasses = nullptr;
    int depth = 0;
    uint16_t key = 0;
    const SerializationCommandTable* table = nullptr;
    // The class the walked fields are read into (a base walk keeps the
    // derived class's), and where their former names go; null: not kept.
    ScriptingClass* klassOfContainer = nullptr;
    std::unique_ptr<SerializationFormerNames>* formerNames = nullptr;
};

// Appends the commands of the builder's class walked (base classes first,
// serialization callbacks around them unless this is a base walk).
void BuildSerializationCommandsForClass(const SerializationCommandBuilder& builder, SerializationCommandList& list, bool baseWalk,
    const SerializationFieldInfo* parent);

// A top-level builder of the class's list for the key, over `list` (which
// keeps the former names of a checked-read list).
SerializationCommandBuilder MakeTopLevelSerializationCommandBuilder(uint16_t key, ScriptingClass* klass, SerializationCommandList& list);

// Builds the list of one key into the set's next slot. False when the set is
// full (an error is logged) or no table is registered for the key's kind.
bool BuildSerializationCommandsForKey(uint16_t key, ScriptingClass* klass, SerializationCommandSet& set, uint8_t& depthReported);

// Fills the field info; answers IsFieldSerializable's verdict.
bool MakeSerializationFieldInfo(SerializationFieldInfo& info, const SerializationFieldInfo* parent, ScriptingField* field,
    const SerializationCommandBuilder& builder, SerializationCommandList& list);
bool IsFieldSerializable(SerializationCommandList& list, ScriptingClass* klassWalked, int depth, SerializationFieldInfo& info,
    const CoreModuleScriptingClasses& coreClasses);
void BuildSerializationCommandForField(const SerializationCommandBuilder& builder, const SerializationFieldInfo& info, SerializationCommandList& list);
// The entry for a field type: enums map to their underlying type (64-bit ones
// are refused with an error); engine objects without an entry of their own
// get the object entry.
const SerializationTypeEntry* FindSerializationCommandForType(const SerializationCommandTable& table, ScriptingClass* klass,
    ScriptingField* field, const CoreModuleScriptingClasses& coreClasses);
// May a class or struct be nested by value.
bool IsClassSerializable(ScriptingClass* klass);

// The cache's list for the key, building its class's whole set on first use;
// null for a null cache or a key the set has no list for.
const SerializationCommandList* GetScriptCacheSerializationCommands(MonoScriptCache* cache, uint16_t key, uint8_t& depthReported);
// Builds the lists of keys 1, 3, 6, 0x107 and 5, then runs the extra builders.
SerializationCommandSet* BuildSerializationCommandSet(ScriptingClass* klass, uint8_t& depthReported);
void DestroySerializationCommandSet(SerializationCommandSet* set);

// "Namespace::Class.field", or "Class.field" without a namespace.
core::string SerializationFieldDisplayName(ScriptingField* field);

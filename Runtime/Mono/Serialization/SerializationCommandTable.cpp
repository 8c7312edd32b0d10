/*
 * Keeps one command table per transfer kind and a process-wide list of extra command-set builders.
 * BuildSerializationCommandTables makes a table for each kind in kBuiltKinds, clears it, fills it
 * with that kind's build function and registers it. GetSerializationCommandTable later maps a
 * command-list key to its table by the key's low byte. Builders are added and removed by pointer
 * and run in registration order on a class's command set.
 */
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/Serialization/ScriptFieldRemap.h"
#include "Runtime/Mono/Serialization/ScriptFieldSafeRead.h"
#include "Runtime/Mono/Serialization/ScriptFieldStreamRead.h"
#include "Runtime/Mono/Serialization/ScriptFieldStreamWrite.h"
#include "Runtime/Mono/Serialization/ScriptFieldTypeTree.h"

namespace
{
// The kinds are built in this order. Each has a case in FillTable and must be below kMaxKind,
// because it indexes s_BuiltTables.
const int kBuiltKinds[] = {
    kSerializationKindStreamRead,
    kSerializationKindStreamReadSwapped,
    kSerializationKindStreamWrite,
    kSerializationKindTypeTree,
    kSerializationKindRemapPPtr,
    kSerializationKindSafeRead,
};
const int kMaxKind = 16;

// A function-local static, constructed on the first call from whichever function comes first.
// Kinds never registered hold null.
dynamic_array<SerializationCommandTable*>& Registry()
{
    static dynamic_array<SerializationCommandTable*> registry(kMemDynamicArray);
    return registry;
}

dynamic_array<SerializationCommandSetBuilder>*& Builders()
{
    static dynamic_array<SerializationCommandSetBuilder>* builders = nullptr;
    return builders;
}

// A kind without a case keeps the table as Clear left it: no entries and null commands.
void FillTable(int kind, SerializationCommandTable& table)
{
    switch (kind)
    {
        case kSerializationKindStreamRead: BuildCommandTableStreamRead(table); break;
        case kSerializationKindStreamReadSwapped: BuildCommandTableStreamReadSwapped(table); break;
        case kSerializationKindStreamWrite: BuildCommandTableStreamWrite(table); break;
        case kSerializationKindTypeTree: BuildCommandTableTypeTree(table); break;
        case kSerializationKindSafeRead: BuildCommandTableSafeRead(table); break;
        case kSerializationKindRemapPPtr: BuildCommandTableRemapPPtr(table); break;
        default: break;
    }
}

SerializationCommandTable* s_BuiltTables[kMaxKind] = {};
}

SerializationCommandTable::SerializationCommandTable()
    : entries(kMemSerialization)
    , callbackCommand(nullptr)
    , arrayCommand(nullptr)
{
}

// Resetting the two fixed entries as well as the list lets a table be filled again in place
// without keeping anything from the last build.
void SerializationCommandTable::Clear()
{
    entries.clear_dealloc();
    callbackCommand = nullptr;
    arrayCommand = nullptr;
    nestedEntry = SerializationTypeEntry();
    objectEntry = SerializationTypeEntry();
}

void SerializationCommandTable::Append(const SerializationTypeEntry& entry)
{
    entries.push_back(entry);
}

// Linear scan in append order that compares class pointers, so only this exact class matches and a
// derived class does not find its base class's entry.
const SerializationTypeEntry* SerializationCommandTable::FindExact(ScriptingClass* klass) const
{
    for (const SerializationTypeEntry& entry : entries)
    {
        if (entry.klass == klass)
            return &entry;
    }
    return nullptr;
}

void RegisterSerializationCommandTable(int kind, SerializationCommandTable* table)
{
    // Kinds outside 0 to 255 are dropped without notice, which matches the one-byte range
    // GetSerializationCommandTable reads.
    if (kind < 0 || kind > 0xff)
        return;
    dynamic_array<SerializationCommandTable*>& registry = Registry();
    if (registry.size() < size_t(kind) + 1)
        registry.resize_initialized(size_t(kind) + 1, nullptr);
    registry[kind] = table;
}

SerializationCommandTable* GetSerializationCommandTable(uint16_t key)
{
    // Only the low byte picks the table; for example, keys 0x0107 and 0x0207 both look up kind 7.
    const size_t kind = key & 0xff;
    dynamic_array<SerializationCommandTable*>& registry = Registry();
    return kind < registry.size() ? registry[kind] : nullptr;
}

void RegisterSerializationCommandBuilder(SerializationCommandSetBuilder builder)
{
    dynamic_array<SerializationCommandSetBuilder>*& builders = Builders();
    if (builders == nullptr)
        builders = MIRUX_NEW(dynamic_array<SerializationCommandSetBuilder>, kMemSerialization)(kMemSerialization);
    // A builder already in the list is ignored, so it runs at most once per call of
    // RunSerializationCommandBuilders.
    if (std::find(builders->begin(), builders->end(), builder) == builders->end())
        builders->push_back(builder);
}

void UnregisterSerializationCommandBuilder(SerializationCommandSetBuilder builder)
{
    dynamic_array<SerializationCommandSetBuilder>* builders = Builders();
    if (builders == nullptr)
        return;
    SerializationCommandSetBuilder* found = std::find(builders->begin(), builders->end(), builder);
    if (found != builders->end())
        builders->erase(found);
}

void RunSerializationCommandBuilders(ScriptingClass* klass, SerializationCommandSet& set, uint8_t& depthReported)
{
    dynamic_array<SerializationCommandSetBuilder>* builders = Builders();
    if (builders == nullptr)
        return;
    // Every builder gets the same set and depth byte, in registration order, so a later builder
    // sees what earlier ones added.
    for (SerializationCommandSetBuilder builder : *builders)
        builder(klass, set, depthReported);
}

void BuildSerializationCommandTables()
{
    for (int kind : kBuiltKinds)
    {
        // The first build allocates each table with 16-byte alignment and constructs it in place.
        // Later builds reuse that pointer, so a table fetched earlier is the same object after a
        // rebuild.
        SerializationCommandTable* table = s_BuiltTables[kind];
        if (table == nullptr)
        {
            void* memory = MallocWithLabel(sizeof(SerializationCommandTable), 16, kMemSerialization, kAllocateOptionNone, __FILE__, __LINE__);
            table = new (memory) SerializationCommandTable();
            s_BuiltTables[kind] = table;
        }
        table->Clear();
        FillTable(kind, *table);
        RegisterSerializationCommandTable(kind, table);
    }
}

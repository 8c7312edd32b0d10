// The command table of one transfer kind (what a command does for each field
// type) and the registry of tables by kind, with the extra list builders
// other modules add (the JSON module's kinds 8 and 9).
//
// Threading: tables and builders are registered while the script manager
// loads and only read afterwards. The built tables live for the process; a
// later load fills them again in place.
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/Serialization/SerializationCommand.h"

struct SerializationCommandSet;

struct SerializationCommandTable
{
    SerializationCommandTable();

    // Frees the entries and resets every function.
    void Clear();
    // Copies one entry; capacity doubles (1 when empty).
    void Append(const SerializationTypeEntry& entry);
    // The first entry of exactly this class, or null.
    const SerializationTypeEntry* FindExact(ScriptingClass* klass) const;

    dynamic_array<SerializationTypeEntry> entries;
    SerializationCommandFunction callbackCommand;
    // Presents an array or List field to the element type's transferArray.
    SerializationCommandFunction arrayCommand;
    // No class: runs a nested class's or struct's commands on the nested
    // instance (transfer) or on every element (transferArray).
    SerializationTypeEntry nestedEntry;
    // The engine object base class: one reference or an array of them.
    SerializationTypeEntry objectEntry;
};

// (class, set, depth-reported byte), called after the built-in lists are built.
typedef void (*SerializationCommandSetBuilder)(ScriptingClass* klass, SerializationCommandSet& set, uint8_t& depthReported);

// A later registration for the same kind replaces the earlier table (which
// stays the caller's to free).
void RegisterSerializationCommandTable(int kind, SerializationCommandTable* table);
// The table of the key's kind (its low byte), or null when none is registered.
SerializationCommandTable* GetSerializationCommandTable(uint16_t key);

// Each builder at most once; the set is made on first use.
void RegisterSerializationCommandBuilder(SerializationCommandSetBuilder builder);
void UnregisterSerializationCommandBuilder(SerializationCommandSetBuilder builder);
void RunSerializationCommandBuilders(ScriptingClass* klass, SerializationCommandSet& set, uint8_t& depthReported);

// Builds and registers the tables of kinds 1, 2, 3, 6, 7 and 5, in that
// order, replacing tables built before. Run when the script manager loads.
// A kind whose functions are not built yet gets an empty table (its fields
// get no commands).
void BuildSerializationCommandTables();

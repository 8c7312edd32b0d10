// The table of the engine's own resources (shaders, the default font, the
// primitive meshes, the GUI skin and its images, script assets, ...): every
// object of the built-in resources file with its class, its local identifier
// in that file and the instance identifier the persistent manager gave it,
// so that the built-in resource manager can load one on demand by class and
// name.
//
// Registration fills the table once, then sorts it by name (byte-wise) and,
// for equal names, by class number; a lookup needs the exact name and the
// exact class ("Arial.ttf" is a Font, a Material and a Texture2D, three
// entries; a base class finds nothing). A class that is not part of the
// build leaves its entries without a class.
//
// Threading: main thread only (registered during the start with graphics,
// read by the resource manager).
//
//   BuiltinResourceTable table;
//   table.RegisterBuiltinResources();
//   const BuiltinResourceEntry* font = table.FindEntry("Arial.ttf", TypeOf<Font>());
//   if (font != nullptr) ... load font->instanceID
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"

class Type;
class TypeRegistry;

struct BuiltinResourceEntry
{
    // The fixed text of the table; never copied.
    const char* name;
    // Null when the class is not part of the build.
    const Type* type;
    int64_t localIdentifier;
    int32_t instanceID;
};

// Name (byte-wise), then class: no class before a class, then ascending
// class numbers.
bool BuiltinResourceEntryLess(const BuiltinResourceEntry& a, const BuiltinResourceEntry& b);

// "Library/mirux default resources"
const char* GetDefaultResourcesPath();

class BuiltinResourceTable
{
public:
    explicit BuiltinResourceTable(MemLabelIdentifier label = kMemResource);

    // Fills and sorts the table; a table already registered is left as it is.
    // Classes are found by name in `registry`; identifiers come from the
    // installed persistent manager (0 while none is installed).
    void RegisterBuiltinResources();
    void RegisterBuiltinResources(const TypeRegistry& registry);

    // The entry of exactly this name and class, or null.
    const BuiltinResourceEntry* FindEntry(const char* name, const Type* type) const;

    // Empties the table and marks it unregistered.
    void Clear();

    bool IsRegistered() const { return m_Registered; }
    const core::string& GetResourceFilePath() const { return m_ResourceFilePath; }
    const dynamic_array<BuiltinResourceEntry>& GetEntries() const { return m_Entries; }

private:
    core::string m_ResourceFilePath;
    dynamic_array<BuiltinResourceEntry> m_Entries;
    bool m_Registered;
};

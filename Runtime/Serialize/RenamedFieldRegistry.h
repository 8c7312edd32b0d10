// Former field names: when a class renames a serialized field it registers
// the old name, and the type-tree-checked read then finds data stored under
// that name (in its restarted search only, so fields in stored order cost
// nothing extra). Keys are (type name, current field name), compared as text;
// each holds the set of former names.
//
// Classes register their renames in their class initialiser:
//   RegisterRenamedField("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
//
// The registry does not own its strings: pass texts that outlive it
// (literals, or names kept by the type registry).
//
// Threading: filled at start-up on the main thread, read by any loading
// thread afterwards without a lock. A reader may also carry a registry of
// its own for one read (SafeTypeTreeReader::SetPerReadRenames).
#pragma once

#include <map>
#include <utility>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/TextPairKey.h"

class RenamedFieldRegistry
{
public:
    typedef dynamic_array<const char*> FormerNames;

    // The process registry (a run-time static); null before start-up.
    static RenamedFieldRegistry* Get();

    // Adds formerName to the set of (typeName, currentName); once.
    void RegisterRenamedField(const char* typeName, const char* formerName, const char* currentName);
    // The former names of (typeName, currentName), or null.
    const FormerNames* FindFormerNames(const char* typeName, const char* currentName) const;
    // The set holds the name (text compare); false for a null set.
    static bool Contains(const FormerNames* names, const char* name);

    // Run-time initialisation and clean-up of the process registry.
    static void CreateInstance(void*);
    static void DestroyInstance(void*);

private:
    typedef TextPairKey Key;
    typedef std::map<Key, FormerNames, TextPairKeyLess, stl_allocator<std::pair<const Key, FormerNames>, kMemSerialization> > RenameMap;

    RenameMap m_Renames;
};

// Registers into the process registry; ignored (with an error) before it exists.
void RegisterRenamedField(const char* typeName, const char* formerName, const char* currentName);

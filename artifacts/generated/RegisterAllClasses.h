// The generated class list: RegisterAllClasses registers the non-object
// pseudo types, then every engine class with the class registry, in the
// engine's fixed order. `Object` itself is registered earlier, at runtime
// initialisation. The full list of (name, ClassID, base, flags) is kept as
// data, each entry with its class's registration function; a class whose
// room does not exist yet has none and is skipped until its room lands.
//
// Threading: main thread, once per process, before TypeRegistry::InitializeAllTypes.
//
//   RegisterAllClasses();
//   TypeRegistry::Get().InitializeAllTypes();
#pragma once

#include <cstddef>
#include <cstdint>

class TypeRegistry;

struct GeneratedClassEntry
{
    const char* name;       // with its namespace, as in "Mirux::Component"
    int32_t classID;
    const char* baseName;   // with its namespace
    uint32_t flags;         // TypeFlags
    // The class's own registration (X::RegisterClass), null while its class
    // does not exist in this build.
    void (*registerClass)(TypeRegistry& registry);
};

// Registers on the process registry (TypeRegistry::Get()).
void RegisterAllClasses();
void RegisterAllClasses(TypeRegistry& registry);

// The class list in registration order: 102 entries, Object not among them.
const GeneratedClassEntry* GetGeneratedClassTable();
size_t GetGeneratedClassCount();

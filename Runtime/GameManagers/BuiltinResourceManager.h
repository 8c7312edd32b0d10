// The built-in resource manager: the engine's own resources (shaders, the
// default font, primitive meshes, the GUI skin, ...) by class and name, from
// the table of the default-resources file (BuiltinResourceTable.h). An
// object is loaded on first request and must be of the class asked for or a
// subclass of it; the table itself needs the exact class.
//
// Until the table is registered every name but "Soft.psd" gives null
// without a message. A resource missing from the table, or whose object is
// missing or of another class, logs "The resource <name> could not be loaded
// from the resource file!" and gives null.
//
// Threading: main thread only; loads go through the persistent manager. The
// one manager exists from runtime initialisation to runtime clean-up.
//
//   BuiltinResourceManager& builtins = GetBuiltinResourceManager();
//   builtins.RegisterBuiltinResources();                // engine start with graphics
//   Object* font = builtins.GetResource(TypeOf<Font>(), "Arial.ttf");
//   ...
//   builtins.DestroyAllResources();                     // engine clean-up
#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/GameManagers/BuiltinResourceTable.h"
#include "Runtime/GameManagers/ResourceManager.h"

class Object;
class Type;
class TypeRegistry;

class BuiltinResourceManager
{
public:
    BuiltinResourceManager();

    // Fills the table once (classes by name in the registry given, or the
    // process registry).
    void RegisterBuiltinResources();
    void RegisterBuiltinResources(const TypeRegistry& registry);

    // The loaded resource of this name whose class is `type` or derives
    // from it, or null.
    Object* GetResource(const Type* type, const core::string& name);

    // Destroys every resource object that is loaded, then empties the table.
    void DestroyAllResources();

    const BuiltinResourceTable& GetTable() const { return m_Table; }

private:
    BuiltinResourceTable m_Table;
};

// The one manager; present between runtime initialisation and clean-up.
BuiltinResourceManager& GetBuiltinResourceManager();

// "MiruxEngine.Resources::GetBuiltinResource": a null `type` raises the
// null-reference exception "(null)", an empty path the argument exception
// "Invalid path"; otherwise GetResource of the built-in manager (null when
// nothing fits, without an exception).
ResourcesCallResult ResourcesGetBuiltinResource(const Type* type, const core::string& path);

// Script wrappers of engine objects and the object-level services the script
// API needs: binding a wrapper to its native object, finding or making the
// wrapper of an object, mapping script classes to engine types, finding all
// objects of a type, component queries, adding components by type, creating
// game objects and destroying objects from scripts.
//
// A wrapper is a script object of a class derived from MiruxEngine.Object
// whose only field after the header is the native object's address; the
// engine clears it when the object drops its wrapper.
//
// Script components (MonoBehaviour) make their script instances themselves:
// their wrapper is that instance, and queries match them by script class.
//
// Threading: binding holds the object-creation lock, so two threads that
// make a wrapper for one object end with one wrapper; everything else runs
// on the main thread.
//
//   ScriptingObject* wrapper = ScriptingWrapperFor(gameObject);
//   Object* native = static_cast<Object*>(ScriptingWrapperGetCachedPtr(wrapper));
#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class GameObject;
class Object;
class Type;

inline void* ScriptingWrapperGetCachedPtr(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize) : nullptr;
}

inline void ScriptingWrapperSetCachedPtr(ScriptingObject* wrapper, void* native)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize) = native;
}

// The wrapper bound afterwards: the object's live wrapper when it has one
// (the new one stays unbound), else the new one.
ScriptingObject* ScriptingBindWrapper(ScriptingObject* wrapper, Object* object);
ScriptingObject* ScriptingWrapperFor(Object* object);
ScriptingObject* ScriptingWrapperForInstanceID(int32_t instanceID);
int32_t ScriptingWrapperGetInstanceID(ScriptingObject* wrapper);
inline ScriptingObject* ScriptingNullObjectForClass(ScriptingClass*) { return nullptr; }
GameObject* InstanceIDToGameObject(int32_t instanceID);
// The object's live wrapper, or null; never makes one.
ScriptingObject* ScriptingGetLiveWrapper(const Object& object);

ScriptingObject* ScriptingCreateWrapperForObject(ScriptingClass* klass, Object* object);
ScriptingObject* ScriptingCreateWrapperAndConstruct(ScriptingClass* klass, Object* object, ScriptingObject** exception);

// MiruxEngine classes map to the engine type of the same name, script
// components to MonoBehaviour, other script classes to their nearest engine base.
const Type* ScriptingClassToNativeType(ScriptingClass* klass);

enum FindObjectsMode
{
    kFindSceneObjects = 1,
    kFindAllLoadedObjects = 2,
};
// A managed array of the searched class, or null with an error logged.
ScriptingArray* FindAllObjectsOfType(ScriptingObject* systemType, int mode);

// What a GetComponent-style call asks for.
struct ScriptingComponentQueryRecord
{
    GameObject* gameObject;
    ScriptingObject* systemType;
    ScriptingObject* resultList;
    bool recursive;
    bool single;
    bool includeInactive;
    int32_t reverse;
    bool typedResult;
    bool unused0;
    bool unused1;
};

// Single: the first match's wrapper or null; else a new array, or (with a
// result list) null with the list filled. A null type raises
// ArgumentException "Type cannot be null.".
ScriptingObject* ScriptingComponentQuery(const ScriptingComponentQueryRecord& query);
ScriptingObject* ScriptingGetComponentFast(GameObject& gameObject, ScriptingObject* systemType);
ScriptingObject* GetComponentByName(GameObject& gameObject, const char* name);
ScriptingObject* AddComponentWithType(GameObject& gameObject, ScriptingObject* systemType);

// "New Game Object" for a null name; created with a Transform.
GameObject* CreateGameObjectForScript(const char* name);

namespace ScriptableObject
{
    // The script instance of a new scriptable object, or null.
    ScriptingObject* CreateInstanceFromType(ScriptingObject* systemType, bool awake);
    void InternalCreate(ScriptingObject* scriptObject);
}

void ScriptingDestroyObject(int32_t instanceID, float delaySeconds);
void ScriptingDestroyObjectImmediate(Object* object, bool allowAssets);

// Offsets of the core library's List<T> fields, found by name once.
struct ScriptingListLayout
{
    int32_t items;
    int32_t size;
    int32_t version;
};
const ScriptingListLayout& GetScriptingListLayout();

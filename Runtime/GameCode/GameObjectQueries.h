// Small queries over game objects for the script API and engine subsystems:
// game objects by tag and the main camera, components up and down a
// hierarchy, script tag names, hierarchy paths and object texts for messages.
//
// The tag searches walk the list of active tagged game objects
// (GetActiveGameObjectLists), so only objects active in the hierarchy are
// found. Component searches take the class or any class derived from it.
// Hierarchy walks keep their own stack: depth is bounded by memory only.
//
// Threading: main thread only.
//
//   GameObject* player = FindGameObjectWithTag(6);
//   Mirux::Component* camera = FindMainCamera();
//   dynamic_array<Mirux::Component*> found(kMemTempAlloc);
//   FindComponentsInChildren(*root, false, TypeOf<Transform>(), found);
//   ScriptTagLookup lookup = TagFromScriptName(name);
//   if (lookup.error != kScriptTagFound) ... raise lookup.message in the script
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ComponentRequirementsScripting.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"

class GameObject;
class Object;
class Transform;
class Type;
namespace Mirux { class Component; }

enum { kMainCameraTag = 5 };

// The first active game object with the tag, or null.
GameObject* FindGameObjectWithTag(uint32_t tag);
// Appends every active game object with the tag, in list order.
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& result);

// Among the game objects tagged "MainCamera", the camera of the first one
// whose camera is active and enabled; null otherwise, and while no "Camera"
// class is registered.
Mirux::Component* FindMainCamera();

// The first component of the class on the game object, then on its parent
// and so on up to the root; null when the game object has no transform.
Mirux::Component* FindComponentInParents(const GameObject& gameObject, const Type* type);
// Appends the components of the class on the game object and on all its
// descendants, whatever their active state, parents before children.
void FindComponentsInHierarchy(const GameObject& gameObject, const Type* type, dynamic_array<Mirux::Component*>& result);
// The same, but a game object's own components count only when it is
// active in the hierarchy or `includeInactive` is set; children are always
// visited.
void FindComponentsInChildren(const GameObject& gameObject, bool includeInactive, const Type* type, dynamic_array<Mirux::Component*>& result);
// For the script component class, the first script component whose script
// class is `scriptClass` or derived from it (null without a script class);
// for any other class the first component of that class.
Mirux::Component* FindComponentOfScriptClass(const GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass);

enum ScriptTagError
{
    kScriptTagFound = 0,
    // Raised in the script as an argument error.
    kScriptTagNullOrEmpty = 1,
    // Raised in the script as an engine error.
    kScriptTagNotDefined = 2,
};

struct ScriptTagLookup
{
    // -1 on an error.
    int32_t tag;
    ScriptTagError error;
    // The text to raise; empty when found.
    core::string message;
};

// The tag of a script's tag name (null stands for a null script string).
// Nothing is logged: the binding raises the message.
ScriptTagLookup TagFromScriptName(const char* name);
// The tag of the name, or -1 after logging the same texts as errors with
// the object as context.
int32_t TagFromNameForObject(const char* name, const Object* context);

// Shader.PropertyToID: -1 for a null script string, else the shader
// property handle of the name.
int32_t PropertyNameToID(const char* name);

// The transform of a game object or of a component's game object; null for
// any other object.
Transform* GetTransformOf(const Object* object);
// The names from the root down to the object's transform, joined with "/";
// empty for objects that are neither game objects nor components.
core::string GetHierarchyPath(const Object* object);
// "Scene hierarchy path \"<path>\"", or empty when the path is empty.
core::string FormatSceneHierarchyPath(const Object* object);
// "null", or "<name> (<class>)" with the script class's full name for a
// script component and "MiruxEngine.<class>" for everything else.
core::string ObjectToString(const Object* object);

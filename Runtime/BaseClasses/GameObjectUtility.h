// Adding and removing components under the component rules, creating game
// objects with components, checked immediate destruction, and a message to
// every active game object.
//
// Adding runs the rules of ComponentRequirements.h (and, for script
// components, those the scripting bridge reports through
// ComponentRequirementsScripting.h): required components are added first,
// in creation order, and the requested one last. Refusals never log by
// themselves: they fill the caller's error text (none: silent).
//
// Destroying a game object deactivates its hierarchy, marks it as being
// destroyed and hands its objects, children first, to the batched deletion
// (BatchDelete.h).
//
// Threading: main thread only.
//
//   core::string error;
//   Mirux::Component* mesh = AddComponent(*go, TypeOf<TextMesh>(), nullptr, &error);
//   GameObject* cube = CreateGameObject("Cube", "MeshFilter", "MeshRenderer", nullptr);
//   if (CanRemoveComponent(*mesh, &error))
//       DestroyObjectImmediate(mesh);
//   DestroyObjectImmediate(go);          // the whole hierarchy
//   MessageData data;
//   data.SetData(true, boolType);
//   SendMessageToAllGameObjects(kOnApplicationPause, data);
#pragma once

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ComponentRequirementsScripting.h"
#include "Runtime/Containers/CoreString.h"

class GameObject;
class MessageData;
class MessageIdentifier;
class Object;
class Type;

// The component made for `type` (its required components are added before
// it), or null on refusal with the reason in `error`. `scriptClass` is the
// script of a script component.
Mirux::Component* AddComponent(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass = nullptr, core::string* error = nullptr);

// An engine component class of that name, else a script class of that name;
// a leading "MiruxEngine." is ignored.
Mirux::Component* AddComponentByClassName(GameObject& gameObject, const char* className, core::string* error = nullptr);

// A new, active game object with the components named in the list ended by
// null; each name that cannot be added is logged as an error.
GameObject* CreateGameObject(const char* name, const char* className, ...);
// The same, activated only when `activate` is set.
GameObject* CreateGameObjectWithActivation(const char* name, bool activate, const char* className, ...);

// A new component of `type` appended to the game object, reset and awoken
// with mode 4, without any rule or added-component message; null (with an
// error) for a type that is not a concrete component class.
Mirux::Component* AddComponentUnchecked(GameObject& gameObject, const Type* type);

// Whether the component may be taken off its game object: never a
// transform, nor a component that another one requires while it is the
// last of its kind.
bool CanRemoveComponent(const Mirux::Component& component, core::string* error = nullptr);

// Destroys an object at once: a component (taken out of its game object), a
// game object with its whole hierarchy, or an asset. Refused with an error
// while immediate destruction is restricted, while the game object is being
// activated, deactivated or destroyed, for a transform (even when forced),
// for an asset bundle, and, unless forced, when CanRemoveComponent refuses.
void DestroyObjectImmediate(Object* object, bool force = false);

// Whether scripts may destroy the object; objects with hide flag 64 are
// refused with an error.
bool DestroyObjectDelayedCheck(const Object& object);

// Deactivates (mode 2), marks and queues the whole hierarchy without the
// checks of DestroyObjectImmediate.
void DestroyGameObjectHierarchy(GameObject& gameObject);

// To every game object active in the hierarchy, tagged ones first. Objects
// the handlers deactivate or destroy are skipped when their turn comes;
// objects they activate are not reached by this call.
void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data);

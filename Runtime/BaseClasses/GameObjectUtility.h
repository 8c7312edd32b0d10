// The player loop's object services that game objects rely on, in the least
// form the object model needs: adding a component without checks, checked
// immediate destruction, and a message to every active game object. The
// checked AddComponent, the required-component rules, batched deletion and
// the rest of the player loop come with it later.
//
// Threading: main thread only.
//
//   Mirux::Component* c = AddComponentUnchecked(*go, TypeOf<Light>());
//   DestroyObjectImmediate(go);          // the whole hierarchy
//   MessageData data;
//   data.SetData(true, boolType);
//   SendMessageToAllGameObjects(kOnApplicationPause, data);
#pragma once

#include "Runtime/BaseClasses/Component.h"

class GameObject;
class MessageData;
class MessageIdentifier;
class Object;
class Type;

// A new component of `type` appended to the game object, reset and awoken
// with mode 4; null (with an error) for a type that is not a concrete
// component class.
Mirux::Component* AddComponentUnchecked(GameObject& gameObject, const Type* type);

// Destroys an object, a component (taken out of its game object first) or a
// game object with its whole hierarchy (deactivated with mode 2, marked as
// being destroyed, then freed children first). Refused with an error while
// immediate destruction is restricted, while the game object is being
// activated, deactivated or destroyed, and for a game object's transform.
// The force flag is for the required-component check, which comes later.
void DestroyObjectImmediate(Object* object, bool force = false);

// To every game object active in the hierarchy, tagged ones first. Objects
// the handlers deactivate or destroy are skipped when their turn comes;
// objects they activate are not reached by this call.
void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data);

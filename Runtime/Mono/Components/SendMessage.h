// Messages by name: a message sent to a game object calls the method of that
// name on every script component of the object (with one optional value),
// and optionally on its subtree or its parents. A method returning an
// enumerator starts a coroutine; an exception a receiver throws is logged
// against that behaviour and the visit goes on.
//
// An inactive game object receives nothing. Components a receiver adds are
// visited too; a receiver that destroys its game object ends the visit of
// that object (the send still counts as received). A broadcast records the
// children before it visits them, so a subtree destroyed by a receiver is
// skipped.
//
// Threading: main thread only.
//
//   if (!SendMessage(*gameObject, "OnHit", nullptr)) ...   // no receiver
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

class GameObject;

// True when at least one script component received the message.
bool SendMessage(GameObject& gameObject, const char* methodName, ScriptingObject* value);
// True when the object or any object below it received it (depth first, in child order).
bool BroadcastMessage(GameObject& gameObject, const char* methodName, ScriptingObject* value);
// True when the object or any of its ancestors received it.
bool SendMessageUpwards(GameObject& gameObject, const char* methodName, ScriptingObject* value);

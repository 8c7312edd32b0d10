// The engine-wide cache of script methods by (class, name) behind messages
// sent by name: a send of the same name to the same class searches the class
// hierarchy once, misses included. Entries are keyed on the class and the
// XXH32 of the name (seed 0x8F37154B) and keep the name, so two names whose
// hashes collide each find their own method.
//
// Threading: main thread only; not locked.
//
//   if (ScriptingMethod* method = FindMethodCached(klass, "OnHit")) ...
#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

// The first instance method of that name in the class or its bases, of any
// parameter count, or null; answered from the cache after the first search.
ScriptingMethod* FindMethodCached(ScriptingClass* klass, const char* name);
// Empties the cache; run whenever script classes may have changed (the
// script manager's assembly loading).
void ClearMethodLookupCache();
uint32_t MethodLookupNameHash(const char* name);

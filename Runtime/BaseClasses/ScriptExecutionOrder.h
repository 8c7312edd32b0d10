// The per-class execution-order table that the scripting bridge keeps: for
// every engine class one 64-bit entry, its low half the awake-queue group
// override (18 = none), its high half the native execution order (0). The awake-after-load queue asks it for a class's group
// before its fixed class tests, and sorts script components by the order.
//
// Script components take their order from their script's cache, which the
// scripting bridge owns. It installs SetScriptCacheExecutionOrderHook when it
// starts; until then (and in this build, which has no scripting bridge yet)
// every object answers its class's entry.
//
// The table is a run-time static, created by the run-time initialise pass
// and destroyed by the clean-up pass; outside that span every class answers
// the defaults. It holds one entry for every runtime type index the class
// registry can hand out, so classes registered after it was created have
// entries too, and it never reallocates under a reader.
//
// Threading: entries are read from any thread (the loading thread fills
// awake queues) and written on the main thread; each entry is atomic. The
// hook is installed on the main thread before other threads ask.
//
//   if (GetAwakeQueueOverride(type) != kNoAwakeQueueOverride) ...
//   int32_t order = GetScriptExecutionOrderWithClass(instanceID, type);
//   std::sort(ids.begin(), ids.end(), CompareScriptExecutionOrder);
#pragma once

#include <cstdint>

class Type;

enum { kNoAwakeQueueOverride = 18 };

// The override of the class's awake-queue group; 18 when it has none (also
// for a class without a runtime type index).
int32_t GetAwakeQueueOverride(const Type* type);
// Puts the class's objects into the group (0 to 17), or back to the class
// tests with 18. Another value, or a class without an index, logs an error
// and changes nothing.
void SetAwakeQueueOverride(const Type* type, int32_t group);

// Answers true and stores the order when the object is a script component
// with a script cache; false for anything else.
typedef bool (*ScriptCacheExecutionOrderHook)(int32_t instanceID, const Type* type, int32_t* order);
// Null removes the hook.
void SetScriptCacheExecutionOrderHook(ScriptCacheExecutionOrderHook hook);

// The order of the script cache when the hook answers for the object, else
// the native order of the class's entry. Loads nothing.
int32_t GetScriptExecutionOrderWithClass(int32_t instanceID, const Type* type);
// The same for the object behind the identifier (loaded when needed); 0 when
// there is no such object.
int32_t GetScriptExecutionOrder(int32_t instanceID);
// True when a's execution order is lower than b's.
bool CompareScriptExecutionOrder(int32_t instanceIDA, int32_t instanceIDB);

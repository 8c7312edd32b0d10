// Reading script fields from a binary stream in the engine's current layout
// (kind 1), and from data of the other byte order (kind 2, the same functions
// over the byte-swapping reader): each command reads its field straight into
// script memory; arrays of the right length are refilled in place.
//
// Stored counts are never trusted: a negative count, or one the bytes left
// cannot hold, is the reader's corrupted-data error and nothing is allocated
// for it; arrays of elements that may read no bytes at all (nested classes)
// are also capped at kMaxElementsWithoutData.
//
// Threading: the thread that runs the transfer (main or loading thread); only
// the loading-thread reference lookup (option 0x800000) takes the object lock.
#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

struct SerializationCommandTable;

enum
{
    kMaxElementsWithoutData = 1 << 14,
    // Transfer options read by the script field passes.
    // No OnAfterDeserialize after a read, no OnBeforeSerialize before a write.
    kTransferSkipSerializationCallbacks = 0x80,
    kTransferLoadingThreadReferences = 0x800000,
};

void BuildCommandTableStreamRead(SerializationCommandTable& table);
void BuildCommandTableStreamReadSwapped(SerializationCommandTable& table);

// The script object of an engine object; null for 0 or none. With option
// 0x800000 the lookup is the loading thread's, under the object lock. The
// class is not consulted: callers check what they store.
ScriptingObject* InstanceIDToScriptingObject(int32_t instanceID, ScriptingClass* klass, uint32_t options);
// The object itself when its class is the wanted class or derives from it,
// else null: a reference is never stored into a field of another class.
ScriptingObject* ScriptingObjectIfOfClass(ScriptingObject* object, ScriptingClass* klass);

// The five ways into a binary transfer of a script instance's fields, one per
// transfer kind: each takes the class's cached command list for its kind (or
// builds a temporary one when the class has no script cache) and runs it over
// the instance with the kind's transfer object.
//
// Threading: the caller's thread (main or loading thread).
//
//   TransferScriptingObjectRead(reader, instance, klass, cache);
#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class MonoScriptCache;
class PPtrRemapper;
class SafeTypeTreeReader;
class StreamReader;
class StreamWriter;
class TypeTreeGenerator;

void TransferScriptingObjectWrite(StreamWriter& writer, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache);
void TransferScriptingObjectRead(StreamReader& reader, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache);
void TransferScriptingObjectRemap(PPtrRemapper& remapper, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache);
void TransferScriptingObjectTypeTree(TypeTreeGenerator& generator, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache);
void TransferScriptingObjectSafeRead(SafeTypeTreeReader& reader, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache);

// The common path, by command-list key.
void TransferScriptingObjectWithKey(uint16_t key, void* transfer, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache);

/*
 * Runs a script instance's fields through a transfer. It first gets the command list for a
 * transfer kind's key, either from the class's script cache or, failing that, built on the spot.
 * It then runs that list over a root record of the instance and class. The safe-read path also
 * installs the list's former field names on the reader for the length of the run and restores the
 * reader's previous renames afterwards.
 */
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"

#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Serialization/SerializationCommandBuilder.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"

namespace
{
// The result is either the cache's list or the caller's temporary, so it stays valid only while
// the caller's temporary lives. depthReported is not read after the lookup.
const SerializationCommandList* FindOrBuildCommands(uint16_t key, ScriptingClass* klass, MonoScriptCache* cache, SerializationCommandList& temporary)
{
    uint8_t depthReported = 0;
    const SerializationCommandList* list = GetScriptCacheSerializationCommands(cache, key, depthReported);
    if (list != nullptr)
        return list;
    // Nothing here stores the freshly built list in the cache; it lives in temporary and is
    // dropped when the caller returns.
    BuildSerializationCommandsForClass(MakeTopLevelSerializationCommandBuilder(key, klass, temporary), temporary, false, nullptr);
    return &temporary;
}

void RunCommands(const SerializationCommandList& list, void* transfer, ScriptingObject* instance, ScriptingClass* klass)
{
    SerializationInstance root;
    root.instance = instance;
    root.klass = klass;
    RunSerializationCommands(list.commands.begin(), list.commands.end(), transfer, root);
}
}

void TransferScriptingObjectWithKey(uint16_t key, void* transfer, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache)
{
    // Declared here so that a list built on the spot outlives RunCommands.
    SerializationCommandList temporary;
    RunCommands(*FindOrBuildCommands(key, klass, cache, temporary), transfer, instance, klass);
}

void TransferScriptingObjectWrite(StreamWriter& writer, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache)
{
    TransferScriptingObjectWithKey(kSerializationKeyStreamWrite, &writer, instance, klass, cache);
}

void TransferScriptingObjectRead(StreamReader& reader, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache)
{
    TransferScriptingObjectWithKey(kSerializationKeyStreamRead, &reader, instance, klass, cache);
}

void TransferScriptingObjectRemap(PPtrRemapper& remapper, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache)
{
    TransferScriptingObjectWithKey(kSerializationKeyRemapPPtr, &remapper, instance, klass, cache);
}

void TransferScriptingObjectTypeTree(TypeTreeGenerator& generator, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache)
{
    TransferScriptingObjectWithKey(kSerializationKeyTypeTree, &generator, instance, klass, cache);
}

void TransferScriptingObjectSafeRead(SafeTypeTreeReader& reader, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache)
{
    SerializationCommandList temporary;
    const SerializationCommandList& list = *FindOrBuildCommands(kSerializationKeySafeRead, klass, cache, temporary);
    if (list.formerNames == nullptr)
    {
        RunCommands(list, &reader, instance, klass);
        return;
    }
    // The script's own fields are looked up under its class's name; data
    // saved before a field was renamed is found under the former name.
    const RenamedFieldRegistry* outer = reader.GetPerReadRenames();
    reader.SetCurrentTypeName(ScriptingClassGetName(klass));
    reader.SetPerReadRenames(&list.formerNames->renames);
    RunCommands(list, &reader, instance, klass);
    reader.SetPerReadRenames(outer);
}

#include "Runtime/Mono/Serialization/TransferScriptingObject.h"

#include "Runtime/Mono/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Serialization/SerializationCommandBuilder.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"

void TransferScriptingObjectWithKey(uint16_t key, void* transfer, ScriptingObject* instance, ScriptingClass* klass, MonoScriptCache* cache)
{
    uint8_t depthReported = 0;
    const SerializationCommandList* list = GetScriptCacheSerializationCommands(cache, key, depthReported);
    SerializationCommandList temporary;
    if (list == nullptr)
    {
        SerializationCommandBuilder builder;
        builder.klassWalked = klass;
        builder.klassOfList = klass;
        builder.coreClasses = GetCoreModuleScriptingClassesIfBuilt();
        builder.key = key;
        builder.table = GetSerializationCommandTable(key);
        BuildSerializationCommandsForClass(builder, temporary, false, nullptr);
        list = &temporary;
    }
    SerializationInstance root;
    root.instance = instance;
    root.klass = klass;
    RunSerializationCommands(list->commands.begin(), list->commands.end(), transfer, root);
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
    TransferScriptingObjectWithKey(kSerializationKeySafeRead, &reader, instance, klass, cache);
}

// fuzz-scriptfields: arbitrary bytes as the stored fields of a script
// instance. The first byte picks the reader (bit 0: clear for the stream
// read, set for the read checked against a stored type tree) and the class
// read into (the other bits, modulo the classes of that reader). A stream
// read takes the rest as field data. A checked read takes a two-byte
// little-endian length, that many bytes of stored type tree (format 17) and
// the rest as field data; a tree that does not read ends the run.
//
// Every read must stay inside the data (or end in the reader's corrupted-data
// state) and leave an instance whose fields can still be described; a stored count the data cannot hold must not
// allocate (the allocation cap of FuzzSupport turns that into a failure).
//
// The script runtime is booted once on the built Data/Managed folder, with
// the host test's checks assembly for the classes. Seeds, written by the
// engine's own field and tree writers, are in "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Misc/MainThreadAndStatics.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/ConversionRegistry.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeWrite.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Transform/Transform.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"
#include "fuzz/FuzzSupport.h"

namespace
{
const int kScriptFieldsFuzzTreeFormat = 17;

// Classes of the checks assembly: every field form, stored counts,
// references, and the layout checked reads convert into.
const char* const kScriptFieldsFuzzStreamClasses[] = { "ReadTarget", "CountTarget", "ReferenceTarget", "StoredLayout" };
const char* const kScriptFieldsFuzzCheckedClasses[] = { "CurrentLayout", "ReadTarget", "CountTarget" };
const size_t kScriptFieldsFuzzStreamClassCount = sizeof(kScriptFieldsFuzzStreamClasses) / sizeof(kScriptFieldsFuzzStreamClasses[0]);
const size_t kScriptFieldsFuzzCheckedClassCount = sizeof(kScriptFieldsFuzzCheckedClasses) / sizeof(kScriptFieldsFuzzCheckedClasses[0]);

ScriptingClass* s_ScriptFieldsFuzzStream[kScriptFieldsFuzzStreamClassCount];
ScriptingClass* s_ScriptFieldsFuzzChecked[kScriptFieldsFuzzCheckedClassCount];

// A class of the checks assembly; nothing can be fuzzed without it.
ScriptingClass* ScriptFieldsFuzzClass(const char* name)
{
    static ScriptingImage* checks = ScriptingOpenAssemblyImage(MIRUX_MONO_CHECKS_DIR "/MiruxTests.Checks.dll");
    ScriptingClass* klass = checks != nullptr ? ScriptingClassFromName(checks, "MiruxTests", name) : nullptr;
    if (klass == nullptr)
    {
        fprintf(stderr, "fuzz-scriptfields: the script class %s was not found in " MIRUX_MONO_CHECKS_DIR ".\n", name);
        exit(1);
    }
    return klass;
}

// The engine classes a script component needs, the runtime and the script
// manager with the engine's and the game's assemblies.
void ScriptFieldsFuzzStart()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    TypeRegistry& registry = TypeRegistry::Get();
    registry.RegisterNonObjectTypes();
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    Mirux::Component::RegisterClass(registry);
    Behaviour::RegisterClass(registry);
    MonoBehaviour::RegisterClass(registry);
    GameObject::RegisterClass(registry);
    Transform::RegisterClass(registry);
    GameManager::RegisterClass(registry);
    GlobalGameManager::RegisterClass(registry);
    MonoManager::RegisterClass(registry);
    TextAsset::RegisterClass(registry);
    MonoScript::RegisterClass(registry);
    registry.InitializeAllTypes();
    MessageHandler::Get().Initialize(registry, TypeOf<Object>());
    registry.InitializeAllClasses();
    MessageHandler::Get().ResolveCallbacks();
    if (!ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls))
    {
        fprintf(stderr, "fuzz-scriptfields: the script runtime did not start on " MIRUX_MANAGED_DIR ".\n");
        exit(1);
    }
    MonoManager* manager = NewObject<MonoManager>();
    manager->m_AssemblyNames.push_back("MiruxEngine.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
    manager->m_AssemblyNames.push_back("MiruxGame.dll");
    manager->LoadAssembliesAndBuildTables();

    for (size_t i = 0; i < kScriptFieldsFuzzStreamClassCount; ++i)
        s_ScriptFieldsFuzzStream[i] = ScriptFieldsFuzzClass(kScriptFieldsFuzzStreamClasses[i]);
    for (size_t i = 0; i < kScriptFieldsFuzzCheckedClassCount; ++i)
        s_ScriptFieldsFuzzChecked[i] = ScriptFieldsFuzzClass(kScriptFieldsFuzzCheckedClasses[i]);
    // The engine's start-up makes these; this process has no start-up.
    ConversionRegistry::CreateInstance(nullptr);
    RegisterPrimitiveConversions();
}

size_t ScriptFieldsFuzzClassIndex(const char* const* names, size_t count, const char* name)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (strcmp(names[i], name) == 0)
            return i;
    }
    abort();
}

void ScriptFieldsFuzzWriteFile(const std::string& path, uint8_t selector, const dynamic_array<uint8_t>* tree, const dynamic_array<uint8_t>& bytes)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    fputc(selector, out);
    if (tree != nullptr)
    {
        fputc(int(tree->size() & 0xff), out);
        fputc(int((tree->size() >> 8) & 0xff), out);
        fwrite(tree->data(), 1, tree->size(), out);
    }
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

// The fields of a freshly made instance of the class as the writer stores them.
void ScriptFieldsFuzzWriteFields(ScriptingClass* klass, dynamic_array<uint8_t>& bytes)
{
    ScriptingObject* source = NewConstructedScriptingObject(klass);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(0);
    writer.GetCachedWriter().Open(&memory);
    TransferScriptingObjectWrite(writer, source, klass, nullptr);
    writer.GetCachedWriter().Finish();
}

void ScriptFieldsFuzzWriteTree(ScriptingClass* klass, const char* name, dynamic_array<uint8_t>& stored)
{
    ScriptingObject* source = NewConstructedScriptingObject(klass);
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", name, nullptr, kNoTransferFlags);
    TransferScriptingObjectTypeTree(generator, source, klass, nullptr);
    generator.EndTransfer();
    WriteTypeTree(tree, stored, kScriptFieldsFuzzTreeFormat, false);
}

void ScriptFieldsFuzzWriteSeeds(const std::string& folder)
{
    ScriptFieldsFuzzStart();
    for (size_t i = 0; i < kScriptFieldsFuzzStreamClassCount; ++i)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ScriptFieldsFuzzWriteFields(s_ScriptFieldsFuzzStream[i], bytes);
        ScriptFieldsFuzzWriteFile(folder + "/stream-" + kScriptFieldsFuzzStreamClasses[i], uint8_t(i << 1), nullptr, bytes);
    }

    // A 40-byte block whose first count is 2^31-1.
    dynamic_array<uint8_t> counts(kMemTempAlloc);
    for (int i = 0; i < 40; ++i)
        counts.push_back(0);
    const int32_t huge = 0x7fffffff;
    memcpy(counts.data(), &huge, sizeof(huge));
    const size_t countTarget = ScriptFieldsFuzzClassIndex(kScriptFieldsFuzzStreamClasses, kScriptFieldsFuzzStreamClassCount, "CountTarget");
    ScriptFieldsFuzzWriteFile(folder + "/stream-huge-count", uint8_t(countTarget << 1), nullptr, counts);

    // The stored layout read into the current one, and each class against its own tree.
    ScriptingClass* storedLayout = ScriptFieldsFuzzClass("StoredLayout");
    dynamic_array<uint8_t> storedBytes(kMemTempAlloc);
    dynamic_array<uint8_t> storedTree(kMemTempAlloc);
    ScriptFieldsFuzzWriteFields(storedLayout, storedBytes);
    ScriptFieldsFuzzWriteTree(storedLayout, "StoredLayout", storedTree);
    ScriptFieldsFuzzWriteFile(folder + "/checked-StoredLayout", uint8_t(1), &storedTree, storedBytes);
    for (size_t i = 1; i < kScriptFieldsFuzzCheckedClassCount; ++i)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        dynamic_array<uint8_t> tree(kMemTempAlloc);
        ScriptFieldsFuzzWriteFields(s_ScriptFieldsFuzzChecked[i], bytes);
        ScriptFieldsFuzzWriteTree(s_ScriptFieldsFuzzChecked[i], kScriptFieldsFuzzCheckedClasses[i], tree);
        ScriptFieldsFuzzWriteFile(folder + "/checked-" + kScriptFieldsFuzzCheckedClasses[i], uint8_t((i << 1) | 1), &tree, bytes);
    }
}

// Describing the instance walks every field it holds after the read.
void ScriptFieldsFuzzDescribe(ScriptingObject* instance)
{
    ScriptingInvocation describe(instance, "Describe");
    describe.SetLogException(false);
    ScriptingObject* exception = nullptr;
    describe.Invoke(&exception);
}

void ScriptFieldsFuzzStreamRead(ScriptingClass* klass, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    ScriptingObject* target = NewConstructedScriptingObject(klass);
    MemoryCacheReader memory(bytes);
    StreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    TransferScriptingObjectRead(reader, target, klass, nullptr);
    // Past the end only as the reader's reported corrupted-data state.
    if (reader.GetCachedReader().Close() > bytes.size() && !reader.GetCachedReader().IsOutOfBounds())
        abort();
    ScriptFieldsFuzzDescribe(target);
}

void ScriptFieldsFuzzCheckedRead(ScriptingClass* klass, const char* name, const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const size_t treeSize = size_t(data[0]) | (size_t(data[1]) << 8);
    if (treeSize > size - 2)
        return;
    TypeTree tree(kMemTypeTree);
    const uint8_t* cursor = data + 2;
    if (!ReadTypeTree(tree, cursor, data + 2 + treeSize, kScriptFieldsFuzzTreeFormat, false))
        return;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 2 + treeSize, data + size);
    ScriptingObject* target = NewConstructedScriptingObject(klass);
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(0, kMemTempAlloc, tree.Root(), &memory, 0, bytes.size());
    if (reader.BeginTransfer("Base", name, nullptr, kSafeTransferIgnoreTypeName) != 0)
    {
        TransferScriptingObjectSafeRead(reader, target, klass, nullptr);
        reader.EndTransfer();
    }
    reader.EndReadObject();
    ScriptFieldsFuzzDescribe(target);
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const int result = FuzzInitialize(argc, argv, ScriptFieldsFuzzWriteSeeds);
    // Without seeds to write (single inputs named) the runtime is not up yet.
    ScriptFieldsFuzzStart();
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t pick = data[0] >> 1;
    if ((data[0] & 1) == 0)
    {
        ScriptFieldsFuzzStreamRead(s_ScriptFieldsFuzzStream[pick % kScriptFieldsFuzzStreamClassCount], data + 1, size - 1);
    }
    else
    {
        const size_t index = pick % kScriptFieldsFuzzCheckedClassCount;
        ScriptFieldsFuzzCheckedRead(s_ScriptFieldsFuzzChecked[index], kScriptFieldsFuzzCheckedClasses[index], data + 1, size - 1);
    }
    return 0;
}

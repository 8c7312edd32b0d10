/*
 * Tests the serialized form of TextAsset and MonoScript and how scripts are found. WriteObject and
 * ReadObject run an object's own transfer through an in-memory stream, and ReadObject also checks
 * that every written byte was consumed. The MonoScript tests cover fields that round-trip without
 * the text, class resolution on a loading thread, lookup by name and by class in the script
 * manager, translation of version-1 assembly identifiers read through a generated type tree, and
 * one shared script cache under concurrent loads. Tests that change the manager's script set copy
 * it first and restore it at the end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/Hash128Serialize.h"

namespace
{
template<class T>
dynamic_array<uint8_t> WriteObject(T& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(0);
    writer.GetCachedWriter().Open(&memory);
    object.VirtualTransfer(writer);
    // Finish is called before returning so that everything written is in bytes.
    writer.GetCachedWriter().Finish();
    return bytes;
}

template<class T>
void ReadObject(T& object, const dynamic_array<uint8_t>& bytes)
{
    // MemoryCacheReader takes a mutable array; the bytes are only read here.
    MemoryCacheReader memory(const_cast<dynamic_array<uint8_t>&>(bytes));
    StreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    object.VirtualTransfer(reader);
    // Close returns the position reached, so equality means the transfer read exactly as many
    // bytes as were written.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
}
}

TEST(TextAsset, TextIsALengthItsBytesAndPaddingAndMayHoldZeros)
{
    TextAsset* asset = NewObject<TextAsset>();
    // The length constructor keeps all five bytes including the zeros; built from a C string, the
    // text would stop after "a".
    asset->SetScriptText(core::string("a\0b\0c", 5));
    const dynamic_array<uint8_t> bytes = WriteObject(*asset);
    // After the name (an empty string, 4 bytes): the length, 5 bytes, 3 of padding.
    ASSERT_EQ(4u + 4u + 8u, bytes.size());
    // Offset 4 is the text's length field, just after the empty name.
    EXPECT_EQ(5, StreamValueAt<int32_t>(bytes, 4));

    TextAsset* read = NewObject<TextAsset>();
    ReadObject(*read, bytes);
    // A length of 5 shows the zeros survive the read as well as the write.
    EXPECT_EQ(5u, read->GetScriptText().size());
    EXPECT_EQ(0, memcmp("a\0b\0c", read->GetScriptText().c_str(), 5));
    DestroySingleObject(asset);
    DestroySingleObject(read);
}

TEST(MonoScript, FieldsRoundTripWithoutTheText)
{
    MonoScript* script = NewObject<MonoScript>();
    // The text given to Init is not serialized, so the read copy's text is empty.
    script->Init(core::string("ignored text"), "GameStartup", "MiruxGame", "MiruxGame.dll", false);
    script->SetExecutionOrder(12);
    const dynamic_array<uint8_t> bytes = WriteObject(*script);

    MonoScript* read = NewObject<MonoScript>();
    ReadObject(*read, bytes);
    EXPECT_STREQ("GameStartup", read->GetScriptClassName().c_str());
    EXPECT_STREQ("MiruxGame", read->GetNameSpace().c_str());
    EXPECT_STREQ("MiruxGame.dll", read->GetAssemblyName().c_str());
    // The full class name joins the namespace and the class name with a dot.
    EXPECT_STREQ("MiruxGame.GameStartup", read->GetScriptFullClassName().c_str());
    EXPECT_EQ(12, read->GetExecutionOrder());
    EXPECT_TRUE(read->GetScriptText().empty());

    // Loaded from disk, the class is found by the loading thread's awakening.
    read->AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);
    // The main-thread awakening after a disk load resolves no class; only AwakeFromLoadThreaded
    // does, so the test runs it on a separate thread.
    EXPECT_EQ(nullptr, read->GetClass());
    std::thread loading([read]() { read->AwakeFromLoadThreaded(); });
    loading.join();
    ASSERT_NE(nullptr, read->GetClass());
    EXPECT_STREQ("GameStartup", ScriptingClassGetName(read->GetClass()));
    // A static class is abstract in metadata.
    EXPECT_EQ(MonoScriptCache::kScriptTypeAbstract, read->GetScriptType());
    DestroySingleObject(script);
    DestroySingleObject(read);
}

TEST(MonoScript, ScriptsForClassesAreFoundByNameAndClass)
{
    MonoManager& manager = ScriptingHost::Manager();
    // Copied so the scripts created here can be removed from the set by restoring it.
    const MonoScriptSet saved = manager.m_Scripts;
    // A nested class is named by its "/" path; CreateForClass keeps that path as the class name
    // and takes the namespace and assembly from the class.
    ScriptingClass* inner = ScriptingFindClass("MiruxTests.Checks.dll", "MiruxTests", "Outer/Middle/Inner");
    MonoScript* nested = MonoScript::CreateForClass(inner);
    EXPECT_STREQ("Outer/Middle/Inner", nested->GetScriptClassName().c_str());
    EXPECT_STREQ("MiruxTests", nested->GetNameSpace().c_str());
    EXPECT_STREQ("MiruxTests.Checks.dll", nested->GetAssemblyName().c_str());
    EXPECT_EQ(inner, nested->GetClass());

    MonoScript* behaviour = MonoScript::CreateForClass(ScriptingHost::ChecksClass("StartTwiceDerived"));
    EXPECT_EQ(MonoScriptCache::kScriptTypeMonoBehaviour, behaviour->GetScriptType());
    // The name matches with or without its own namespace, but not under a different namespace.
    EXPECT_EQ(behaviour, FindMonoScriptByName(manager.GetScripts(), "StartTwiceDerived"));
    EXPECT_EQ(behaviour, FindMonoScriptByName(manager.GetScripts(), "MiruxTests.StartTwiceDerived"));
    EXPECT_EQ(nullptr, FindMonoScriptByName(manager.GetScripts(), "Other.StartTwiceDerived"));
    EXPECT_EQ(behaviour, FindMonoScriptForClass(manager.GetScripts(), ScriptingHost::ChecksClass("StartTwiceDerived")));

    const size_t count = manager.GetScripts().size();
    // Adding a script that is already registered does not grow the set, so each script is held
    // once.
    manager.AddScript(behaviour->GetInstanceID());
    EXPECT_EQ(count, manager.GetScripts().size());
    DestroySingleObject(nested);
    DestroySingleObject(behaviour);
    manager.m_Scripts = saved;
}

namespace
{
// The fields of a script asset as version 1 stored them.
struct LegacyScriptFields
{
    // Members in the stored version-1 order; the execution order of 5 is checked after the read.
    core::string name{kMemTempAlloc};
    int32_t executionOrder = 5;
    Hash128 propertiesHash;
    core::string className{kMemTempAlloc};
    core::string namespaceName{kMemTempAlloc};
    bool isEditorScript = false;
    core::string assemblyIdentifier{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The same version is stamped on the written bytes and on the generated tree, so
        // MonoScript's transfer sees version-1 data.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.Transfer(propertiesHash, "m_PropertiesHash");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(namespaceName, "m_Namespace");
        // After the bool, the stream pads to a 4-byte boundary before the identifier string, as
        // the stored layout did.
        transfer.Transfer(isEditorScript, "m_IsEditorScript", kAlignBytesFlag);
        transfer.Transfer(assemblyIdentifier, "m_AssemblyIdentifier");
    }
};

void ReadLegacyScript(MonoScript& script, LegacyScriptFields& fields)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(0);
        writer.GetCachedWriter().Open(&memory);
        fields.Transfer(writer);
        writer.GetCachedWriter().Finish();
    }
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "MonoScript", nullptr, kNoTransferFlags);
    // The same transfer that wrote the bytes builds the tree, so the tree describes exactly those
    // bytes.
    fields.Transfer(generator);
    generator.EndTransfer();

    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    // The bytes are read through the generated version-1 tree rather than MonoScript's current
    // layout.
    reader.BeginReadObject(0, script.GetMemoryLabel(), tree.Root(), &memory, 0, bytes.size());
    script.VirtualTransfer(reader);
    reader.EndReadObject();
}
}

TEST(MonoScript, Version1AssemblyIdentifiersAreTranslated)
{
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* namespaceName;
    };
    // The two special identifiers map to fixed assemblies and replace the stored namespace; "Game
    // Scripts" becomes "Assembly - Game Scripts.dll" and keeps "Puzzle".
    const Case cases[] = {
        { "Mirux Engine Special", "MiruxEngine.dll", "MiruxEngine" },
        { "Mirux Editor Special", "MiruxEditor.dll", "MiruxEditor" },
        { "Game Scripts", "Assembly - Game Scripts.dll", "Puzzle" },
    };
    for (const Case& c : cases)
    {
        LegacyScriptFields fields;
        fields.className = "Mover";
        fields.namespaceName = "Puzzle";
        fields.assemblyIdentifier = c.identifier;
        MonoScript* script = NewObject<MonoScript>();
        ReadLegacyScript(*script, fields);
        EXPECT_STREQ(c.assembly, script->GetAssemblyName().c_str()) << c.identifier;
        EXPECT_STREQ(c.namespaceName, script->GetNameSpace().c_str()) << c.identifier;
        EXPECT_STREQ("Mover", script->GetScriptClassName().c_str());
        EXPECT_EQ(5, script->GetExecutionOrder());
        DestroySingleObject(script);
    }
}

TEST(MonoScript, LoadingThreadsThatFindOneClassAtOnceShareOneRegisteredCache)
{
    MonoManager& manager = ScriptingHost::Manager();
    const MonoScriptSet saved = manager.m_Scripts;
    ScriptingClass* klass = ScriptingHost::ChecksClass("CoroutineStart");
    const uint64_t key = MonoScriptCache::KeyForClass(klass);
    // There must be no cache for the class yet, so the threads race to create the first one.
    ASSERT_EQ(nullptr, manager.FindScriptCache(key));

    std::vector<MonoScript*> scripts;
    // Eight scripts for one class, two per thread across four threads: thread t awakens scripts 2t
    // and 2t+1, so thread 3 takes scripts 6 and 7.
    for (int i = 0; i < 8; ++i)
    {
        MonoScript* script = NewObject<MonoScript>();
        script->Init(core::string(), "CoroutineStart", "MiruxTests", "MiruxTests.Checks.dll", false);
        scripts.push_back(script);
    }
    std::vector<std::thread> loaders;
    for (int t = 0; t < 4; ++t)
    {
        loaders.emplace_back([&scripts, t]() {
            scripts[size_t(2 * t)]->AwakeFromLoadThreaded();
            scripts[size_t(2 * t + 1)]->AwakeFromLoadThreaded();
        });
    }
    for (std::thread& loader : loaders)
        loader.join();

    // After the race one cache is registered under the key, and every script resolves to the same
    // class.
    MonoScriptCache* registered = manager.FindScriptCache(key);
    ASSERT_NE(nullptr, registered);
    for (MonoScript* script : scripts)
        EXPECT_EQ(klass, script->GetClass());
    for (MonoScript* script : scripts)
        DestroySingleObject(script);
    // Once all eight scripts are destroyed, no cache remains under the key.
    EXPECT_EQ(nullptr, manager.FindScriptCache(key));
    manager.m_Scripts = saved;
}

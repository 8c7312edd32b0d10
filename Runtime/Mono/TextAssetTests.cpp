/*
 * Round-trips a text asset and a script asset through the stream writer and reader into a byte
 * array, and checks the bytes and fields. Also checks how scripts find their scripting class, both
 * after a load from disk and when made for a class. WriteObject and ReadObject wrap the cached
 * writer and reader around an in-memory byte array.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"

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
    writer.GetCachedWriter().Finish();
    return bytes;
}

template<class T>
void ReadObject(T& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader memory(const_cast<dynamic_array<uint8_t>&>(bytes));
    StreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    object.VirtualTransfer(reader);
    // The read must end exactly at the end of the written bytes, which catches a reader that
    // consumes fewer or more bytes than the writer produced.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
}
}

TEST(TextAsset, TextIsALengthItsBytesAndPaddingAndMayHoldZeros)
{
    TextAsset* asset = NewObject<TextAsset>();
    // The length argument keeps the embedded zeros, giving 5 characters. The memcmp below checks
    // all 5, since a C-string compare would stop at the first zero.
    asset->SetScriptText(core::string("a\0b\0c", 5));
    const dynamic_array<uint8_t> bytes = WriteObject(*asset);
    // After the name (an empty string, 4 bytes): the length, 5 bytes, 3 of padding.
    ASSERT_EQ(4u + 4u + 8u, bytes.size());
    EXPECT_EQ(5, StreamValueAt<int32_t>(bytes, 4));

    TextAsset* read = NewObject<TextAsset>();
    ReadObject(*read, bytes);
    EXPECT_EQ(5u, read->GetScriptText().size());
    EXPECT_EQ(0, memcmp("a\0b\0c", read->GetScriptText().c_str(), 5));
    DestroySingleObject(asset);
    DestroySingleObject(read);
}

TEST(MonoScript, FieldsRoundTripWithoutTheText)
{
    MonoScript* script = NewObject<MonoScript>();
    // This text is not among the written fields, so the read copy's text comes back empty.
    script->Init(core::string("ignored text"), "GameStartup", "MiruxGame", "MiruxGame.dll", false);
    script->SetExecutionOrder(12);
    const dynamic_array<uint8_t> bytes = WriteObject(*script);

    MonoScript* read = NewObject<MonoScript>();
    ReadObject(*read, bytes);
    EXPECT_STREQ("GameStartup", read->GetScriptClassName().c_str());
    EXPECT_STREQ("MiruxGame", read->GetNameSpace().c_str());
    EXPECT_STREQ("MiruxGame.dll", read->GetAssemblyName().c_str());
    // The full name joins the namespace and the class name with a dot.
    EXPECT_STREQ("MiruxGame.GameStartup", read->GetScriptFullClassName().c_str());
    EXPECT_EQ(12, read->GetExecutionOrder());
    EXPECT_TRUE(read->GetScriptText().empty());

    // Loaded from disk, the class is found by the loading thread's awakening.
    read->AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);
    // After the main-thread awakening the class is still null; the threaded awakening, run here on
    // a separate thread, then resolves it.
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
    // The script set is copied here and restored at the end, so scripts made in this test do not
    // stay registered for later tests.
    const MonoScriptSet saved = manager.m_Scripts;
    ScriptingClass* inner = ScriptingFindClass("MiruxTests.Checks.dll", "MiruxTests", "Outer/Middle/Inner");
    MonoScript* nested = MonoScript::CreateForClass(inner);
    // A nested class keeps its outer classes in the class name, separated by slashes, while the
    // namespace is kept apart.
    EXPECT_STREQ("Outer/Middle/Inner", nested->GetScriptClassName().c_str());
    EXPECT_STREQ("MiruxTests", nested->GetNameSpace().c_str());
    EXPECT_STREQ("MiruxTests.Checks.dll", nested->GetAssemblyName().c_str());
    EXPECT_EQ(inner, nested->GetClass());

    MonoScript* behaviour = MonoScript::CreateForClass(ScriptingHost::ChecksClass("StartTwiceDerived"));
    EXPECT_EQ(MonoScriptCache::kScriptTypeMonoBehaviour, behaviour->GetScriptType());
    // Lookup by name accepts the bare class name or the namespace-qualified one, but not the same
    // class name under another namespace.
    EXPECT_EQ(behaviour, FindMonoScriptByName(manager.GetScripts(), "StartTwiceDerived"));
    EXPECT_EQ(behaviour, FindMonoScriptByName(manager.GetScripts(), "MiruxTests.StartTwiceDerived"));
    EXPECT_EQ(nullptr, FindMonoScriptByName(manager.GetScripts(), "Other.StartTwiceDerived"));
    EXPECT_EQ(behaviour, FindMonoScriptForClass(manager.GetScripts(), ScriptingHost::ChecksClass("StartTwiceDerived")));

    // CreateForClass already put the script in the manager's set (the lookups above found it
    // there), so adding its identifier again leaves the count unchanged.
    const size_t count = manager.GetScripts().size();
    manager.AddScript(behaviour->GetInstanceID());
    EXPECT_EQ(count, manager.GetScripts().size());
    DestroySingleObject(nested);
    DestroySingleObject(behaviour);
    manager.m_Scripts = saved;
}

/*
 * Tests how a script component is serialized. A read must attach the script, fill the instance's
 * fields and write back the same bytes. Type trees and the mismatch message must name the script
 * class. A clone must copy field values, remapping references into the cloned hierarchy. A
 * hand-built serialized file, loaded through the persistent manager, must produce the behaviour
 * with its instance before its fields are read. Reading must also work on a thread that is not
 * attached to the runtime. Byte streams are assembled with Put and PutText in the order the
 * transfer reads them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/PersistentManagerFolderTest.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// Appends the value's bytes in host byte order, with no padding.
template<class T>
void Put(dynamic_array<uint8_t>& bytes, T value)
{
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// Writes an int32 length, then the characters, then zeros until the whole buffer is a multiple of
// 4. For example, "hi" at offset 0 takes 4+2=6 bytes, padded to 8; "Named" takes 4+5=9, padded to
// 12.
void PutText(dynamic_array<uint8_t>& bytes, const char* text)
{
    Put<int32_t>(bytes, int32_t(strlen(text)));
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + strlen(text));
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// Reads a field straight out of the instance's memory. The field offset is added to the object's
// address, so it counts from the object's start. The memcpy keeps reads at any alignment valid.
template<class T>
T FieldValue(ScriptingObject* instance, const char* name)
{
    ScriptingField* field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(instance), name);
    T value;
    memcpy(&value, reinterpret_cast<uint8_t*>(instance) + ScriptingFieldGetOffset(field), sizeof(T));
    return value;
}
}

TEST(MonoBehaviourTransfer, AStreamReadAttachesTheScriptThenFillsItsFieldsAndAWriteGivesTheSameBytes)
{
    MonoScript* script = MonoScript::CreateForClass(ScriptingHost::ChecksClass("SerializedBehaviour"));
    ASSERT_NE(nullptr, script);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();

    // Layout in transfer order: a null reference of 4+8 bytes, a byte 1 padded to four, m_Script
    // as the script's instance ID with path 0, m_Name, then the script fields count (5) and label
    // ("hi").
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    Put<int32_t>(bytes, 0);
    Put<int64_t>(bytes, 0);
    Put<uint8_t>(bytes, 1);
    bytes.resize_initialized(bytes.size() + 3, 0);
    Put<int32_t>(bytes, script->GetInstanceID());
    Put<int64_t>(bytes, 0);
    PutText(bytes, "Named");
    Put<int32_t>(bytes, 5);
    PutText(bytes, "hi");

    MemoryCacheReader memory(bytes);
    StreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    behaviour->VirtualTransfer(reader);
    // Close returns the reader's position, so every byte of the input must have been consumed.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());

    EXPECT_EQ(script, behaviour->GetScript());
    ScriptingObject* instance = behaviour->GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(5, FieldValue<int32_t>(instance, "count"));
    EXPECT_EQ(std::string("hi"), ScriptingStringToCoreString(FieldValue<ScriptingString*>(instance, "label")).c_str());

    // Writing back through a stream writer must give exactly the input bytes, padding included.
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryCacheWriter target(written);
    StreamWriter writer(0);
    writer.GetCachedWriter().Open(&target);
    behaviour->VirtualTransfer(writer);
    writer.GetCachedWriter().Finish();
    ASSERT_EQ(bytes.size(), written.size());
    EXPECT_EQ(0, memcmp(bytes.data(), written.data(), bytes.size()));
    DestroyObjectImmediate(behaviour);
    DestroyObjectImmediate(script);
}

TEST(MonoBehaviourTransfer, TypeTreesAndTheMismatchMessageKnowTheScript)
{
    MonoScript* script = MonoScript::CreateForClass(ScriptingHost::ChecksClass("SerializedBehaviour"));
    ASSERT_NE(nullptr, script);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    behaviour->SetScript(PPtr<MonoScript>(script));
    ASSERT_NE(nullptr, behaviour->GetInstance());

    TypeTree tree;
    GenerateTypeTree(*behaviour, tree, 0);
    const TypeTreeIterator count = tree.Root().FindChildByPath("count");
    ASSERT_FALSE(count.IsNull());
    EXPECT_STREQ("int", count.Type());
    const int32_t offset = ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(ScriptingHost::ChecksClass("SerializedBehaviour"), "count"));
    // The tree records a script field's offset with kScriptDataOffsetBit set over the runtime
    // field offset: an offset of 16 is expected as 16 | kScriptDataOffsetBit.
    EXPECT_EQ(int32_t(uint32_t(offset) | TypeTreeGenerator::kScriptDataOffsetBit), count.ByteOffset());
    EXPECT_FALSE(tree.Root().FindChildByPath("m_Script.m_FileID").IsNull());

    LogCapture log;
    // One log entry is expected, and it must name the script class as the probable cause.
    ReportMismatchedSerialization(TypeOf<MonoBehaviour>(), 40, 36, *behaviour);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("(probably MiruxTests.SerializedBehaviour?)")) << log.Entries()[0].message;
    DestroyObjectImmediate(behaviour);
    DestroyObjectImmediate(script);
}

TEST(MonoBehaviourTransfer, AClonedBehaviourWithoutAScriptAssetGetsItsSourcesClassAndFields)
{
    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    ScriptingClass* klass = ScriptingHost::ChecksClass("CloneBehaviour");
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(*root, TypeOf<MonoBehaviour>(), klass));
    ASSERT_NE(nullptr, behaviour);
    // The component was added from a class alone, with no script asset behind it.
    ASSERT_EQ(nullptr, behaviour->GetScript().Dereference());
    ScriptingObject* instance = behaviour->GetInstance();
    ASSERT_NE(nullptr, instance);
    // count is set directly in the instance's memory, so only the clone's copy of the field can
    // carry 23 across.
    const int32_t countOffset = ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(klass, "count"));
    *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(instance) + countOffset) = 23;

    GameObject* copy = static_cast<GameObject*>(CloneObject(*root));
    ASSERT_NE(nullptr, copy);
    MonoBehaviour* copied = copy->QueryComponent<MonoBehaviour>();
    ASSERT_NE(nullptr, copied);
    ScriptingObject* copiedInstance = copied->GetInstance();
    ASSERT_NE(nullptr, copiedInstance);
    // The clone gets a new instance of the same class, not the source's instance.
    EXPECT_NE(instance, copiedInstance);
    EXPECT_EQ(klass, copied->GetClass());
    EXPECT_EQ(23, *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(copiedInstance) + countOffset));
    DestroyObjectImmediate(copy);
    DestroyObjectImmediate(root);
}

TEST(MonoBehaviourTransfer, AClonedBehaviourRefersToTheCloneOfItsChildAndToTheSameOutsideObject)
{
    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    GameObject* child = CreateGameObject("Child", "Transform", nullptr);
    GameObject* outside = CreateGameObject("Outside", "Transform", nullptr);
    ASSERT_TRUE(child->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>()));
    ScriptingClass* klass = ScriptingHost::ChecksClass("CloneBehaviour");
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(*root, TypeOf<MonoBehaviour>(), klass));
    ASSERT_NE(nullptr, behaviour);
    // The clone takes its script from the serialized script reference.
    MonoScript* script = MonoScript::CreateForClass(klass);
    behaviour->SetScript(PPtr<MonoScript>(script));
    ScriptingObject* instance = behaviour->GetInstance();
    ASSERT_NE(nullptr, instance);
    // Gives the address of a field of the instance, found by name in klass; count is reached
    // through the same pointer and cast to int32.
    auto slot = [klass](ScriptingObject* object, const char* name) {
        return reinterpret_cast<ScriptingObject**>(reinterpret_cast<uint8_t*>(object) + ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(klass, name)));
    };
    *slot(instance, "child") = ScriptingWrapperFor(child);
    *slot(instance, "outside") = ScriptingWrapperFor(outside);
    *reinterpret_cast<int32_t*>(slot(instance, "count")) = 17;

    GameObject* copy = static_cast<GameObject*>(CloneObject(*root));
    ASSERT_NE(nullptr, copy);
    MonoBehaviour* copied = copy->QueryComponent<MonoBehaviour>();
    ASSERT_NE(nullptr, copied);
    ASSERT_NE(behaviour, copied);
    ScriptingObject* copiedInstance = copied->GetInstance();
    ASSERT_NE(nullptr, copiedInstance);
    // The root has exactly one child, so the clone's first child is the copy of Child.
    Transform* copiedChild = copy->QueryComponent<Transform>()->GetChildCount() > 0 ? copy->QueryComponent<Transform>()->GetChild(0) : nullptr;
    ASSERT_NE(nullptr, copiedChild);
    // child must point at the clone's child, while outside lies beyond the cloned hierarchy and
    // keeps its original wrapper.
    EXPECT_EQ(ScriptingWrapperFor(&copiedChild->GetGameObject()), *slot(copiedInstance, "child"));
    EXPECT_EQ(ScriptingWrapperFor(outside), *slot(copiedInstance, "outside"));
    EXPECT_EQ(17, *reinterpret_cast<int32_t*>(slot(copiedInstance, "count")));
    DestroyObjectImmediate(copy);
    DestroyObjectImmediate(root);
    DestroyObjectImmediate(outside);
    DestroyObjectImmediate(script);
}

namespace
{
class MonoBehaviourLoadTest : public PersistentManagerFolderTest
{
protected:
    MonoBehaviourLoadTest() : PersistentManagerFolderTest("mirux-behaviour-load") {}
};

// byteStart is the object's offset within data. Each object is padded to an 8-byte boundary so the
// next one starts aligned.
void AddObject(SerializedFileMetadata& metadata, dynamic_array<uint8_t>& data, int64_t localIdentifier, uint32_t typeIndex,
    const dynamic_array<uint8_t>& bytes)
{
    SerializedFileObjectEntry entry;
    entry.localIdentifier = localIdentifier;
    entry.byteStart = uint32_t(data.size());
    entry.byteSize = uint32_t(bytes.size());
    entry.typeID = typeIndex;
    data.insert(data.end(), bytes.begin(), bytes.end());
    while (data.size() % 8 != 0)
        data.push_back(0);
    metadata.objects.push_back(entry);
}
}

// The file holds the script (1) and a behaviour whose script reference names
// it (2): the behaviour's instance is made when it is produced, so its
// fields are read into it, and reading its m_Script keeps that instance.
TEST_F(MonoBehaviourLoadTest, AProducedBehaviourGetsItsScriptInstanceBeforeItsFieldsAreRead)
{
    // Type 0 is the script's entry and type 1 the behaviour's. The behaviour's scriptTypeIndex 0
    // selects scriptTypes[0], which names file 0, local ID 1, the script object of this same file.
    SerializedFileMetadata metadata;
    metadata.engineVersion = kSerializedFileEngineVersion;
    metadata.hasTypeTrees = false;
    SerializedFileTypeEntry scriptType;
    scriptType.classID = 115;
    metadata.types.push_back(scriptType);
    SerializedFileTypeEntry behaviourType;
    behaviourType.classID = MonoBehaviour::kClassID;
    behaviourType.scriptTypeIndex = 0;
    metadata.types.push_back(behaviourType);
    SerializedFileScriptTypeReference reference;
    reference.fileIndex = 0;
    reference.localIdentifier = 1;
    metadata.scriptTypes.push_back(reference);

    dynamic_array<uint8_t> data(kMemSerialization);
    {
        MonoScript* source = MonoScript::CreateForClass(ScriptingHost::ChecksClass("SerializedBehaviour"));
        ASSERT_NE(nullptr, source);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        // The script's bytes are taken and the object is destroyed, so loading has to make it anew
        // from the file.
        WriteObjectToMemory(*source, bytes, kReadWriteFromSerializedFile);
        DestroyObjectImmediate(source);
        AddObject(metadata, data, 1, 0, bytes);
    }
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        Put<int32_t>(bytes, 0);
        Put<int64_t>(bytes, 0);
        Put<uint8_t>(bytes, 1);
        bytes.resize_initialized(bytes.size() + 3, 0);
        // Here m_Script is written as file 0, local ID 1, a reference inside this file, where the
        // stream tests use an instance ID with path 0.
        Put<int32_t>(bytes, 0);
        Put<int64_t>(bytes, 1);
        PutText(bytes, "Named");
        Put<int32_t>(bytes, 5);
        PutText(bytes, "hi");
        AddObject(metadata, data, 2, 1, bytes);
    }
    dynamic_array<uint8_t> file(kMemSerialization);
    ASSERT_TRUE(WriteSerializedFile(metadata, 17, data.data(), data.size(), file));
    ASSERT_TRUE(WriteBytesToFile(file.data(), file.size(), PathOf("behaviour.assets")));

    PersistentManager& manager = GetPersistentManager();
    const int32_t scriptID = manager.GetInstanceIDFromPathAndLocalID(PathOf("behaviour.assets"), 1);
    const int32_t behaviourID = manager.GetInstanceIDFromPathAndLocalID(PathOf("behaviour.assets"), 2);
    LogCapture log;
    Object* script = manager.LoadObject(scriptID);
    ASSERT_NE(nullptr, script);
    // Produced for a reference and not read yet: the script is already attached.
    Object* produced = manager.GetObjectForLoading(behaviourID);
    ASSERT_NE(nullptr, produced);
    ASSERT_TRUE(produced->Is<MonoBehaviour>());
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(produced);
    EXPECT_EQ(scriptID, behaviour->GetScript().GetInstanceID());
    EXPECT_EQ(ScriptingHost::ChecksClass("SerializedBehaviour"), behaviour->GetClass());
    ScriptingObject* prepared = behaviour->GetInstance();
    ASSERT_NE(nullptr, prepared);

    // Loading must return the produced object, keep the prepared instance and read the fields into
    // it, without logging anything.
    EXPECT_EQ(produced, manager.LoadObject(behaviourID));
    EXPECT_EQ(prepared, behaviour->GetInstance());
    EXPECT_EQ(5, FieldValue<int32_t>(prepared, "count"));
    EXPECT_EQ(std::string("hi"), ScriptingStringToCoreString(FieldValue<ScriptingString*>(prepared, "label")).c_str());
    EXPECT_EQ(0u, log.Entries().size());
    DestroyObjectImmediate(behaviour);
    DestroyObjectImmediate(script);
}

// The loading thread is not attached to the runtime when it meets its first
// script component; preparing and reading attach it.
TEST(MonoBehaviourTransfer, AnUnattachedThreadPreparesAndReadsAScriptComponent)
{
    MonoScript* script = MonoScript::CreateForClass(ScriptingHost::ChecksClass("SerializedBehaviour"));
    ASSERT_NE(nullptr, script);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    Put<int32_t>(bytes, 0);
    Put<int64_t>(bytes, 0);
    Put<uint8_t>(bytes, 1);
    bytes.resize_initialized(bytes.size() + 3, 0);
    Put<int32_t>(bytes, script->GetInstanceID());
    Put<int64_t>(bytes, 0);
    PutText(bytes, "Named");
    Put<int32_t>(bytes, 7);
    PutText(bytes, "thread");

    // Starts as true, so only the worker's own query can make it false.
    bool attached = true;
    std::thread loader([&] {
        attached = ScriptingThreadIsAttached();
        // The script is prepared first, as the loader does, and the read then happens on the same
        // unattached thread.
        behaviour->PrepareScriptForLoading(script->GetInstanceID(), script);
        MemoryCacheReader memory(bytes);
        StreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&memory, 0, bytes.size());
        behaviour->VirtualTransfer(reader);
        reader.GetCachedReader().Close();
    });
    loader.join();
    EXPECT_FALSE(attached);
    ScriptingObject* instance = behaviour->GetInstance();
    ASSERT_NE(nullptr, instance);
    // The values 7 and "thread" differ from the other tests, so only this read can have put them
    // there.
    EXPECT_EQ(7, FieldValue<int32_t>(instance, "count"));
    EXPECT_EQ(std::string("thread"), ScriptingStringToCoreString(FieldValue<ScriptingString*>(instance, "label")).c_str());
    DestroyObjectImmediate(behaviour);
    DestroyObjectImmediate(script);
}

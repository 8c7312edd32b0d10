// The persistent manager over files written with SerializedFileWriter:
// the file table and identifiers, references through externals, streams
// opening and unloading, object loading into the activation queue, and
// integration in class-group order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Serialize/PersistentManagerFolderTest.h"
#include "Runtime/Serialize/ConversionRegistry.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

// ---------------------------------------------------------------------------
// Test classes

namespace
{
// Every AwakeFromLoad of the test classes, in order.
struct PersistentTestWake
{
    // Compared with the identifiers a test got from IDOf or from a load's list, to check which
    // objects were woken and in what order.
    int32_t instanceID;
    // The AwakeFromLoadMode cast to int, so tests can compare it with
    // int(kDidLoadFromDiskAwakeFromLoad).
    int mode;
    // For an asset, its own m_Value when woken. For a component, the m_Value of the asset it
    // resolved while being read, or -1 when it resolved nothing or something that is not a test
    // asset. A 33 here shows the data was read before the wake.
    int32_t seenValue;
};
// Static, so it outlives each test; SetUp and AddGameObjectWithComponent clear it, leaving only
// the wakes that loading causes.
std::vector<PersistentTestWake> s_PersistentTestWakes;
}

// A named asset with a number and a reference. With s_DereferenceWhileReading
// its read dereferences the reference, as a careless class would.
class PersistentTestAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(PersistentTestAsset, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    PersistentTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // Records the wake only after Super::AwakeFromLoad has returned, so the recorded m_Value is
    // whatever the read left in place.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeFromLoad(mode);
        s_PersistentTestWakes.push_back(PersistentTestWake{GetInstanceID(), int(mode), m_Value});
    }
    // Tests use this count as the number of times the object's data was read. It is 1 after a
    // single load and 2 after ReloadFromDisk. The script hook reads a value greater than 0 as
    // "already read".
    void AwakeFromLoadThreaded() override { m_ThreadedAwakes++; }

    // Written and read by Transfer. AddAsset sets it, so each fixture asset carries a number that
    // shows which object was read.
    int32_t m_Value = 0;
    // Serialized as a file reference through the writing manager's map. After a load it holds the
    // instance ID the manager resolved, or 0 when the reference was refused.
    PPtr<Object> m_Reference;
    int m_ThreadedAwakes = 0;
    // Set only when s_DereferenceWhileReading is on. It stays null when the manager refuses the
    // dereference.
    Object* m_DereferencedDuringRead = nullptr;

    // Reset to false in SetUp, so a test that fails while it is on does not change later tests.
    static bool s_DereferenceWhileReading;
};

// The field order here is the byte layout in the file. Files are written without type trees, so
// writing and reading must walk the same fields in the same order.
template<class TransferFunction>
void PersistentTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Reference);
    // A compile-time branch, so writing never dereferences. During a read, the
    // DereferencingWhileReadingIsRefused test expects this call to return null and log one error.
    if constexpr (TransferFunction::IsReading())
    {
        if (s_DereferenceWhileReading)
            m_DereferencedDuringRead = m_Reference.Dereference();
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(PersistentTestAsset)

// A component whose field refers to an asset, resolved while reading as
// script components resolve theirs.
class PersistentTestComponent : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(PersistentTestComponent, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    PersistentTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    // Reports the pointer captured during the read, not a fresh dereference. A test can therefore
    // tell whether the asset had already been read when the component's data was read.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeFromLoad(mode);
        // Is<> guards the static_cast. A component resolved in place of an asset reports -1, like
        // no resolution at all.
        const PersistentTestAsset* asset =
            m_ResolvedAsset != nullptr && m_ResolvedAsset->Is<PersistentTestAsset>() ? static_cast<const PersistentTestAsset*>(m_ResolvedAsset) : nullptr;
        s_PersistentTestWakes.push_back(PersistentTestWake{GetInstanceID(), int(mode), asset != nullptr ? asset->m_Value : -1});
    }

    // Written as the pair that the writing manager's map holds for the referenced object's
    // instance ID. A null asset gives instance ID 0.
    PPtr<Object> m_Asset;
    // Filled during the read, not by Dereference, which the manager refuses while a read is under
    // way.
    Object* m_ResolvedAsset = nullptr;
    // Set by the produce-script hook of the tests that install one: the
    // value of the script asset the component was prepared for, -1 when it
    // had none or one not yet read; and that value when its data was read.
    int32_t m_PreparedScriptValue = -1;
    int32_t m_ScriptValueWhenRead = -1;
    // For a referenced test component: its m_PreparedScriptValue when this
    // one's reference to it was resolved.
    int32_t m_ReferencedScriptValue = -1;
    // Read after the reference, from wherever the file's reader was left.
    int32_t m_AfterReference = 0;
};

// Resolving m_Asset can make and read other objects in the middle of this read. m_AfterReference
// is read only after that. The tests expecting 77, 22 or 44 in it therefore check that resolving
// did not move this object's read position.
template<class TransferFunction>
void PersistentTestComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Asset);
    if constexpr (TransferFunction::IsReading())
    {
        // Uses the transfer's flags, so the manager resolves the reference within the read in
        // progress instead of refusing it.
        m_ResolvedAsset = ResolveTransferredReference<Object>(m_Asset.GetInstanceID(), transfer.GetFlags());
        // A snapshot of what the script hook left before this object's data was read. The tests
        // expect 55, which holds only if the script asset was read before this point.
        m_ScriptValueWhenRead = m_PreparedScriptValue;
        // When the reference is to another test component, this records how far that component had
        // been prepared when it was resolved.
        if (m_ResolvedAsset != nullptr && m_ResolvedAsset->Is<PersistentTestComponent>())
            m_ReferencedScriptValue = static_cast<PersistentTestComponent*>(m_ResolvedAsset)->m_PreparedScriptValue;
    }
    TRANSFER(m_AfterReference);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(PersistentTestComponent)

// Registered abstract: the file may name it, nothing can produce it.
class PersistentTestAbstract : public NamedObject
{
    // Has no Transfer of its own. Since it is registered abstract, a file entry of this class can
    // be listed but never loaded.
    MIRUX_DECLARE_OBJECT_CLASS(PersistentTestAbstract, NamedObject)
public:
    PersistentTestAbstract(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

Type PersistentTestAsset::s_TypeRecord;
Type PersistentTestComponent::s_TypeRecord;
Type PersistentTestAbstract::s_TypeRecord;
bool PersistentTestAsset::s_DereferenceWhileReading = false;

// Persistent type IDs. RegisterClass uses them, and AddRaw uses them to write objects of these
// classes with arbitrary bytes.
enum
{
    kPersistentTestAssetClassID = 95401,
    kPersistentTestComponentClassID = 95402,
    kPersistentTestAbstractClassID = 95403,
};

void PersistentTestAsset::RegisterClass(TypeRegistry& registry)
{
    // Registered with no flags, so the manager can produce these objects while loading.
    registry.RegisterType(MakeTypeDescriptor<PersistentTestAsset>("PersistentTestAsset", "", kPersistentTestAssetClassID, kTypeNoFlags));
}

void PersistentTestComponent::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PersistentTestComponent>("PersistentTestComponent", "", kPersistentTestComponentClassID, kTypeNoFlags));
}

void PersistentTestAbstract::RegisterClass(TypeRegistry& registry)
{
    // kTypeIsAbstract makes LoadObject log "Could not produce class with ID …" and return null for
    // entries of this class.
    registry.RegisterType(MakeTypeDescriptor<PersistentTestAbstract>("PersistentTestAbstract", "", kPersistentTestAbstractClassID, kTypeIsAbstract));
}

namespace
{
::testing::Environment* const s_PersistentTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<EditorExtension, NamedObject, Mirux::Component, GameObject,
        PersistentTestAsset, PersistentTestComponent, PersistentTestAbstract>);

// Keeps only error-level entries, in the order the capture received them. Warnings and plain logs
// do not count towards the error totals the tests assert.
std::vector<std::string> PersistentTestErrors(const LogCapture& log)
{
    std::vector<std::string> errors;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.type == kLogTypeError)
            errors.push_back(entry.message);
    }
    return errors;
}

// A substring match, so callers can give only the stable part of a message, which has the folder
// path in it.
bool PersistentTestLogged(const LogCapture& log, const std::string& text)
{
    for (const std::string& error : PersistentTestErrors(log))
    {
        if (error.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Stands in while fixtures are written: references are written as the pairs
// the builder was told.
class PersistentTestWritingManager : public PersistentManager
{
public:
    // Installed only inside PersistentTestFile::Bytes, while objects are serialized to memory. Its
    // file-table methods are never meant to find anything.
    PersistentTestWritingManager() : PersistentManager(kMemManager) {}

    // Returns -1 and empty values, so nothing the writer looks up in the file table is ever found.
    int32_t InsertFileIdentifier(const SerializedFileExternalReference&, bool) override { return -1; }
    int32_t InsertPathName(const core::string&, bool) override { return -1; }
    core::string PathIDToPathName(int32_t) override { return core::string(); }
    SerializedFileExternalReference PathIDToFileIdentifier(int32_t) override { return SerializedFileExternalReference(); }
    // An instance ID that is not in the map gives a default FileReference, so an unknown or null
    // reference is written as that default.
    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        std::map<int32_t, FileReference>::const_iterator found = references.find(instanceID);
        return found != references.end() ? found->second : FileReference();
    }

    // Filled by Keep with (default file index, local identifier) for each object the builder made,
    // and by Reference with the exact pair a test asks for.
    std::map<int32_t, FileReference> references;
};

// Makes objects in memory, writes them as one serialized file (version 17,
// no type trees) and destroys them.
class PersistentTestFile
{
public:
    // Without type trees the reader has only the class's own Transfer to decode the bytes, which
    // is why Transfer's field order is fixed.
    PersistentTestFile()
    {
        m_Metadata.engineVersion = kSerializedFileEngineVersion;
        m_Metadata.hasTypeTrees = false;
    }

    // Game objects are destroyed in pass 0 and everything else in pass 1. Each destroyed pointer
    // is nulled so the second pass skips it.
    ~PersistentTestFile()
    {
        // Game objects first: they detach the components they list.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (Object*& object : m_Made)
            {
                if (object != nullptr && (pass == 1 || object->Is<GameObject>()))
                {
                    DestroySingleObject(object);
                    object = nullptr;
                }
            }
        }
    }

    // External 1 is the first one added and external 2 the second; file index 0 always means this
    // file. A Reference(1, 7) after AddExternal("first.assets") therefore points at local 7 of
    // first.assets.
    void AddExternal(const std::string& path)
    {
        SerializedFileExternalReference external;
        external.pathName = path.c_str();
        m_Metadata.externals.push_back(external);
    }

    // A new object of class T, written under the local identifier; references
    // to it are written as (0, localIdentifier).
    template<class T>
    T& Add(int64_t localIdentifier)
    {
        // Reset gives the object its default field values before the test sets any. Keep then
        // registers it for writing under localIdentifier.
        T* object = NewObject<T>();
        object->Reset();
        Keep(localIdentifier, *object);
        return *object;
    }

    PersistentTestAsset& AddAsset(int64_t localIdentifier, int32_t value)
    {
        PersistentTestAsset& asset = Add<PersistentTestAsset>(localIdentifier);
        asset.m_Value = value;
        return asset;
    }

    // A game object with one test component that refers to `asset`.
    PersistentTestComponent& AddGameObjectWithComponent(int64_t gameObjectID, int64_t componentID, Object* asset)
    {
        // Built in memory like a real scene. The name "Holder" goes into the file, and the
        // component's m_Asset comes from the pointer's instance ID, which Keep's map translates at
        // write time.
        GameObject& gameObject = Add<GameObject>(gameObjectID);
        gameObject.SetName("Holder");
        PersistentTestComponent* component =
            static_cast<PersistentTestComponent*>(AddComponentUnchecked(gameObject, TypeOf<PersistentTestComponent>()));
        // With asset null this yields a PPtr of instance ID 0, written as the writing manager's
        // default reference.
        component->m_Asset = PPtr<Object>(asset);
        Keep(componentID, *component);
        // Adding woke the component; only the wakes of loading count.
        s_PersistentTestWakes.clear();
        return *component;
    }

    // A reference to `instanceID` is written as (fileID, pathID).
    PPtr<Object> Reference(int32_t fileID, int64_t pathID)
    {
        const int32_t instanceID = m_NextStandInID--;
        FileReference reference;
        reference.fileIndex = fileID;
        reference.pathID = pathID;
        m_Writer.references[instanceID] = reference;
        return PPtr<Object>::FromInstanceID(instanceID);
    }

    // The object written under localIdentifier names the script asset at
    // (fileID, scriptLocalIdentifier) in its type entry.
    void SetScript(int64_t localIdentifier, int32_t fileID, int64_t scriptLocalIdentifier)
    {
        // Appends a script type reference. The object's type entry is then keyed on (class, script
        // index), so objects of one class with different scripts get separate type entries.
        SerializedFileScriptTypeReference script;
        script.fileIndex = fileID;
        script.localIdentifier = scriptLocalIdentifier;
        m_Metadata.scriptTypes.push_back(script);
        // The index written is the position just appended; for example, 0 for the first SetScript
        // call of this file.
        m_ScriptTypeIndexes[localIdentifier] = int16_t(m_Metadata.scriptTypes.size() - 1);
    }

    // An object of any class whose bytes are given.
    void AddRaw(int64_t localIdentifier, int32_t classID, const dynamic_array<uint8_t>& bytes)
    {
        // Written untouched under classID. An empty array gives an entry of zero bytes, enough for
        // classes whose loading is refused before any read.
        m_Raw.push_back(Raw{localIdentifier, classID, bytes});
    }

    // The file's bytes; the header's version can be changed afterwards.
    dynamic_array<uint8_t> Bytes()
    {
        // The writing manager is swapped in only for the serialization loop. Any earlier manager
        // is put back afterwards, so tests keep using the path-name manager.
        PersistentManager* installed = GetPersistentManagerPtr();
        SetPersistentManager(&m_Writer);
        // Keyed by local identifier, so the object table comes out in ascending local order
        // whatever order objects were added in. A raw entry with the same identifier replaces a
        // made one.
        std::map<int64_t, std::pair<int32_t, dynamic_array<uint8_t> > > objects;
        for (size_t i = 0; i < m_Made.size(); ++i)
        {
            dynamic_array<uint8_t> bytes(kMemSerialization);
            WriteObjectToMemory(*m_Made[i], bytes, kReadWriteFromSerializedFile);
            // The persistent type ID is what the type table stores, and it is what the loader uses
            // to pick the class to produce.
            objects[m_LocalIDs[i]] = std::make_pair(m_Made[i]->GetType()->GetPersistentTypeID(), bytes);
        }
        // Restored before the raw entries are added, because those need no reference mapping.
        SetPersistentManager(installed);
        for (const Raw& raw : m_Raw)
            objects[raw.localIdentifier] = std::make_pair(raw.classID, raw.bytes);

        // The writer starts object data on 16 bytes; objects start on 8 within it.
        dynamic_array<uint8_t> data(kMemSerialization);
        // Example: objects 1 and 2 with 20 and 12 bytes. Object 1 is placed at 0, three padding
        // bytes are added to reach 24, and object 2 starts at 24 with size 12.
        for (const auto& item : objects)
        {
            SerializedFileObjectEntry entry;
            entry.localIdentifier = item.first;
            // An offset into the data block. Padding after the previous object has already rounded
            // it to a multiple of 8.
            entry.byteStart = uint32_t(data.size());
            entry.byteSize = uint32_t(item.second.second.size());
            const auto script = m_ScriptTypeIndexes.find(item.first);
            // Objects with no SetScript call use script index -1, so all plain assets share one
            // type entry.
            entry.typeID = TypeIndexOf(item.second.first, script != m_ScriptTypeIndexes.end() ? script->second : int16_t(-1));
            data.insert(data.end(), item.second.second.begin(), item.second.second.end());
            // Pads after each object, including the last one.
            while (data.size() % 8 != 0)
                data.push_back(0);
            m_Metadata.objects.push_back(entry);
        }
        dynamic_array<uint8_t> file(kMemSerialization);
        // An EXPECT, not an ASSERT: a failed write marks the test and still returns whatever bytes
        // were produced.
        EXPECT_TRUE(WriteSerializedFile(m_Metadata, 17, data.data(), data.size(), file));
        // Clearing the object table lets Bytes be called again without duplicate entries. The type
        // table stays, and TypeIndexOf reuses its entries.
        m_Metadata.objects.clear();
        return file;
    }

    // Write is void, so a failed ASSERT returns only from this helper. The test goes on and fails
    // later when the file is missing.
    void Write(const core::string& path)
    {
        const dynamic_array<uint8_t> bytes = Bytes();
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));
    }

private:
    struct Raw
    {
        int64_t localIdentifier;
        int32_t classID;
        dynamic_array<uint8_t> bytes;
    };

    // Leaves fileIndex at its default, which is what the writer emits for references to this
    // file's own objects.
    void Keep(int64_t localIdentifier, Object& object)
    {
        m_Made.push_back(&object);
        m_LocalIDs.push_back(localIdentifier);
        FileReference reference;
        reference.pathID = localIdentifier;
        m_Writer.references[object.GetInstanceID()] = reference;
    }

    // Example: two assets with no script share entry 0. A component with script index 0 adds entry
    // 1, and a second component with that script reuses entry 1.
    uint32_t TypeIndexOf(int32_t classID, int16_t scriptTypeIndex)
    {
        for (size_t i = 0; i < m_Metadata.types.size(); ++i)
        {
            if (m_Metadata.types[i].classID == classID && m_Metadata.types[i].scriptTypeIndex == scriptTypeIndex)
                return uint32_t(i);
        }
        SerializedFileTypeEntry entry;
        entry.classID = classID;
        entry.scriptTypeIndex = scriptTypeIndex;
        m_Metadata.types.push_back(entry);
        return uint32_t(m_Metadata.types.size() - 1);
    }

    SerializedFileMetadata m_Metadata;
    PersistentTestWritingManager m_Writer;
    std::vector<Object*> m_Made;
    std::vector<int64_t> m_LocalIDs;
    std::vector<Raw> m_Raw;
    std::map<int64_t, int16_t> m_ScriptTypeIndexes;
    // Decremented by each Reference call; the values never come from a real object.
    int32_t m_NextStandInID = -2000000;
};

// The base class creates the test folder, named by the argument, and provides PathOf and m_Root.
// Its SetUp and TearDown bracket each test's persistent manager.
class PersistentManagerTest : public PersistentManagerFolderTest
{
protected:
    PersistentManagerTest() : PersistentManagerFolderTest("mirux-persistent") {}

    // Nothing below runs if the base setup failed fatally, because the folder or the manager may
    // be missing.
    void SetUp() override
    {
        PersistentManagerFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        // Both globals are static and would otherwise carry over from the previous test.
        s_PersistentTestWakes.clear();
        PersistentTestAsset::s_DereferenceWhileReading = false;
    }

    // Each pass looks the ID up again, so objects destroyed by the test, or by an earlier pass,
    // are skipped. An ID tracked twice is destroyed only once.
    void TearDown() override
    {
        // Loaded objects go before the manager that knows their files.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int32_t instanceID : m_Loaded)
            {
                Object* object = Object::IDToPointer(instanceID);
                if (object != nullptr && (pass == 1 || object->Is<GameObject>()))
                    DestroySingleObject(object);
            }
        }
        PersistentManagerFolderTest::TearDown();
    }

    // Only valid because InitPersistentManager installs a PathNamePersistentManager; the first
    // test checks that.
    PathNamePersistentManager& Manager() { return static_cast<PathNamePersistentManager&>(GetPersistentManager()); }


    // Destroyed at the end of the test.
    template<class T = Object>
    T* Track(Object* object)
    {
        // A null object records nothing, so failed loads can be passed straight through.
        if (object != nullptr)
            m_Loaded.push_back(object->GetInstanceID());
        return static_cast<T*>(object);
    }

    // Loads through the manager and registers the result for destruction in TearDown. A failed
    // load returns null.
    template<class T = Object>
    T* Load(int32_t instanceID)
    {
        return Track<T>(Manager().LoadObject(instanceID));
    }

    // Only assigns or looks up an identifier; the file is not opened.
    // IdentifiersAreEvenGrowAndAreNeverReused shows this with a path that does not exist.
    int32_t IDOf(const char* name, int64_t localIdentifier) { return Manager().GetInstanceIDFromPathAndLocalID(PathOf(name), localIdentifier); }

    // a.assets: assets 1 (value 10) and 2 (value 20).
    void WriteTwoAssets(const char* name = "a.assets")
    {
        // Written by a builder that destroys its in-memory objects at the end of this scope, so
        // the later loads make fresh ones.
        PersistentTestFile file;
        file.AddAsset(1, 10);
        file.AddAsset(2, 20);
        file.Write(PathOf(name));
    }

    // Objects read by a whole-file load wait in the activation queue and are not yet known to
    // IDToPointer. Recording their IDs here lets TearDown destroy them once integrated.
    void TrackActivationQueue(const dynamic_array<int32_t>& instanceIDs)
    {
        for (int32_t instanceID : instanceIDs)
            Track(Manager().GetObjectFromActivationQueue(instanceID));
    }

    // Instance IDs, not pointers, so TearDown can tell which objects still exist.
    std::vector<int32_t> m_Loaded;
};
}

// ---------------------------------------------------------------------------
// Files and identifiers

TEST_F(PersistentManagerTest, StartInstallsTheManagerAndThePrimitiveConversions)
{
    // InitPersistentManager has already run, so both the manager and the int-to-float conversion
    // must be in place before the test does anything.
    EXPECT_NE(nullptr, dynamic_cast<PathNamePersistentManager*>(GetPersistentManagerPtr()));
    ASSERT_NE(nullptr, ConversionRegistry::Get());
    EXPECT_NE(nullptr, ConversionRegistry::Get()->FindConverter("int", "float"));
}

TEST_F(PersistentManagerTest, PathsAreFoundWithoutRegardToCaseAndKeepTheirFirstSpelling)
{
    PathNamePersistentManager& manager = Manager();
    // A lookup without create leaves the table empty, so the first real insert gets index 0.
    EXPECT_EQ(-1, manager.InsertPathName("Assets/Level.assets", false));
    const int32_t first = manager.InsertPathName("Assets/Level.assets", true);
    EXPECT_EQ(0, first);
    // Case-folded matching: "assets/LEVEL.assets" and "ASSETS/level.ASSETS" both find index 0,
    // with or without create.
    EXPECT_EQ(first, manager.InsertPathName("assets/LEVEL.assets", true));
    EXPECT_EQ(first, manager.InsertPathName("ASSETS/level.ASSETS", false));
    EXPECT_STREQ("Assets/Level.assets", manager.PathIDToPathName(first).c_str());
    // The refused insert added nothing: the next new path takes index 1.
    EXPECT_EQ(-1, manager.InsertPathName("other", false));
    EXPECT_EQ(1, manager.InsertPathName("second", true));

    // Built from the stored path alone. Type 0 and a GUID of all zero words are what the header
    // promises.
    const SerializedFileExternalReference identifier = manager.PathIDToFileIdentifier(1);
    EXPECT_STREQ("second", identifier.pathName.c_str());
    EXPECT_EQ(0, identifier.type);
    for (uint32_t word : identifier.guid.data)
        EXPECT_EQ(0u, word);
    // Index 7 was never handed out, so its name is empty.
    EXPECT_TRUE(manager.PathIDToPathName(7).empty());
    // Inserting a name does not open or read the file.
    EXPECT_FALSE(manager.IsPathHeldInMemory("second"));
}

TEST_F(PersistentManagerTest, IdentifiersAreEvenGrowAndAreNeverReused)
{
    PathNamePersistentManager& manager = Manager();
    // The file is neither opened nor examined: it does not exist.
    EXPECT_EQ(2, manager.GetInstanceIDFromPathAndLocalID("globalgamemanagers", 1));
    EXPECT_EQ(4, manager.GetInstanceIDFromPathAndLocalID("globalgamemanagers", 2));
    // The same path in another case maps to the same file, and so to the same identifier.
    EXPECT_EQ(2, manager.GetInstanceIDFromPathAndLocalID("GlobalGameManagers", 1));

    FileObjectIdentifier fileObject;
    // The identifier maps back to the file index and local identifier it was made from.
    ASSERT_TRUE(manager.InstanceIDToFileObjectIdentifier(4, fileObject));
    EXPECT_EQ(manager.InsertPathName("globalgamemanagers", false), fileObject.fileIndex);
    EXPECT_EQ(2, fileObject.localIdentifier);

    // After this the identifier has no file entry, and the lookup reports -1 as the file index.
    manager.MakeObjectUnpersistent(2, PersistentManager::kDontDestroyFromFile);
    EXPECT_FALSE(manager.InstanceIDToFileObjectIdentifier(2, fileObject));
    EXPECT_EQ(-1, fileObject.fileIndex);
    // Asking again for (globalgamemanagers, 1) does not bring back 2: it takes the next even
    // number, 6.
    EXPECT_EQ(6, manager.GetInstanceIDFromPathAndLocalID("globalgamemanagers", 1));
}

TEST_F(PersistentManagerTest, ReferencesResolveThroughTheFilesExternals)
{
    {
        PersistentTestFile file;
        // A relative name is stored as written, so the expected ID below is asked for under
        // "first.assets" itself.
        file.AddExternal("first.assets");
        file.AddExternal(PathOf("second.assets").c_str());
        struct Case
        {
            int64_t localIdentifier;
            int32_t fileID;
            int64_t pathID;
        };
        const Case cases[] = {
            {1, 1, 7},  // first external
            {2, 2, 8},  // second external, by absolute path in the same folder
            {3, 0, 1},  // this file
            {4, 3, 9},  // not in the externals table
            {5, 1, 0},  // a null path identifier, whatever the file
            {6, -4, 5}, // a nonsense file index
        };
        for (const Case& c : cases)
            file.AddAsset(c.localIdentifier, 0).m_Reference = file.Reference(c.fileID, c.pathID);
        file.Write(PathOf("main.assets"));
    }

    PathNamePersistentManager& manager = Manager();
    // Inserted before loading, so the test can check that the referring file and the referenced
    // one are separate table entries.
    const int32_t first = manager.InsertPathName("first.assets", true);
    const int32_t main = manager.InsertPathName(PathOf("main.assets"), true);
    const int32_t expected[] = {
        manager.GetInstanceIDFromPathAndLocalID("first.assets", 7),
        manager.GetInstanceIDFromPathAndLocalID(PathOf("second.assets"), 8),
        manager.GetInstanceIDFromPathAndLocalID(PathOf("main.assets"), 1),
        0,
        0,
        0,
    };
    // Local identifiers 1 to 6 line up with expected[0] to expected[5].
    EXPECT_NE(first, main);
    for (int i = 0; i < 6; ++i)
    {
        // Each load reads one asset, whose m_Reference holds the instance ID the manager resolved
        // during the read.
        PersistentTestAsset* asset = Load<PersistentTestAsset>(IDOf("main.assets", i + 1));
        ASSERT_NE(nullptr, asset) << i;
        EXPECT_EQ(expected[i], asset->m_Reference.GetInstanceID()) << i;
    }
    // Outside a read there is no file to resolve against.
    EXPECT_EQ(0, manager.FileReferenceToInstanceID(0, 5));
    EXPECT_EQ(0, manager.FileReferenceToInstanceID(1, 7));
}

TEST_F(PersistentManagerTest, ExternalsOutsideTheServedFoldersAreRefused)
{
    // The file is written inside sub, so externals are judged against that folder.
    mkdir(PathOf("sub").c_str(), 0700);
    {
        PersistentTestFile file;
        file.AddExternal("../escape.assets");
        file.AddExternal("/etc/passwd");
        file.AddExternal("sub/inside.assets");
        // Passes through sub but, once its dot segments are folded, ends outside the test folder.
        file.AddExternal("sub/./../../escape.assets");
        file.AddAsset(1, 0).m_Reference = file.Reference(1, 3);
        file.AddAsset(2, 0).m_Reference = file.Reference(2, 3);
        file.AddAsset(3, 0).m_Reference = file.Reference(3, 3);
        file.AddAsset(4, 0).m_Reference = file.Reference(4, 3);
        file.Write(PathOf("sub/naming.assets"));
    }
    LogCapture log;
    const int32_t ids[] = {IDOf("sub/naming.assets", 1), IDOf("sub/naming.assets", 2), IDOf("sub/naming.assets", 3), IDOf("sub/naming.assets", 4)};
    for (int32_t instanceID : ids)
        ASSERT_NE(nullptr, Load(instanceID));
    // Resolution refused: the reference reads as instance ID 0, not as an error in the load.
    EXPECT_EQ(0, static_cast<PersistentTestAsset*>(Object::IDToPointer(ids[0]))->m_Reference.GetInstanceID());
    EXPECT_EQ(0, static_cast<PersistentTestAsset*>(Object::IDToPointer(ids[1]))->m_Reference.GetInstanceID());
    // The only external that stays inside the folder resolves to a real identifier.
    EXPECT_NE(0, static_cast<PersistentTestAsset*>(Object::IDToPointer(ids[2]))->m_Reference.GetInstanceID());
    // "sub/./../../escape.assets" resolves to the same place as the first case and is refused the
    // same way.
    EXPECT_EQ(0, static_cast<PersistentTestAsset*>(Object::IDToPointer(ids[3]))->m_Reference.GetInstanceID());
    EXPECT_TRUE(PersistentTestLogged(log, "refers to the file '../escape.assets' outside the folders it may read from"));
    EXPECT_TRUE(PersistentTestLogged(log, "refers to the file '/etc/passwd' outside"));
    // A refused external is never added to the file table.
    EXPECT_EQ(-1, Manager().InsertPathName("/etc/passwd", false));
    // One error per refused external: three of the four are refused.
    EXPECT_EQ(3u, PersistentTestErrors(log).size());
}

TEST_F(PersistentManagerTest, LoadErrorMessagesFollowTheOpenResult)
{
    WriteTwoAssets("good.assets");
    {
        PersistentTestFile file;
        file.AddAsset(1, 1);
        dynamic_array<uint8_t> bytes = file.Bytes();
        bytes[11] = 18; // format version, big-endian at byte 8
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), PathOf("new.assets")));
    }
    {
        PersistentTestFile file;
        file.AddAsset(1, 1);
        dynamic_array<uint8_t> bytes = file.Bytes();
        bytes[11] = 1; // format version 1 is invalid
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), PathOf("bad.assets")));
    }

    struct Case
    {
        const char* name;
        std::string message;
    };
    const Case cases[] = {
        {"good.assets", ""},
        {"missing.assets", ""},
        {"new.assets", "Failed to load '" + m_Root + "/new.assets' because its serialized file version is higher than what this version of Mirux supports."},
        {"bad.assets", "Unknown error occurred while loading '" + m_Root + "/bad.assets'."},
    };
    LogCapture log;
    // A path the manager never saw has no message, not an error.
    EXPECT_TRUE(Manager().GetLoadErrorMessage(PathOf("never-inserted")).empty());
    for (const Case& c : cases)
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        LoadProgress progress;
        // Each case loads without preallocation. The returned IDs are tracked so the few objects
        // read are destroyed at the end.
        const int result = Manager().LoadFileCompletely(PathOf(c.name), nullptr, ids, -1, false, progress);
        TrackActivationQueue(ids);
        Manager().IntegrateAll();
        // 0 only for good.assets. The missing file returns 1 with an empty message, and the two
        // version cases return 1 with their own message.
        EXPECT_EQ(c.message.empty() && std::strcmp(c.name, "missing.assets") != 0 ? 0 : 1, result) << c.name;
        EXPECT_EQ(c.message, Manager().GetLoadErrorMessage(PathOf(c.name)).c_str()) << c.name;
    }
}

TEST_F(PersistentManagerTest, UnloadUnusedStreamsKeepsFilesWithDestroyedObjects)
{
    WriteTwoAssets("a.assets");
    WriteTwoAssets("b.assets");
    ASSERT_NE(nullptr, Load(IDOf("a.assets", 1)));
    PersistentTestAsset* doomed = Load<PersistentTestAsset>(IDOf("b.assets", 1));
    ASSERT_NE(nullptr, doomed);
    // Destroying the only loaded object of b.assets is what keeps b's stream open below, while
    // a.assets, whose object is alive, is released.
    DestroySingleObject(doomed);

    ConsoleCapture console;
    // The message counts one file unloaded (a.assets) and one left open (b.assets).
    Manager().UnloadUnusedStreams();
    EXPECT_NE(std::string::npos, console.Text().find("Unloading 1 Unused Serialized files (Serialized files now loaded: 1)\n"));

    // The kept file answers from memory; the released one must reopen and cannot.
    ASSERT_EQ(0, unlink(PathOf("a.assets").c_str()));
    ASSERT_EQ(0, unlink(PathOf("b.assets").c_str()));
    dynamic_array<int64_t> fromA(kMemTempAlloc);
    dynamic_array<int64_t> fromB(kMemTempAlloc);
    // a.assets has to be opened again, and the file is gone, so no identifiers come back.
    Manager().GetLocalIDsOfFile(PathOf("a.assets"), fromA);
    Manager().GetLocalIDsOfFile(PathOf("b.assets"), fromB);
    EXPECT_EQ(0u, fromA.size());
    // b.assets answers from memory and leaves out local 1, whose object was destroyed, so only
    // local 2 is listed.
    ASSERT_EQ(1u, fromB.size());
    EXPECT_EQ(2, fromB[0]);
    // Objects loaded from a released file stay alive.
    EXPECT_NE(nullptr, Object::IDToPointer(IDOf("a.assets", 1)));
}

TEST_F(PersistentManagerTest, UnloadStreamReopensOnDemandAndMayForgetDestroyedObjects)
{
    WriteTwoAssets();
    PersistentTestAsset* first = Load<PersistentTestAsset>(IDOf("a.assets", 1));
    ASSERT_NE(nullptr, first);
    DestroySingleObject(first);

    // With false, the record of the destroyed object survives the unload, so local 1 stays
    // unlisted.
    Manager().UnloadStream(PathOf("a.assets"), false);
    dynamic_array<int64_t> locals(kMemTempAlloc);
    Manager().GetLocalIDsOfFile(PathOf("a.assets"), locals);
    // Only local 2: the destroyed object 1 is still excluded after the stream is reopened from
    // disk.
    ASSERT_EQ(1u, locals.size());
    EXPECT_EQ(2, locals[0]);
    EXPECT_NE(nullptr, Load(IDOf("a.assets", 2)));

    // With true, the destroyed-object record is dropped, so the reopened file lists both locals
    // again.
    Manager().UnloadStream(PathOf("a.assets"), true);
    locals.clear();
    Manager().GetLocalIDsOfFile(PathOf("a.assets"), locals);
    EXPECT_EQ(2u, locals.size());
}

TEST_F(PersistentManagerTest, ObjectsOfAFileListTheirClassesAndAvailability)
{
    {
        PersistentTestFile file;
        file.AddAsset(3, 0);
        // An abstract class with no bytes: listed and typed, never loadable.
        file.AddRaw(5, kPersistentTestAbstractClassID, dynamic_array<uint8_t>(kMemSerialization));
        file.AddAsset(9, 0);
        file.Write(PathOf("a.assets"));
    }
    dynamic_array<int64_t> locals(kMemTempAlloc);
    dynamic_array<const Type*> classes(kMemTempAlloc);
    // Locals come back in table order, which PersistentTestFile sorts by local identifier.
    Manager().GetObjectsOfFile(PathOf("a.assets"), locals, classes);
    ASSERT_EQ(3u, locals.size());
    EXPECT_EQ(3, locals[0]);
    EXPECT_EQ(5, locals[1]);
    EXPECT_EQ(9, locals[2]);
    EXPECT_EQ(TypeOf<PersistentTestAsset>(), classes[0]);
    // The class is known from the type table even though nothing of that class can be produced.
    EXPECT_EQ(TypeOf<PersistentTestAbstract>(), classes[1]);

    // In order: a loadable asset, an abstract entry, a local not in the file, a file that does not
    // exist, an identifier never handed out, and 0.
    const int32_t ids[] = {IDOf("a.assets", 3), IDOf("a.assets", 5), IDOf("a.assets", 4), IDOf("missing.assets", 1), -12, 0};
    const bool available[] = {true, false, false, false, false, false};
    const Type* const expectedClasses[] = {TypeOf<PersistentTestAsset>(), TypeOf<PersistentTestAbstract>(), nullptr, nullptr, nullptr, nullptr};
    dynamic_array<const Type*> found(kMemTempAlloc);
    dynamic_array<FileObjectIdentifier> fileObjects(kMemTempAlloc);
    Manager().GetClassesOfObjects(ids, 6, found, fileObjects);
    ASSERT_EQ(6u, found.size());
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(available[i], Manager().IsObjectAvailable(ids[i])) << i;
        EXPECT_EQ(expectedClasses[i], Manager().GetClassOfObject(ids[i])) << i;
        EXPECT_EQ(expectedClasses[i], found[i]) << i;
    }
    // Entry 1 is mapped to its file and local even though the object is not available.
    EXPECT_EQ(FileObjectIdentifier(Manager().InsertPathName(PathOf("a.assets"), false), 5), fileObjects[1]);
    // -12 was never handed out, so it gets a default identifier.
    EXPECT_EQ(FileObjectIdentifier(), fileObjects[4]);
}

TEST_F(PersistentManagerTest, UnpersistModesDecideWhetherTheFileStillListsTheObject)
{
    // Both int modes are tried on fresh files. The test only says what each mode does, not which
    // named constant it is.
    for (int mode = 0; mode < 2; ++mode)
    {
        const std::string name = "mode" + std::to_string(mode) + ".assets";
        WriteTwoAssets(name.c_str());
        PersistentTestAsset* asset = Load<PersistentTestAsset>(IDOf(name.c_str(), 1));
        ASSERT_NE(nullptr, asset);
        const int32_t oldID = asset->GetInstanceID();
        ASSERT_TRUE(asset->IsPersistent());

        // Either mode clears the persistent flag and cuts the old identifier from its file.
        Manager().MakeObjectUnpersistent(oldID, mode);
        EXPECT_FALSE(asset->IsPersistent()) << mode;
        EXPECT_FALSE(Manager().IsObjectAvailable(oldID)) << mode;
        // Not persistent any more: a second call does nothing.
        Manager().MakeObjectUnpersistent(oldID, PersistentManager::kDestroyFromFile);

        dynamic_array<int64_t> locals(kMemTempAlloc);
        Manager().GetLocalIDsOfFile(PathOf(name.c_str()), locals);
        // Mode 0 keeps local 1 listed in the file. Mode 1 drops it, leaving only local 2.
        EXPECT_EQ(mode == 0 ? 2u : 1u, locals.size()) << mode;
        const int32_t newID = IDOf(name.c_str(), 1);
        // The freed pair gets a new, higher identifier; the old one is not reused.
        EXPECT_GT(newID, oldID);
        // Only when the file still lists local 1 (mode 0) can the new identifier be loaded.
        EXPECT_EQ(mode == 0, Manager().IsObjectAvailable(newID)) << mode;
    }
}

// ---------------------------------------------------------------------------
// Loading and integration

TEST_F(PersistentManagerTest, LoadObjectReadsIntegratesAndWakesOnce)
{
    WriteTwoAssets();
    const int32_t instanceID = IDOf("a.assets", 2);
    PersistentTestAsset* asset = Load<PersistentTestAsset>(instanceID);
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(instanceID, asset->GetInstanceID());
    EXPECT_EQ(20, asset->m_Value);
    EXPECT_TRUE(asset->IsPersistent());
    EXPECT_EQ(asset, Object::IDToPointer(instanceID));
    EXPECT_EQ(asset, DereferenceInstanceID(instanceID));
    // AwakeFromLoadThreaded ran once: the data was read exactly once.
    EXPECT_EQ(1, asset->m_ThreadedAwakes);
    ASSERT_EQ(1u, s_PersistentTestWakes.size());
    // One main-thread wake, in the from-disk mode, after the read; seenValue 20 shows the data was
    // in place.
    EXPECT_EQ(int(kDidLoadFromDiskAwakeFromLoad), s_PersistentTestWakes[0].mode);
    EXPECT_EQ(20, s_PersistentTestWakes[0].seenValue);
    // Integration took the object out of the activation queue.
    EXPECT_EQ(nullptr, Manager().GetObjectFromActivationQueue(instanceID));

    // Nothing to load: unknown identifiers, missing files, absent objects.
    LogCapture log;
    // 100000 was never handed out in this test.
    EXPECT_EQ(nullptr, Manager().LoadObject(100000));
    EXPECT_EQ(nullptr, Manager().LoadObject(IDOf("missing.assets", 1)));
    // a.assets exists, but it has no local 3. None of these three cases logs an error.
    EXPECT_EQ(nullptr, Manager().LoadObject(IDOf("a.assets", 3)));
    EXPECT_TRUE(PersistentTestErrors(log).empty());
}

TEST_F(PersistentManagerTest, ClassesThatCannotBeProducedGiveNoObjectAndNoEntry)
{
    {
        PersistentTestFile file;
        // The abstract class is registered, but nothing can be produced from it.
        file.AddRaw(1, kPersistentTestAbstractClassID, dynamic_array<uint8_t>(kMemSerialization));
        // -1 is a class ID with no registered type, hence "NULL type" below.
        file.AddRaw(2, -1, dynamic_array<uint8_t>(kMemSerialization));
        file.Write(PathOf("a.assets"));
    }
    struct Case
    {
        int64_t localIdentifier;
        std::string message;
    };
    const Case cases[] = {
        {1, "Could not produce class with ID " + std::to_string(kPersistentTestAbstractClassID) +
                ".\nThis could be caused by a class being stripped from the build even though it is needed. "
                "Try disabling 'Strip Engine Code' in Player Settings."},
        {2, "Could not produce class with NULL type."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const int32_t instanceID = IDOf("a.assets", c.localIdentifier);
        // Refused before reading: no object is returned and none is left waiting in the queue.
        EXPECT_EQ(nullptr, Manager().LoadObject(instanceID));
        EXPECT_EQ(nullptr, Manager().GetObjectFromActivationQueue(instanceID));
        const std::vector<std::string> errors = PersistentTestErrors(log);
        // Exactly one error per refused object; the second case has its own capture.
        ASSERT_EQ(1u, errors.size()) << c.localIdentifier;
        EXPECT_EQ(c.message, errors[0]);
    }
}

TEST_F(PersistentManagerTest, DereferencingWhileReadingIsRefused)
{
    {
        PersistentTestFile file;
        // Asset 1 refers to asset 2 of the same file, which has not been read when asset 1 is.
        file.AddAsset(1, 10).m_Reference = file.Reference(0, 2);
        file.AddAsset(2, 20);
        file.Write(PathOf("a.assets"));
    }
    // Turned on only around the load, so the later Dereference in this test runs with the flag
    // off.
    PersistentTestAsset::s_DereferenceWhileReading = true;
    LogCapture log;
    PersistentTestAsset* asset = Load<PersistentTestAsset>(IDOf("a.assets", 1));
    PersistentTestAsset::s_DereferenceWhileReading = false;
    ASSERT_NE(nullptr, asset);
    // The manager refused the dereference during the read and gave null.
    EXPECT_EQ(nullptr, asset->m_DereferencedDuringRead);
    const std::vector<std::string> errors = PersistentTestErrors(log);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
              "(Constructors of C# classes may not load objects either. See stacktrace.)",
        errors[0]);
    // After the read the reference loads normally.
    EXPECT_EQ(20, static_cast<PersistentTestAsset*>(Track(asset->m_Reference.Dereference()))->m_Value);
}

TEST_F(PersistentManagerTest, AReferencedAssetIsAPlaceholderReadBeforeIntegrationAndWokenFirst)
{
    {
        PersistentTestFile file;
        PersistentTestAsset& asset = file.AddAsset(3, 33);
        file.AddGameObjectWithComponent(1, 2, &asset);
        file.Write(PathOf("scene.assets"));
    }
    const int32_t gameObjectID = IDOf("scene.assets", 1);
    const int32_t componentID = IDOf("scene.assets", 2);
    const int32_t assetID = IDOf("scene.assets", 3);

    // Loading just the component also pulls in its game object and the asset it refers to.
    PersistentTestComponent* component = Load<PersistentTestComponent>(componentID);
    ASSERT_NE(nullptr, component);
    GameObject* gameObject = Track<GameObject>(Object::IDToPointer(gameObjectID));
    PersistentTestAsset* asset = Track<PersistentTestAsset>(Object::IDToPointer(assetID));
    ASSERT_NE(nullptr, gameObject);
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(gameObject, component->GetGameObjectPtr());
    ASSERT_EQ(1, gameObject->GetComponentCount());
    EXPECT_EQ(component, gameObject->GetComponentAtIndex(0));
    // The pointer captured during the component's read is the asset object, not a copy or a
    // placeholder that is later replaced.
    EXPECT_EQ(asset, component->m_ResolvedAsset);
    EXPECT_EQ(33, asset->m_Value);
    // The asset was read once, during the component's read, not again when it was integrated.
    EXPECT_EQ(1, asset->m_ThreadedAwakes);

    // Only the two test classes record wakes; the game object is woken too, but writes nothing
    // here.
    ASSERT_EQ(2u, s_PersistentTestWakes.size());
    EXPECT_EQ(assetID, s_PersistentTestWakes[0].instanceID);
    EXPECT_EQ(componentID, s_PersistentTestWakes[1].instanceID);
    // The asset is woken first, and the component sees its value 33.
    EXPECT_EQ(33, s_PersistentTestWakes[1].seenValue);
}

namespace
{
// Prepares test components as the scripting bridge prepares script
// components: from the script asset as it stands when the component is
// produced, or read ahead of the component's data.
void PersistentTestPrepareScript(Object& component, int32_t, Object* script)
{
    // The hook runs for every produced script component, so components of other classes are left
    // alone.
    if (!component.Is<PersistentTestComponent>())
        return;
    // The unnamed int parameter is ignored. Only a script object that is a test asset counts.
    const PersistentTestAsset* asset = script != nullptr && script->Is<PersistentTestAsset>() ? static_cast<PersistentTestAsset*>(script) : nullptr;
    // -1 unless the script asset has already been read (m_ThreadedAwakes > 0). A 55 seen later
    // therefore proves the script was read before this moment.
    static_cast<PersistentTestComponent&>(component).m_PreparedScriptValue =
        asset != nullptr && asset->m_ThreadedAwakes > 0 ? asset->m_Value : -1;
}

struct PersistentTestScriptHookScope
{
    // Installed only while the scope lives, so fixture writing before it and other tests after it
    // run without the hook.
    PersistentTestScriptHookScope() { SetProduceScriptComponentHook(&PersistentTestPrepareScript); }
    ~PersistentTestScriptHookScope() { SetProduceScriptComponentHook(nullptr); }
};

// How the component that names a script asset comes to be read.
enum PersistentTestScriptLoad
{
    // Loaded with LoadFileCompletely, no preallocation, then IntegrateAll.
    kScriptLoadWholeFile,
    // The same call with preallocation, so the objects get a fresh identifier range instead of
    // their path identifiers.
    kScriptLoadWholeFilePreallocated,
    // Only the component is loaded with LoadObject, and its script comes in through the type
    // entry.
    kScriptLoadComponentAlone,
};
}

// The component (local 4, on game object 3) names the script asset 5 (value
// 55), which its file lists after it, or which another file holds. With
// `referenced`, the component of game object 1 refers to it, so that it is
// made while that one is read, before the script is; game object 3's long
// name puts the script blocks away from that read.
TEST_F(PersistentManagerTest, AComponentIsPreparedForItsScriptReadBeforeItsOwnData)
{
    // scriptElsewhere puts asset 5 in a second file reached as external 1. referenced adds game
    // object 1, whose component refers to component 4.
    const struct
    {
        const char* name;
        bool scriptElsewhere;
        bool referenced;
        PersistentTestScriptLoad load;
    } cases[] = {
        {"listed before its script", false, false, kScriptLoadWholeFile},
        {"made while another object is read", false, true, kScriptLoadWholeFile},
        {"made while a scene is read", false, true, kScriptLoadWholeFilePreallocated},
        {"loaded alone", false, false, kScriptLoadComponentAlone},
        {"its script in a file not yet open", true, true, kScriptLoadComponentAlone},
        {"its script in another file, the whole file loaded", true, true, kScriptLoadWholeFile},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string scene = std::string(c.name) + ".assets";
        const std::string scripts = std::string(c.name) + " scripts.assets";
        {
            PersistentTestFile file;
            PersistentTestFile other;
            // The script asset goes either into the scene itself or into the second file, which is
            // written only when used.
            PersistentTestFile& scriptFile = c.scriptElsewhere ? other : file;
            if (c.scriptElsewhere)
                file.AddExternal(PathOf(scripts.c_str()).c_str());
            scriptFile.AddAsset(5, 55);
            PersistentTestComponent& component = file.AddGameObjectWithComponent(3, 4, nullptr);
            // Component 4's type entry names (file 0 or 1, local 5) as its script.
            file.SetScript(4, c.scriptElsewhere ? 1 : 0, 5);
            component.GetGameObjectPtr()->SetName(std::string(20000, 'd').c_str());
            // Component 2 refers to component 4, and its m_AfterReference 77 is read after that
            // reference resolves.
            if (c.referenced)
                file.AddGameObjectWithComponent(1, 2, &component).m_AfterReference = 77;
            file.Write(PathOf(scene.c_str()));
            if (c.scriptElsewhere)
                other.Write(PathOf(scripts.c_str()));
        }
        LogCapture log;
        // Installed after the fixtures are written, so only the load's components are prepared by
        // it.
        PersistentTestScriptHookScope hook;
        const core::string scriptPath = PathOf((c.scriptElsewhere ? scripts : scene).c_str());
        int32_t componentID = IDOf(scene.c_str(), 4);
        int32_t referrerID = IDOf(scene.c_str(), 2);
        int32_t scriptID = Manager().GetInstanceIDFromPathAndLocalID(scriptPath, 5);
        if (c.load == kScriptLoadComponentAlone)
            ASSERT_NE(nullptr, Load(componentID));
        else
        {
            dynamic_array<int32_t> ids(kMemTempAlloc);
            LoadProgress progress;
            // Only the preallocated case takes the identifiers from the returned list.
            const bool preallocate = c.load == kScriptLoadWholeFilePreallocated;
            ASSERT_EQ(0, Manager().LoadFileCompletely(PathOf(scene.c_str()), nullptr, ids, -1, preallocate, progress));
            TrackActivationQueue(ids);
            // Listed in table order: the component is the second or fourth
            // object, the script the last when the file holds it.
            ASSERT_EQ(size_t((c.referenced ? 4 : 2) + (c.scriptElsewhere ? 0 : 1)), ids.size());
            // Preallocated objects get a fresh range, not the IDs IDOf gave, so the table-order
            // positions in ids are used instead.
            if (preallocate)
            {
                // With the referrer, locals 1 to 4 come in order and component 4 is fourth.
                // Without it, locals 3 and 4 come first and component 4 is second.
                componentID = ids[c.referenced ? 3 : 1];
                referrerID = ids[1];
                scriptID = ids.back();
            }
            Manager().IntegrateAll();
        }
        // Path identifiers of game objects 1 and 3 and component 2. In the preallocated case they
        // point to no object, and Track skips the nulls.
        for (int64_t local = 1; local <= 3; ++local)
            Track(Object::IDToPointer(IDOf(scene.c_str(), local)));
        PersistentTestComponent* component = Track<PersistentTestComponent>(Object::IDToPointer(componentID));
        PersistentTestAsset* script = Track<PersistentTestAsset>(Object::IDToPointer(scriptID));
        ASSERT_NE(nullptr, component);
        ASSERT_NE(nullptr, script);
        // The script was read before the component's own data, in every case.
        EXPECT_EQ(55, component->m_ScriptValueWhenRead);
        // Reading the script ahead of the component did not read it a second time.
        EXPECT_EQ(1, script->m_ThreadedAwakes) << "the script is read once";
        if (c.referenced && c.load != kScriptLoadComponentAlone)
        {
            PersistentTestComponent* referrer = Track<PersistentTestComponent>(Object::IDToPointer(referrerID));
            ASSERT_NE(nullptr, referrer);
            EXPECT_EQ(component, referrer->m_ResolvedAsset);
            // Component 4 was prepared before component 2's reference to it was resolved, not
            // afterwards.
            EXPECT_EQ(55, referrer->m_ReferencedScriptValue) << "prepared before the reference to it was resolved";
            // Making component 4 in the middle of component 2's read left component 2's read
            // position intact.
            EXPECT_EQ(77, referrer->m_AfterReference);
        }
        EXPECT_TRUE(PersistentTestErrors(log).empty());
    }
}

// Files that name script components as scripts: each object is still made
// and read once, and nothing nests without end.
TEST_F(PersistentManagerTest, ObjectsNamingEachOtherAsTheirScriptsLoadOnce)
{
    const struct
    {
        const char* name;
        // 0 means component 2 names no script.
        int64_t scriptOf2;
        int64_t scriptOf4;
    } cases[] = {
        {"itself", 0, 4},
        {"each other", 4, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string scene = std::string(c.name) + ".assets";
        {
            PersistentTestFile file;
            file.AddGameObjectWithComponent(1, 2, nullptr).m_AfterReference = 22;
            file.AddGameObjectWithComponent(3, 4, nullptr).m_AfterReference = 44;
            // Only the "each other" case gives component 2 a script, local 4.
            if (c.scriptOf2 != 0)
                file.SetScript(2, 0, c.scriptOf2);
            // Component 4 names itself ("itself") or component 2 ("each other"). Neither is a test
            // asset, so the hook leaves -1 in both.
            file.SetScript(4, 0, c.scriptOf4);
            file.Write(PathOf(scene.c_str()));
        }
        LogCapture log;
        PersistentTestScriptHookScope hook;
        dynamic_array<int32_t> ids(kMemTempAlloc);
        LoadProgress progress;
        ASSERT_EQ(0, Manager().LoadFileCompletely(PathOf(scene.c_str()), nullptr, ids, -1, false, progress));
        TrackActivationQueue(ids);
        // Locals 1 to 4 in table order: game object, component, game object, component.
        ASSERT_EQ(4u, ids.size());
        Manager().IntegrateAll();
        // ids[1] and ids[3] are components 2 and 4. Their m_AfterReference values show each was
        // read through in one piece.
        PersistentTestComponent* second = Track<PersistentTestComponent>(Object::IDToPointer(ids[1]));
        PersistentTestComponent* fourth = Track<PersistentTestComponent>(Object::IDToPointer(ids[3]));
        ASSERT_NE(nullptr, second);
        ASSERT_NE(nullptr, fourth);
        EXPECT_EQ(22, second->m_AfterReference);
        EXPECT_EQ(44, fourth->m_AfterReference);
        EXPECT_TRUE(PersistentTestErrors(log).empty());
    }
}

TEST_F(PersistentManagerTest, APlaceholderIsInTheQueueButNotReadyUntilRead)
{
    WriteTwoAssets();
    const int32_t instanceID = IDOf("a.assets", 1);
    // GetObjectForLoading is called with the manager's lock held, as loading code does.
    Manager().Lock();
    // Makes the object and queues it without reading its data.
    Object* placeholder = Manager().GetObjectForLoading(instanceID);
    Manager().Unlock();
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(placeholder, Manager().GetObjectFromActivationQueue(instanceID));
    // Queued but not ready: its data has not been read.
    EXPECT_EQ(nullptr, Manager().GetReadyObjectFromActivationQueue(instanceID));
    // A queued object that is not ready cannot be integrated, and nothing is returned.
    EXPECT_EQ(nullptr, Manager().IntegrateObject(instanceID));
    // Not yet registered under its identifier, so ordinary lookups do not see the unread
    // placeholder.
    EXPECT_EQ(nullptr, Object::IDToPointer(instanceID));

    // LoadObject finds the queued placeholder, reads into it and integrates it.
    PersistentTestAsset* asset = Load<PersistentTestAsset>(instanceID);
    // The same object as the placeholder; the load does not make a second one.
    EXPECT_EQ(placeholder, asset);
    EXPECT_EQ(10, asset->m_Value);
    EXPECT_EQ(nullptr, Manager().GetObjectFromActivationQueue(instanceID));
}

TEST_F(PersistentManagerTest, AReadyObjectIsIntegratedWithoutTheMainMutex)
{
    WriteTwoAssets();
    const int32_t ids[] = {IDOf("a.assets", 1), IDOf("a.assets", 2)};
    LoadProgress progress;
    // Reads both objects into the activation queue without integrating either.
    Manager().LoadObjects(ids, 2, progress, true);
    // Read and ready, but not yet visible through IDToPointer until integrated.
    ASSERT_NE(nullptr, Manager().GetReadyObjectFromActivationQueue(ids[0]));
    ASSERT_EQ(nullptr, Object::IDToPointer(ids[0]));

    // Another thread holds the main mutex, as a loading operation would.
    std::atomic<bool> held(false);
    std::atomic<bool> release(false);
    std::atomic<bool> released(false);
    std::thread loader([&]() {
        Manager().Lock();
        held = true;
        // The five-second limit ends the helper thread even if the main thread never sets release.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!release && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        released = true;
        Manager().Unlock();
    });
    // The main thread waits until the other thread really holds the lock before it loads.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Integrating an object that is already ready must not wait for the lock held by the other
    // thread.
    PersistentTestAsset* first = Load<PersistentTestAsset>(ids[0]);
    // Captured before release is set. If the load had waited for the lock, released would already
    // be true.
    const bool returnedWhileHeld = !released;
    release = true;
    loader.join();
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(returnedWhileHeld);
    EXPECT_EQ(10, first->m_Value);
    // Only that object: the other still waits in the queue.
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[1]));
    // Only ids[0] was woken; ids[1] stays in the queue.
    ASSERT_EQ(1u, s_PersistentTestWakes.size());

    // A synchronous load of something else wakes the waiting object too.
    WriteTwoAssets("b.assets");
    // Loading another file synchronously also integrates what was already waiting in the queue.
    ASSERT_NE(nullptr, Load(IDOf("b.assets", 1)));
    PersistentTestAsset* second = Track<PersistentTestAsset>(Object::IDToPointer(ids[1]));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(20, second->m_Value);
    // Already integrated, so nothing is left for IntegrateObject.
    EXPECT_EQ(nullptr, Manager().IntegrateObject(ids[1]));
    // Three wakes: a.assets local 1, then b.assets local 1 and a.assets local 2, in the order the
    // manager chose.
    EXPECT_EQ(3u, s_PersistentTestWakes.size());
}

namespace
{
void PersistentTestCountObject(Object* object, void* userData)
{
    // userData is the test's vector; each call records the instance ID of one object the load
    // made.
    static_cast<std::vector<int32_t>*>(userData)->push_back(object->GetInstanceID());
}
}

TEST_F(PersistentManagerTest, LoadObjectsSkipsLoadedAndQueuedIdentifiersButAdvancesProgress)
{
    {
        PersistentTestFile file;
        for (int64_t local = 1; local <= 4; ++local)
            file.AddAsset(local, int32_t(local));
        file.Write(PathOf("a.assets"));
    }
    // Local 1 is loaded and integrated, so LoadObjects skips it.
    const int32_t loaded = IDOf("a.assets", 1);
    ASSERT_NE(nullptr, Load(loaded));
    Manager().Lock();
    // Local 2 becomes a queued placeholder without data.
    const int32_t queued = IDOf("a.assets", 2);
    ASSERT_NE(nullptr, Track(Manager().GetObjectForLoading(queued)));
    Manager().Unlock();
    const int32_t fresh[] = {IDOf("a.assets", 4), IDOf("a.assets", 3)};

    // Five entries: two fresh, one loaded, 999998 which was never handed out, and the queued
    // placeholder.
    const int32_t list[] = {fresh[0], loaded, 999998, queued, fresh[1]};
    std::vector<int32_t> read;
    float output = -1.0f;
    LoadProgress progress;
    progress.output = &output;
    // A total of 5 and a scale of 0.9 make output equal done / total × scale.
    progress.total = 5;
    // Example: after all five entries, done is 5, so output = 5 / 5 × 0.9 = 0.9.
    progress.scale = 0.9f;
    progress.AddCallback(&PersistentTestCountObject, &read);
    Manager().LoadObjects(list, 5, progress, true);
    // Every entry advances done, including the skipped and unknown ones.
    EXPECT_FLOAT_EQ(5.0f, progress.done);
    EXPECT_FLOAT_EQ(0.9f, output);
    // Sorted by local identifier; the queued placeholder is read too, without a callback.
    ASSERT_EQ(2u, read.size());
    // Local 3 comes before local 4 even though the list named 4 first: reads go by local
    // identifier.
    EXPECT_EQ(fresh[1], read[0]);
    EXPECT_EQ(fresh[0], read[1]);
    // The placeholder was read as well and is now ready in the queue.
    EXPECT_NE(nullptr, Manager().GetReadyObjectFromActivationQueue(queued));
    for (int32_t instanceID : fresh)
        Track(Manager().GetObjectFromActivationQueue(instanceID));
    Manager().IntegrateAll();

    // A total of 0 reports 1; a count of 0 touches nothing.
    LoadProgress empty;
    output = -1.0f;
    empty.output = &output;
    // Both entries are now loaded. With a total of 0, output reads 1 and done stays 0.
    Manager().LoadObjects(list, 2, empty, false);
    EXPECT_FLOAT_EQ(1.0f, output);
    EXPECT_FLOAT_EQ(0.0f, empty.done);
    output = -1.0f;
    // A count of 0 returns before touching the progress, so output keeps -1.
    Manager().LoadObjects(list, 0, empty, false);
    EXPECT_FLOAT_EQ(-1.0f, output);
}

TEST_F(PersistentManagerTest, PreallocatedLoadingHandsOutARangeByArithmetic)
{
    {
        PersistentTestFile file;
        // Asset 1 refers to asset 3 of the same file, so the preallocated range must also cover
        // references.
        file.AddAsset(1, 1).m_Reference = file.Reference(0, 3);
        file.AddAsset(3, 3);
        file.AddAsset(5, 5);
        file.Write(PathOf("scene.assets"));
    }
    for (int64_t local = 1; local <= 5; ++local)
        IDOf("other", local); // the last assigned identifier becomes 10
    // Identifiers 2, 4, 6, 8 and 10 now belong to "other".
    ASSERT_EQ(10, IDOf("other", 5));

    dynamic_array<int32_t> ids(kMemTempAlloc);
    LoadProgress progress;
    // true turns on preallocation.
    ASSERT_EQ(0, Manager().LoadFileCompletely(PathOf("scene.assets"), nullptr, ids, -1, true, progress));
    TrackActivationQueue(ids);
    ASSERT_EQ(3u, ids.size());
    // The expected values fit 12 + 2 × local: locals 1, 3 and 5 give 14, 18 and 22, starting right
    // after the last assigned identifier, 10.
    EXPECT_EQ(14, ids[0]);
    EXPECT_EQ(18, ids[1]);
    EXPECT_EQ(22, ids[2]);
    EXPECT_FLOAT_EQ(3.0f, progress.total);
    PersistentTestAsset* first = static_cast<PersistentTestAsset*>(Manager().GetObjectFromActivationQueue(14));
    ASSERT_NE(nullptr, first);
    // The reference (0, 3) is mapped into the same range: 12 + 2 × 3 = 18.
    EXPECT_EQ(18, first->m_Reference.GetInstanceID());
    // Preallocated objects are not persistent, unlike path-identified loads.
    EXPECT_FALSE(first->IsPersistent());
    Manager().IntegrateAll();

    FileObjectIdentifier fileObject;
    // Identifier 18 has no file entry to map back to.
    EXPECT_FALSE(Manager().InstanceIDToFileObjectIdentifier(18, fileObject));
    // The range used up identifiers to 22 (12 + 2 × 5), so the next one handed out is 24.
    EXPECT_EQ(24, IDOf("other", 6));
}

TEST_F(PersistentManagerTest, PreallocationRefusesLocalIdentifiersBeyondTheIdentifierRange)
{
    {
        PersistentTestFile file;
        // Local 2^40: under the 12 + 2 × local arithmetic its identifier could not fit the range
        // the manager allows.
        file.AddAsset(int64_t(1) << 40, 1);
        file.Write(PathOf("huge.assets"));
    }
    LogCapture log;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    LoadProgress progress;
    // Refused before anything is read: the result is 1 and an error is logged.
    EXPECT_EQ(1, Manager().LoadFileCompletely(PathOf("huge.assets"), nullptr, ids, -1, true, progress));
    EXPECT_TRUE(PersistentTestLogged(log, "are too large to be loaded"));
    // The refused load took no identifiers, so the first one, 2, is still free.
    EXPECT_EQ(2, IDOf("other", 1));

    // Without preallocation the same file loads through the remapper.
    ASSERT_EQ(0, Manager().LoadFileCompletely(PathOf("huge.assets"), nullptr, ids, -1, false, progress));
    // Here the local identifier is mapped through the manager's own table, so its size does not
    // matter.
    TrackActivationQueue(ids);
    ASSERT_EQ(1u, ids.size());
    // Read and waiting for integration, like any object of a whole-file load.
    EXPECT_NE(nullptr, Manager().GetReadyObjectFromActivationQueue(ids[0]));
    Manager().IntegrateAll();
}

TEST_F(PersistentManagerTest, LoadingAMissingFileCompletelyReadsNothing)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    LoadProgress progress;
    // No objects and result 1; a missing file does not log the version error that the other load
    // failures produce.
    EXPECT_EQ(1, Manager().LoadFileCompletely(PathOf("missing.assets"), nullptr, ids, -1, false, progress));
    EXPECT_EQ(0u, ids.size());
    // The integrating form gives the same result for a missing file and wakes nothing.
    EXPECT_EQ(1, Manager().LoadFileCompletelyAndIntegrate(PathOf("missing.assets")));
    EXPECT_TRUE(s_PersistentTestWakes.empty());
}

TEST_F(PersistentManagerTest, WholeFilesAreWokenInGroupOrderAndCanBeHandedToTheCaller)
{
    {
        PersistentTestFile file;
        PersistentTestAsset& asset = file.AddAsset(3, 33);
        file.AddGameObjectWithComponent(1, 2, &asset);
        file.AddAsset(4, 44);
        file.Write(PathOf("scene.assets"));
    }
    dynamic_array<int32_t> ids(kMemTempAlloc);
    LoadProgress progress;
    // Locals 1 to 4 come back in table order: game object, component, asset 3, asset 4.
    ASSERT_EQ(0, Manager().LoadFileCompletely(PathOf("scene.assets"), nullptr, ids, -1, false, progress));
    TrackActivationQueue(ids);
    ASSERT_EQ(4u, ids.size());

    dynamic_array<int32_t> order(kMemTempAlloc);
    // Copies the queue's activation order, sorted by the class group comments below, not by table
    // order.
    Manager().CopyActivationOrder(order);
    ASSERT_EQ(4u, order.size());
    EXPECT_EQ(ids[0], order[0]); // the game object (group 1)
    EXPECT_EQ(ids[1], order[3]); // the component (group 14) after both assets (group 7)
    EXPECT_NE(nullptr, Manager().GetObjectFromActivationQueue(ids[0]));

    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Moves the objects out of the manager's queue into the caller's queue. Only the caller's
    // queue wakes them after this.
    Manager().MoveObjectsToAwakeQueue(ids.data(), ids.size(), queue);
    for (int32_t instanceID : ids)
        EXPECT_EQ(nullptr, Manager().GetObjectFromActivationQueue(instanceID));
    queue.RegisterObjectInstanceIDs();
    // The game object is woken too, but records nothing; the assets come before the component, as
    // their groups order them.
    queue.AwakeFromLoadAll();
    // Three recorded wakes: assets 3 and 4, then the component.
    ASSERT_EQ(3u, s_PersistentTestWakes.size());
    EXPECT_EQ(ids[2], s_PersistentTestWakes[0].instanceID);
    EXPECT_EQ(ids[3], s_PersistentTestWakes[1].instanceID);
    EXPECT_EQ(ids[1], s_PersistentTestWakes[2].instanceID);
    // Registered by RegisterObjectInstanceIDs, so the game object can now be looked up.
    EXPECT_NE(nullptr, Object::IDToPointer(ids[0]));
}

TEST_F(PersistentManagerTest, LoadFileCompletelyAndIntegrateWakesEverything)
{
    WriteTwoAssets();
    ASSERT_EQ(0, Manager().LoadFileCompletelyAndIntegrate(PathOf("a.assets")));
    const int32_t ids[] = {IDOf("a.assets", 1), IDOf("a.assets", 2)};
    for (int32_t instanceID : ids)
    {
        Object* object = Track(Object::IDToPointer(instanceID));
        ASSERT_NE(nullptr, object);
        EXPECT_TRUE(object->IsPersistent());
    }
    ASSERT_EQ(2u, s_PersistentTestWakes.size());
    EXPECT_EQ(ids[0], s_PersistentTestWakes[0].instanceID);
}

TEST_F(PersistentManagerTest, ReloadFromDiskRestoresTheStoredData)
{
    WriteTwoAssets();
    PersistentTestAsset* asset = Load<PersistentTestAsset>(IDOf("a.assets", 2));
    ASSERT_NE(nullptr, asset);
    asset->m_Value = 77;
    s_PersistentTestWakes.clear();
    // Reads the stored bytes over the live object, undoing the 77 written in memory.
    EXPECT_TRUE(Manager().ReloadFromDisk(*asset));
    EXPECT_EQ(20, asset->m_Value);
    // A second read of this object, counted by AwakeFromLoadThreaded.
    EXPECT_EQ(2, asset->m_ThreadedAwakes);
    ASSERT_EQ(1u, s_PersistentTestWakes.size());
    // Woken again in the from-disk mode after the reload.
    EXPECT_EQ(int(kDidLoadFromDiskAwakeFromLoad), s_PersistentTestWakes[0].mode);

    // The file changed on disk and lost the object.
    {
        PersistentTestFile file;
        file.AddAsset(1, 10);
        file.Write(PathOf("a.assets"));
    }
    // Forces the next reload to open the rewritten file, which has no local 2.
    Manager().UnloadStream(PathOf("a.assets"), false);
    // Made in memory, never stored in a file; destroyed by hand at the end because it is never
    // tracked.
    PersistentTestAsset* runtime = NewObject<PersistentTestAsset>();
    struct Case
    {
        Object* object;
        const char* message;
    };
    const Case cases[] = {
        {asset, "Trying to reload asset but can't find object on disk"},
        {runtime, "Trying to reload asset from disk that is not stored on disk"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // Each failure logs exactly one entry, whatever its type, tagged with the object's
        // instance ID.
        EXPECT_FALSE(Manager().ReloadFromDisk(*c.object));
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(c.object->GetInstanceID(), entries[0].instanceID);
    }
    // The asset stays tracked and goes in TearDown; only the object made in memory is destroyed
    // here.
    DestroySingleObject(runtime);
}

TEST_F(PersistentManagerTest, PathRemapRedirectsANameToAnotherFile)
{
    WriteTwoAssets("real.assets");
    // The lower-case name is what this test asks for below. Only the remapped name finds the real
    // file.
    Manager().SetPathRemap("library/mirux default resources", PathOf("real.assets"));
    Manager().SetPathRemap("gone", PathOf("real.assets"));
    // An empty replacement removes the entry, so "gone" is looked up as a file of that name in the
    // working folder and is not found.
    Manager().SetPathRemap("gone", "");

    // The identifier belongs to the remapped name, and the data comes from real.assets.
    PersistentTestAsset* asset = Load<PersistentTestAsset>(Manager().GetInstanceIDFromPathAndLocalID("library/mirux default resources", 2));
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(20, asset->m_Value);
    // Opened as the built-in resources.
    EXPECT_EQ(63u, asset->GetHideFlags());
    // With its remap removed, "gone" loads nothing.
    EXPECT_EQ(nullptr, Manager().LoadObject(Manager().GetInstanceIDFromPathAndLocalID("gone", 2)));
}

TEST_F(PersistentManagerTest, ResourceImagesTooLargeToHoldAreRefusedBeforeReading)
{
    WriteTwoAssets();
    const core::string image = PathOf("a.assets.resG");
    // The image file is named after a.assets with ".resG" appended.
    const int descriptor = open(image.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(descriptor, 0);
    // 4294967296 is UINT32_MAX + 1, one byte more than a 32-bit size can hold.
    ASSERT_EQ(0, ftruncate(descriptor, off_t(UINT32_MAX) + 1)); // sparse: takes no disk space
    close(descriptor);

    LogCapture log;
    // The asset itself still loads; only the resource image is refused.
    ASSERT_NE(nullptr, Load(IDOf("a.assets", 1)));
    const std::vector<std::string> errors = PersistentTestErrors(log);
    ASSERT_EQ(1u, errors.size());
    // The size in the message is the file's 4294967296 bytes.
    EXPECT_EQ("The resource file '" + m_Root + "/a.assets.resG' (4294967296 bytes) is too large to be loaded.", errors[0]);
}

// ---------------------------------------------------------------------------
// Two threads

// A loading thread reads a whole file of linked objects while the main
// thread dereferences them; every dereference gives the one object read for
// its identifier, with its data, woken once.
TEST_F(PersistentManagerTest, StressLoadingThreadAndMainThreadDereferences)
{
    // Each asset refers to the next, and the last refers to the first, so the references form one
    // ring.
    const int kAssets = 400;
    {
        PersistentTestFile file;
        // Local L holds the value 3 × L and refers to (L % 400) + 1; for example, 400 refers to 1.
        for (int local = 1; local <= kAssets; ++local)
            file.AddAsset(local, local * 3).m_Reference = file.Reference(0, (local % kAssets) + 1);
        file.Write(PathOf("stress.assets"));
    }
    std::vector<int32_t> ids;
    for (int local = 1; local <= kAssets; ++local)
        ids.push_back(IDOf("stress.assets", local));

    // The loading thread holds the manager's lock for the whole file, as a loading operation does.
    std::thread loader([&]() {
        Manager().Lock();
        dynamic_array<int32_t> loaded(kMemTempAlloc);
        LoadProgress progress;
        // Its list is not kept: whatever is left is integrated with IntegratePending after the
        // join.
        Manager().LoadFileCompletely(PathOf("stress.assets"), nullptr, loaded, -1, false, progress);
        Manager().Unlock();
    });
    std::vector<PersistentTestAsset*> seen(kAssets, nullptr);
    // Three rounds: later rounds must return the very objects seen first, not new copies.
    for (int round = 0; round < 3; ++round)
    {
        // Walks from the last identifier down, against the order in which the file lists the
        // objects.
        for (int i = kAssets - 1; i >= 0; --i)
        {
            // Each dereference either loads the object or returns the one the loading thread
            // already read.
            PersistentTestAsset* asset = static_cast<PersistentTestAsset*>(PPtr<Object>::FromInstanceID(ids[i]).Dereference());
            ASSERT_NE(nullptr, asset);
            ASSERT_EQ((i + 1) * 3, asset->m_Value);
            // The reference resolves to the next asset's identifier; index 399 wraps to ids[0].
            ASSERT_EQ(ids[(i + 1) % kAssets], asset->m_Reference.GetInstanceID());
            // Only the first sighting is tracked; every later sighting must be the same pointer.
            if (seen[i] == nullptr)
                seen[i] = Track<PersistentTestAsset>(asset);
            ASSERT_EQ(seen[i], asset);
        }
    }
    loader.join();
    // What the loading thread read after the main thread's last look waits in the queue.
    Manager().Lock();
    // Called with the lock held, like the loading thread. It integrates what was read but never
    // dereferenced.
    Manager().IntegratePending();
    Manager().Unlock();
    std::map<int32_t, int> wakes;
    for (const PersistentTestWake& wake : s_PersistentTestWakes)
        wakes[wake.instanceID]++;
    // Every asset was woken, and the loop below checks each exactly once.
    ASSERT_EQ(size_t(kAssets), wakes.size());
    for (const auto& item : wakes)
        EXPECT_EQ(1, item.second) << item.first;
}

// The resource manager: its stream layout, type tree, checked read and
// reference remapping; path lookups and Resources.Load over objects made in
// memory; and the two-pass dependency preload over a serialized file written
// in the test, observed through the order in which its objects wake.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/ResourceManager.h"
#include "Runtime/Serialize/PersistentManagerFolderTest.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/ObjectFileTestSupport.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// Instance identifiers of the test assets, in the order they woke.
std::vector<int32_t> s_ResourceTestWakes;
}

// Asset classes standing in for textures, sprites and script assets; the
// script class carries the name the preload looks for.
#define RESOURCE_TEST_ASSET_CLASS(ClassName)                                                   \
    class ClassName : public Object                                                            \
    {                                                                                          \
        MIRUX_DECLARE_OBJECT_CLASS(ClassName, Object)                                          \
        MIRUX_DECLARE_OBJECT_SERIALIZE()                                                       \
    public:                                                                                    \
        ClassName(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}  \
        void AwakeFromLoad(AwakeFromLoadMode mode) override                                    \
        {                                                                                      \
            Super::AwakeFromLoad(mode);                                                        \
            s_ResourceTestWakes.push_back(GetInstanceID());                                    \
        }                                                                                      \
    };                                                                                         \
    template<class TransferFunction>                                                           \
    void ClassName::Transfer(TransferFunction& transfer)                                       \
    {                                                                                          \
        Super::Transfer(transfer);                                                             \
    }                                                                                          \
    MIRUX_IMPLEMENT_OBJECT_SERIALIZE(ClassName)                                                \
    Type ClassName::s_TypeRecord;

// The macro defines a class per name whose AwakeFromLoad runs the base wake and then appends the
// instance identifier to s_ResourceTestWakes, so the preload tests can read the exact order in
// which assets woke.
RESOURCE_TEST_ASSET_CLASS(ResourceTestTexture)
RESOURCE_TEST_ASSET_CLASS(ResourceTestSprite)
RESOURCE_TEST_ASSET_CLASS(ResourceTestScript)
#undef RESOURCE_TEST_ASSET_CLASS

void ResourceTestTexture::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<ResourceTestTexture>("ResourceTestTexture", "", 96201, kTypeNoFlags));
}

void ResourceTestSprite::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<ResourceTestSprite>("ResourceTestSprite", "", 96202, kTypeNoFlags));
}

void ResourceTestScript::RegisterClass(TypeRegistry& registry)
{
    // Registered under "MonoScript" rather than its own class name, and the pass-one wake order in
    // the preload tests depends on that name.
    registry.RegisterType(MakeTypeDescriptor<ResourceTestScript>("MonoScript", "", 115, kTypeNoFlags));
}

namespace
{
::testing::Environment* const s_ResourceManagerTestEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<EditorExtension, Mirux::Component, GameObject, Transform, GameManager, GlobalGameManager, ResourceManager,
        ResourceTestTexture, ResourceTestSprite, ResourceTestScript>);

// The little-endian stream form in memory mode: a reference is the 4-byte
// instance identifier and 8 zero bytes.
class ResourceTestBytes
{
public:
    // Appends the value least significant byte first, so 0x01020304 becomes 04 03 02 01; returning
    // *this lets calls chain.
    ResourceTestBytes& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    // The identifier's two's-complement bits go first, so -3 becomes FD FF FF FF followed by the
    // two zero words.
    ResourceTestBytes& Ref(int32_t instanceID)
    {
        U32(uint32_t(instanceID));
        return U32(0).U32(0);
    }
    // A string is its length, then its characters, then zero padding up to a multiple of 4: "a"
    // takes 8 bytes, "abcd" takes 8 and "prefabs/hero" takes 16. The padding looks at the whole
    // buffer, which works because every earlier write leaves its size a multiple of 4.
    ResourceTestBytes& Str(const std::string& text)
    {
        U32(uint32_t(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

struct ResourceTestRecord
{
    int32_t object;
    std::vector<int32_t> dependencies;
};

// Lays out the container count and entries, then the table count and records, each in the order
// given; because nothing is sorted here, the tests can check the sorting done by the read.
std::vector<uint8_t> MakeResourceManagerStream(const std::vector<std::pair<std::string, int32_t> >& container,
    const std::vector<ResourceTestRecord>& records)
{
    ResourceTestBytes bytes;
    bytes.U32(uint32_t(container.size()));
    for (const auto& entry : container)
        bytes.Str(entry.first).Ref(entry.second);
    bytes.U32(uint32_t(records.size()));
    for (const ResourceTestRecord& record : records)
    {
        bytes.Ref(record.object).U32(uint32_t(record.dependencies.size()));
        for (int32_t dependency : record.dependencies)
            bytes.Ref(dependency);
    }
    return bytes.Bytes();
}

// Reads through a StreamReader over a copy of the bytes; `end` receives the position Close
// returns, so a test can check that every byte was consumed.
void ReadResourceManager(ResourceManager& manager, const std::vector<uint8_t>& source, uint64_t* end = nullptr)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(source.data(), source.data() + source.size());
    MemoryCacheReader memory(bytes);
    StreamReader reader(kNoTransferInstructionFlags, manager.GetMemoryLabel());
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    manager.VirtualTransfer(reader);
    const uint64_t position = reader.GetCachedReader().Close();
    if (end != nullptr)
        *end = position;
}

// Finish flushes the cached writer; without it the copy below could miss the final bytes.
std::vector<uint8_t> WriteResourceManager(ResourceManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    manager.VirtualTransfer(writer);
    writer.GetCachedWriter().Finish();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Flattens the container in its own iteration order, so the tests compare the sorting exactly.
std::vector<std::pair<std::string, int32_t> > ContainerOf(const ResourceManager& manager)
{
    std::vector<std::pair<std::string, int32_t> > entries;
    for (const auto& entry : manager.GetContainer())
        entries.push_back(std::make_pair(std::string(entry.first.c_str()), entry.second.GetInstanceID()));
    return entries;
}

std::vector<int32_t> RecordObjectsOf(const ResourceManager& manager)
{
    std::vector<int32_t> objects;
    for (const ResourceManager_Dependency& record : manager.GetDependentAssets())
        objects.push_back(record.m_Object.GetInstanceID());
    return objects;
}

class ResourceManagerTest : public ::testing::Test
{
protected:
    // Saves the manager context and installs an empty one, so the new manager is reachable through
    // it only after a test installs it; TearDown restores the saved context.
    void SetUp() override
    {
        m_SavedContext = GetManagerContext();
        GetManagerContext() = ManagerContext();
        m_Manager = NewObject<ResourceManager>();
    }
    void TearDown() override
    {
        // The manager is destroyed first, then every object Make created; objects made with
        // NewObject directly are not in m_Made.
        DestroySingleObject(m_Manager);
        for (Object* object : m_Made)
            DestroyObjectImmediate(object);
        GetManagerContext() = m_SavedContext;
    }

    template<class T>
    T* Make()
    {
        T* object = NewObject<T>();
        m_Made.push_back(object);
        return object;
    }

    ManagerContext m_SavedContext;
    ResourceManager* m_Manager = nullptr;
    std::vector<Object*> m_Made;
};
}

// Keys come back in byte order, so "Textures/Upper" sorts before "a" because capitals come first;
// the two "prefabs/hero" entries keep their stream order, -10 then -30; records sort by object
// identifier as -9, -8, -5.
TEST_F(ResourceManagerTest, StreamReadOrdersByKeyKeepsDuplicatesAndSortsDependencies)
{
    const std::vector<uint8_t> source = MakeResourceManagerStream(
        {{"prefabs/hero", -10}, {"a", -20}, {"prefabs/hero", -30}, {"Textures/Upper", -40}},
        {{-5, {-6, -7}}, {-9, {}}, {-8, {-1}}});
    uint64_t end = 0;
    ReadResourceManager(*m_Manager, source, &end);
    // An end equal to the size shows the read consumed the whole stream and nothing more.
    EXPECT_EQ(source.size(), end);

    const std::vector<std::pair<std::string, int32_t> > expected = {
        {"Textures/Upper", -40}, {"a", -20}, {"prefabs/hero", -10}, {"prefabs/hero", -30}};
    EXPECT_EQ(expected, ContainerOf(*m_Manager));
    EXPECT_EQ((std::vector<int32_t>{-9, -8, -5}), RecordObjectsOf(*m_Manager));
    // Index 2 is the record for -5 after sorting, and its dependencies keep their order, -6 then
    // -7.
    ASSERT_EQ(2u, m_Manager->GetDependentAssets()[2].m_Dependencies.size());
    EXPECT_EQ(-7, m_Manager->GetDependentAssets()[2].m_Dependencies[1].GetInstanceID());

    // Written back in container and table order.
    EXPECT_EQ(MakeResourceManagerStream(
                  {{"Textures/Upper", -40}, {"a", -20}, {"prefabs/hero", -10}, {"prefabs/hero", -30}},
                  {{-9, {}}, {-8, {-1}}, {-5, {-6, -7}}}),
        WriteResourceManager(*m_Manager));

    // A second read replaces the contents.
    ReadResourceManager(*m_Manager, MakeResourceManagerStream({{"b", -2}}, {}));
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t> >{{"b", -2}}), ContainerOf(*m_Manager));
    EXPECT_TRUE(m_Manager->GetDependentAssets().empty());
}

// Each stream declares a count larger than its remaining bytes could hold: field 0 is the
// container count, field 1 the table count after an empty container, and field 2 the dependency
// count of the single record. Each read must log something and leave no entries behind.
TEST_F(ResourceManagerTest, CountsTheDataCannotHoldAreRejectedWithoutAllocating)
{
    for (int field = 0; field < 3; ++field)
    {
        ResourceTestBytes bytes;
        if (field == 0)
            bytes.U32(0x7fffffff);
        else if (field == 1)
            bytes.U32(0).U32(0x40000000);
        else
            bytes.U32(0).U32(1).Ref(-3).U32(0xffffffff);
        LogCapture log;
        ReadResourceManager(*m_Manager, bytes.Bytes());
        EXPECT_FALSE(log.Entries().empty()) << field;
        EXPECT_TRUE(m_Manager->GetContainer().empty()) << field;
        // At most one record, because field 2 reads its record's object before the bad count and
        // may keep it, always without dependencies.
        EXPECT_LE(m_Manager->GetDependentAssets().size(), 1u) << field;
        for (const ResourceManager_Dependency& record : m_Manager->GetDependentAssets())
            EXPECT_TRUE(record.m_Dependencies.empty()) << field;
    }
}

TEST_F(ResourceManagerTest, TypeTreeDescribesTheStoredForm)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Manager, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("ResourceManager", root.Type());

    struct Node
    {
        const char* path;
        const char* type;
        // The stream aligns after an array: its "Array" node carries the flag.
        bool alignsAfter;
    };
    // Each path is looked up from the root, so a renamed or moved field fails on that path; only
    // the three arrays whose elements are strings' characters, records or dependencies carry the
    // align flag.
    const Node nodes[] = {
        {"m_Container", "map", false},
        {"m_Container.Array", "Array", false},
        {"m_Container.Array.size", "int", false},
        {"m_Container.Array.data", "pair", false},
        {"m_Container.Array.data.first", "string", false},
        {"m_Container.Array.data.first.Array", "Array", true},
        {"m_Container.Array.data.first.Array.data", "char", false},
        {"m_Container.Array.data.second", "PPtr<Object>", false},
        {"m_Container.Array.data.second.m_FileID", "int", false},
        {"m_Container.Array.data.second.m_PathID", "SInt64", false},
        {"m_DependentAssets", "vector", false},
        {"m_DependentAssets.Array", "Array", true},
        {"m_DependentAssets.Array.data", "ResourceManager_Dependency", false},
        {"m_DependentAssets.Array.data.m_Object", "PPtr<Object>", false},
        {"m_DependentAssets.Array.data.m_Dependencies", "vector", false},
        {"m_DependentAssets.Array.data.m_Dependencies.Array", "Array", true},
        {"m_DependentAssets.Array.data.m_Dependencies.Array.data", "PPtr<Object>", false},
    };
    for (const Node& node : nodes)
    {
        const TypeTreeIterator found = root.FindChildByPath(node.path);
        ASSERT_FALSE(found.IsNull()) << node.path;
        EXPECT_STREQ(node.type, found.Type()) << node.path;
        EXPECT_EQ(node.alignsAfter, (found.GetNode()->m_MetaFlag & kAlignBytesFlag) != 0) << node.path;
    }
    // The root has exactly two children, the container and the table; a third field would make
    // this fail.
    EXPECT_TRUE(root.FirstChild().Next().Next().IsNull());
}

// The checked read must give the same ordering as the stream read: both "a" entries come before
// "z", keeping -2 before -3, and the records sort to -4, -2.
TEST_F(ResourceManagerTest, CheckedReadMatchesTheStreamReadAndKeepsMissingFields)
{
    const std::vector<uint8_t> source =
        MakeResourceManagerStream({{"z", -1}, {"a", -2}, {"a", -3}}, {{-4, {-5}}, {-2, {-6, -7}}});
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Manager, tree, 0);

    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(source.data(), source.data() + source.size());
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(kNoTransferInstructionFlags, m_Manager->GetMemoryLabel(), tree.Root(), &memory, 0, bytes.size());
    m_Manager->VirtualTransfer(reader);
    reader.EndReadObject();

    EXPECT_EQ((std::vector<std::pair<std::string, int32_t> >{{"a", -2}, {"a", -3}, {"z", -1}}), ContainerOf(*m_Manager));
    EXPECT_EQ((std::vector<int32_t>{-4, -2}), RecordObjectsOf(*m_Manager));

    // Data whose tree has the container only leaves the dependency table as it was.
    const std::vector<uint8_t> containerOnly = ResourceTestBytes().U32(1).Str("only").Ref(-9).Bytes();
    TypeTree partial(kMemTypeTree);
    {
        ResourceManager* scratch = NewObject<ResourceManager>();
        GenerateTypeTree(*scratch, partial, 0);
        DestroySingleObject(scratch);
    }
    // Drop the dependency table's nodes: they follow the container's.
    const TypeTreeIterator dependencies = partial.Root().FindChildByPath("m_DependentAssets");
    ASSERT_FALSE(dependencies.IsNull());
    // The table's nodes come after the container's, so cutting the node list at the index of
    // m_DependentAssets drops the table and everything beneath it.
    partial.Nodes().resize(size_t(dependencies.GetNodeIndex()));
    partial.ByteOffsets().clear();

    bytes.assign(containerOnly.data(), containerOnly.data() + containerOnly.size());
    MemoryCacheReader partialMemory(bytes);
    SafeTypeTreeReader partialReader;
    partialReader.BeginReadObject(kNoTransferInstructionFlags, m_Manager->GetMemoryLabel(), partial.Root(), &partialMemory, 0,
        bytes.size());
    m_Manager->VirtualTransfer(partialReader);
    partialReader.EndReadObject();
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t> >{{"only", -9}}), ContainerOf(*m_Manager));
    // The table still holds -4 and -2 from the first read, so a field missing from the tree is
    // left untouched rather than cleared.
    EXPECT_EQ((std::vector<int32_t>{-4, -2}), RecordObjectsOf(*m_Manager));
}

// The functor records every identifier it is given and returns its negation. The visit order is
// the container in key order ("a"=1 before "b"=2), then each record's object, then its
// dependencies, so the expected order is 1, 2, 3, 4, 5.
TEST_F(ResourceManagerTest, RemappingVisitsEveryReferenceAndWritesBack)
{
    class NegatingFunctor : public GenerateIDFunctor
    {
    public:
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
        {
            seen.push_back(instanceID);
            return -instanceID;
        }
        std::vector<int32_t> seen;
    };
    ReadResourceManager(*m_Manager, MakeResourceManagerStream({{"b", 2}, {"a", 1}}, {{3, {4, 5}}}));
    NegatingFunctor functor;
    PPtrRemapper remapper(0, true);
    remapper.SetFunctor(&functor);
    m_Manager->VirtualTransfer(remapper);

    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), functor.seen);
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t> >{{"a", -1}, {"b", -2}}), ContainerOf(*m_Manager));
    const ResourceManager_Dependency& record = m_Manager->GetDependentAssets()[0];
    EXPECT_EQ(-3, record.m_Object.GetInstanceID());
    EXPECT_EQ(-5, record.m_Dependencies[1].GetInstanceID());
}

// Only the query is lower-cased, never the stored keys. "PREFABS/Hero" therefore finds both hero
// entries, while "Prefabs/Upper" cannot reach its own key. A prefix such as "prefabs/her" and the
// empty query find nothing.
TEST_F(ResourceManagerTest, PathRangeComparesALowerCasedQueryWithStoredKeys)
{
    ReadResourceManager(*m_Manager,
        MakeResourceManagerStream({{"prefabs/hero", -1}, {"prefabs/hero", -2}, {"Prefabs/Upper", -3}, {"prefabs/hero2", -4}}, {}));
    struct Case
    {
        const char* query;
        std::vector<int32_t> found;
    };
    const Case cases[] = {
        {"prefabs/hero", {-1, -2}},
        {"PREFABS/Hero", {-1, -2}},
        {"Prefabs/Upper", {}},   // a stored key with capitals never matches
        {"prefabs/upper", {}},
        {"prefabs/her", {}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        std::vector<int32_t> found;
        const ResourceManager::ContainerRange range = m_Manager->GetPathRange(c.query);
        for (ResourceManager::Container::const_iterator it = range.first; it != range.second; ++it)
            found.push_back(it->second.GetInstanceID());
        EXPECT_EQ(c.found, found) << c.query;
    }
}

// The first "art/icon" entry names a destroyed object and is skipped. The texture answers both
// Object and its own class, and the sprite is found only by asking for its class. Backslashes and
// capitals in the path still reach the lower-case keys.
TEST_F(ResourceManagerTest, LoadGivesTheFirstEntryOfTheWantedClass)
{
    ResourceTestTexture* texture = Make<ResourceTestTexture>();
    ResourceTestSprite* sprite = Make<ResourceTestSprite>();
    // Not made with Make, because it is destroyed at once and TearDown must not destroy it again.
    ResourceTestSprite* gone = NewObject<ResourceTestSprite>();
    const int32_t goneID = gone->GetInstanceID();
    DestroySingleObject(gone);
    GameObject* prefab = Make<GameObject>();
    // Reset runs before the component is added, and the bare object gets no component, so asking
    // it for a Transform returns null.
    prefab->Reset();
    Mirux::Component* transform = AddComponentUnchecked(*prefab, TypeOf<Transform>());
    GameObject* bare = Make<GameObject>();
    bare->Reset();

    ReadResourceManager(*m_Manager, MakeResourceManagerStream({{"art/icon", goneID}, {"art/icon", texture->GetInstanceID()},
        {"art/icon", sprite->GetInstanceID()}, {"prefabs/hero", prefab->GetInstanceID()},
        {"prefabs/bare", bare->GetInstanceID()}}, {}));

    // Not installed yet: nothing is found.
    EXPECT_EQ(nullptr, ResourcesLoad("art/icon", TypeOf<Object>()).object);
    // Before this call ResourcesLoad returned null even though the manager held the entry.
    SetManagerInContext(ManagerContext::kResourceManager, m_Manager);
    EXPECT_EQ(m_Manager, GetResourceManager());

    struct Case
    {
        const char* path;
        const Type* type;
        Object* expected;
    };
    const Case cases[] = {
        {"Art\\Icon", TypeOf<ResourceTestSprite>(), sprite},       // the unloadable entry and the texture are skipped
        {"art/icon", TypeOf<Object>(), texture},
        {"art/icon", TypeOf<ResourceTestTexture>(), texture},
        {"art/icon", TypeOf<ResourceTestScript>(), nullptr},
        {"Prefabs\\Hero", TypeOf<GameObject>(), prefab},
        {"prefabs/hero", TypeOf<Transform>(), transform},      // the prefab's component
        {"prefabs/bare", TypeOf<Transform>(), nullptr},
        {"prefabs/none", TypeOf<Object>(), nullptr},
    };
    for (const Case& c : cases)
    {
        const ResourcesCallResult result = ResourcesLoad(c.path, c.type);
        EXPECT_EQ(kResourcesNoException, result.exception) << c.path;
        EXPECT_EQ(c.expected, result.object) << c.path << " " << c.type->GetName();
    }

    // A null type raises a null reference exception with the message "(null)" and gives no object.
    const ResourcesCallResult nullType = ResourcesLoad("art/icon", nullptr);
    EXPECT_EQ(kResourcesNullReferenceException, nullType.exception);
    EXPECT_STREQ("(null)", nullType.message);
    EXPECT_EQ(nullptr, nullType.object);

    // A match function (the scripting bridge's wrapper check) decides instead of the class.
    auto second = [](Object* object, void* userData) -> Object*
    {
        int& calls = *static_cast<int*>(userData);
        return ++calls == 2 ? object : nullptr;
    };
    int calls = 0;
    EXPECT_EQ(sprite, ResourcesLoad("art/icon", TypeOf<Object>(), second, &calls).object);
}

namespace
{
// SetUp stops early after a fatal failure in the base fixture, leaving m_Manager null; TearDown
// destroys the manager and any objects that local identifiers 1 to 8 loaded from the file.
class ResourceManagerPreloadTest : public PersistentManagerFolderTest
{
protected:
    ResourceManagerPreloadTest() : PersistentManagerFolderTest("mirux-resources") {}

    void SetUp() override
    {
        PersistentManagerFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Manager = NewObject<ResourceManager>();
        s_ResourceTestWakes.clear();
    }

    void TearDown() override
    {
        DestroySingleObject(m_Manager);
        // The range covers every local identifier the tests use, including 7, which the file lacks
        // and for which IDToPointer yields null.
        for (int64_t localIdentifier = 1; localIdentifier <= 8; ++localIdentifier)
        {
            if (Object* object = Object::IDToPointer(ID(localIdentifier)))
                DestroySingleObject(object);
        }
        PersistentManagerFolderTest::TearDown();
    }

    core::string FilePath() const { return core::string((m_Root + "/resources.assets").c_str()); }
    // The same path and local identifier give the same instance identifier, so the tests build
    // references before anything is loaded and compare wakes against them afterwards.
    int32_t ID(int64_t localIdentifier) { return GetPersistentManager().GetInstanceIDFromPathAndLocalID(FilePath(), localIdentifier); }

    ResourceManager* m_Manager = nullptr;
};
}

TEST_F(ResourceManagerPreloadTest, ScriptsAnywhereInTheGraphLoadFirstAndCyclesEnd)
{
    // 1 an asset needing 2 (an asset) and 3 (a script); 2 needs 4 (a script)
    // and 1 again; 5 needs itself; 6 is a script nobody needs.
    {
        ObjectTestFile file;
        file.Add<ResourceTestTexture>(1);
        file.Add<ResourceTestSprite>(2);
        file.Add<ResourceTestScript>(3);
        file.Add<ResourceTestScript>(4);
        file.Add<ResourceTestTexture>(5);
        file.Add<ResourceTestScript>(6);
        file.Write(FilePath());
    }
    // The table is given unsorted, with 2's record first, so the preload cannot depend on the
    // stream order.
    ReadResourceManager(*m_Manager,
        MakeResourceManagerStream({}, {{ID(2), {ID(4), ID(1)}}, {ID(1), {ID(2), ID(3)}}, {ID(5), {ID(5)}}}));

    m_Manager->PreloadDependencies(ID(1));
    // Pass 1 loads the scripts in walk order (4 through 2, then 3); pass 2
    // everything, the asset itself when the cycle reaches it.
    EXPECT_EQ((std::vector<int32_t>{ID(4), ID(3), ID(2), ID(1)}), s_ResourceTestWakes);

    s_ResourceTestWakes.clear();
    // The record for 5 lists only itself; the walk stops at the repeat and 5 wakes once.
    m_Manager->PreloadDependencies(ID(5));
    EXPECT_EQ((std::vector<int32_t>{ID(5)}), s_ResourceTestWakes);

    // No record: nothing to load.
    s_ResourceTestWakes.clear();
    // 6 has no record, so not even 6 itself wakes: the preload loads nothing at all.
    m_Manager->PreloadDependencies(ID(6));
    EXPECT_TRUE(s_ResourceTestWakes.empty());
}

TEST_F(ResourceManagerPreloadTest, LoadPreloadsBeforeGivingTheAsset)
{
    {
        ObjectTestFile file;
        file.Add<ResourceTestTexture>(1);
        file.Add<ResourceTestScript>(2);
        file.Add<ResourceTestSprite>(3);
        file.Write(FilePath());
    }
    // Entry 7 names an object the file lacks: skipped.
    ReadResourceManager(*m_Manager, MakeResourceManagerStream({{"level/hero", ID(7)}, {"level/hero", ID(1)}},
        {{ID(1), {ID(3), ID(2)}}}));
    ManagerContext saved = GetManagerContext();
    SetManagerInContext(ManagerContext::kResourceManager, m_Manager);

    Object* hero = ResourcesLoad("Level\\Hero", TypeOf<ResourceTestTexture>()).object;
    // The context is restored before ASSERT_NE, so an early return from a failed assert does not
    // leave this manager installed.
    GetManagerContext() = saved;
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(ID(1), hero->GetInstanceID());
    EXPECT_EQ((std::vector<int32_t>{ID(1), ID(2), ID(3)}), s_ResourceTestWakes);
}

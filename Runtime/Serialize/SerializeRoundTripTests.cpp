// Round trips of the engine classes of the object model (named objects, game
// objects, components) and of StreamingInfo through every pass: the bytes
// the stream writer lays down, what the stream reader and the checked reader
// make of them, the type trees generated, and the reference passes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Serialize/ConversionRegistry.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/IDCollectorFunctor.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/LogCapture.h"

// ---------------------------------------------------------------------------
// Test classes

// A concrete named object that stores nothing but its name.
class RoundTripAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(RoundTripAsset, NamedObject)
public:
    RoundTripAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

// A component with one plain reference (no hierarchy flag), as a renderer's material.
class RoundTripRenderer : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(RoundTripRenderer, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    RoundTripRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    PPtr<RoundTripAsset> m_Material;
};

template<class TransferFunction>
void RoundTripRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Material);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(RoundTripRenderer)

// A game object as layouts up to version 4 stored it: "m_Component" as
// (number, component) pairs. The version is chosen per test.
class RoundTripLegacyGameObject : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(RoundTripLegacyGameObject, EditorExtension)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    RoundTripLegacyGameObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    int version = 4;
    std::vector<std::pair<int32_t, PPtr<Mirux::Component> > > m_Component;
    uint32_t m_Layer = 0;
    core::string m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = false;
};

template<class TransferFunction>
void RoundTripLegacyGameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(version);
    transfer.Transfer(m_Component, "m_Component", kHideInEditorMask | kStrongPPtrMask);
    TRANSFER(m_Layer);
    TRANSFER(m_Name);
    TRANSFER(m_Tag);
    TRANSFER(m_IsActive);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(RoundTripLegacyGameObject)

Type RoundTripAsset::s_TypeRecord;
Type RoundTripRenderer::s_TypeRecord;
Type RoundTripLegacyGameObject::s_TypeRecord;

void RoundTripAsset::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<RoundTripAsset>("RoundTripAsset", "", 92101, kTypeNoFlags));
}

void RoundTripRenderer::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<RoundTripRenderer>("RoundTripRenderer", "", 92102, kTypeNoFlags));
}

void RoundTripLegacyGameObject::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<RoundTripLegacyGameObject>("RoundTripLegacyGameObject", "", 92103, kTypeNoFlags));
}

namespace
{
// Registered once as a global gtest environment, so SetUp runs before the first test and TearDown
// after the last; every test below relies on the registrations made here.
class RoundTripEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The base classes are listed next to the test classes, so every class in each test
        // class's hierarchy is registered.
        RegisterClassesForTests<EditorExtension, NamedObject, Mirux::Component, GameObject, RoundTripAsset,
            RoundTripRenderer, RoundTripLegacyGameObject>();
        // GameObject::InitializeClass comes after the registration, and TearDown pairs it with
        // CleanupClass.
        GameObject::InitializeClass();
        // Fills the primitive conversion table that the checked read uses in
        // CheckedReadConvertsOlderRecords, where an offset stored as "int" must land in
        // StreamingInfo's "unsigned int" offset.
        RegisterPrimitiveConversions();
    }

    void TearDown() override { GameObject::CleanupClass(); }
};

::testing::Environment* const s_RoundTripEnvironment = ::testing::AddGlobalTestEnvironment(new RoundTripEnvironment);

// Owns the objects a test makes.
class RoundTripObjects
{
public:
    // Pass 0 destroys only game objects and pass 1 destroys whatever else still resolves. An
    // identifier that no longer resolves to an object is skipped. With an owner and its renderer,
    // pass 0 destroys the owner, and in pass 1 the owner's identifier finds nothing, so only the
    // renderer is destroyed.
    ~RoundTripObjects()
    {
        // Game objects first: they detach the components they still list.
        for (int pass = 0; pass < 2; pass++)
        {
            for (int32_t id : m_Objects)
            {
                Object* object = Object::IDToPointer(id);
                if (object != nullptr && (pass == 1 || object->Is<GameObject>()))
                    DestroySingleObject(object);
            }
        }
    }

    template<class T>
    T& Make()
    {
        T* object = NewObject<T>();
        // The object is recorded by instance identifier rather than by pointer, so the destructor
        // can look each one up again and skip those already gone.
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }

    GameObject& MakeGameObject(const char* name)
    {
        GameObject& gameObject = Make<GameObject>();
        gameObject.Reset();
        gameObject.SetName(name);
        return gameObject;
    }

private:
    std::vector<int32_t> m_Objects;
};

// Collects only the direct children of a type tree node, in order, so tests can compare field
// order without descending into nested fields.
std::vector<std::string> RoundTripChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}

// Reads `object` from `bytes` laid out as `stored` says.
void RoundTripCheckedRead(Object& object, const TypeTree& stored, dynamic_array<uint8_t>& bytes, uint32_t options = 0)
{
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(options, object.GetMemoryLabel(), stored.Root(), &memory, 0, bytes.size());
    object.VirtualTransfer(reader);
    reader.EndReadObject();
}

// Answers from a table; every other identifier stays.
class RoundTripRemapFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        // The call is recorded before the lookup, so `seen` also lists identifiers that the table
        // leaves alone; tests count those to see which references a transfer visits.
        seen.push_back(std::make_pair(instanceID, uint32_t(metaFlags)));
        for (const std::pair<int32_t, int32_t>& entry : table)
        {
            if (entry.first == instanceID)
                return entry.second;
        }
        return instanceID;
    }

    std::vector<std::pair<int32_t, int32_t> > table;
    std::vector<std::pair<int32_t, uint32_t> > seen;
};

// Every reference that the object's transfer visits is passed to functor.GenerateInstanceID.
// RemapRewritesComponentsAndLinks shows that the returned identifier replaces the stored one.
void RoundTripRemap(Object& object, GenerateIDFunctor& functor, uint32_t options = 0)
{
    PPtrRemapper remapper(options, true);
    remapper.SetFunctor(&functor);
    object.VirtualTransfer(remapper);
}
}

// ---------------------------------------------------------------------------
// Named objects

TEST(NamedObjectSerialize, NameIsStoredAsLengthBytesAndPadding)
{
    struct Case
    {
        const char* name;
        size_t storedSize;
    };
    // The stored size is a 4-byte length plus the characters, padded to a multiple of 4. "" gives
    // 4, "Cube" gives 4 + 4 = 8, "Hello" gives 4 + 5 = 9, padded to 12, and "Material #12" gives 4
    // + 12 = 16.
    const Case cases[] = { { "", 4 }, { "Cube", 8 }, { "Hello", 12 }, { "Material #12", 16 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RoundTripObjects objects;
        RoundTripAsset& source = objects.Make<RoundTripAsset>();
        source.SetName(c.name);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToMemory(source, bytes, 0);
        ASSERT_EQ(c.storedSize, bytes.size());
        // The length comes first, at offset 0. Only the characters themselves follow and are
        // compared, with no terminator.
        EXPECT_EQ(int32_t(std::strlen(c.name)), StreamValueAt<int32_t>(bytes, 0));
        EXPECT_EQ(0, std::memcmp(bytes.data() + 4, c.name, std::strlen(c.name)));

        RoundTripAsset& copy = objects.Make<RoundTripAsset>();
        // "stale" is set first, so the read has to overwrite an existing name; this includes the
        // empty-name case.
        copy.SetName("stale");
        ReadObjectFromMemory(copy, bytes, 0);
        EXPECT_STREQ(c.name, copy.GetName());
    }
}

TEST(NamedObjectSerialize, TypeTreeAndCheckedReadOfTheName)
{
    RoundTripObjects objects;
    RoundTripAsset& source = objects.Make<RoundTripAsset>();
    source.SetName("Brick wall");
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(source, tree, 0);
    EXPECT_STREQ("RoundTripAsset", tree.Root().Type());
    EXPECT_EQ(std::vector<std::string>({ "m_Name" }), RoundTripChildNames(tree.Root()));
    EXPECT_STREQ("string", tree.Root().FindChildByPath("m_Name").Type());
    // A string is stored as an array of char under "Array.data" below the string node.
    EXPECT_STREQ("char", tree.Root().FindChildByPath("m_Name.Array.data").Type());

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(source, bytes, 0);
    RoundTripAsset& copy = objects.Make<RoundTripAsset>();
    // The tree generated from the source describes exactly the bytes written, so the checked read
    // meets a layout that matches field for field.
    RoundTripCheckedRead(copy, tree, bytes);
    EXPECT_STREQ("Brick wall", copy.GetName());

    // The name read and the same name set by SetName compare equal.
    RoundTripAsset& named = objects.Make<RoundTripAsset>();
    named.SetName("Brick wall");
    EXPECT_STREQ(named.GetName(), copy.GetName());
}

// ---------------------------------------------------------------------------
// Components

TEST(ComponentSerialize, GameObjectLinkIsOneReference)
{
    RoundTripObjects objects;
    GameObject& owner = objects.MakeGameObject("Owner");
    RoundTripRenderer& source = objects.Make<RoundTripRenderer>();
    // Linking the renderer to its owner is what gives m_GameObject a non-null identifier to write.
    owner.AppendComponentPair(source);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(source, bytes, 0);
    // "m_GameObject" then "m_Material", 12 bytes each: the identifier, 8 zeros.
    ASSERT_EQ(24u, bytes.size());
    EXPECT_EQ(owner.GetInstanceID(), StreamValueAt<int32_t>(bytes, 0));
    // The 8 bytes after the identifier are zero for an object held in memory.
    EXPECT_EQ(0, StreamValueAt<int64_t>(bytes, 4));

    RoundTripRenderer& copy = objects.Make<RoundTripRenderer>();
    ReadObjectFromMemory(copy, bytes, 0);
    // The stored identifier resolves back to the live owner.
    EXPECT_EQ(&owner, copy.GetGameObjectPtr());

    // A reference to an object of another class reads as null.
    RoundTripAsset& notAGameObject = objects.Make<RoundTripAsset>();
    // Only the first 4 bytes, the identifier of m_GameObject, are overwritten, here with an
    // existing object of the wrong class.
    SetStreamValueAt<int32_t>(bytes, 0, notAGameObject.GetInstanceID());
    // The same copy is read again, so the null result also shows that its previous link to the
    // owner was replaced.
    ReadObjectFromMemory(copy, bytes, 0);
    EXPECT_EQ(nullptr, copy.GetGameObjectPtr());
}

TEST(ComponentSerialize, ObjectCopyTransfersNoLink)
{
    RoundTripObjects objects;
    GameObject& owner = objects.MakeGameObject("Owner");
    GameObject& other = objects.MakeGameObject("Other");
    RoundTripRenderer& source = objects.Make<RoundTripRenderer>();
    owner.AppendComponentPair(source);
    RoundTripRenderer& copy = objects.Make<RoundTripRenderer>();
    other.AppendComponentPair(copy);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // With kIsObjectCopy the link is not written: 12 bytes hold only m_Material.
    WriteObjectToMemory(source, bytes, kIsObjectCopy);
    EXPECT_EQ(12u, bytes.size());
    ReadObjectFromMemory(copy, bytes, kIsObjectCopy);
    // The copy keeps its own owner `other`, because nothing in the stream touches the link.
    EXPECT_EQ(&other, copy.GetGameObjectPtr());

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(source, tree, kIsObjectCopy);
    // The generated tree drops the link under the same option, so tree and bytes agree.
    EXPECT_EQ(std::vector<std::string>({ "m_Material" }), RoundTripChildNames(tree.Root()));
}

TEST(ComponentSerialize, TypeTreeOfTheLink)
{
    RoundTripObjects objects;
    RoundTripRenderer& source = objects.Make<RoundTripRenderer>();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(source, tree, 0);
    EXPECT_EQ(std::vector<std::string>({ "m_GameObject", "m_Material" }), RoundTripChildNames(tree.Root()));
    const TypeTreeIterator link = tree.Root().FindChildByPath("m_GameObject");
    // The link has its own type name, and its children are the same two identifier fields as any
    // reference.
    EXPECT_STREQ("PPtr<GameObject>", link.Type());
    EXPECT_EQ(uint32_t(kHideInEditorMask | kStrongPPtrMask), link.GetNode()->m_MetaFlag & 0x41u);
    EXPECT_EQ(std::vector<std::string>({ "m_FileID", "m_PathID" }), RoundTripChildNames(link));
    EXPECT_STREQ("int", link.FindChildByPath("m_FileID").Type());
    EXPECT_STREQ("SInt64", link.FindChildByPath("m_PathID").Type());
}

// ---------------------------------------------------------------------------
// Game objects

TEST(GameObjectSerialize, StreamOrderAndRoundTrip)
{
    RoundTripObjects objects;
    GameObject& source = objects.MakeGameObject("Player");
    RoundTripRenderer& first = objects.Make<RoundTripRenderer>();
    RoundTripRenderer& second = objects.Make<RoundTripRenderer>();
    source.AppendComponentPair(first);
    source.AppendComponentPair(second);
    source.SetLayer(8);
    source.SetTag(3);
    source.SetActive(true);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(source, bytes, 0);
    // count, 2 x 12-byte references, layer, name (4 + 6 + 2 padding), tag, flag.
    ASSERT_EQ(47u, bytes.size());
    EXPECT_EQ(2, StreamValueAt<int32_t>(bytes, 0));
    EXPECT_EQ(first.GetInstanceID(), StreamValueAt<int32_t>(bytes, 4));
    EXPECT_EQ(0, StreamValueAt<int64_t>(bytes, 8));
    EXPECT_EQ(second.GetInstanceID(), StreamValueAt<int32_t>(bytes, 16));
    EXPECT_EQ(8, StreamValueAt<int32_t>(bytes, 28));
    EXPECT_EQ(6, StreamValueAt<int32_t>(bytes, 32));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 36, "Player\0\0", 8));
    uint16_t tag = 0;
    // The tag at offset 44 is only 2 bytes, so it is copied out byte for byte.
    std::memcpy(&tag, bytes.data() + 44, 2);
    EXPECT_EQ(3, tag);
    EXPECT_EQ(1, bytes[46]);

    GameObject& copy = objects.MakeGameObject("stale");
    ReadObjectFromMemory(copy, bytes, 0);
    ASSERT_EQ(2, copy.GetComponentCount());
    EXPECT_EQ(&first, copy.GetComponentAtIndex(0));
    EXPECT_EQ(&second, copy.GetComponentAtIndex(1));
    // Each container entry carries the component's runtime type index next to the pointer, and the
    // read restores both.
    EXPECT_EQ(int32_t(second.GetRuntimeTypeIndex()), copy.GetComponentContainer()[1].typeIndex);
    EXPECT_STREQ("Player", copy.GetName());
    EXPECT_EQ(8u, copy.GetLayer());
    EXPECT_EQ(3, copy.GetTag());
    EXPECT_TRUE(copy.IsSelfActive());
    // Empties the copy's list, which names components that `source` also lists, so that destroying
    // the copy does not act on `first` and `second`.
    copy.GetComponentContainerInternal().clear();
}

TEST(GameObjectSerialize, ReferenceThatIsNoComponentReadsAsNullEntry)
{
    RoundTripObjects objects;
    GameObject& source = objects.MakeGameObject("Holder");
    RoundTripRenderer& component = objects.Make<RoundTripRenderer>();
    source.AppendComponentPair(component);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(source, bytes, 0);

    RoundTripAsset& asset = objects.Make<RoundTripAsset>();
    // The first component reference, at offset 4, now names an existing asset that is not a
    // component.
    SetStreamValueAt<int32_t>(bytes, 4, asset.GetInstanceID());
    GameObject& copy = objects.MakeGameObject("copy");
    ReadObjectFromMemory(copy, bytes, 0);
    ASSERT_EQ(1, copy.GetComponentCount());
    // With the current layout the unresolved entry is kept as null with type index 0, so the count
    // stays 1. The older layouts in CheckedReadOfOlderLayouts drop such entries instead.
    EXPECT_EQ(nullptr, copy.GetComponentAtIndex(0));
    EXPECT_EQ(0, copy.GetComponentContainer()[0].typeIndex);
}

TEST(GameObjectSerialize, ObjectCopyLeavesTheComponentListAlone)
{
    RoundTripObjects objects;
    GameObject& source = objects.MakeGameObject("Source");
    source.AppendComponentPair(objects.Make<RoundTripRenderer>());
    GameObject& copy = objects.MakeGameObject("Copy");
    RoundTripRenderer& own = objects.Make<RoundTripRenderer>();
    copy.AppendComponentPair(own);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(source, bytes, kIsObjectCopy);
    // layer, name (4 + 6 + 2), tag, flag.
    EXPECT_EQ(19u, bytes.size());
    ReadObjectFromMemory(copy, bytes, kIsObjectCopy);
    EXPECT_STREQ("Source", copy.GetName());
    ASSERT_EQ(1, copy.GetComponentCount());
    EXPECT_EQ(&own, copy.GetComponentAtIndex(0));

    RoundTripRemapFunctor functor;
    RoundTripRemap(copy, functor, kIsObjectCopy);
    // Under the same option the remap pass visits no reference at all, so the list stays untouched
    // there too.
    EXPECT_TRUE(functor.seen.empty());
}

TEST(GameObjectSerialize, TypeTreeFollowsTheClassLayout)
{
    RoundTripObjects objects;
    GameObject& source = objects.MakeGameObject("Player");
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(source, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("GameObject", root.Type());
    // The current GameObject layout is version 5; RoundTripLegacyGameObject writes 3 or 4 to reach
    // the older layouts.
    EXPECT_EQ(5, root.GetNode()->m_Version);
    EXPECT_EQ(std::vector<std::string>({ "m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive" }), RoundTripChildNames(root));

    const TypeTreeIterator list = root.FindChildByPath("m_Component");
    EXPECT_STREQ("vector", list.Type());
    // The component list carries both the hide-in-editor and strong-reference flags.
    // RoundTripRemapFunctor sees these flags again in RemapRewritesComponentsAndLinks.
    EXPECT_EQ(uint32_t(kHideInEditorMask | kStrongPPtrMask), list.GetNode()->m_MetaFlag & 0x41u);
    EXPECT_STREQ("ComponentPair", list.FindChildByPath("Array.data").Type());
    const TypeTreeIterator component = list.FindChildByPath("Array.data.component");
    EXPECT_STREQ("PPtr<Component>", component.Type());

    struct Leaf
    {
        const char* path;
        const char* type;
        int32_t byteSize;
    };
    // The leaf types and byte sizes match the stream layout checked in StreamOrderAndRoundTrip: 4
    // + 8 per reference, a 4-byte layer, a 2-byte tag and a 1-byte flag.
    const Leaf leaves[] = {
        { "m_Component.Array.data.component.m_FileID", "int", 4 },
        { "m_Component.Array.data.component.m_PathID", "SInt64", 8 },
        { "m_Layer", "unsigned int", 4 },
        { "m_Tag", "UInt16", 2 },
        { "m_IsActive", "bool", 1 },
    };
    for (const Leaf& leaf : leaves)
    {
        SCOPED_TRACE(leaf.path);
        const TypeTreeIterator node = root.FindChildByPath(leaf.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(leaf.type, node.Type());
        EXPECT_EQ(leaf.byteSize, node.GetNode()->m_ByteSize);
    }
    EXPECT_STREQ("string", root.FindChildByPath("m_Name").Type());
}

TEST(GameObjectSerialize, CheckedReadOfTheCurrentLayout)
{
    RoundTripObjects objects;
    GameObject& source = objects.MakeGameObject("Lamp");
    RoundTripRenderer& component = objects.Make<RoundTripRenderer>();
    source.AppendComponentPair(component);
    source.SetLayer(5);
    source.SetTag(2);
    source.SetActive(true);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(source, bytes, 0);

    GameObject& copy = objects.MakeGameObject("copy");
    // The log is captured around the checked read; an empty log means a tree matching the bytes
    // field for field read without any message.
    LogCapture log;
    RoundTripCheckedRead(copy, tree, bytes);
    EXPECT_TRUE(log.Entries().empty());
    ASSERT_EQ(1, copy.GetComponentCount());
    EXPECT_EQ(&component, copy.GetComponentAtIndex(0));
    EXPECT_STREQ("Lamp", copy.GetName());
    EXPECT_EQ(5u, copy.GetLayer());
    EXPECT_EQ(2, copy.GetTag());
    EXPECT_TRUE(copy.IsSelfActive());
    // The copy lists `component`, which `source` also lists, so its list is emptied before
    // teardown.
    copy.GetComponentContainerInternal().clear();
}

// Layouts up to version 4: (ignored number, component) pairs; only the
// components that resolve are kept. Up to version 3 a stored prefab reads active.
TEST(GameObjectSerialize, CheckedReadOfOlderLayouts)
{
    struct Case
    {
        int version;
        bool persistent;
        bool expectActive;
    };
    // The cases give every pairing of versions 3 and 4 with persistent or not. Only version 3
    // combined with persistent reads as active, although every case stores m_IsActive as false.
    const Case cases[] = { { 4, false, false }, { 4, true, false }, { 3, false, false }, { 3, true, true } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.persistent ? " persistent" : ""));
        RoundTripObjects objects;
        RoundTripRenderer& first = objects.Make<RoundTripRenderer>();
        RoundTripRenderer& second = objects.Make<RoundTripRenderer>();
        RoundTripAsset& notAComponent = objects.Make<RoundTripAsset>();
        RoundTripLegacyGameObject& legacy = objects.Make<RoundTripLegacyGameObject>();
        legacy.version = c.version;
        // Four entries, in order: `first`, a null reference, a reference to an asset that is not a
        // component, and `second`. Only `first` and `second` resolve to components, and the
        // numbers 4, 99, 7 and 4 play no part in the result.
        legacy.m_Component.push_back(std::make_pair(4, PPtr<Mirux::Component>(&first)));
        legacy.m_Component.push_back(std::make_pair(99, PPtr<Mirux::Component>::FromInstanceID(0)));
        legacy.m_Component.push_back(std::make_pair(7, PPtr<Mirux::Component>::FromInstanceID(notAComponent.GetInstanceID())));
        legacy.m_Component.push_back(std::make_pair(4, PPtr<Mirux::Component>(&second)));
        legacy.m_Layer = 9;
        legacy.m_Name = "Old prefab";
        legacy.m_Tag = 5;
        legacy.m_IsActive = false;

        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(legacy, tree, 0);
        // Confirms that the tree really has the pair-based element, so the older branch of the
        // read is exercised.
        ASSERT_STREQ("pair", tree.Root().FindChildByPath("m_Component.Array.data").Type());
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToMemory(legacy, bytes, 0);

        GameObject& gameObject = objects.MakeGameObject("new");
        // Persistence is set before the read, because the version 3 case reads active only when it
        // is persistent.
        gameObject.SetIsPersistent(c.persistent);
        RoundTripCheckedRead(gameObject, tree, bytes);
        ASSERT_EQ(2, gameObject.GetComponentCount());
        EXPECT_EQ(&first, gameObject.GetComponentAtIndex(0));
        EXPECT_EQ(&second, gameObject.GetComponentAtIndex(1));
        EXPECT_EQ(int32_t(second.GetRuntimeTypeIndex()), gameObject.GetComponentContainer()[1].typeIndex);
        EXPECT_EQ(9u, gameObject.GetLayer());
        EXPECT_STREQ("Old prefab", gameObject.GetName());
        EXPECT_EQ(5, gameObject.GetTag());
        EXPECT_EQ(c.expectActive, gameObject.IsSelfActive());
        gameObject.GetComponentContainerInternal().clear();
        // Persistence is set back to false before the end of the iteration, when `objects`
        // destroys this game object.
        gameObject.SetIsPersistent(false);
    }
}

TEST(GameObjectSerialize, RemapRewritesComponentsAndLinks)
{
    RoundTripObjects objects;
    GameObject& gameObject = objects.MakeGameObject("Holder");
    GameObject& otherOwner = objects.MakeGameObject("Other");
    RoundTripRenderer& original = objects.Make<RoundTripRenderer>();
    RoundTripRenderer& replacement = objects.Make<RoundTripRenderer>();
    gameObject.AppendComponentPair(original);

    RoundTripRemapFunctor functor;
    // The table maps `original` to `replacement`, so the remap swaps the single list entry.
    functor.table.push_back(std::make_pair(original.GetInstanceID(), replacement.GetInstanceID()));
    RoundTripRemap(gameObject, functor);
    // The game object holds exactly one reference here, its one component entry, and it arrives
    // with the hierarchy flags.
    ASSERT_EQ(1u, functor.seen.size());
    EXPECT_EQ(uint32_t(kHideInEditorMask | kStrongPPtrMask), functor.seen[0].second & 0x41u);
    EXPECT_EQ(&replacement, gameObject.GetComponentAtIndex(0));
    // Both the pointer and the type index in the container entry follow the new identifier.
    EXPECT_EQ(int32_t(replacement.GetRuntimeTypeIndex()), gameObject.GetComponentContainer()[0].typeIndex);

    functor.table.clear();
    functor.seen.clear();
    // The table now maps the owning game object to `otherOwner`, so remapping the component
    // rewrites its link.
    functor.table.push_back(std::make_pair(gameObject.GetInstanceID(), otherOwner.GetInstanceID()));
    RoundTripRemap(original, functor);
    // "m_GameObject" with the hierarchy flags, then "m_Material" without.
    ASSERT_EQ(2u, functor.seen.size());
    EXPECT_EQ(uint32_t(kHideInEditorMask | kStrongPPtrMask), functor.seen[0].second & 0x41u);
    EXPECT_EQ(0u, functor.seen[1].second & kStrongPPtrMask);
    EXPECT_EQ(&otherOwner, original.GetGameObjectPtr());
    // This undoes the mismatched links the remaps left behind. `original` names `otherOwner`,
    // which does not list it, and `gameObject` lists `replacement`, whose link was never set.
    original.SetGameObjectInternal(nullptr);
    gameObject.GetComponentContainerInternal().clear();
}

TEST(GameObjectSerialize, CollectorFollowsHierarchyReferencesOnce)
{
    RoundTripObjects objects;
    GameObject& gameObject = objects.MakeGameObject("Holder");
    RoundTripRenderer& first = objects.Make<RoundTripRenderer>();
    RoundTripRenderer& second = objects.Make<RoundTripRenderer>();
    RoundTripAsset& material = objects.Make<RoundTripAsset>();
    gameObject.AppendComponentPair(first);
    gameObject.AppendComponentPair(second);
    first.m_Material = &material;

    // From a component: its game object, and through it the other component;
    // the material is an ordinary reference and stays out.
    std::set<int32_t> found;
    CollectReferencedObjects(&first, found);
    // The starting component is in the set too. `material` is missing because m_Material is
    // transferred without the strong-reference flag.
    EXPECT_EQ(std::set<int32_t>({ gameObject.GetInstanceID(), first.GetInstanceID(), second.GetInstanceID() }), found);
}

// ---------------------------------------------------------------------------
// StreamingInfo

namespace
{
// A StreamingInfo as older data stored it: the offset as "int".
struct RoundTripOldStreamingInfo
{
    static const char* GetTypeString() { return "StreamingInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path");
    }

    int32_t offset = 0;
    uint32_t size = 0;
    core::string path;
};

// Writes one field of a holder: its bytes and the holder's type tree.
template<class T>
void RoundTripWriteField(T& field, const char* name, const char* typeName, dynamic_array<uint8_t>& bytes, TypeTree& tree)
{
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(0);
    writer.GetCachedWriter().Open(&memory);
    writer.Transfer(field, name);
    writer.GetCachedWriter().Finish();

    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "Holder", nullptr, kNoTransferFlags);
    generator.TransferWithTypeString(field, name, typeName);
    generator.EndTransfer();
}

StreamingInfo RoundTripReadStreamingInfo(dynamic_array<uint8_t>& bytes, const TypeTree& tree)
{
    // Offset and size are preset to 1 and 2, and the path is left empty, so a caller can see which
    // values the read left untouched (see MissingRecordKeepsTheValues).
    StreamingInfo info;
    info.offset = 1;
    info.size = 2;
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(0, kMemTempAlloc, tree.Root(), &memory, 0, bytes.size());
    reader.BeginTransfer("Base", "Holder", nullptr);
    // Both readers use the name "m_StreamData", so the record is found only when the stored tree
    // has a child of that name under the root.
    reader.Transfer(info, "m_StreamData");
    reader.EndTransfer();
    reader.EndReadObject();
    return info;
}
}

TEST(StreamingInfoSerialize, StreamLayoutAndRoundTrip)
{
    struct Case
    {
        const char* path;
        size_t storedSize;
    };
    // 4 bytes of offset, plus 4 bytes of size, plus a 4-byte path length, plus the characters,
    // padded to a multiple of 4. "" gives 12, "a.resS" gives 12 + 6 = 18, padded to 20, and the
    // 25-character archive path gives 12 + 25 = 37, padded to 40.
    const Case cases[] = { { "", 12 }, { "a.resS", 20 }, { "archive:/CAB-1/CAB-1.resS", 40 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        StreamingInfo info;
        info.offset = 4096;
        info.size = 65536;
        info.path = c.path;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree(kMemTypeTree);
        RoundTripWriteField(info, "m_StreamData", "StreamingInfo", bytes, tree);
        ASSERT_EQ(c.storedSize, bytes.size());
        EXPECT_EQ(4096, StreamValueAt<int32_t>(bytes, 0));
        EXPECT_EQ(65536, StreamValueAt<int32_t>(bytes, 4));
        EXPECT_EQ(int32_t(std::strlen(c.path)), StreamValueAt<int32_t>(bytes, 8));

        StreamingInfo streamed;
        MemoryCacheReader memory(bytes);
        StreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&memory, 0, bytes.size());
        reader.Transfer(streamed, "m_StreamData");
        // Close's result matches the buffer size, so the plain reader consumed the whole record,
        // padding included.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
        EXPECT_EQ(4096u, streamed.offset);
        EXPECT_EQ(65536u, streamed.size);
        EXPECT_STREQ(c.path, streamed.path.c_str());

        // The same bytes are read a second time through the checked reader with the generated
        // tree; both readers must give the same values.
        const StreamingInfo checked = RoundTripReadStreamingInfo(bytes, tree);
        EXPECT_EQ(4096u, checked.offset);
        EXPECT_EQ(65536u, checked.size);
        EXPECT_STREQ(c.path, checked.path.c_str());
    }
}

TEST(StreamingInfoSerialize, TypeTreeOfTheRecord)
{
    StreamingInfo info;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    RoundTripWriteField(info, "m_StreamData", "StreamingInfo", bytes, tree);
    const TypeTreeIterator record = tree.Root().FindChildByPath("m_StreamData");
    EXPECT_STREQ("StreamingInfo", record.Type());
    EXPECT_EQ(std::vector<std::string>({ "offset", "size", "path" }), RoundTripChildNames(record));
    // The current record stores the offset as "unsigned int"; an older record with an "int" offset
    // therefore differs in type, and CheckedReadConvertsOlderRecords reads that case.
    EXPECT_STREQ("unsigned int", record.FindChildByPath("offset").Type());
    EXPECT_STREQ("unsigned int", record.FindChildByPath("size").Type());
    EXPECT_STREQ("string", record.FindChildByPath("path").Type());
    EXPECT_STREQ("char", record.FindChildByPath("path.Array.data").Type());
}

// A stored "int" offset goes through the conversion table; a record stored
// under another type name is still read member by member.
TEST(StreamingInfoSerialize, CheckedReadConvertsOlderRecords)
{
    // One record keeps the current type name and one does not; both are expected to read member by
    // member.
    const char* typeNames[] = { "StreamingInfo", "StreamingInfoV1" };
    for (const char* typeName : typeNames)
    {
        SCOPED_TRACE(typeName);
        RoundTripOldStreamingInfo old;
        old.offset = 123456;
        old.size = 77;
        old.path = "level0.resS";
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree(kMemTypeTree);
        RoundTripWriteField(old, "m_StreamData", typeName, bytes, tree);
        // The tree must show the older "int" offset; otherwise the conversion would not be
        // exercised.
        ASSERT_STREQ("int", tree.Root().FindChildByPath("m_StreamData.offset").Type());

        const StreamingInfo info = RoundTripReadStreamingInfo(bytes, tree);
        EXPECT_EQ(123456u, info.offset);
        EXPECT_EQ(77u, info.size);
        EXPECT_STREQ("level0.resS", info.path.c_str());
    }
}

TEST(StreamingInfoSerialize, MissingRecordKeepsTheValues)
{
    uint32_t unrelated = 5;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    // The tree's only child is "m_Other", so it has no "m_StreamData" to match.
    RoundTripWriteField(unrelated, "m_Other", "unsigned int", bytes, tree);

    const StreamingInfo info = RoundTripReadStreamingInfo(bytes, tree);
    // The preset 1 and 2 and the empty path survive, because the checked read found no stored
    // record.
    EXPECT_EQ(1u, info.offset);
    EXPECT_EQ(2u, info.size);
    EXPECT_TRUE(info.path.empty());
}

/*
 * Tests the built-in resource table against a private type registry that holds the nine resource
 * classes under their numbers, with a persistent manager installed in each fixture test. They
 * check exact name-and-class lookups and that each instance identifier maps back to its local
 * identifier. They also check the entry count, uniqueness and sort order, the comparison rules on
 * their own, and registration with neither classes nor a persistent manager.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/BuiltinResourceTable.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
// A registry of its own holding the resource classes by name and number, so
// the table can be filled before those classes exist in the engine.
class BuiltinResourceTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The numbers set the order of entries with the same name; Material 21, Texture2D 28 and
        // Font 128 put the "Arial.ttf" rows in that order.
        const struct
        {
            int32_t classID;
            const char* name;
        } classes[] = {
            {21, "Material"}, {28, "Texture2D"}, {43, "Mesh"}, {48, "Shader"}, {72, "ComputeShader"},
            {114, "MonoBehaviour"}, {115, "MonoScript"}, {128, "Font"}, {213, "Sprite"},
        };
        size_t i = 0;
        // Each class gets its own record in m_Types, whose size of nine must match the list.
        for (const auto& entry : classes)
            m_Registry.RegisterNonObjectType(entry.classID, &m_Types[i++], entry.name, "");
        // The manager is installed before any test registers a table, so every entry receives an
        // identifier.
        InitPersistentManager();
    }
    void TearDown() override { CleanupPersistentManager(); }

    const Type* TypeNamed(const char* name) const { return m_Registry.FindTypeByName(name); }

    TypeRegistry m_Registry;
    Type m_Types[9];
};

TEST_F(BuiltinResourceTableTest, EntriesAreFoundByExactNameAndClass)
{
    BuiltinResourceTable table;
    EXPECT_FALSE(table.IsRegistered());
    // Before registration even an existing row is not found.
    EXPECT_EQ(nullptr, table.FindEntry("Arial.ttf", TypeNamed("Font")));
    table.RegisterBuiltinResources(m_Registry);
    EXPECT_TRUE(table.IsRegistered());
    EXPECT_EQ("Library/mirux default resources", table.GetResourceFilePath());

    struct Case
    {
        const char* name;
        const char* className;
        int64_t localIdentifier;   // 0: not found
    };
    const Case cases[] = {
        {"Arial.ttf", "Font", 10102},
        {"Arial.ttf", "Material", 10100},
        {"Arial.ttf", "Texture2D", 10103},
        {"Arial.ttf", "Mesh", 0},
        {"arial.ttf", "Font", 0},
        {"Internal-ErrorShader.shader", "Shader", 17},
        {"Soft.psd", "Texture2D", 10001},
        {"MiruxSplash-cube.png", "Texture2D", 10403},
        {"MiruxSplash-cube.png", "Sprite", 10404},
        {"GameSkin/GameSkin.guiskin", "MonoBehaviour", 11000},
        {"GameSkin/box.png", "Texture2D", 11001},
        {"GameSkin/slidert humb hover.png", "Texture2D", 11012},
        {"GameSkin/slider thumb hover.png", "Texture2D", 0},
        {"GameSkin/textfield hover.png", "Texture2D", 11026},
        {"VisualContainerAsset", "MonoScript", 11981},
        {"ToggleAsset", "MonoScript", 11993},
        {"GUISkin", "MonoScript", 12001},
        {"VR/MiruxSplash-HolographicTrackingLoss.png", "Texture2D", 15000},
        {"TileBase", "MonoScript", 13313},
        {"internalskinning.compute", "ComputeShader", 17000},
        {"pyramid.fbx", "Mesh", 10213},
        {"Capsule.fbx", "Mesh", 10205},
        {"", "Mesh", 0},
    };
    PersistentManager& persistent = GetPersistentManager();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.name) + " / " + test.className);
        const BuiltinResourceEntry* entry = table.FindEntry(test.name, TypeNamed(test.className));
        if (test.localIdentifier == 0)
        {
            EXPECT_EQ(nullptr, entry);
            continue;
        }
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(test.localIdentifier, entry->localIdentifier);
        EXPECT_STREQ(test.name, entry->name);
        EXPECT_EQ(TypeNamed(test.className), entry->type);
        // The identifier names (resource file, local identifier) for a later load.
        FileObjectIdentifier where;
        // The identifier resolves back to the same local identifier in the persistent manager.
        ASSERT_TRUE(persistent.InstanceIDToFileObjectIdentifier(entry->instanceID, where));
        EXPECT_EQ(test.localIdentifier, where.localIdentifier);
        // Asking again for the same path and local identifier returns the identifier registration
        // stored.
        EXPECT_EQ(entry->instanceID, persistent.GetInstanceIDFromPathAndLocalID(GetDefaultResourcesPath(), test.localIdentifier));
    }
    EXPECT_EQ(nullptr, table.FindEntry(nullptr, TypeNamed("Font")));
}

TEST_F(BuiltinResourceTableTest, TableHoldsEveryRowOnceInEntryOrder)
{
    BuiltinResourceTable table;
    table.RegisterBuiltinResources(m_Registry);
    // A second registration adds nothing.
    table.RegisterBuiltinResources(m_Registry);
    const dynamic_array<BuiltinResourceEntry>& entries = table.GetEntries();
    ASSERT_EQ(74u, entries.size());

    std::set<int64_t> localIdentifiers;
    std::set<int32_t> instanceIDs;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Every class resolves, since the private registry holds all nine names the rows use.
        EXPECT_NE(nullptr, entries[i].type) << entries[i].name;
        localIdentifiers.insert(entries[i].localIdentifier);
        instanceIDs.insert(entries[i].instanceID);
        // Positive because the persistent manager was installed before registration.
        EXPECT_GT(entries[i].instanceID, 0);
        if (i > 0)
        {
            // Strictly ascending neighbours show that the table is sorted and that no two entries
            // share both name and class.
            EXPECT_TRUE(BuiltinResourceEntryLess(entries[i - 1], entries[i])) << entries[i - 1].name << " / " << entries[i].name;
        }
    }
    // No local identifier or instance identifier is repeated.
    EXPECT_EQ(entries.size(), localIdentifiers.size());
    EXPECT_EQ(entries.size(), instanceIDs.size());
    // Each GameSkin image from 11001 to 11026 is present exactly once.
    for (int64_t id = 11001; id <= 11026; ++id)
        EXPECT_EQ(1u, localIdentifiers.count(id)) << id;

    // Byte-wise order: upper case before lower case.
    auto position = [&](const char* name) {
        // Returns the index of the first entry with that name, or -1 when there is none.
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (std::strcmp(entries[i].name, name) == 0)
                return int(i);
        }
        return -1;
    };
    // "Capsule" sorts before "Cube" because 'a' comes before 'u'.
    EXPECT_LT(position("Capsule.fbx"), position("Cube.fbx"));
    EXPECT_LT(position("GameSkin/GameSkin.guiskin"), position("GameSkin/box.png"));
    // Equal names follow the class numbers: Material 21, Texture2D 28, Font 128.
    const int arial = position("Arial.ttf");
    ASSERT_GE(arial, 0);
    // The first "Arial.ttf" entry is the Material row, followed by the Texture2D row and then the
    // Font row.
    EXPECT_EQ(10100, entries[arial].localIdentifier);
    EXPECT_EQ(10103, entries[arial + 1].localIdentifier);
    EXPECT_EQ(10102, entries[arial + 2].localIdentifier);

    table.Clear();
    EXPECT_FALSE(table.IsRegistered());
    EXPECT_TRUE(table.GetEntries().empty());
    // After Clear, a lookup fails as it did before registration.
    EXPECT_EQ(nullptr, table.FindEntry("Arial.ttf", TypeNamed("Font")));
}

TEST(BuiltinResourceEntryOrderTest, NoClassSortsBeforeAClassAndEqualClassesAreEqual)
{
    Type low;
    low.persistentTypeID = 21;
    Type high;
    high.persistentTypeID = 128;
    // Only the name and type matter to the comparison, so the identifiers are zero.
    const BuiltinResourceEntry none = {"Arial.ttf", nullptr, 0, 0};
    const BuiltinResourceEntry withLow = {"Arial.ttf", &low, 0, 0};
    const BuiltinResourceEntry withHigh = {"Arial.ttf", &high, 0, 0};
    const BuiltinResourceEntry otherName = {"Arial.ttg", nullptr, 0, 0};
    EXPECT_TRUE(BuiltinResourceEntryLess(none, withLow));
    EXPECT_FALSE(BuiltinResourceEntryLess(withLow, none));
    // An entry is never less than itself, which keeps the ordering strict.
    EXPECT_FALSE(BuiltinResourceEntryLess(none, none));
    EXPECT_TRUE(BuiltinResourceEntryLess(withLow, withHigh));
    EXPECT_FALSE(BuiltinResourceEntryLess(withHigh, withHigh));
    // The name decides first: "ttf" is less than "ttg", so an entry with a class still sorts
    // before a differently named entry with no class.
    EXPECT_TRUE(BuiltinResourceEntryLess(withHigh, otherName));
}

TEST(BuiltinResourceTableWithoutClassesTest, MissingClassesLeaveEntriesWithoutAClass)
{
    // No persistent manager and no resource classes: nothing to crash on.
    ASSERT_EQ(nullptr, GetPersistentManagerPtr());
    // An empty registry resolves no class name.
    TypeRegistry empty;
    BuiltinResourceTable table;
    table.RegisterBuiltinResources(empty);
    // Unresolved classes still produce all 74 entries.
    ASSERT_EQ(74u, table.GetEntries().size());
    for (const BuiltinResourceEntry& entry : table.GetEntries())
    {
        EXPECT_EQ(nullptr, entry.type);
        // With no persistent manager, every identifier stays 0.
        EXPECT_EQ(0, entry.instanceID);
    }
}
}

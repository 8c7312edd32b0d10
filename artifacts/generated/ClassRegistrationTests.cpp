/*
 * Checks the generated class table, and what RegisterAllClasses leaves in the process type
 * registry. A gtest global environment registers everything once, before any test runs. It calls
 * RegisterAllClasses and then InitializeAllTypes under a LogCapture, and copies every captured
 * message into s_ClassRegistrationLog. The GeneratedClassTable tests read only the table, through
 * FindGeneratedEntry. The RegisterAllClasses tests read the log, then look each entry's ClassID up
 * in TypeRegistry::Get() and compare the Type they find with the entry using FullClassName.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/RegisterAllClasses.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// What RegisterAllClasses logged (a ClassID conflict would show here).
std::vector<std::string> s_ClassRegistrationLog;

// gtest calls SetUp once before the first test, so every test sees the registry already filled.
// The object is handed to AddGlobalTestEnvironment below, which keeps it for the whole run.
class GeneratedClassesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The capture must exist before RegisterAllClasses so that messages from both calls land
        // in it. Its entries are copied out before it goes out of scope at the end of SetUp.
        LogCapture capture;
        RegisterAllClasses();
        // Runs only after every class is registered, in the order the header prescribes; the
        // runtime type index checked later relies on this having run.
        TypeRegistry::Get().InitializeAllTypes();
        for (const LogCapture::Entry& entry : capture.Entries())
            s_ClassRegistrationLog.push_back(entry.message);
    }
};

::testing::Environment* const s_GeneratedClassesEnvironment =
    ::testing::AddGlobalTestEnvironment(new GeneratedClassesEnvironment);

// Builds the name in the form the table uses. Namespace "UI" and name "RectTransform" give
// "UI::RectTransform"; an empty namespace gives just "Transform".
std::string FullClassName(const Type* type)
{
    const std::string nameSpace = type->GetNamespace();
    return nameSpace.empty() ? std::string(type->GetName()) : nameSpace + "::" + type->GetName();
}

// Linear search of the table by full name. It returns a pointer into the static table, or null
// when nothing matches, as for "Object", which the table never lists.
const GeneratedClassEntry* FindGeneratedEntry(const std::string& name)
{
    for (size_t i = 0; i < GetGeneratedClassCount(); ++i)
    {
        if (name == GetGeneratedClassTable()[i].name)
            return &GetGeneratedClassTable()[i];
    }
    return nullptr;
}
}

TEST(GeneratedClassTable, HoldsEveryClassOnceWithBasesInTheTable)
{
    // Pinned at 102, as the header states; ASSERT stops here because every check below would
    // otherwise report against a different table.
    ASSERT_EQ(102u, GetGeneratedClassCount());
    std::set<int32_t> classIDs;
    std::set<std::string> names;
    for (size_t i = 0; i < GetGeneratedClassCount(); ++i)
    {
        const GeneratedClassEntry& entry = GetGeneratedClassTable()[i];
        // std::set::insert returns false in second when the value is already present, so a
        // repeated ClassID or name fails on its second occurrence.
        EXPECT_TRUE(classIDs.insert(entry.classID).second) << "ClassID " << entry.classID << " twice";
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " twice";
        const std::string base = entry.baseName;
        const GeneratedClassEntry* baseEntry = FindGeneratedEntry(base);
        // Object is registered outside the table, so "Object" is the only base accepted without an
        // entry, as for EditorExtension and GameManager.
        EXPECT_TRUE(base == "Object" || baseEntry != nullptr) << entry.name << " derives from " << base;
        // A class registered without its base would hang off a placeholder.
        if (entry.registerClass != nullptr && baseEntry != nullptr)
        {
            // Checked only when both entries exist. RenderSettings has no registration function,
            // so its base is not examined for it, while a registered LevelGameManager requires
            // GameManager to have one too.
            EXPECT_NE(nullptr, baseEntry->registerClass) << entry.name << " is registered, its base " << base << " is not";
        }
    }
}

TEST(GeneratedClassTable, KeepsTheStoredClassIDs)
{
    // Table entries are checked whether or not their class is present, so SpriteAtlas and
    // MiruxAnalyticsManager, which have no registration function, are still pinned to their IDs.
    const struct { const char* name; int32_t classID; } cases[] = {
        { "GameObject", 1 }, { "Mirux::Component", 2 }, { "Transform", 4 }, { "TagManager", 78 },
        { "MonoBehaviour", 114 }, { "UI::RectTransform", 224 }, { "RuntimeInitializeOnLoadManager", 300 },
        { "SpriteAtlas", 687078895 }, { "LowerResBlitTexture", 1480428607 }, { "MiruxAnalyticsManager", 303 },
    };
    for (const auto& c : cases)
    {
        const GeneratedClassEntry* entry = FindGeneratedEntry(c.name);
        ASSERT_NE(nullptr, entry) << c.name;
        EXPECT_EQ(c.classID, entry->classID) << c.name;
    }
    // The first and last entries pin the table order, which is also the order of registration.
    EXPECT_STREQ("AudioClip", GetGeneratedClassTable()[0].name);
    EXPECT_STREQ("MiruxAnalyticsManager", GetGeneratedClassTable()[GetGeneratedClassCount() - 1].name);
}

TEST(RegisterAllClasses, RegistersEachPresentClassAsTheTableSays)
{
    // gtest evaluates the streamed message only when the expectation fails, so front() is read
    // only when the log has at least one entry.
    EXPECT_TRUE(s_ClassRegistrationLog.empty()) << s_ClassRegistrationLog.front();
    const TypeRegistry& registry = TypeRegistry::Get();
    for (size_t i = 0; i < GetGeneratedClassCount(); ++i)
    {
        const GeneratedClassEntry& entry = GetGeneratedClassTable()[i];
        const Type* type = registry.FindTypeByPersistentID(entry.classID);
        if (entry.registerClass == nullptr)
        {
            // A class without a registration function must not be reachable by its ClassID; the
            // test fails if anything else registered a type under that ID.
            EXPECT_EQ(nullptr, type) << entry.name << " is not in this build";
            continue;
        }
        ASSERT_NE(nullptr, type) << entry.name;
        EXPECT_EQ(entry.name, FullClassName(type));
        // Every registered class, including those whose base is Object, must have a base Type, so
        // it is asserted before being dereferenced below.
        ASSERT_NE(nullptr, type->GetBaseClass()) << entry.name;
        EXPECT_EQ(entry.baseName, FullClassName(type->GetBaseClass())) << entry.name;
        EXPECT_EQ((entry.flags & kTypeIsAbstract) != 0, type->IsAbstract()) << entry.name;
        EXPECT_EQ((entry.flags & kTypeIsSealed) != 0, type->IsSealed()) << entry.name;
        // InitializeAllTypes has already run in the environment, so every registered type must
        // have left kUndefinedRuntimeTypeIndex.
        EXPECT_NE(Type::kUndefinedRuntimeTypeIndex, type->GetRuntimeTypeIndex()) << entry.name;
        ASSERT_NE(nullptr, type->factory) << entry.name;
        // An abstract type's factory must return null when called with kMemBaseObject and
        // kCreateLocked; a concrete type's factory must be something other than ProduceNothing.
        if (type->IsAbstract())
            EXPECT_EQ(nullptr, type->factory(kMemBaseObject, kCreateLocked)) << entry.name;
        else
            EXPECT_NE(&ProduceNothing, type->factory) << entry.name;
    }
}

TEST(RegisterAllClasses, LooksUpClassesAndPseudoTypesByClassID)
{
    // ID 0 finds Object, which the table does not hold, and IDs 100000 and 100011 find pseudo
    // types from RegisterNonObjectTypes. The names compared are bare GetName values, with no
    // namespace.
    const struct { int32_t classID; const char* name; } cases[] = {
        { 0, "Object" }, { 1, "GameObject" }, { 4, "Transform" }, { 78, "TagManager" },
        { 100000, "int" }, { 100011, "void" },
    };
    for (const auto& c : cases)
    {
        const Type* type = TypeRegistry::Get().FindTypeByPersistentID(c.classID);
        ASSERT_NE(nullptr, type) << c.classID;
        EXPECT_STREQ(c.name, type->GetName()) << c.classID;
    }
}

// The manager table and the two start-up loading passes over global managers
// files written in the test: the first pass's order, class checks and
// failure text, the second pass's mask and missing classes, and managers
// leaving the table when destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TagManager.h"
#include "Runtime/Serialize/PersistentManagerFolderTest.h"
#include "Runtime/Serialize/ObjectFileTestSupport.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// The m_Value of every manager test object woken by a load, in order.
std::vector<int32_t> s_ManagerTestWakes;
}

// A global manager with one number, standing in for the real managers.
class ManagerTestSettings : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(ManagerTestSettings, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    ManagerTestSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    // Records m_Value after the base wake-up, so s_ManagerTestWakes lists objects in the order the
    // loads woke them. Each test value is a slot number, so the list is the order in which slots
    // were loaded.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeFromLoad(mode);
        s_ManagerTestWakes.push_back(m_Value);
    }

    int32_t m_Value = 0;
};

template<class TransferFunction>
void ManagerTestSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Base fields come first, then the one number, matching how ManagerTestFile writes the object.
    TRANSFER(m_Value);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(ManagerTestSettings)

// Another manager class: the wrong class for a slot that expects the settings.
class ManagerTestOther : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(ManagerTestOther, GlobalGameManager)
public:
    ManagerTestOther(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};

// Registered under the name the second pass looks for.
class ManagerTestPreloadData : public Object
{
    // Derives from Object rather than from a manager class; only its registered name matters to
    // LoadManagerAssets.
    MIRUX_DECLARE_OBJECT_CLASS(ManagerTestPreloadData, Object)
public:
    ManagerTestPreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
};

Type ManagerTestSettings::s_TypeRecord;
Type ManagerTestOther::s_TypeRecord;
Type ManagerTestPreloadData::s_TypeRecord;

void ManagerTestSettings::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<ManagerTestSettings>("ManagerTestSettings", "", 96101, kTypeNoFlags));
}

void ManagerTestOther::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<ManagerTestOther>("ManagerTestOther", "", 96102, kTypeNoFlags));
}

void ManagerTestPreloadData::RegisterClass(TypeRegistry& registry)
{
    // Registered under "PreloadData" rather than its C++ name, because that name is what
    // LoadManagerAssets looks up in the registry.
    registry.RegisterType(MakeTypeDescriptor<ManagerTestPreloadData>("PreloadData", "", 96103, kTypeNoFlags));
}

namespace
{
::testing::Environment* const s_ManagerContextTestEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, LevelGameManager, TagManager, ManagerTestSettings, ManagerTestOther,
        ManagerTestPreloadData>);

// Writes objects made in memory as one serialized file without type trees.
class ManagerTestFile : public ObjectTestFile
{
public:
    // Each slot's manager (local identifier slot + 1) carries the slot as its value.
    void AddSettingsForSlots(const std::vector<int>& slots)
    {
        // For example, slot 10 becomes local identifier 11 with m_Value 10.
        for (int slot : slots)
            Add<ManagerTestSettings>(slot + 1).m_Value = slot;
    }
};

// Must match kFirstPassSlots in LoadGlobalManagers element by element, because
// FirstPassLoadsTheSixSlotsInOrder compares the wake list against it.
const std::vector<int> kManagerTestFirstPassSlots = {0, 1, 10, 6, 11, 18};

class ManagerContextTest : public PersistentManagerFolderTest
{
protected:
    ManagerContextTest() : PersistentManagerFolderTest("mirux-managers") {}

    void SetUp() override
    {
        // The live table is saved for TearDown and then zeroed before the base setup. Every test
        // therefore starts with no managers and no classes, and only slots given by ExpectSlots
        // are loaded.
        m_SavedContext = GetManagerContext();
        GetManagerContext() = ManagerContext();
        PersistentManagerFolderTest::SetUp();
        // If the base setup failed there is no folder to work in, so the rest of the setup is
        // skipped.
        if (HasFatalFailure())
            return;
        s_ManagerTestWakes.clear();
    }

    void TearDown() override
    {
        // Emptying the table first destroys the managers it holds before the objects recorded by
        // Loaded are visited.
        ResetTable();
        for (int32_t instanceID : m_Loaded)
        {
            // Instance IDs are kept rather than pointers, and each is looked up afresh, so an
            // object ResetTable already destroyed is not reached through a stale pointer.
            if (Object* object = Object::IDToPointer(instanceID))
                DestroySingleObject(object);
        }
        // Restores the table saved in SetUp, classes included.
        GetManagerContext() = m_SavedContext;
        PersistentManagerFolderTest::TearDown();
    }

    // Destroys the loaded managers (they leave the table as they go) and empties the table.
    void ResetTable()
    {
        ManagerContext& context = GetManagerContext();
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        {
            // The null check reads each slot after earlier destructions. A manager held by two
            // slots is cleared from both when destroyed, as
            // DestroyingAManagerClearsEverySlotHoldingIt expects, so it is destroyed once.
            if (context.m_Managers[slot] != nullptr)
                DestroySingleObject(context.m_Managers[slot]);
        }
        // Also clears the classes, so the next case starts from nothing and must call ExpectSlots
        // again.
        context = ManagerContext();
    }


    // The slots whose expected class is the test settings class; the others have none.
    void ExpectSlots(const std::vector<int>& slots)
    {
        // Slots not named keep a null class, so both loading passes skip them.
        for (int slot : slots)
            GetManagerContext().m_ManagerClasses[slot] = TypeOf<ManagerTestSettings>();
    }

    // The loaded object of (file, local identifier), destroyed at tear-down.
    Object* Loaded(const char* file, int64_t localIdentifier)
    {
        const int32_t instanceID = GetPersistentManager().GetInstanceIDFromPathAndLocalID(PathOf(file), localIdentifier);
        // Recorded even when no object is loaded; TearDown then finds nothing under the ID and
        // skips it.
        m_Loaded.push_back(instanceID);
        return Object::IDToPointer(instanceID);
    }

    ManagerContext m_SavedContext;
    std::vector<int32_t> m_Loaded;
};

// The same format text LoadGlobalManagers produces; the test fills in the class name and slot.
const char* const kManagerTestFailure = "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.";
}

TEST(ManagerContextTableTest, SlotsOutsideTheTableAnswerNullAndAreIgnored)
{
    const ManagerContext saved = GetManagerContext();
    // -1 lies below the table, while 28 and 1000 lie above it.
    for (int slot : {-1, 28, 1000})
    {
        EXPECT_EQ(nullptr, GetManagerFromContext(slot));
        EXPECT_FALSE(IsManagerSet(slot));
        EXPECT_EQ(nullptr, GetManagerClassName(slot));
    }
    // Any non-null pointer serves here, since an out-of-range slot must never be written.
    SetManagerInContext(28, reinterpret_cast<Object*>(&GetManagerContext()));
    // A byte comparison of the whole table, so a write to any slot or class entry would show.
    EXPECT_EQ(0, std::memcmp(&saved, &GetManagerContext(), sizeof(ManagerContext)));
}

TEST(ManagerContextTableTest, ClassesAreFoundByTheSlotsNames)
{
    const ManagerContext saved = GetManagerContext();
    // Only the classes given to the test environment are registered, so TagManager is found and
    // the others named in the table mostly are not.
    FindManagerClasses();
    EXPECT_EQ(TypeOf<TagManager>(), GetManagerContext().m_ManagerClasses[ManagerContext::kTagManager]);
    // Not part of this build.
    EXPECT_EQ(nullptr, GetManagerContext().m_ManagerClasses[ManagerContext::kCrashReportManager]);
    EXPECT_STREQ("PlayerSettings", GetManagerClassName(0));
    EXPECT_STREQ("RuntimeInitializeOnLoadManager", GetManagerClassName(18));
    EXPECT_STREQ("NavMeshSettings", GetManagerClassName(27));
    // FindManagerClasses overwrote all 28 class entries, so the table is put back for later tests.
    GetManagerContext() = saved;
}

TEST_F(ManagerContextTest, DestroyingAManagerClearsEverySlotHoldingIt)
{
    ManagerTestSettings* manager = NewObject<ManagerTestSettings>();
    ManagerTestSettings* other = NewObject<ManagerTestSettings>();
    SetManagerInContext(3, manager);
    // The same object is placed in a global slot and in a level slot (25).
    SetManagerInContext(25, manager);
    SetManagerInContext(4, other);
    EXPECT_TRUE(IsManagerSet(25));
    DestroySingleObject(manager);
    EXPECT_FALSE(IsManagerSet(3));
    EXPECT_FALSE(IsManagerSet(25));
    // Destroying one manager leaves a slot holding a different object untouched.
    EXPECT_EQ(other, GetManagerFromContext(4));
}

TEST_F(ManagerContextTest, GlobalManagerNamesAreTheirClassNames)
{
    ManagerTestSettings* manager = NewObject<ManagerTestSettings>();
    EXPECT_STREQ("ManagerTestSettings", manager->GetName());
    EXPECT_TRUE(manager->HasManagerData());
    // Never placed in the table, so it is destroyed here rather than by ResetTable.
    DestroySingleObject(manager);
}

TEST_F(ManagerContextTest, FirstPassLoadsTheSixSlotsInOrder)
{
    ExpectSlots(kManagerTestFirstPassSlots);
    {
        ManagerTestFile file;
        // Slot 2 is written to the file but is not a first-pass slot, and ExpectSlots gave it no
        // class.
        file.AddSettingsForSlots({0, 1, 2, 6, 10, 11, 18});
        file.Write(PathOf("globalgamemanagers"));
    }
    EXPECT_EQ("", std::string(LoadGlobalManagers(PathOf("globalgamemanagers")).c_str()));
    // The wakes follow the pass order 0, 1, 10, 6, 11, 18, not the file's order 0, 1, 2, 6, 10,
    // 11, 18.
    EXPECT_EQ(kManagerTestFirstPassSlots, s_ManagerTestWakes);
    for (int slot : kManagerTestFirstPassSlots)
    {
        ManagerTestSettings* manager = static_cast<ManagerTestSettings*>(GetManagerFromContext(slot));
        ASSERT_NE(nullptr, manager) << slot;
        EXPECT_EQ(slot, manager->m_Value);
    }
    // Slot 2 is left to the second pass.
    EXPECT_FALSE(IsManagerSet(2));
}

TEST_F(ManagerContextTest, FirstPassFailsOnAWrongOrMissingManager)
{
    struct Case
    {
        const char* title;
        bool wrongClassAtBuildSettings;
        bool graphicsSettingsMissing;
        int failedSlot;
        const char* className;
    };
    const Case cases[] = {
        {"wrong class in slot 10", true, false, 10, "BuildSettings"},
        {"object of slot 6 missing", false, true, 6, "GraphicsSettings"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.title);
        ResetTable();
        ExpectSlots(kManagerTestFirstPassSlots);
        // Each case writes its own file, so the loaded objects of one case do not answer for the
        // next.
        const char* name = test.wrongClassAtBuildSettings ? "wrong.managers" : test.graphicsSettingsMissing ? "short.managers" : "plain.managers";
        {
            ManagerTestFile file;
            std::vector<int> slots = kManagerTestFirstPassSlots;
            if (test.wrongClassAtBuildSettings)
            {
                // Slot 10's settings object is replaced by one of the other class at the same
                // local identifier, 11.
                slots.erase(std::find(slots.begin(), slots.end(), 10));
                file.Add<ManagerTestOther>(11);
            }
            if (test.graphicsSettingsMissing)
                slots.erase(std::find(slots.begin(), slots.end(), 6));
            file.AddSettingsForSlots(slots);
            file.Write(PathOf(name));
        }
        // Case one fails at slot 10, the third in pass order. Case two passes slot 10 and fails at
        // slot 6, the fourth.
        const core::string error = LoadGlobalManagers(PathOf(name));
        EXPECT_EQ(std::string(FormatString(kManagerTestFailure, test.className, test.failedSlot).c_str()), std::string(error.c_str()));
        EXPECT_NE(std::string::npos, std::string(error.c_str()).find("\r\n"));
        // The failing slot holds nothing, and the pass stopped there.
        EXPECT_FALSE(IsManagerSet(test.failedSlot));
        // Slots 0 and 1 precede both failing slots in pass order, and 11 and 18 follow both. In
        // case two slot 10 was loaded before the failure but is not asserted.
        EXPECT_TRUE(IsManagerSet(0));
        EXPECT_TRUE(IsManagerSet(1));
        EXPECT_FALSE(IsManagerSet(11));
        EXPECT_FALSE(IsManagerSet(18));
        // A loaded object that was refused is still loaded, just not in the table.
        Object* refused = Loaded(name, test.failedSlot + 1);
        // With slot 6's object never written, the lookup finds no object and answers null.
        EXPECT_EQ(!test.graphicsSettingsMissing, refused != nullptr);
        if (test.wrongClassAtBuildSettings && refused != nullptr)
        {
            EXPECT_TRUE(refused->Is<ManagerTestOther>());
        }
    }
}

TEST_F(ManagerContextTest, FirstPassLeavesTheSlotOfAClassNotInTheBuildEmpty)
{
    ExpectSlots(kManagerTestFirstPassSlots);
    // A null class makes the pass skip slot 6, so the file's lack of that object is not an error.
    GetManagerContext().m_ManagerClasses[6] = nullptr;
    {
        ManagerTestFile file;
        std::vector<int> slots = kManagerTestFirstPassSlots;
        slots.erase(std::find(slots.begin(), slots.end(), 6));
        file.AddSettingsForSlots(slots);
        file.Write(PathOf("without-graphics.managers"));
    }
    EXPECT_EQ(std::string(), std::string(LoadGlobalManagers(PathOf("without-graphics.managers")).c_str()));
    EXPECT_FALSE(IsManagerSet(6));
    for (int slot : {0, 1, 10, 11, 18})
        EXPECT_TRUE(IsManagerSet(slot)) << slot;
}

TEST_F(ManagerContextTest, FirstPassWithoutAFileFailsAtSlotZero)
{
    ExpectSlots(kManagerTestFirstPassSlots);
    // The file is never written, so the very first slot in pass order, 0, fails.
    const core::string error = LoadGlobalManagers(PathOf("nothing-here"));
    EXPECT_EQ(std::string(FormatString(kManagerTestFailure, "PlayerSettings", 0).c_str()), std::string(error.c_str()));
}

TEST_F(ManagerContextTest, SecondPassLoadsMaskedSlotsWhoseClassExists)
{
    // Slot 3's class is not in the build; slot 4 is left out of the mask.
    ExpectSlots({0, 1, 4, 5});
    ManagerTestSettings* kept = NewObject<ManagerTestSettings>();
    // Slot 4 is left out of the mask below, so this object must survive the pass. ResetTable
    // destroys it at tear-down.
    SetManagerInContext(4, kept);
    {
        ManagerTestFile file;
        file.AddSettingsForSlots({0, 1, 3, 4});
        file.Write(PathOf("globalgamemanagers"));
    }
    // 0xFFFFFF without bit 4 gives 0xFFFFEF: every global slot except 4.
    const uint32_t mask = ManagerContext::kAllGlobalManagersMask & ~(1u << 4);
    // The assets file is never written, so the pass ends with the PreloadData error after the
    // masked managers are already loaded.
    const core::string error = LoadManagerAssets(PathOf("globalgamemanagers"), PathOf("globalgamemanagers.assets"), mask);
    EXPECT_EQ("PreloadData is missing. It should always be there.", std::string(error.c_str()));
    // The values show slots 0 and 1 took their own file objects, local identifiers 1 and 2.
    EXPECT_EQ(0, static_cast<ManagerTestSettings*>(GetManagerFromContext(0))->m_Value);
    EXPECT_EQ(1, static_cast<ManagerTestSettings*>(GetManagerFromContext(1))->m_Value);
    EXPECT_FALSE(IsManagerSet(3));
    EXPECT_EQ(kept, GetManagerFromContext(4));
    // Its class exists but the file has no object for it.
    EXPECT_FALSE(IsManagerSet(5));
}

TEST_F(ManagerContextTest, SecondPassNeedsPreloadDataFirstInTheAssetsFile)
{
    ExpectSlots({0});
    {
        ManagerTestFile managers;
        managers.AddSettingsForSlots({0});
        managers.Write(PathOf("globalgamemanagers"));
        ManagerTestFile wrong;
        wrong.Add<ManagerTestOther>(1);
        // The head object, local identifier 1, exists but is of the wrong class, so the
        // PreloadData check refuses it.
        wrong.Write(PathOf("wrong.assets"));
        ManagerTestFile assets;
        assets.Add<ManagerTestPreloadData>(1);
        assets.Add<ManagerTestOther>(2);
        assets.Write(PathOf("globalgamemanagers.assets"));
    }
    EXPECT_EQ("PreloadData is missing. It should always be there.",
        std::string(LoadManagerAssets(PathOf("globalgamemanagers"), PathOf("wrong.assets"), ManagerContext::kAllGlobalManagersMask).c_str()));
    // The refused object stays loaded, so it is recorded for destruction at tear-down.
    Loaded("wrong.assets", 1);

    // With PreloadData first, the whole assets file loads and the pass returns an empty string.
    EXPECT_EQ("", std::string(LoadManagerAssets(PathOf("globalgamemanagers"), PathOf("globalgamemanagers.assets"), ManagerContext::kAllGlobalManagersMask).c_str()));
    // The whole assets file was loaded.
    EXPECT_NE(nullptr, Loaded("globalgamemanagers.assets", 1));
    // Nothing references local identifier 2, yet it is in memory, which shows the whole file was
    // loaded.
    Object* second = Loaded("globalgamemanagers.assets", 2);
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(second->Is<ManagerTestOther>());
}

/*
 * Each test drives the manager with TestBundle, an in-memory bundle whose tables are filled by
 * hand. The tests cover scene lookup, registration rules, the preload walk across pushers and
 * dependencies, range clamping and live objects. They also cover file-order sorting, the
 * keep-alive gather, and concurrent readers against a registering writer. Each test makes its own
 * manager except the last, which reaches the process-wide one.
 */
#include "Runtime/GameManagers/AssetBundleManager.h"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Each accessor returns a field that the test sets directly; FindPreloadRange gives null for an
// object with no range.
class TestBundle : public IAssetBundle
{
public:
    TestBundle() : m_Table(kMemTempAlloc) { m_KeepAlive[0] = dynamic_array<int32_t>(kMemTempAlloc); m_KeepAlive[1] = dynamic_array<int32_t>(kMemTempAlloc); }

    // Appends `preload` to the table and makes it the object's range.
    void Holds(int32_t instanceID, const std::vector<int32_t>& preload)
    {
        // Ranges index into the shared table: a.Holds(1, {2}) then a.Holds(2, {4}) gives ranges
        // {0,1} and {1,1} over the table {2, 4}.
        m_Ranges[instanceID] = PreloadRange { int32_t(m_Table.size()), int32_t(preload.size()) };
        for (int32_t id : preload)
            m_Table.push_back(id);
    }

    const dynamic_array<int32_t>& GetPreloadTable() const override { return m_Table; }
    const PreloadRange* FindPreloadRange(int32_t instanceID) const override
    {
        const auto found = m_Ranges.find(instanceID);
        return found != m_Ranges.end() ? &found->second : nullptr;
    }
    const std::vector<core::string>& GetScenePaths() const override { return m_ScenePaths; }
    bool IsSceneBundle() const override { return m_IsSceneBundle; }
    const std::vector<core::string>& GetArchiveFileNames() const override { return m_Files; }
    const std::vector<core::string>& GetDependencyNames() const override { return m_Dependencies; }
    bool KeepsObjects() const override { return m_Keeps; }
    const dynamic_array<int32_t>& GetKeepAliveList(int index) const override { return m_KeepAlive[index]; }

    dynamic_array<int32_t> m_Table;
    std::map<int32_t, PreloadRange> m_Ranges;
    std::vector<core::string> m_ScenePaths;
    // The bundle is a scene bundle unless a test says otherwise, and it keeps no objects.
    bool m_IsSceneBundle = true;
    std::vector<core::string> m_Files;
    std::vector<core::string> m_Dependencies;
    bool m_Keeps = false;
    dynamic_array<int32_t> m_KeepAlive[kKeepAliveListCount];
};

// Copies through a dynamic_array because the manager replaces the list in place.
std::vector<int32_t> Collect(AssetBundleManager& manager, std::vector<int32_t> list, const std::vector<core::string>& dependencies, bool onlyScripts = false)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (int32_t id : list)
        ids.push_back(id);
    manager.CollectPreloadDependencies(ids, dependencies, onlyScripts);
    return std::vector<int32_t>(ids.begin(), ids.end());
}
}

TEST(AssetBundleManager, FindSceneFileResolvesNamesAndPathsOfSceneBundles)
{
    struct Case
    {
        const char* firstFile; // null: an archive without files
        const char* query;
        bool found;
        const char* levelFile;
    };
    // A query with "/" is a path, so "Levels/Intro" is completed and "ASSETS/Menu.MIRUX" misses by
    // case. "Levels" has no slash, so it is a name, and no scene has that name. Only CAB and
    // CustomAssetBundle files keep their whole name as the folder, and BuildPlayer files keep it
    // without the extension. "level0", lower-case "cab-lower" and no files give no folder.
    const Case cases[] = {
        {"CAB-4f2a", "Intro", true, "archive:/CAB-4f2a/BuildPlayer-Intro"},
        {"CAB-4f2a", "Levels/Intro", true, "archive:/CAB-4f2a/BuildPlayer-Intro"},
        {"CAB-4f2a", "Assets/Levels/Intro.mirux", true, "archive:/CAB-4f2a/BuildPlayer-Intro"},
        {"CAB-4f2a", "ASSETS/Menu.MIRUX", false, ""},
        {"CAB-4f2a", "Menu", true, "archive:/CAB-4f2a/BuildPlayer-Menu"},
        {"CustomAssetBundle-1", "Menu", true, "archive:/CustomAssetBundle-1/BuildPlayer-Menu"},
        {"BuildPlayer-Intro.sharedAssets", "Intro", true, "archive:/BuildPlayer-Intro/BuildPlayer-Intro"},
        {"level0", "Intro", true, "archive:/BuildPlayer-Intro"},
        {"cab-lower", "Intro", true, "archive:/BuildPlayer-Intro"},
        {nullptr, "Intro", true, "archive:/BuildPlayer-Intro"},
        {"CAB-4f2a", "Outro", false, ""},
        {"CAB-4f2a", "Levels/Outro", false, ""},
        {"CAB-4f2a", "", false, ""},
        {"CAB-4f2a", "/\\?%*:|\"<>", false, ""},
        {"CAB-4f2a", "Levels", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        // A fresh manager and bundle for each case keep the cases independent.
        AssetBundleManager manager;
        TestBundle bundle;
        bundle.m_ScenePaths = { "Assets/Levels/Intro.mirux", "Assets/Menu.mirux" };
        if (c.firstFile != nullptr)
            bundle.m_Files = { c.firstFile, "CAB-second" };
        ASSERT_TRUE(manager.RegisterAssetBundle(100, "scenes", &bundle));

        core::string levelFile;
        IAssetBundle* holder = nullptr;
        EXPECT_EQ(c.found, manager.FindSceneFile(c.query, levelFile, holder));
        if (c.found)
        {
            EXPECT_EQ(&bundle, holder);
            EXPECT_STREQ(c.levelFile, levelFile.c_str());
        }
        else
        {
            // Every failure must also clear the holder.
            EXPECT_EQ(nullptr, holder);
        }
    }
}

TEST(AssetBundleManager, SceneOfABundleThatIsNotASceneBundleIsNotFound)
{
    AssetBundleManager manager;
    TestBundle bundle;
    bundle.m_IsSceneBundle = false;
    bundle.m_ScenePaths = { "Assets/Intro.mirux" };
    bundle.m_Files = { "CAB-1" };
    ASSERT_TRUE(manager.RegisterAssetBundle(100, "assets", &bundle));

    core::string levelFile;
    // Starts non-null so the test sees FindSceneFile clear it.
    IAssetBundle* holder = &bundle;
    EXPECT_FALSE(manager.FindSceneFile("Intro", levelFile, holder));
    EXPECT_EQ(nullptr, holder);
    EXPECT_FALSE(manager.FindSceneFile("Assets/Intro.mirux", levelFile, holder));
}

TEST(AssetBundleManager, SceneInTwoBundlesResolvesToOneUntilItsBundleGoes)
{
    AssetBundleManager manager;
    TestBundle first, second;
    first.m_ScenePaths = { "Assets/A/Intro.mirux" };
    first.m_Files = { "CAB-first" };
    second.m_ScenePaths = { "Assets/B/Intro.mirux", "Assets/A/Intro.mirux" };
    second.m_Files = { "CAB-second" };
    ASSERT_TRUE(manager.RegisterAssetBundle(100, "first", &first));
    ASSERT_TRUE(manager.RegisterAssetBundle(102, "second", &second));

    core::string levelFile;
    IAssetBundle* holder = nullptr;
    ASSERT_TRUE(manager.FindSceneFile("Intro", levelFile, holder));
    // Both bundles hold A/Intro and both reduce to the name Intro, so the first one registered
    // owns both keys.
    EXPECT_EQ(&first, holder);
    ASSERT_TRUE(manager.FindSceneFile("A/Intro", levelFile, holder));
    EXPECT_EQ(&first, holder);

    manager.UnregisterAssetBundle(100);
    // Unregistering first hands its freed keys to second, the only other bundle that holds them.
    ASSERT_TRUE(manager.FindSceneFile("Intro", levelFile, holder));
    EXPECT_EQ(&second, holder);
    EXPECT_STREQ("archive:/CAB-second/BuildPlayer-Intro", levelFile.c_str());
    ASSERT_TRUE(manager.FindSceneFile("A/Intro", levelFile, holder));
    EXPECT_EQ(&second, holder);

    manager.UnregisterAssetBundle(102);
    // B/Intro is gone too: once no bundle is left, nothing is re-added.
    EXPECT_FALSE(manager.FindSceneFile("Intro", levelFile, holder));
    EXPECT_FALSE(manager.FindSceneFile("B/Intro", levelFile, holder));
}

TEST(AssetBundleManager, RegistrationRefusesWhatCannotBeKeyed)
{
    AssetBundleManager manager;
    TestBundle bundle, other;
    LogCapture log;
    EXPECT_FALSE(manager.RegisterAssetBundle(100, "b", nullptr));
    for (int32_t reserved : { 0, -1, -2 })
        EXPECT_FALSE(manager.RegisterAssetBundle(reserved, "b", &bundle)) << reserved;
    ASSERT_TRUE(manager.RegisterAssetBundle(100, "b", &bundle));
    EXPECT_FALSE(manager.RegisterAssetBundle(100, "c", &other));
    EXPECT_FALSE(manager.RegisterAssetBundle(102, "b", &other));
    // Six refusals give six errors: the null bundle, identifiers 0, -1 and -2, the repeated
    // identifier and the repeated name.
    EXPECT_EQ(6u, log.Entries().size());

    // Unknown and reserved identifiers are ignored; once 100 is gone, its name "b" is free again.
    manager.UnregisterAssetBundle(555);
    manager.UnregisterAssetBundle(-1);
    manager.UnregisterAssetBundle(100);
    EXPECT_TRUE(manager.RegisterAssetBundle(102, "b", &other));
}

TEST(AssetBundleManager, PreloadFollowsPusherThenDependenciesInNameOrder)
{
    AssetBundleManager manager;
    TestBundle a, b, c;
    a.Holds(1, { 2 });
    a.Holds(2, { 4 });
    a.m_Dependencies = { "b" };
    // b's ranges for 1 and 2 are never reached while a answers first. Without a, b supplies 1 and
    // its 50, which neither b nor its dependency c can expand.
    b.Holds(1, { 50 });
    b.Holds(2, { 3 });
    b.Holds(4, { 5, 6 });
    c.Holds(5, { 7 });
    b.m_Dependencies = { "c" };
    ASSERT_TRUE(manager.RegisterAssetBundle(100, "a", &a));
    ASSERT_TRUE(manager.RegisterAssetBundle(102, "b", &b));
    ASSERT_TRUE(manager.RegisterAssetBundle(104, "c", &c));

    // 1 from a (the first name), 2 again from a (its pusher), 4 from b (a's
    // dependency), 5 from c (b's); b's ranges for 1 and 2 are never looked at.
    EXPECT_EQ((std::vector<int32_t> { 1, 2, 4, 5, 6, 7 }), Collect(manager, { 1 }, { "a", "b" }));
    // An unknown name is passed over; b now holds 1.
    EXPECT_EQ((std::vector<int32_t> { 1, 50 }), Collect(manager, { 1 }, { "missing", "b" }));
    // No bundle holds it: the identifier itself stays.
    EXPECT_EQ((std::vector<int32_t> { 9 }), Collect(manager, { 9 }, { "a", "b", "c" }));
    EXPECT_EQ((std::vector<int32_t> {}), Collect(manager, {}, { "a" }));
}

TEST(AssetBundleManager, PreloadCycleBetweenBundlesEnds)
{
    AssetBundleManager manager;
    TestBundle a, b;
    // Each range names its own owner, so only the visited set stops the walk; the caller's
    // repeated 1 also comes back once.
    a.Holds(1, { 2, 1 });
    a.m_Dependencies = { "b" };
    b.Holds(2, { 1, 3 });
    b.m_Dependencies = { "a" };
    ASSERT_TRUE(manager.RegisterAssetBundle(100, "a", &a));
    ASSERT_TRUE(manager.RegisterAssetBundle(102, "b", &b));
    // 2 comes from a's range, so a's dependency b is asked for it, and b's
    // range leads back to 1.
    EXPECT_EQ((std::vector<int32_t> { 1, 2, 3 }), Collect(manager, { 1, 1 }, { "a" }));
    // Named by the caller, 2 is searched in a alone, which lacks it.
    EXPECT_EQ((std::vector<int32_t> { 1, 2 }), Collect(manager, { 2, 1 }, { "a" }));
}

TEST(AssetBundleManager, PreloadRangesOutsideTheTableAddNothingBeyondIt)
{
    AssetBundleManager manager;
    TestBundle bundle;
    bundle.Holds(1, { 2, 3 });
    bundle.m_Ranges[10] = { 1, 1000000 };  // runs past the end: only 3
    bundle.m_Ranges[11] = { -5, 2 };
    bundle.m_Ranges[12] = { 2, 1 };        // starts at the end
    bundle.m_Ranges[13] = { 0x7fffffff, 0x7fffffff };
    bundle.m_Ranges[14] = { 0, -3 };
    bundle.m_Ranges[15] = { 0, 0 };
    ASSERT_TRUE(manager.RegisterAssetBundle(100, "b", &bundle));
    EXPECT_EQ((std::vector<int32_t> { 3, 10 }), Collect(manager, { 10 }, { "b" }));
    // A negative start, a start at or past the end, and a zero or negative count all add nothing,
    // yet each object still counts as held. With no persistent manager, the result comes back in
    // ascending order.
    EXPECT_EQ((std::vector<int32_t> { 11, 12, 13, 14, 15 }), Collect(manager, { 15, 14, 13, 12, 11 }, { "b" }));
}

TEST(AssetBundleManager, LiveObjectsAreKeptButNotFollowed)
{
    AssetBundleManager manager;
    // A real object, so IDToPointer finds it alive.
    Object* live = ProduceObjectOfClass<GameObject>(kMemBaseObject, kCreateLocked);
    ASSERT_NE(nullptr, live);
    Object::AllocateInstanceID(live);
    const int32_t liveID = live->GetInstanceID();
    TestBundle bundle;
    bundle.Holds(liveID, { 40 });
    bundle.Holds(30, { 20 });
    ASSERT_TRUE(manager.RegisterAssetBundle(100, "b", &bundle));

    // Its range {40} is never read, and the repeated identifier appears only once.
    EXPECT_EQ((std::vector<int32_t> { liveID }), Collect(manager, { liveID, liveID }, { "b" }));
    // 30 is not alive, so its range adds 20.
    EXPECT_EQ((std::vector<int32_t> { liveID, 20, 30 }), Collect(manager, { 30, liveID }, { "b" }));
    DestroySingleObject(live);
}

TEST(AssetBundleManager, PreloadListIsOrderedByFileAndLocalIdentifier)
{
    // The other tests run without a persistent manager; this one sets one up and tears it down.
    ASSERT_EQ(nullptr, GetPersistentManagerPtr());
    InitPersistentManager();
    {
        PersistentManager& persistent = GetPersistentManager();
        // Instance identifiers are requested by path and local identifier, out of file order.
        const int32_t lateFileLow = persistent.GetInstanceIDFromPathAndLocalID("bundletest/z.assets", 5);
        const int32_t earlyFileHigh = persistent.GetInstanceIDFromPathAndLocalID("bundletest/a.assets", 9);
        const int32_t earlyFileLow = persistent.GetInstanceIDFromPathAndLocalID("bundletest/a.assets", 2);
        // The file first named gets the lower index.
        ASSERT_LT(lateFileLow, earlyFileHigh);
        ASSERT_LT(earlyFileHigh, earlyFileLow);

        AssetBundleManager manager;
        TestBundle bundle;
        bundle.Holds(lateFileLow, { earlyFileHigh, earlyFileLow });
        ASSERT_TRUE(manager.RegisterAssetBundle(100, "b", &bundle));

        LogCapture log; // the files do not exist; reading their classes may complain
        // z.assets' object sorts first by file. Within a.assets, local 2 comes before local 9 even
        // though its instance identifier is the higher one. Asking for scripts only then drops all
        // three.
        EXPECT_EQ((std::vector<int32_t> { lateFileLow, earlyFileLow, earlyFileHigh }), Collect(manager, { lateFileLow }, { "b" }));
        // None of them is a script.
        EXPECT_EQ((std::vector<int32_t> {}), Collect(manager, { lateFileLow }, { "b" }, true));
    }
    CleanupPersistentManager();
}

TEST(AssetBundleManager, KeptObjectsComeFromBundlesThatKeepThem)
{
    AssetBundleManager manager;
    dynamic_array<int32_t> kept(kMemTempAlloc);
    kept.push_back(7);
    // With nothing registered, the list keeps its one entry.
    manager.CollectKeptObjects(kept);
    ASSERT_EQ(1u, kept.size());

    TestBundle keeping, other;
    keeping.m_Keeps = true;
    keeping.m_KeepAlive[0].push_back(9);
    keeping.m_KeepAlive[0].push_back(3);
    keeping.m_KeepAlive[1].push_back(3);
    keeping.m_KeepAlive[1].push_back(-4);
    // other does not keep objects, so 100 never appears.
    other.m_KeepAlive[0].push_back(100);
    ASSERT_TRUE(manager.RegisterAssetBundle(100, "keeping", &keeping));
    ASSERT_TRUE(manager.RegisterAssetBundle(102, "other", &other));
    manager.CollectKeptObjects(kept);
    // The earlier 7 stays first, and the kept identifiers follow, merged and ascending.
    EXPECT_EQ((std::vector<int32_t> { 7, -4, 3, 9 }), std::vector<int32_t>(kept.begin(), kept.end()));
}

TEST(AssetBundleManager, QueriesRunWhileBundlesComeAndGo)
{
    AssetBundleManager manager;
    TestBundle stable, churn;
    stable.m_ScenePaths = { "Assets/Intro.mirux" };
    stable.m_Files = { "CAB-stable" };
    stable.Holds(1, { 2 });
    // stable depends on churn, which is registered and unregistered while the readers walk.
    stable.m_Dependencies = { "churn" };
    churn.m_ScenePaths = { "Assets/Other.mirux" };
    churn.m_Files = { "CAB-churn" };
    churn.Holds(2, { 3 });
    ASSERT_TRUE(manager.RegisterAssetBundle(100, "stable", &stable));

    std::atomic<bool> stop(false);
    std::atomic<int> failures(0);
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
    {
        // Three readers repeat both queries under the read lock until the writer finishes.
        readers.emplace_back([&]()
        {
            while (!stop.load())
            {
                core::string levelFile;
                IAssetBundle* holder = nullptr;
                // Intro belongs to stable throughout, so the answer never changes while churn's
                // Other scene comes and goes.
                if (!manager.FindSceneFile("Intro", levelFile, holder) || levelFile != "archive:/CAB-stable/BuildPlayer-Intro")
                    ++failures;
                const std::vector<int32_t> ids = Collect(manager, { 1 }, { "stable", "churn" });
                // stable holds 1 and 2 itself; 3 appears only when churn happens to be registered,
                // so only the first two are checked.
                if (ids.size() < 2 || ids[0] != 1 || ids[1] != 2)
                    ++failures;
            }
        });
    }
    // Each round takes the write lock twice, interleaving with the readers' read locks.
    for (int round = 0; round < 500; ++round)
    {
        ASSERT_TRUE(manager.RegisterAssetBundle(102, "churn", &churn));
        manager.UnregisterAssetBundle(102);
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, failures.load());
}

TEST(AssetBundleManager, GlobalManagerExistsAfterStartUp)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    core::string levelFile;
    IAssetBundle* holder = nullptr;
    // No registered bundle holds this scene, so the call returns false.
    EXPECT_FALSE(manager.FindSceneFile("NoSuchScene", levelFile, holder));
}

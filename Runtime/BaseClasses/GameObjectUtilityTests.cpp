/*
 * Tests immediate destruction through GameObjectUtility. The fixture installs rule scripting and
 * clears both the shared recorder log and the batch record before each test. It makes each game
 * object with a transform at component index 0 and at teardown destroys those that still resolve.
 * The refusal table runs each case on a fresh host and checks three things: exactly one logged
 * message, its context instance identifier, and that the refused object still resolves. The other
 * tests record the batches handed to batched deletion through an observer, then check their order
 * and sizes, the paths where a component leaves its list or destroys itself while disabled, and
 * the hide-flag check for script destruction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/ComponentRequirementsTestClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A function-local static, so the plain function pointer RecordDestroyTestBatch can reach it; it
// outlives each test, which is why SetUp clears it.
std::vector<std::vector<Object*>>& DestroyTestBatches()
{
    static std::vector<std::vector<Object*>> batches;
    return batches;
}

// Copies all `count` pointers of one handed-over batch as a new entry, empty slots included; tests
// strip the nulls before comparing or counting.
void RecordDestroyTestBatch(int32_t count, Object* const* objects)
{
    DestroyTestBatches().emplace_back(objects, objects + count);
}

class DestroyObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before any component is added, so script rules and the `destroying` set of
        // m_Scripting are consulted for every call in the test.
        SetIComponentScriptRules(&m_Scripting);
        GameObjectTestLog().clear();
        DestroyTestBatches().clear();
    }

    void TearDown() override
    {
        // The observer is removed before the teardown destructions below, so they are not recorded
        // into a batch list that the next test would see.
        SetBatchDeleteObserverForTests(nullptr);
        SetIComponentScriptRules(nullptr);
        SetExecutionRestrictions(0);
        // Looked up by instance identifier because a test may already have freed the object;
        // children parented under a destroyed root are freed with it and give null here.
        for (int32_t id : m_GameObjects)
        {
            if (Object* object = Object::IDToPointer(id))
                DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
        }
    }

    // The transform is added unchecked and first, so index 0 is always the transform; the refusal
    // cases and the expected queue orders rely on that.
    GameObject& MakeGameObject(const char* name)
    {
        GameObject& gameObject = m_Scene.MakeBareGameObject(name);
        AddComponentUnchecked(gameObject, TypeOf<GameObjectTestTransform>());
        m_GameObjects.push_back(gameObject.GetInstanceID());
        return gameObject;
    }

    GameObjectTestRecorder& AddRecorder(GameObject& gameObject, const char* label)
    {
        // Added unchecked, so no component rule runs; the label prefixes the recorder's log lines,
        // for example "root:willDestroy".
        GameObjectTestRecorder* recorder = static_cast<GameObjectTestRecorder*>(AddComponentUnchecked(gameObject, TypeOf<GameObjectTestRecorder>()));
        recorder->label = label;
        return *recorder;
    }

    RuleTestScripting m_Scripting;
    GameObjectTestScene m_Scene;
    // Instance identifiers rather than pointers, so teardown can tell freed objects apart.
    std::vector<int32_t> m_GameObjects;
};

// One row of the refusal table: a label for the failure trace, the action, the exact expected text
// and which instance identifier the entry must carry.
struct DestroyRefusalCase
{
    const char* label;
    // Makes the situation and calls DestroyObjectImmediate; returns the
    // object that must survive.
    std::function<Object*(DestroyObjectTest&, GameObject& host)> run;
    std::string message;
    // The logged context: the host game object, the destroyed object or none.
    enum Context { kNone, kHost, kTarget } context;
};

// Re-exposes protected fixture members so the case lambdas, which receive the base reference, can
// reach them after a cast.
class DestroyRefusalTest : public DestroyObjectTest
{
public:
    using DestroyObjectTest::AddRecorder;
    using DestroyObjectTest::MakeGameObject;
    using DestroyObjectTest::m_Scripting;
};

TEST_F(DestroyRefusalTest, EveryRefusalLogsItsTextAndLeavesTheObject)
{
    // Shared by the three cases that destroy something whose destruction is already running.
    const char* const multipleTimes = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    const std::vector<DestroyRefusalCase> cases = {
        {"a script component whose destruction runs",
            [](DestroyObjectTest& test, GameObject& host) -> Object* {
                Mirux::Component* script = AddComponentUnchecked(host, RuleTestClass("MonoBehaviour"));
                // Listing the script in `destroying` makes the scripting rules report its
                // destruction as running, so even a forced call is refused, with no context
                // object.
                static_cast<DestroyRefusalTest&>(test).m_Scripting.destroying.insert(script);
                DestroyObjectImmediate(script, true);
                return script;
            },
            multipleTimes, DestroyRefusalCase::kNone},
        {"a component while immediate destruction is restricted",
            [](DestroyObjectTest&, GameObject& host) -> Object* {
                Mirux::Component* filter = AddComponentUnchecked(host, TypeOf<RuleTestMeshFilter>());
                // The restriction is set only around the call and reset before returning, so the
                // fixture's later steps and teardown are not refused too.
                SetExecutionRestrictions(kDisableImmediateDestruction);
                DestroyObjectImmediate(filter);
                SetExecutionRestrictions(0);
                return filter;
            },
            "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", DestroyRefusalCase::kTarget},
        {"a component of a game object being destroyed",
            [](DestroyObjectTest& test, GameObject& host) -> Object* {
                // The recorder comes before the filter, so its willDestroy handler runs while the
                // host is marked as being destroyed. Survival is checked inside the handler
                // because the host and filter are freed afterwards, hence the null return.
                GameObjectTestRecorder& first = static_cast<DestroyRefusalTest&>(test).AddRecorder(host, "first");
                Mirux::Component* filter = AddComponentUnchecked(host, TypeOf<RuleTestMeshFilter>());
                const int32_t filterID = filter->GetInstanceID();
                bool survived = false;
                first.onWillDestroy = [filter, filterID, &survived](GameObjectTestRecorder&) {
                    DestroyObjectImmediate(filter);
                    survived = Object::IDToPointer(filterID) == filter;
                };
                DestroyObjectImmediate(&host);
                EXPECT_TRUE(survived);
                return nullptr;
            },
            multipleTimes, DestroyRefusalCase::kNone},
        {"a component while its game object deactivates",
            [](DestroyObjectTest& test, GameObject& host) -> Object* {
                // Activating first makes SetActive(false) a real deactivation, which calls the
                // recorder's onDeactivate.
                host.Activate();
                GameObjectTestRecorder& recorder = static_cast<DestroyRefusalTest&>(test).AddRecorder(host, "R");
                Mirux::Component* filter = AddComponentUnchecked(host, TypeOf<RuleTestMeshFilter>());
                recorder.onDeactivate = [filter](GameObjectTestRecorder&) { DestroyObjectImmediate(filter); };
                host.SetActive(false);
                return filter;
            },
            "Cannot destroy Component while GameObject is being activated or deactivated.", DestroyRefusalCase::kHost},
        {"a required component",
            [](DestroyObjectTest&, GameObject& host) -> Object* {
                // The ruled AddComponent adds the required Rigidbody before the joint, so the
                // query finds it; the unforced destroy is then refused by CanRemoveComponent.
                AddComponent(host, TypeOf<RuleTestFixedJoint>());
                Mirux::Component* rigidbody = host.QueryComponentByType(RuleTestClass("Rigidbody"));
                DestroyObjectImmediate(rigidbody);
                return rigidbody;
            },
            "Can't remove Rigidbody because FixedJoint depends on it", DestroyRefusalCase::kTarget},
        {"a transform, unforced",
            [](DestroyObjectTest&, GameObject& host) -> Object* {
                // Index 0 is the transform from MakeGameObject. The unforced and forced refusals
                // name the type differently, as their expected texts show.
                DestroyObjectImmediate(host.GetComponentAtIndex(0));
                return host.GetComponentAtIndex(0);
            },
            "Can't destroy Transform component of 'Host'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.", DestroyRefusalCase::kTarget},
        {"a transform, forced",
            [](DestroyObjectTest&, GameObject& host) -> Object* {
                DestroyObjectImmediate(host.GetComponentAtIndex(0), true);
                return host.GetComponentAtIndex(0);
            },
            "Can't destroy GameObjectTestTransform component of 'Host'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the GameObjectTestTransform component is not allowed.", DestroyRefusalCase::kTarget},
        {"an asset bundle",
            [](DestroyObjectTest&, GameObject&) -> Object* {
                // The bundle belongs to no game object, so teardown never reaches it; the loop
                // frees it with DestroySingleObject.
                Object* bundle = NewObject<RuleTestAssetBundle>();
                DestroyObjectImmediate(bundle);
                return bundle;
            },
            "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.", DestroyRefusalCase::kTarget},
        {"a game object while immediate destruction is restricted",
            [](DestroyObjectTest&, GameObject& host) -> Object* {
                SetExecutionRestrictions(kDisableImmediateDestruction);
                DestroyObjectImmediate(&host);
                SetExecutionRestrictions(0);
                return &host;
            },
            "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", DestroyRefusalCase::kHost},
        {"a game object being destroyed",
            [](DestroyObjectTest& test, GameObject& host) -> Object* {
                GameObjectTestRecorder& recorder = static_cast<DestroyRefusalTest&>(test).AddRecorder(host, "R");
                // The nested call comes from willDestroy of the host's own destruction, so it hits
                // the being-destroyed state and the outer call still frees the host.
                recorder.onWillDestroy = [&host](GameObjectTestRecorder&) { DestroyObjectImmediate(&host); };
                DestroyObjectImmediate(&host);
                return nullptr;
            },
            multipleTimes, DestroyRefusalCase::kNone},
        {"a game object while it deactivates",
            [](DestroyObjectTest& test, GameObject& host) -> Object* {
                host.Activate();
                GameObjectTestRecorder& recorder = static_cast<DestroyRefusalTest&>(test).AddRecorder(host, "R");
                recorder.onDeactivate = [&host](GameObjectTestRecorder&) { DestroyObjectImmediate(&host); };
                host.SetActive(false);
                return &host;
            },
            "Cannot destroy GameObject while it is being activated or deactivated.", DestroyRefusalCase::kHost},
        {"a game object while its parent activates",
            [](DestroyObjectTest& test, GameObject& host) -> Object* {
                // Host becomes the parent of two active children. Deactivating the host calls
                // First's onDeactivate, which tries to destroy Second while its parent is
                // mid-deactivation; the entry names Second, the target.
                DestroyRefusalTest& self = static_cast<DestroyRefusalTest&>(test);
                GameObject& first = self.MakeGameObject("First");
                GameObject& second = self.MakeGameObject("Second");
                GameObjectTestScene::Parent(first, host);
                GameObjectTestScene::Parent(second, host);
                first.SetActive(true);
                second.SetActive(true);
                host.Activate();
                GameObjectTestRecorder& recorder = self.AddRecorder(first, "F");
                recorder.onDeactivate = [&second](GameObjectTestRecorder&) { DestroyObjectImmediate(&second); };
                host.SetActive(false);
                return &second;
            },
            "Cannot destroy GameObject while it's parent is being activated or deactivated.", DestroyRefusalCase::kTarget},
    };
    for (const DestroyRefusalCase& test : cases)
    {
        SCOPED_TRACE(test.label);
        GameObject& host = MakeGameObject("Host");
        // Capture starts after the host is made, so only messages from the case itself are
        // counted.
        LogCapture capture;
        Object* survivor = test.run(*this, host);
        const std::vector<LogCapture::Entry> entries = capture.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(test.message, entries[0].message);
        // kNone expects instance identifier 0; kTarget reads the survivor, so every kTarget case
        // must return a non-null object.
        const int32_t expectedContext = test.context == DestroyRefusalCase::kHost ? host.GetInstanceID()
            : test.context == DestroyRefusalCase::kTarget ? survivor->GetInstanceID() : 0;
        EXPECT_EQ(expectedContext, entries[0].instanceID);
        if (survivor != nullptr)
        {
            EXPECT_EQ(survivor, Object::IDToPointer(survivor->GetInstanceID()));
            // Components and game objects belong to a hierarchy the teardown destroys; anything
            // else must be freed here.
            if (!survivor->Is<Mirux::Component>() && !survivor->Is<GameObject>())
                DestroySingleObject(survivor);
        }
    }
}

TEST_F(DestroyObjectTest, AHierarchyIsDeactivatedMarkedParentsFirstAndQueuedChildrenFirst)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& a = MakeGameObject("A");
    GameObject& a1 = MakeGameObject("A1");
    GameObject& b = MakeGameObject("B");
    // Root has children A (with child A1) and B, and is itself a child of Outside, which stays
    // alive.
    GameObjectTestScene::Parent(a, root);
    GameObjectTestScene::Parent(a1, a);
    GameObjectTestScene::Parent(b, root);
    GameObject& outside = MakeGameObject("Outside");
    GameObjectTestScene::Parent(root, outside);
    AddRecorder(root, "root");
    AddRecorder(a, "a");
    AddRecorder(a1, "a1");
    AddRecorder(b, "b");
    for (GameObject* gameObject : {&root, &a, &a1, &b})
        gameObject->SetActive(true);
    // Activating Outside makes the whole subtree active in the hierarchy, so destruction fires
    // deactivation callbacks; the log is cleared so only the destruction lines remain.
    outside.Activate();
    GameObjectTestLog().clear();

    // Post-order over the subtree: for each game object, its transform, then its recorder, then
    // the object itself, every child before its parent. A1 precedes A, and B precedes Root.
    const std::vector<Object*> expectedOrder = {
        a1.GetComponentAtIndex(0), a1.GetComponentAtIndex(1), &a1,
        a.GetComponentAtIndex(0), a.GetComponentAtIndex(1), &a,
        b.GetComponentAtIndex(0), b.GetComponentAtIndex(1), &b,
        root.GetComponentAtIndex(0), root.GetComponentAtIndex(1), &root};
    // Identifiers are taken now because the pointers dangle once the objects are freed.
    std::vector<int32_t> expectedIDs;
    for (Object* object : expectedOrder)
        expectedIDs.push_back(object->GetInstanceID());
    SetBatchDeleteObserverForTests(&RecordDestroyTestBatch);
    DestroyObjectImmediate(&root);
    SetBatchDeleteObserverForTests(nullptr);

    // Disabled with mode 2 while whole, then told parents first.
    const std::vector<std::string>& log = GameObjectTestLog();
    // The first four lines are the deactivations, checked only for mode 2 and not for order; the
    // rest are willDestroy calls, parents first.
    const std::vector<std::string> deactivations(log.begin(), log.begin() + 4);
    const std::vector<std::string> willDestroy(log.begin() + 4, log.end());
    for (const std::string& line : deactivations)
        EXPECT_NE(std::string::npos, line.find(":deactivate2")) << line;
    EXPECT_EQ((std::vector<std::string>{"root:willDestroy", "a:willDestroy", "a1:willDestroy", "b:willDestroy"}), willDestroy);

    ASSERT_EQ(1u, DestroyTestBatches().size());
    std::vector<Object*> queued = DestroyTestBatches()[0];
    // Unfilled slots of a batch are null and would break the comparison.
    queued.erase(std::remove(queued.begin(), queued.end(), nullptr), queued.end());
    EXPECT_EQ(expectedOrder, queued);
    for (int32_t id : expectedIDs)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // The destroyed root is also detached from its surviving parent.
    EXPECT_TRUE(GameObjectTestScene::TransformOf(outside).children.empty());
}

TEST_F(DestroyObjectTest, ALargeHierarchyIsQueuedInBatchesOf256)
{
    GameObject& root = MakeGameObject("Root");
    std::vector<int32_t> ids = {root.GetInstanceID(), root.GetComponentAtIndex(0)->GetInstanceID()};
    // 299 children plus the root are 300 game objects, each with a transform: 600 objects, which
    // split into batches of 256, 256 and 88.
    for (int i = 0; i < 299; ++i)
    {
        GameObject& child = MakeGameObject("Child");
        GameObjectTestScene::Parent(child, root);
        ids.push_back(child.GetInstanceID());
        ids.push_back(child.GetComponentAtIndex(0)->GetInstanceID());
    }
    // Freed on the deletion thread; joined before the batches are read.
    SetBatchDeleteObserverForTests(&RecordDestroyTestBatch);
    // Starts the deletion thread; the identifiers are already unregistered when
    // DestroyObjectImmediate returns, before CleanupBatchDelete joins the thread.
    InitializeBatchDelete();
    DestroyObjectImmediate(&root);
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    CleanupBatchDelete();
    SetBatchDeleteObserverForTests(nullptr);

    // The last batch reserves 256 slots and fills 88.
    std::vector<size_t> sizes;
    for (const std::vector<Object*>& batch : DestroyTestBatches())
        sizes.push_back(batch.size() - size_t(std::count(batch.begin(), batch.end(), nullptr)));
    EXPECT_EQ((std::vector<size_t>{256, 256, 88}), sizes);
}

TEST_F(DestroyObjectTest, AComponentMissingFromItsListIsStillFreed)
{
    GameObject& host = MakeGameObject("Host");
    GameObjectTestRecorder& recorder = AddRecorder(host, "R");
    const int32_t recorderID = recorder.GetInstanceID();
    // Erasing the recorder from the host's list during willDestroy makes the removal fail its
    // lookup; the expected outcome is one context-free log entry, the recorder still freed and
    // only the transform left.
    recorder.onWillDestroy = [&host](GameObjectTestRecorder& self) {
        GameObject::Container& list = host.GetComponentContainerInternal();
        list.erase(list.begin() + host.IndexOfComponent(&self));
    };
    LogCapture capture;
    DestroyObjectImmediate(&recorder);
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("Component Removing internal failure", capture.Entries()[0].message);
    EXPECT_EQ(0, capture.Entries()[0].instanceID);
    EXPECT_EQ(nullptr, Object::IDToPointer(recorderID));
    EXPECT_EQ(1, host.GetComponentCount());
}

TEST_F(DestroyObjectTest, AComponentThatDestroysItselfWhileDisabledIsFreedOnce)
{
    GameObject& host = MakeGameObject("Host");
    host.Activate();
    GameObjectTestRecorder& recorder = AddRecorder(host, "R");
    const int32_t recorderID = recorder.GetInstanceID();
    bool inside = false;
    // The first onDeactivate re-enters DestroyObjectImmediate on the recorder itself; the flag
    // makes any later onDeactivate call return, so the test sees no refusal message, a freed
    // recorder and one remaining component.
    recorder.onDeactivate = [&inside](GameObjectTestRecorder& self) {
        if (inside)
            return;
        inside = true;
        DestroyObjectImmediate(&self);
    };
    LogCapture capture;
    DestroyObjectImmediate(&recorder);
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_EQ(nullptr, Object::IDToPointer(recorderID));
    EXPECT_EQ(1, host.GetComponentCount());
}

TEST_F(DestroyObjectTest, ScriptsMayNotDestroyObjectsWithHideFlag64)
{
    GameObject& kept = MakeGameObject("Kept");
    EXPECT_TRUE(DestroyObjectDelayedCheck(kept));
    kept.SetHideFlags(64);
    LogCapture capture;
    EXPECT_FALSE(DestroyObjectDelayedCheck(kept));
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("Destroying object \"Kept\" is not allowed at this time.", capture.Entries()[0].message);
    EXPECT_EQ(kept.GetInstanceID(), capture.Entries()[0].instanceID);
    // Restored before teardown so the game object is left as the fixture made it.
    kept.SetHideFlags(0);
}
}

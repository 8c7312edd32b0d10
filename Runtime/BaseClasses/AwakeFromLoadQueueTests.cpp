/*
 * Tests how the awake queue sorts classes into groups and the order in which it wakes them. It
 * uses made-up classes registered under the names the group rules look for. Every class's
 * AwakeFromLoad and CheckConsistency append to one shared event list, along with the mode passed
 * and the execution restrictions in force, so each test compares that list with the order it
 * expects. The fixture clears the list before each test. Afterwards it destroys the objects it
 * made, removes its group overrides, unhooks the script-order hook and resets the restrictions.
 * One test registers an extra class inside a child process so the renumbering stays out of the
 * other tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/BaseClassesTestClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/ScriptExecutionOrder.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One recorded call: "awake" or "check", the object's registered class name and identifier, the
// mode passed (-1 for CheckConsistency, which receives none) and the execution restrictions in
// force during the call.
struct AwakeQueueTestEvent
{
    std::string what;
    std::string className;
    int32_t instanceID;
    int mode;
    uint32_t restrictions;
};

// Shared by every recorded call. The fixture's SetUp clears it, and so do tests that run a queue
// more than once.
std::vector<AwakeQueueTestEvent> s_AwakeQueueTestEvents;
// Destroyed by the next object that wakes.
int32_t s_AwakeQueueTestVictim = 0;

// Records the call first. Then, if a victim is set and it is a different object, destroys the
// victim and clears the setting. A later entry in the same queue run is then already gone when the
// queue reaches it, and the recording object itself is never destroyed here.
void AwakeQueueTestRecord(const char* what, Object& object, int mode)
{
    s_AwakeQueueTestEvents.push_back({what, object.GetType()->GetName(), object.GetInstanceID(), mode, GetExecutionRestrictions()});
    if (s_AwakeQueueTestVictim != 0 && s_AwakeQueueTestVictim != object.GetInstanceID())
    {
        DestroySingleObject(Object::IDToPointer(s_AwakeQueueTestVictim));
        s_AwakeQueueTestVictim = 0;
    }
}
}

// Classes registered under the names the group rules look for, recording
// every AwakeFromLoad and CheckConsistency.
#define AWAKE_QUEUE_TEST_CLASS(ClassName, BaseName)                                                     \
    class ClassName : public BaseName                                                                   \
    {                                                                                                   \
        MIRUX_DECLARE_OBJECT_CLASS(ClassName, BaseName)                                                 \
    public:                                                                                             \
        ClassName(MemLabelIdentifier label, ObjectCreationMode mode) : BaseName(label, mode) {}        \
        void AwakeFromLoad(AwakeFromLoadMode mode) override { AwakeQueueTestRecord("awake", *this, mode); } \
        void CheckConsistency() override { AwakeQueueTestRecord("check", *this, -1); }                 \
    };

// Defines each class's type record and registers it under a chosen name and class ID. For example,
// AwakeQueueTestRenderer registers as "MeshRenderer", while AwakeQueueTestTerrainData keeps its
// own name and so gets group 7 in the first test.
#define AWAKE_QUEUE_TEST_CLASS_RECORD(ClassName, RegisteredName, ClassID)                               \
    Type ClassName::s_TypeRecord;                                                                       \
    void ClassName::RegisterClass(TypeRegistry& registry)                                               \
    {                                                                                                   \
        registry.RegisterType(MakeTypeDescriptor<ClassName>(RegisteredName, "", ClassID, kTypeNoFlags)); \
    }

// The derived classes show whether a base name's rule carries over to subclasses. The first test
// expects it to for the manager and the texture, but not for the canvas or behaviour subclasses,
// which land in 14.
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestGameManager, EditorExtension)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestDerivedManager, AwakeQueueTestGameManager)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestTransform, GameObjectTestTransform)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestTexture, NamedObject)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestTexture2D, AwakeQueueTestTexture)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestShader, NamedObject)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestMaterial, NamedObject)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestTerrainData, NamedObject)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestMesh, NamedObject)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestCanvas, Mirux::Component)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestSubCanvas, AwakeQueueTestCanvas)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestRigidbody, Mirux::Component)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestRenderer, Mirux::Component)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestAnimator, Mirux::Component)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestMonoBehaviour, Mirux::Component)
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestSubBehaviour, AwakeQueueTestMonoBehaviour)
// Registered as "TerrainData" only inside one test's child process.
AWAKE_QUEUE_TEST_CLASS(AwakeQueueTestLateTerrainData, NamedObject)

AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestGameManager, "GameManager", 92001)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestDerivedManager, "AwakeQueueTestDerivedManager", 92002)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestTransform, "AwakeQueueTestTransform", 92003)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestTexture, "Texture", 92004)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestTexture2D, "Texture2D", 92005)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestShader, "Shader", 92006)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestMaterial, "Material", 92007)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestTerrainData, "AwakeQueueTestTerrainData", 92008)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestMesh, "Mesh", 92009)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestCanvas, "Canvas", 92010)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestSubCanvas, "AwakeQueueTestSubCanvas", 92011)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestRigidbody, "Rigidbody", 92012)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestRenderer, "MeshRenderer", 92013)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestAnimator, "Animator", 92014)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestMonoBehaviour, "MonoBehaviour", 92015)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestSubBehaviour, "AwakeQueueTestSubBehaviour", 92016)
AWAKE_QUEUE_TEST_CLASS_RECORD(AwakeQueueTestLateTerrainData, "TerrainData", 92017)

namespace
{
// "TerrainData" is left unregistered in the process: one test registers it,
// in a child process, to show that a named class is found once it exists.
class AwakeQueueTestEnvironment : public ::testing::Environment
{
public:
    // Runs once before any test. It registers the base classes, the GameObject test transforms and
    // every test class except the late TerrainData one.
    void SetUp() override
    {
        RegisterClassesForTests<EditorExtension, NamedObject, Mirux::Component, GameObject, GameObjectTestTransform,
            GameObjectTestRectTransform, AwakeQueueTestGameManager, AwakeQueueTestDerivedManager,
            AwakeQueueTestTransform, AwakeQueueTestTexture, AwakeQueueTestTexture2D, AwakeQueueTestShader,
            AwakeQueueTestMaterial, AwakeQueueTestTerrainData, AwakeQueueTestMesh, AwakeQueueTestCanvas,
            AwakeQueueTestSubCanvas, AwakeQueueTestRigidbody, AwakeQueueTestRenderer, AwakeQueueTestAnimator,
            AwakeQueueTestMonoBehaviour, AwakeQueueTestSubBehaviour>();
    }
};

::testing::Environment* const s_AwakeQueueTestEnvironment = ::testing::AddGlobalTestEnvironment(new AwakeQueueTestEnvironment);

// Each test gets a fresh event list. Objects made through Make and overrides set through Override
// are remembered, so TearDown can undo them even when an assertion ends the test early.
class AwakeFromLoadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_AwakeQueueTestEvents.clear();
        s_AwakeQueueTestVictim = 0;
        // A fatal failure in SetUp stops the test before its body runs, so no test proceeds
        // without the transform interface.
        ASSERT_NE(nullptr, GetGameObjectTransformInterface());
    }

    void TearDown() override
    {
        // Destroys by identifier rather than by pointer. IDToPointer returns null for an object a
        // test already destroyed, and DestroySingleObject ignores null, so no object is destroyed
        // twice.
        for (int32_t instanceID : m_Made)
            DestroySingleObject(Object::IDToPointer(instanceID));
        // Only overrides made through Override are undone here. A test that calls
        // SetAwakeQueueOverride directly resets it itself.
        for (const Type* type : m_Overridden)
            SetAwakeQueueOverride(type, kNoAwakeQueueOverride);
        // The hook and the restrictions are process-wide, so leaving them set would change the
        // later tests.
        SetScriptCacheExecutionOrderHook(nullptr);
        SetExecutionRestrictions(kNoRestriction);
    }

    // Records the new object's identifier so TearDown destroys it.
    template<class T>
    T* Make()
    {
        T* object = NewObject<T>();
        m_Made.push_back(object->GetInstanceID());
        return object;
    }

    // Records the type so TearDown puts the class back on its own rules.
    void Override(const Type* type, int32_t group)
    {
        SetAwakeQueueOverride(type, group);
        m_Overridden.push_back(type);
    }

    // "what:instanceID" of every recorded event.
    static std::vector<std::string> Events()
    {
        std::vector<std::string> result;
        for (const AwakeQueueTestEvent& event : s_AwakeQueueTestEvents)
            result.push_back(event.what + ":" + std::to_string(event.instanceID));
        return result;
    }

    // Builds entries in the same "what:instanceID" form as Events, so expected and recorded lists
    // compare as strings.
    static std::string Awake(const Object* object) { return "awake:" + std::to_string(object->GetInstanceID()); }
    static std::string Check(const Object* object) { return "check:" + std::to_string(object->GetInstanceID()); }

    std::vector<int32_t> m_Made;
    std::vector<const Type*> m_Overridden;
};
}

// Each case pairs a class with the group GetQueueIndex should give. A plain Component falls to 14,
// and BaseClassesTestAsset, a NamedObject with no special name, falls to 7.
TEST_F(AwakeFromLoadQueueTest, ClassesFallIntoTheirGroups)
{
    struct Case
    {
        const Type* type;
        int group;
    };
    const Case cases[] = {
        {TypeOf<AwakeQueueTestGameManager>(), 0},
        {TypeOf<AwakeQueueTestDerivedManager>(), 0},
        {TypeOf<GameObject>(), 1},
        {TypeOf<GameObjectTestTransform>(), 2},
        {TypeOf<GameObjectTestRectTransform>(), 2},
        {TypeOf<AwakeQueueTestTransform>(), 2},
        {TypeOf<AwakeQueueTestTexture>(), 3},
        {TypeOf<AwakeQueueTestTexture2D>(), 3},
        {TypeOf<AwakeQueueTestShader>(), 4},
        {TypeOf<AwakeQueueTestMaterial>(), 5},
        {TypeOf<AwakeQueueTestMesh>(), 7},
        {TypeOf<BaseClassesTestAsset>(), 7},
        {TypeOf<AwakeQueueTestTerrainData>(), 7},
        {TypeOf<AwakeQueueTestCanvas>(), 8},
        {TypeOf<AwakeQueueTestSubCanvas>(), 14},
        {TypeOf<AwakeQueueTestRigidbody>(), 11},
        {TypeOf<AwakeQueueTestRenderer>(), 14},
        {TypeOf<Mirux::Component>(), 14},
        {TypeOf<AwakeQueueTestAnimator>(), 15},
        {TypeOf<AwakeQueueTestMonoBehaviour>(), 17},
        {TypeOf<AwakeQueueTestSubBehaviour>(), 14},
    };
    // The class name goes into the failure message, so a mismatch says which class failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.group, AwakeFromLoadQueue::GetQueueIndex(c.type)) << c.type->GetName();
}

// An override decides the class's group against its name's rule, and it does not pass to
// relatives: the base GameObjectTestTransform stays in 2 and SubBehaviour stays in 14.
TEST_F(AwakeFromLoadQueueTest, OverrideDecidesBeforeTheClassRulesForThatClassOnly)
{
    Override(TypeOf<AwakeQueueTestTransform>(), 5);
    Override(TypeOf<AwakeQueueTestMonoBehaviour>(), 0);
    EXPECT_EQ(5, AwakeFromLoadQueue::GetQueueIndex(TypeOf<AwakeQueueTestTransform>()));
    EXPECT_EQ(2, AwakeFromLoadQueue::GetQueueIndex(TypeOf<GameObjectTestTransform>()));
    EXPECT_EQ(0, AwakeFromLoadQueue::GetQueueIndex(TypeOf<AwakeQueueTestMonoBehaviour>()));
    EXPECT_EQ(14, AwakeFromLoadQueue::GetQueueIndex(TypeOf<AwakeQueueTestSubBehaviour>()));

    SetAwakeQueueOverride(TypeOf<AwakeQueueTestTransform>(), kNoAwakeQueueOverride);
    // After the reset to kNoAwakeQueueOverride, the name rule applies again.
    EXPECT_EQ(2, AwakeFromLoadQueue::GetQueueIndex(TypeOf<AwakeQueueTestTransform>()));
}

// In the parent process "TerrainData" names no class, so AwakeQueueTestTerrainData lands in group
// 7. After the late class registers as "TerrainData" and types are reinitialized, it gets 6 while
// the others keep 7 and 8. The exit code is 0 only if all three checks hold.
TEST_F(AwakeFromLoadQueueTest, NamedClassIsFoundOnceItIsRegistered)
{
    // Registering renumbers every class, so it happens in a child process.
    EXPECT_EXIT(
        {
            const Type* late = TypeOf<AwakeQueueTestLateTerrainData>();
            const bool absentIsAnAsset = AwakeFromLoadQueue::GetQueueIndex(TypeOf<AwakeQueueTestTerrainData>()) == 7;
            AwakeQueueTestLateTerrainData::RegisterClass(TypeRegistry::Get());
            TypeRegistry::Get().InitializeAllTypes();
            const bool found = AwakeFromLoadQueue::GetQueueIndex(late) == 6;
            const bool othersStay = AwakeFromLoadQueue::GetQueueIndex(TypeOf<AwakeQueueTestTerrainData>()) == 7 &&
                AwakeFromLoadQueue::GetQueueIndex(TypeOf<AwakeQueueTestCanvas>()) == 8;
            std::exit(absentIsAnAsset && found && othersStay ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AwakeFromLoadQueueTest, AwakeFromLoadAllWakesGroupByGroupInIdentifierOrder)
{
    // Made in an order unlike the wake order; identifiers decrease as they are made.
    Object* behaviour = Make<AwakeQueueTestMonoBehaviour>();
    // Made in an order unlike the wake order, so creation order cannot explain the result.
    Object* meshA = Make<AwakeQueueTestMesh>();
    Object* canvas = Make<AwakeQueueTestCanvas>();
    Object* texture = Make<AwakeQueueTestTexture2D>();
    Object* animator = Make<AwakeQueueTestAnimator>();
    Object* renderer = Make<AwakeQueueTestRenderer>();
    Object* manager = Make<AwakeQueueTestDerivedManager>();
    Object* shader = Make<AwakeQueueTestShader>();
    Object* transform = Make<AwakeQueueTestTransform>();
    Object* material = Make<AwakeQueueTestMaterial>();
    Object* rigidbody = Make<AwakeQueueTestRigidbody>();
    Object* behaviourB = Make<AwakeQueueTestMonoBehaviour>();
    Object* meshB = Make<AwakeQueueTestMesh>();

    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Reserving 4 is fewer than the thirteen objects added, so the queue has to grow past the
    // reservation.
    queue.Reserve(4);
    for (Object* object : {behaviour, meshA, canvas, texture, animator, renderer, manager, shader, transform, material, rigidbody, behaviourB, meshB})
        queue.Add(*object);
    // The expected order runs group by group: manager 0, transform 2, texture 3, shader 4,
    // material 5, meshes 7, canvas 8, rigidbody 11, renderer 14, animator 15, behaviours 17.
    // Within a group identifiers ascend: meshB was made after meshA, so it has the lower
    // identifier and wakes first.
    queue.AwakeFromLoadAll();

    const std::vector<std::string> expected = {Awake(manager), Awake(transform), Awake(texture), Awake(shader), Awake(material),
        Awake(meshB), Awake(meshA), Awake(canvas), Awake(rigidbody), Awake(renderer), Awake(animator), Awake(behaviourB), Awake(behaviour)};
    EXPECT_EQ(expected, Events());
    // AwakeFromLoadAll passes the same mode, 3, to every object.
    for (const AwakeQueueTestEvent& event : s_AwakeQueueTestEvents)
        EXPECT_EQ(3, event.mode);
}

TEST_F(AwakeFromLoadQueueTest, GameObjectGroupWakesWithoutMessagesAndRestoresTheRestrictions)
{
    // Overriding the mesh into the GameObject group gives that group a member without needing a
    // real GameObject.
    Override(TypeOf<AwakeQueueTestMesh>(), AwakeFromLoadQueue::kGameObjectQueue);
    Object* inGameObjectGroup = Make<AwakeQueueTestMesh>();
    Object* asset = Make<AwakeQueueTestMaterial>();

    // The three starting values cover no flag, one flag and both flags.
    for (uint32_t before : {uint32_t(kNoRestriction), uint32_t(kDisableImmediateDestruction), uint32_t(kDisableImmediateDestruction | kDisableSendMessage)})
    {
        s_AwakeQueueTestEvents.clear();
        SetExecutionRestrictions(before);
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*asset);
        queue.Add(*inGameObjectGroup);
        queue.AwakeFromLoadAll();
        ASSERT_EQ(2u, s_AwakeQueueTestEvents.size());
        EXPECT_EQ(inGameObjectGroup->GetInstanceID(), s_AwakeQueueTestEvents[0].instanceID);
        // The GameObject-group object wakes with exactly kDisableSendMessage, whatever was set
        // before. The material, in a later group, sees the caller's value, and that value is back
        // in force after the run.
        EXPECT_EQ(uint32_t(kDisableSendMessage), s_AwakeQueueTestEvents[0].restrictions) << before;
        EXPECT_EQ(before, s_AwakeQueueTestEvents[1].restrictions);
        EXPECT_EQ(before, GetExecutionRestrictions());

        // Cloning and activation set no restriction.
        s_AwakeQueueTestEvents.clear();
        // The same queue is reused. Running AwakeFromLoadAll did not empty it.
        queue.CheckConsistencyAndAwake(kInstantiateOrCreateFromCodeAwakeFromLoad, false);
        ASSERT_EQ(2u, s_AwakeQueueTestEvents.size());
        EXPECT_EQ(before, s_AwakeQueueTestEvents[0].restrictions);
    }
}

// With the check flag set, the mesh, the transform and the manager are checked in that order and
// then woken in group order. Each renderer in group 14 is then checked before any of them wakes.
// Awakes get mode 4 and checks get -1.
TEST_F(AwakeFromLoadQueueTest, CheckConsistencyAndAwakeChecksGameObjectsAndTransformsFirstAndKeepsAddOrder)
{
    Override(TypeOf<AwakeQueueTestMesh>(), AwakeFromLoadQueue::kGameObjectQueue);
    Object* rendererA = Make<AwakeQueueTestRenderer>();
    Object* gameObjectLike = Make<AwakeQueueTestMesh>();
    Object* transform = Make<AwakeQueueTestTransform>();
    Object* manager = Make<AwakeQueueTestGameManager>();
    Object* rendererB = Make<AwakeQueueTestRenderer>();
    Object* rendererC = Make<AwakeQueueTestRenderer>();

    // Neither ascending nor descending identifiers: no sort may touch group 14.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Renderers go in as B, A, C, and group 14 is expected to keep that add order.
    for (Object* object : {rendererB, rendererA, manager, transform, rendererC, gameObjectLike})
        queue.Add(*object);

    queue.CheckConsistencyAndAwake(kInstantiateOrCreateFromCodeAwakeFromLoad, true);
    const std::vector<std::string> checked = {Check(gameObjectLike), Check(transform), Check(manager), Awake(manager),
        Awake(gameObjectLike), Awake(transform), Check(rendererB), Check(rendererA), Check(rendererC), Awake(rendererB), Awake(rendererA),
        Awake(rendererC)};
    EXPECT_EQ(checked, Events());
    for (const AwakeQueueTestEvent& event : s_AwakeQueueTestEvents)
        EXPECT_EQ(event.what == "check" ? -1 : 4, event.mode);

    s_AwakeQueueTestEvents.clear();
    // With the flag clear, no CheckConsistency runs. The same entries wake again in the same
    // order, now with mode 8.
    queue.CheckConsistencyAndAwake(kActivateAwakeFromLoad, false);
    const std::vector<std::string> awoken = {Awake(manager), Awake(gameObjectLike), Awake(transform), Awake(rendererB), Awake(rendererA),
        Awake(rendererC)};
    EXPECT_EQ(awoken, Events());
    EXPECT_EQ(8, s_AwakeQueueTestEvents[0].mode);
}

namespace
{
// Execution orders the hook reports, keyed by instance identifier. An identifier not listed makes
// the hook answer false.
std::vector<std::pair<int32_t, int32_t>> s_AwakeQueueTestScriptOrders;
// Every type the hook was asked about, in call order.
std::vector<const Type*> s_AwakeQueueTestHookTypes;

// Hook passed to SetScriptCacheExecutionOrderHook. It always records the type. For a listed
// identifier it writes the order and returns true; otherwise it leaves order untouched and returns
// false.
bool AwakeQueueTestScriptOrder(int32_t instanceID, const Type* type, int32_t* order)
{
    s_AwakeQueueTestHookTypes.push_back(type);
    for (const std::pair<int32_t, int32_t>& entry : s_AwakeQueueTestScriptOrders)
    {
        if (entry.first == instanceID)
        {
            *order = entry.second;
            return true;
        }
    }
    return false;
}
}

TEST_F(AwakeFromLoadQueueTest, ScriptComponentsWakeByExecutionOrderThenHigherIdentifierFirst)
{
    Object* first = Make<AwakeQueueTestMonoBehaviour>();
    Object* second = Make<AwakeQueueTestMonoBehaviour>();
    Object* third = Make<AwakeQueueTestMonoBehaviour>();
    // Made in sequence, so first has the highest identifier and third the lowest.
    ASSERT_GT(first->GetInstanceID(), second->GetInstanceID());

    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Added out of order, so add order cannot explain either result.
    for (Object* object : {third, first, second})
        queue.Add(*object);

    // Equal orders: the earlier-made object (higher identifier) first.
    queue.CheckConsistencyAndAwake(kActivateAwakeFromLoad, false);
    EXPECT_EQ((std::vector<std::string>{Awake(first), Awake(second), Awake(third)}), Events());

    // Orders from the script cache; `second` has none and answers its class's 0.
    s_AwakeQueueTestScriptOrders = {{first->GetInstanceID(), 5}, {third->GetInstanceID(), -3}};
    s_AwakeQueueTestHookTypes.clear();
    SetScriptCacheExecutionOrderHook(&AwakeQueueTestScriptOrder);
    s_AwakeQueueTestEvents.clear();
    queue.CheckConsistencyAndAwake(kActivateAwakeFromLoad, false);
    // Ascending execution order: third at -3, second at its class's 0, first at 5. The hook was
    // called once per behaviour with the class type.
    EXPECT_EQ((std::vector<std::string>{Awake(third), Awake(second), Awake(first)}), Events());
    ASSERT_EQ(3u, s_AwakeQueueTestHookTypes.size());
    EXPECT_EQ(TypeOf<AwakeQueueTestMonoBehaviour>(), s_AwakeQueueTestHookTypes[0]);

    // Loading ignores the execution order: identifiers ascending.
    s_AwakeQueueTestEvents.clear();
    queue.AwakeFromLoadAll();
    // Ascending identifiers put third, the last made, first, which here matches the previous order
    // only by chance of the chosen values.
    EXPECT_EQ((std::vector<std::string>{Awake(third), Awake(second), Awake(first)}), Events());
}

TEST_F(AwakeFromLoadQueueTest, DestroyedObjectsAreSkippedAndClearEmptiesEveryGroup)
{
    // Skipping destroyed objects must leave no log entries, as checked at the end.
    LogCapture log;
    {
        Object* texture = Make<AwakeQueueTestTexture2D>();
        Object* destroyedBefore = Make<AwakeQueueTestMaterial>();
        Object* destroyedByTexture = Make<AwakeQueueTestMesh>();
        Object* behaviour = Make<AwakeQueueTestMonoBehaviour>();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (Object* object : {texture, destroyedBefore, destroyedByTexture, behaviour})
            queue.Add(*object);
        DestroySingleObject(destroyedBefore);
        // The texture (group 3) wakes before the mesh (group 7). Its recorded call therefore
        // destroys the mesh before the queue reaches it, which shows the queue looks each object
        // up at its turn.
        s_AwakeQueueTestVictim = destroyedByTexture->GetInstanceID();
        queue.AwakeFromLoadAll();
        EXPECT_EQ((std::vector<std::string>{Awake(texture), Awake(behaviour)}), Events());
    }
    {
        s_AwakeQueueTestEvents.clear();
        Object* transform = Make<AwakeQueueTestTransform>();
        Object* destroyedTransform = Make<AwakeQueueTestTransform>();
        Object* destroyedRenderer = Make<AwakeQueueTestRenderer>();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (Object* object : {transform, destroyedTransform, destroyedRenderer})
            queue.Add(*object);
        DestroySingleObject(destroyedTransform);
        DestroySingleObject(destroyedRenderer);
        // The check-and-awake path skips destroyed entries in the same way, for both the check and
        // the awake.
        queue.CheckConsistencyAndAwake(kActivateAwakeFromLoad, true);
        EXPECT_EQ((std::vector<std::string>{Check(transform), Awake(transform)}), Events());

        s_AwakeQueueTestEvents.clear();
        // After Clear, neither kind of run calls anything, although the transform still exists.
        queue.Clear();
        queue.AwakeFromLoadAll();
        queue.CheckConsistencyAndAwake(kActivateAwakeFromLoad, true);
        EXPECT_TRUE(s_AwakeQueueTestEvents.empty());
    }
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AwakeFromLoadQueueTest, RegisterObjectInstanceIDsEntersLoadedObjectsWithTheirTypeIndex)
{
    const int32_t ids[] = {4000002, 4000004};
    Object* loaded[2];
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (int i = 0; i < 2; ++i)
    {
        // As the loading thread makes them: no identifier map entry, no type index.
        loaded[i] = (i == 0 ? TypeOf<AwakeQueueTestMesh>() : TypeOf<AwakeQueueTestRenderer>())->factory(kMemBaseObject, kCreateDeferred);
        loaded[i]->SetInstanceID(ids[i]);
        ASSERT_EQ(uint32_t(Object::kUnassignedTypeIndex), loaded[i]->GetRuntimeTypeIndex());
        queue.Add(*loaded[i]);
    }
    ASSERT_EQ(nullptr, Object::IDToPointer(ids[0]));

    // Enters every queued object into the map under its identifier and caches its type index.
    queue.RegisterObjectInstanceIDs();
    for (int i = 0; i < 2; ++i)
    {
        // Added to m_Made only now, because TearDown destroys through IDToPointer, which finds
        // them only once they are registered.
        m_Made.push_back(ids[i]);
        EXPECT_EQ(loaded[i], Object::IDToPointer(ids[i]));
        EXPECT_EQ(loaded[i]->GetType()->GetRuntimeTypeIndex(), loaded[i]->GetRuntimeTypeIndex());
    }
    queue.AwakeFromLoadAll();
    EXPECT_EQ((std::vector<std::string>{Awake(loaded[0]), Awake(loaded[1])}), Events());
}

// The shader never enters the map, so at its turn the queue asks the persistent manager to load
// its identifier, exactly once. The manager answers with the same object, which then wakes.
TEST_F(AwakeFromLoadQueueTest, AnObjectMissingFromTheMapIsLoadedThroughThePersistentManager)
{
    Object* object = TypeOf<AwakeQueueTestShader>()->factory(kMemBaseObject, kCreateDeferred);
    object->SetInstanceID(4000010);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*object);
    {
        BaseClassesTestPersistentManager manager;
        manager.loadAnswer = object;
        queue.AwakeFromLoadAll();
        EXPECT_EQ(std::vector<int32_t>{4000010}, manager.loadRequests);
    }
    EXPECT_EQ(std::vector<std::string>{Awake(object)}, Events());
    // Freed without unregistering, since it was never in the map and TearDown could not find it
    // there.
    DeleteObjectWithoutUnregistering(object);
}

// Behaviours and their update lists: joining and leaving with the enabled
// flag and the game object's activation, the order of a tick, changes made
// from inside a tick, and the serialized enabled flag.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"

// Joins all three lists with its execution order and writes
// "<label>:<event>" lines into BehaviourTestLog().
class BehaviourTestScript : public Behaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(BehaviourTestScript, Behaviour)
public:
    // Each node is owned by this script, so a walk over any of the three lists leads back to it;
    // the nodes start unlinked, and only AddToManager links them.
    BehaviourTestScript(MemLabelIdentifier label, ObjectCreationMode mode)
        : Behaviour(label, mode)
        , m_UpdateNode(this)
        , m_FixedUpdateNode(this)
        , m_LateUpdateNode(this)
    {
    }

    // The three slots log different event names but share one hook, so a test's onUpdate runs from
    // whichever manager ticks this script.
    void Update() override { Record("Update", onUpdate); }
    void FixedUpdate() override { Record("FixedUpdate", onUpdate); }
    void LateUpdate() override { Record("LateUpdate", onUpdate); }
    void AddToManager() override;
    void RemoveFromManager() override;

    // Public so that tests set them after AddComponentUnchecked; executionOrder is read only in
    // AddToManager, so changing it while listed has no effect until the script joins again.
    std::string label = "?";
    int32_t executionOrder = 0;
    std::function<void(BehaviourTestScript&)> onUpdate;

private:
    void Record(const char* event, const std::function<void(BehaviourTestScript&)>& hook);

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
};

namespace
{
// A function-local static, shared by every script instance and outliving any one of them; the
// fixture and Tick clear it.
std::vector<std::string>& BehaviourTestLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

class BehaviourTestEnvironment : public ::testing::Environment
{
public:
    // Behaviour::InitializeClass runs after the types are registered and initialised; from then
    // until TearDown's CleanupClass the three managers exist for every test.
    void SetUp() override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        registry.RegisterNonObjectTypes();
        EditorExtension::RegisterClass(registry);
        Mirux::Component::RegisterClass(registry);
        GameObject::RegisterClass(registry);
        Transform::RegisterClass(registry);
        Behaviour::RegisterClass(registry);
        BehaviourTestScript::RegisterClass(registry);
        registry.InitializeAllTypes();
        GameObject::InitializeClass();
        Transform::InitializeClass();
        Behaviour::InitializeClass();
    }

    void TearDown() override { Behaviour::CleanupClass(); }
};

::testing::Environment* const s_BehaviourTestEnvironment = ::testing::AddGlobalTestEnvironment(new BehaviourTestEnvironment);
}

Type BehaviourTestScript::s_TypeRecord;

void BehaviourTestScript::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<BehaviourTestScript>("BehaviourTestScript", "", 96801, kTypeNoFlags));
}

void BehaviourTestScript::AddToManager()
{
    // The added flag is already set when the subclass is called.
    BehaviourTestLog().push_back(label + ":Add:" + (IsAddedToManager() ? "1" : "0"));
    // All three managers get the same execution order, so the per-frame, fixed and late walks
    // visit scripts in the same relative order.
    GetBehaviourManager().AddBehaviour(m_UpdateNode, executionOrder);
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, executionOrder);
    GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, executionOrder);
}

void BehaviourTestScript::RemoveFromManager()
{
    // The tests always expect "<label>:Remove:0" here: the added flag is already cleared when the
    // subclass is called.
    BehaviourTestLog().push_back(label + ":Remove:" + (IsAddedToManager() ? "1" : "0"));
    GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
    GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode);
}

void BehaviourTestScript::Record(const char* event, const std::function<void(BehaviourTestScript&)>& hook)
{
    BehaviourTestLog().push_back(label + ":" + event);
    // A copy: the hook may destroy this behaviour, and with it the member.
    const std::function<void(BehaviourTestScript&)> run = hook;
    if (run)
        run(*this);
}

namespace
{
typedef std::vector<std::string> BehaviourTestLines;

class BehaviourTest : public ::testing::Test
{
protected:
    // Every test starts from an empty log, so lines logged while another test ran or tore down
    // never reach its expectations.
    void SetUp() override { BehaviourTestLog().clear(); }

    void TearDown() override
    {
        // Objects are kept as instance IDs, not pointers: a test may destroy its own objects, and
        // the lookup then yields null and the object is skipped.
        for (int32_t id : m_Objects)
        {
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectImmediate(object);
        }
    }

    // A behaviour on its own game object with a transform; the game object
    // is left inactive so that the test decides when it joins.
    BehaviourTestScript& MakeInactive(const char* label, int32_t order = 0)
    {
        GameObject* gameObject = NewObject<GameObject>();
        // Recorded at once, so TearDown destroys the game object even if the test stops early.
        m_Objects.push_back(gameObject->GetInstanceID());
        gameObject->Reset();
        gameObject->SetName(label);
        AddComponentUnchecked(*gameObject, TypeOf<Transform>());
        BehaviourTestScript& script = *static_cast<BehaviourTestScript*>(AddComponentUnchecked(*gameObject, TypeOf<BehaviourTestScript>()));
        script.label = label;
        script.executionOrder = order;
        return script;
    }

    BehaviourTestScript& Make(const char* label, int32_t order = 0)
    {
        BehaviourTestScript& script = MakeInactive(label, order);
        // Activation makes the script join its lists at once, logging "<label>:Add:1".
        script.GetGameObject().Activate();
        return script;
    }

    // The log of one tick of the per-frame list.
    BehaviourTestLines Tick()
    {
        // Clearing first leaves only this tick's lines in the returned copy.
        BehaviourTestLog().clear();
        GetBehaviourManager().Update();
        return BehaviourTestLog();
    }

    std::vector<int32_t> m_Objects;
};

TEST_F(BehaviourTest, JoinsItsListsExactlyWhileActiveAndEnabled)
{
    BehaviourTestScript& a = MakeInactive("A");
    BehaviourTestScript& b = MakeInactive("B");
    GameObject& objectA = a.GetGameObject();
    EXPECT_TRUE(BehaviourTestLog().empty());

    // Enabling on an inactive game object only stores the flag.
    a.SetEnabled(false);
    a.SetEnabled(true);
    EXPECT_TRUE(a.GetEnabled());
    EXPECT_FALSE(a.IsAddedToManager());
    EXPECT_TRUE(BehaviourTestLog().empty());

    objectA.Activate();
    b.GetGameObject().Activate();
    EXPECT_EQ((BehaviourTestLines{"A:Add:1", "B:Add:1"}), BehaviourTestLog());
    EXPECT_TRUE(a.IsAddedToManager());

    BehaviourTestLog().clear();
    // Setting the value it already has logs nothing; only the change to false calls
    // RemoveFromManager.
    a.SetEnabled(true);
    a.SetEnabled(false);
    EXPECT_EQ((BehaviourTestLines{"A:Remove:0"}), BehaviourTestLog());
    EXPECT_EQ((BehaviourTestLines{"B:Update"}), Tick());

    // Deactivation keeps the enabled flags; reactivation adds the enabled one only.
    a.SetEnabled(true);
    BehaviourTestLog().clear();
    // B leaves on disabling, then deactivating A removes A, so the log reads B then A.
    b.SetEnabled(false);
    objectA.Deactivate();
    EXPECT_EQ((BehaviourTestLines{"B:Remove:0", "A:Remove:0"}), BehaviourTestLog());
    EXPECT_TRUE(a.GetEnabled());
    EXPECT_FALSE(a.IsAddedToManager());

    BehaviourTestLog().clear();
    // B is disabled, so cycling its activation adds nothing; A's enabled flag survived
    // deactivation, so reactivating A adds it.
    b.GetGameObject().Deactivate();
    b.GetGameObject().Activate();
    objectA.Activate();
    EXPECT_EQ((BehaviourTestLines{"A:Add:1"}), BehaviourTestLog());
    EXPECT_FALSE(b.GetEnabled());
    EXPECT_EQ((BehaviourTestLines{"A:Update"}), Tick());
}

TEST_F(BehaviourTest, DetachedBehaviourNeverJoins)
{
    // Created without a game object, so neither awaking nor enabling it makes it join a list.
    BehaviourTestScript& detached = *NewObject<BehaviourTestScript>();
    m_Objects.push_back(detached.GetInstanceID());
    detached.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    detached.SetEnabled(false);
    detached.SetEnabled(true);
    EXPECT_FALSE(detached.IsAddedToManager());
    EXPECT_TRUE(BehaviourTestLog().empty());
}

TEST_F(BehaviourTest, TickVisitsExecutionOrdersAscendingThenJoinOrder)
{
    // Created out of order: buckets are walked by ascending order (-100, 0, 100), and the two
    // scripts of order 0 run in the order they joined.
    Make("late", 100);
    Make("early", -100);
    Make("first0", 0);
    Make("second0", 0);
    const BehaviourTestLines expected{"early:Update", "first0:Update", "second0:Update", "late:Update"};
    EXPECT_EQ(expected, Tick());
    // The walk puts every node back in place: the next tick is the same.
    EXPECT_EQ(expected, Tick());
}

TEST_F(BehaviourTest, EachManagerCallsItsOwnSlot)
{
    Make("A");
    struct Case
    {
        BaseBehaviourManager& manager;
        const char* expected;
    };
    const Case cases[] = {
        {GetBehaviourManager(), "A:Update"},
        {GetFixedBehaviourManager(), "A:FixedUpdate"},
        {GetLateBehaviourManager(), "A:LateUpdate"},
    };
    for (const Case& c : cases)
    {
        BehaviourTestLog().clear();
        c.manager.Update();
        EXPECT_EQ(BehaviourTestLines{c.expected}, BehaviourTestLog());
    }
}

TEST_F(BehaviourTest, ChangesMadeDuringTickTakeEffectAsTheWalkAllows)
{
    BehaviourTestScript& disabler = Make("disabler", -1);
    BehaviourTestScript& victim = Make("victim", 0);
    BehaviourTestScript& sleeper = MakeInactive("sleeper", -5);
    sleeper.SetEnabled(false);
    sleeper.GetGameObject().Activate();
    BehaviourTestScript& latecomer = MakeInactive("latecomer", 0);
    // First tick: sleeper is disabled, so disabler (order -1) runs first; it disables victim
    // (order 0) before its turn, so victim is not called; sleeper joins bucket -5, already passed,
    // and latecomer joins bucket 0 as pending, so neither runs until the next tick.
    disabler.onUpdate = [&](BehaviourTestScript&) {
        victim.SetEnabled(false);
        sleeper.SetEnabled(true);
        latecomer.GetGameObject().Activate();
    };
    EXPECT_EQ((BehaviourTestLines{"disabler:Update", "victim:Remove:0", "sleeper:Add:1", "latecomer:Add:1"}), Tick());

    disabler.onUpdate = nullptr;
    // Second tick: sleeper (-5), disabler (-1), then latecomer (0); victim stays out of every
    // list.
    EXPECT_EQ((BehaviourTestLines{"sleeper:Update", "disabler:Update", "latecomer:Update"}), Tick());
}

TEST_F(BehaviourTest, RemovedAndReaddedDuringTickWaitsForTheNextTick)
{
    BehaviourTestScript& self = Make("self", 0);
    BehaviourTestScript& later = Make("later", 0);
    Make("last", 1);
    // self leaves and rejoins its own lists and does the same to later, whose turn has not come:
    // later is skipped this tick and both rejoin as pending, while last in bucket 1 still runs.
    self.onUpdate = [&](BehaviourTestScript& me) {
        me.SetEnabled(false);
        me.SetEnabled(true);
        later.SetEnabled(false);
        later.SetEnabled(true);
    };
    EXPECT_EQ((BehaviourTestLines{"self:Update", "self:Remove:0", "self:Add:1", "later:Remove:0", "later:Add:1", "last:Update"}), Tick());

    self.onUpdate = nullptr;
    // The pending nodes have joined the active list in rejoin order, self then later.
    EXPECT_EQ((BehaviourTestLines{"self:Update", "later:Update", "last:Update"}), Tick());
}

TEST_F(BehaviourTest, DestroyingBehavioursDuringTickKeepsTheWalk)
{
    BehaviourTestScript& suicide = Make("suicide", 0);
    BehaviourTestScript& killer = Make("killer", 0);
    BehaviourTestScript& target = Make("target", 0);
    Make("survivor", 0);
    Make("otherOrder", 5);
    // suicide destroys itself from its own update, so its nodes leave the lists while the walk is
    // on its copy of bucket 0.
    suicide.onUpdate = [](BehaviourTestScript& me) { DestroyObjectImmediate(&me); };
    GameObject* targetObject = target.GetGameObjectPtr();
    // Captures the game object pointer, not the script, and destroys target's game object before
    // target's turn: target logs Remove but never Update.
    killer.onUpdate = [targetObject](BehaviourTestScript&) { DestroyObjectImmediate(targetObject); };

    const BehaviourTestLines first = Tick();
    const BehaviourTestLines expectedFirst{"suicide:Update", "suicide:Remove:0", "killer:Update", "target:Remove:0", "survivor:Update", "otherOrder:Update"};
    EXPECT_EQ(expectedFirst, first);

    killer.onUpdate = nullptr;
    EXPECT_EQ((BehaviourTestLines{"killer:Update", "survivor:Update", "otherOrder:Update"}), Tick());
}

TEST(BehaviourManagerTest, DestroyedManagerLeavesItsNodesUnlinked)
{
    BehaviourListNode node(nullptr);
    {
        BehaviourManager manager;
        // This local manager gets its own bucket for order 3; the global managers are untouched.
        manager.AddBehaviour(node, 3);
        EXPECT_TRUE(node.IsInList());
    }
    // The node does not point into the freed heads; unlinking is harmless.
    EXPECT_FALSE(node.IsInList());
    node.Unlink();
}

TEST_F(BehaviourTest, EnabledFlagIsSerializedAsAlignedUInt8)
{
    BehaviourTestScript& script = *NewObject<BehaviourTestScript>();
    m_Objects.push_back(script.GetInstanceID());

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(script, tree, 0);
    const TypeTreeIterator enabled = tree.Root().FindChildByPath("m_Enabled");
    ASSERT_FALSE(enabled.IsNull());
    EXPECT_STREQ("UInt8", enabled.Type());
    EXPECT_EQ(1, enabled.GetNode()->m_ByteSize);
    // All meta flags except the alignment flag must match, so the check holds whether or not
    // alignment is reported.
    EXPECT_EQ(0x101u, enabled.GetNode()->m_MetaFlag & ~uint32_t(kAlignBytesFlag));
    // m_Enabled is the last field, which the stream offset below relies on.
    EXPECT_TRUE(enabled.Next().IsNull());

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(script, bytes, 0);
    // The stream's length is a multiple of 4 and the enabled byte is last, followed by 3 padding
    // bytes; a 24-byte stream puts it at offset 20.
    ASSERT_EQ(0u, bytes.size() % 4);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(1, StreamValueAt<uint8_t>(bytes, bytes.size() - 4));

    // Writing 0 into that byte and reading it back must clear the flag, showing the offset is the
    // field itself.
    SetStreamValueAt<uint8_t>(bytes, bytes.size() - 4, 0);
    ReadObjectFromMemory(script, bytes, 0);
    EXPECT_FALSE(script.GetEnabled());
}
}

/*
 * Checks Component behaviour both when detached and when attached to a GameObject. It covers
 * naming, message sending, reachability marking, consistency repair, enabled-state warnings,
 * removal notices, detaching on destruction, supported-message masks and the unchecked add. Each
 * test builds its objects through the fixture's GameObjectTestScene, then inspects LogCapture
 * entries, the shared GameObjectTestLog and the state recorded by the test components.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Records every instance ID reported as reachable, in call order, so tests can compare exact
// sequences.
class ComponentTestScan : public UnusedAssetScan
{
public:
    void MarkReachableInstanceID(int32_t instanceID) override { marked.push_back(instanceID); }
    std::vector<int32_t> marked;
};

class ComponentTest : public ::testing::Test
{
protected:
    GameObjectTestScene m_Scene;
};
}

TEST_F(ComponentTest, DetachedComponentIsNamedByItsClassAndIgnoresObjectCalls)
{
    GameObjectTestReceiver& receiver = m_Scene.MakeDetached<GameObjectTestReceiver>();
    // Delivery to a detached component would fail the test, so SendMessageAny below must reach no
    // one.
    receiver.onPing = [](GameObjectTestReceiver&) { FAIL() << "a detached component has no game object to send through"; };
    EXPECT_STREQ("GameObjectTestReceiver", receiver.GetName());
    // Without a game object to hold a name, SetName has no effect and the class name stays.
    receiver.SetName("Renamed");
    EXPECT_STREQ("GameObjectTestReceiver", receiver.GetName());
    MessageData data;
    receiver.SendMessageAny(kGameObjectTestPing, data);
    EXPECT_EQ(0, receiver.GetGameObjectInstanceID());
    ComponentTestScan scan;
    receiver.MarkReachableGameObject(scan);
    // A detached component reports instance ID 0 and marks that ID as reachable.
    EXPECT_EQ((std::vector<int32_t>{0}), scan.marked);

    LogCapture capture;
    receiver.CheckConsistency();
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(ComponentTest, AttachedComponentSharesItsGameObjectsName)
{
    GameObject& go = m_Scene.MakeGameObject("Owner");
    GameObjectTestReceiver& receiver = m_Scene.Add<GameObjectTestReceiver>(go);
    EXPECT_STREQ("Owner", receiver.GetName());
    receiver.SetName("Renamed");
    EXPECT_STREQ("Renamed", go.GetName());

    ComponentTestScan scan;
    receiver.MarkReachableGameObject(scan);
    go.MarkReachableComponents(scan);
    // The game object is marked first from the component, then its components in list order: the
    // transform, then the receiver.
    EXPECT_EQ((std::vector<int32_t>{go.GetInstanceID(), go.GetComponentAtIndex(0)->GetInstanceID(), receiver.GetInstanceID()}), scan.marked);

    // Only the low seven bits survive, 0x1FF becoming 0x7F, and the component reports its game
    // object's flags.
    go.SetHideFlags(0x1FF);
    EXPECT_EQ(0x7Fu, go.GetHideFlags());
    EXPECT_EQ(0x7Fu, receiver.GetHideFlags());
}

TEST_F(ComponentTest, CheckConsistencyRelistsAComponentItsGameObjectForgot)
{
    GameObject& go = m_Scene.MakeGameObject("Forgetful");
    GameObjectTestRecorder& recorder = m_Scene.MakeDetached<GameObjectTestRecorder>();
    recorder.label = "R";
    // The component now points at the game object without being in its list, which is the mismatch
    // CheckConsistency repairs.
    recorder.SetGameObjectInternal(&go);
    GameObjectTestLog().clear();

    LogCapture capture;
    recorder.CheckConsistency();
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("CheckConsistency: GameObject does not reference component GameObjectTestRecorder. Fixing.", entries[0].message);
    EXPECT_EQ(kLogTypeError, entries[0].type);
    EXPECT_EQ(go.GetInstanceID(), entries[0].instanceID);
    // The repair appends the recorder after the transform and wakes it once.
    EXPECT_EQ(1, go.IndexOfComponent(&recorder));
    EXPECT_EQ((std::vector<std::string>{"R:awake0"}), GameObjectTestLog());

    capture.Clear();
    // A second check finds nothing to repair and logs nothing.
    recorder.CheckConsistency();
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(ComponentTest, SetEnabledWithoutAnEnabledStateWarns)
{
    GameObjectTestReceiver& receiver = m_Scene.MakeDetached<GameObjectTestReceiver>();
    EXPECT_FALSE(receiver.HasEnabledState());
    LogCapture capture;
    // The call is ignored, the component stays enabled, and a warning is logged with instance ID
    // 0.
    receiver.SetEnabled(false);
    EXPECT_TRUE(receiver.GetEnabled());
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Component of class 'GameObjectTestReceiver' does not support SetEnabled calls. Do not call SetEnabled on this class.", entries[0].message);
    EXPECT_EQ(kLogTypeWarning, entries[0].type);
    EXPECT_EQ(0, entries[0].instanceID);
}

TEST_F(ComponentTest, RemovalDetachesAndTellsTheRemainingComponents)
{
    GameObject& go = m_Scene.MakeGameObject("Host");
    GameObjectTestReceiver& first = m_Scene.Add<GameObjectTestReceiver>(go);
    GameObjectTestRecorder& removed = m_Scene.AddRecorder(go, "X");
    GameObjectTestReceiver& last = m_Scene.Add<GameObjectTestReceiver>(go);

    // Components both before and after the removed one are told which component left.
    go.RemoveComponentAtIndex(go.IndexOfComponent(&removed));
    EXPECT_EQ(nullptr, removed.GetGameObjectPtr());
    EXPECT_EQ(-1, go.IndexOfComponent(&removed));
    EXPECT_EQ((std::vector<Mirux::Component*>{&removed}), first.removed);
    EXPECT_EQ((std::vector<Mirux::Component*>{&removed}), last.removed);
}

TEST_F(ComponentTest, FreedComponentLeavesTheListAndFreedGameObjectDetachesItsComponents)
{
    GameObject& go = m_Scene.MakeGameObject("Host");
    GameObjectTestReceiver& freed = m_Scene.Add<GameObjectTestReceiver>(go);
    GameObjectTestReceiver& kept = m_Scene.Add<GameObjectTestReceiver>(go);
    // Freeing a component takes it out of the list, moving kept from index 2 to index 1.
    DestroySingleObject(&freed);
    ASSERT_EQ(2, go.GetComponentCount());
    EXPECT_EQ(&kept, go.GetComponentAtIndex(1));

    // Freeing the game object clears kept's pointer, so its name falls back to the class name.
    DestroySingleObject(&go);
    EXPECT_EQ(nullptr, kept.GetGameObjectPtr());
    EXPECT_STREQ("GameObjectTestReceiver", kept.GetName());
}

TEST_F(ComponentTest, GameObjectMaskIsTheOrOfItsComponentsAndChangesAreTold)
{
    GameObject& go = m_Scene.MakeGameObject("Masked");
    GameObjectTestRecorder& a = m_Scene.AddRecorder(go, "A");
    GameObjectTestRecorder& b = m_Scene.AddRecorder(go, "B");
    a.toldMasks.clear();
    b.toldMasks.clear();

    // The mask is the OR of the components' masks: 0x1 | 0x4 = 0x5.
    a.supportedMessages = 0x1;
    b.supportedMessages = 0x4;
    go.UpdateSupportedMessages();
    EXPECT_EQ(0x5u, go.GetSupportedMessages());
    // An unchanged mask is not told again, so each recorder holds one entry after two updates.
    go.UpdateSupportedMessages();
    EXPECT_EQ((std::vector<uint32_t>{0x5}), a.toldMasks);
    EXPECT_EQ((std::vector<uint32_t>{0x5}), b.toldMasks);

    // Being destroyed keeps the mask at 0 and tells no one.
    ASSERT_TRUE(go.MarkBeingDestroyed());
    go.UpdateSupportedMessages();
    EXPECT_EQ(0u, go.GetSupportedMessages());
    EXPECT_EQ(1u, a.toldMasks.size());
}

TEST_F(ComponentTest, AddComponentUncheckedRefusesClassesThatAreNotComponents)
{
    GameObject& go = m_Scene.MakeGameObject("Host");
    LogCapture capture;
    // Both a non-component class and null are refused with a log entry, and the count stays at 1.
    EXPECT_EQ(nullptr, AddComponentUnchecked(go, TypeOf<GameObject>()));
    EXPECT_EQ(nullptr, AddComponentUnchecked(go, nullptr));
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Cannot add a component of class GameObject: it is not a component class.", entries[0].message);
    EXPECT_EQ("Cannot add a component of class null: it is not a component class.", entries[1].message);
    EXPECT_EQ(1, go.GetComponentCount());
}

TEST_F(ComponentTest, SendMessageAnyToSelfReachesOnlyThatComponent)
{
    GameObject& go = m_Scene.MakeGameObject("Host");
    GameObjectTestReceiver& a = m_Scene.Add<GameObjectTestReceiver>(go);
    GameObjectTestReceiver& b = m_Scene.Add<GameObjectTestReceiver>(go);
    a.label = "A";
    b.label = "B";
    GameObjectTestLog().clear();
    MessageData data;
    // ToSelf delivers to b alone, while SendMessageAny from a reaches every component in list
    // order.
    b.SendMessageAnyToSelf(kGameObjectTestPing, data);
    EXPECT_EQ((std::vector<std::string>{"B:ping"}), GameObjectTestLog());
    GameObjectTestLog().clear();
    a.SendMessageAny(kGameObjectTestPing, data);
    EXPECT_EQ((std::vector<std::string>{"A:ping", "B:ping"}), GameObjectTestLog());
}

/*
 * Registers the test component classes and a minimal transform tree behind
 * GameObjectTransformInterface, then exercises game objects through them: activation order and
 * re-entry, persistence, layers and tags, the active lists, type queries and list primitives,
 * transform replacement, the repair after loading, and destruction. A global gtest environment
 * registers the types, initialises the GameObject class and installs the test transforms once per
 * process. Each fixture owns a GameObjectTestScene, whose constructor resolves the message handler
 * on first use and clears the shared event log. Recorder components append "label:event" lines to
 * that log, and TakeLog drains it so each expectation sees only the events since the last drain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

// ---------------------------------------------------------------------------
// Test classes (declared in GameObjectTestSupport.h)

Type GameObjectTestTransform::s_TypeRecord;
// One static type record per test class declared through MIRUX_DECLARE_OBJECT_CLASS; these
// definitions give each class its own record, which RegisterClass below hands to the registry.
Type GameObjectTestRectTransform::s_TypeRecord;
Type GameObjectTestRecorder::s_TypeRecord;
Type GameObjectTestReceiver::s_TypeRecord;
Type GameObjectTestSubReceiver::s_TypeRecord;
Type GameObjectTestScript::s_TypeRecord;
Type MessageTestBase::s_TypeRecord;
Type MessageTestDerived::s_TypeRecord;
Type MessageTestMostDerived::s_TypeRecord;

// Messages of the process's list used by the message tests. Their flags differ so the tests can
// tell apart plain component dispatch, dispatch to scripts, skipping disabled receivers and the
// supported-message bit.
MessageIdentifier kGameObjectTestPing("GameObjectTestPing");
MessageIdentifier kGameObjectTestScriptCall("GameObjectTestScriptCall", MessageIdentifier::kSendToScripts);
MessageIdentifier kGameObjectTestScriptWhileEnabled("GameObjectTestScriptWhileEnabled", MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kGameObjectTestNotForScripts("GameObjectTestNotForScripts");
MessageIdentifier kGameObjectTestScriptMasked("GameObjectTestScriptMasked", MessageIdentifier::kSendToScripts | MessageIdentifier::kHasSupportedMessageBit);

// Each test class registers under its own name and a number distinct from the other test classes,
// with an empty second string and no flags; the environment calls these in base-before-subclass
// order.
void GameObjectTestTransform::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<GameObjectTestTransform>("GameObjectTestTransform", "", 91001, kTypeNoFlags));
}
void GameObjectTestRectTransform::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<GameObjectTestRectTransform>("GameObjectTestRectTransform", "", 91002, kTypeNoFlags));
}
void GameObjectTestRecorder::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<GameObjectTestRecorder>("GameObjectTestRecorder", "", 91003, kTypeNoFlags));
}
void GameObjectTestReceiver::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<GameObjectTestReceiver>("GameObjectTestReceiver", "", 91004, kTypeNoFlags));
}
void GameObjectTestSubReceiver::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<GameObjectTestSubReceiver>("GameObjectTestSubReceiver", "", 91005, kTypeNoFlags));
}
void GameObjectTestScript::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<GameObjectTestScript>("GameObjectTestScript", "", 91006, kTypeNoFlags));
}
void MessageTestBase::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<MessageTestBase>("MessageTestBase", "", 91007, kTypeNoFlags));
}
void MessageTestDerived::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<MessageTestDerived>("MessageTestDerived", "", 91008, kTypeNoFlags));
}
void MessageTestMostDerived::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<MessageTestMostDerived>("MessageTestMostDerived", "", 91009, kTypeNoFlags));
}

// Unlinks both ways so neither side keeps a pointer to a freed transform: the parent drops this
// transform from its children, and each child becomes a root.
GameObjectTestTransform::~GameObjectTestTransform()
{
    if (parent != nullptr)
        parent->RemoveChild(this);
    for (GameObjectTestTransform* child : children)
        child->parent = nullptr;
}

// Erase-remove drops every occurrence; removing a child that is not listed does nothing. The
// child's own parent link is left to the caller.
void GameObjectTestTransform::RemoveChild(GameObjectTestTransform* child)
{
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

// The old parent is left first, so re-parenting under the same parent moves the transform to the
// end of the list instead of listing it twice.
void GameObjectTestTransform::SetParent(GameObjectTestTransform* newParent)
{
    if (parent != nullptr)
        parent->RemoveChild(this);
    parent = newParent;
    if (newParent != nullptr)
        newParent->children.push_back(this);
    // Reevaluation comes last, once both links agree, because the game object reads the hierarchy
    // back through the transform interface; a transform not yet on a game object skips it.
    if (GetGameObjectPtr() != nullptr)
        GetGameObject().ReevaluateActivation();
}

// The test side of GameObjectTransformInterface. Every argument is cast to
// GameObjectTestTransform, which the interface's contract allows because both test transform types
// derive from it.
const Type* GameObjectTestTransforms::GetTransformType() const
{
    return TypeOf<GameObjectTestTransform>();
}

// The rectangle type is a subclass of the plain one, so a query for the transform type also finds
// a rectangle transform, as the type-query test checks.
const Type* GameObjectTestTransforms::GetRectTransformType() const
{
    return TypeOf<GameObjectTestRectTransform>();
}

Mirux::Component* GameObjectTestTransforms::GetParent(const Mirux::Component& transform) const
{
    return static_cast<const GameObjectTestTransform&>(transform).parent;
}

int GameObjectTestTransforms::GetChildCount(const Mirux::Component& transform) const
{
    return int(static_cast<const GameObjectTestTransform&>(transform).children.size());
}

Mirux::Component* GameObjectTestTransforms::GetChild(const Mirux::Component& transform, int index) const
{
    const std::vector<GameObjectTestTransform*>& children = static_cast<const GameObjectTestTransform&>(transform).children;
    // Out-of-range indices give null instead of reading past the vector, e.g. index 2 or -1 of a
    // two-child list.
    return index >= 0 && size_t(index) < children.size() ? children[index] : nullptr;
}

int32_t GameObjectTestTransforms::GetSceneHandle(const Mirux::Component& transform) const
{
    // Only roots carry a scene; a nested transform reports its root's. A root that was never given
    // one answers -1, the "no scene" value.
    const GameObjectTestTransform* root = &static_cast<const GameObjectTestTransform&>(transform);
    while (root->parent != nullptr)
        root = root->parent;
    return root->scene;
}

void GameObjectTestTransforms::ReplaceTransformHierarchy(Mirux::Component& oldComponent, Mirux::Component& newComponent)
{
    GameObjectTestTransform& oldTransform = static_cast<GameObjectTestTransform&>(oldComponent);
    GameObjectTestTransform& newTransform = static_cast<GameObjectTestTransform&>(newComponent);
    // The parent's child slot is rewritten in place rather than removed and appended, so the
    // sibling order around the replaced transform is kept.
    if (oldTransform.parent != nullptr)
        std::replace(oldTransform.parent->children.begin(), oldTransform.parent->children.end(), &oldTransform, &newTransform);
    newTransform.parent = oldTransform.parent;
    oldTransform.parent = nullptr;
    // Children are handed over by swapping vectors and re-pointing each child; the old transform
    // ends parentless with scene -1, keeping no hierarchy, and game-object links are left to
    // ReplaceTransform.
    std::swap(newTransform.children, oldTransform.children);
    for (GameObjectTestTransform* child : newTransform.children)
        child->parent = &newTransform;
    newTransform.scene = oldTransform.scene;
    oldTransform.scene = -1;
    newTransform.localValues = oldTransform.localValues;
}

void GameObjectTestTransforms::MoveTransformHierarchy(Mirux::Component& fromComponent, Mirux::Component& intoComponent, bool copyLocalValues)
{
    GameObjectTestTransform& from = static_cast<GameObjectTestTransform&>(fromComponent);
    GameObjectTestTransform& into = static_cast<GameObjectTestTransform&>(intoComponent);
    // Case by case: if `into` already has a parent, `from` only leaves its own; otherwise `into`
    // takes `from`'s slot among the parent's children. Children are appended after any `into`
    // already has, and `into` keeps its own scene unless it had none. Example from the merge test:
    // plain under P with child C, rect detached; rect takes plain's slot under P, adopts C and,
    // when copying, gets localValues 3.
    if (into.parent != nullptr)
    {
        if (from.parent != nullptr)
            from.parent->RemoveChild(&from);
    }
    else if (from.parent != nullptr)
    {
        std::replace(from.parent->children.begin(), from.parent->children.end(), &from, &into);
        into.parent = from.parent;
    }
    from.parent = nullptr;
    for (GameObjectTestTransform* child : from.children)
    {
        child->parent = &into;
        into.children.push_back(child);
    }
    from.children.clear();
    if (into.scene == -1)
        into.scene = from.scene;
    from.scene = -1;
    if (copyLocalValues)
        into.localValues = from.localValues;
}

// Only the upward link is cut and the children stay listed; the destruction test checks that the
// surviving parent ends with no children.
void GameObjectTestTransforms::DetachForDestroy(Mirux::Component& component)
{
    GameObjectTestTransform& transform = static_cast<GameObjectTestTransform&>(component);
    if (transform.parent != nullptr)
        transform.parent->RemoveChild(&transform);
    transform.parent = nullptr;
}

std::vector<std::string>& GameObjectTestLog()
{
    // A function-local static, so the log exists on first use whatever the order of static
    // initialisation; recorders, the ping handler and every scene share it.
    static std::vector<std::string> log;
    return log;
}

void GameObjectTestRecorder::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The mode is logged as a number, e.g. "P1:awake8" for an awake after activation, and the hook
    // runs afterward, so a hook already sees its own entry in the log.
    GameObjectTestLog().push_back(label + ":awake" + std::to_string(int(mode)));
    if (onAwake)
        onAwake(*this);
}

void GameObjectTestRecorder::Deactivate(DeactivateOperation operation)
{
    // The operation is logged as its integer: 0 comes from a plain Deactivate(), the other values
    // from the destruction paths the tests exercise.
    GameObjectTestLog().push_back(label + ":deactivate" + std::to_string(int(operation)));
    if (onDeactivate)
        onDeactivate(*this);
}

void GameObjectTestRecorder::WillDestroyComponent()
{
    // Logged before the hook, so a hook that requests another destruction appears after this
    // entry.
    GameObjectTestLog().push_back(label + ":willDestroy");
    if (onWillDestroy)
        onWillDestroy(*this);
}

namespace
{
// The single transform implementation the environment installs; it holds no state, all hierarchy
// data lives on the test transforms themselves.
GameObjectTestTransforms s_GameObjectTestTransforms;

void GameObjectTestPingHandler(Mirux::Component& receiver, int32_t, MessageData&)
{
    // The cast holds because this callback is registered only for GameObjectTestReceiver, so the
    // receiver is one or a subclass.
    GameObjectTestReceiver& self = static_cast<GameObjectTestReceiver&>(receiver);
    GameObjectTestLog().push_back(self.label + ":ping");
    if (self.onPing)
        self.onPing(self);
}

void GameObjectTestLayersHandler(Mirux::Component& receiver, int32_t, MessageData&)
{
    static_cast<GameObjectTestReceiver&>(receiver).layersChanged++;
}

// Registered with Mirux::Component as its data type, so the message data carries the removed
// component's pointer; each remaining receiver appends it.
void GameObjectTestRemovedHandler(Mirux::Component& receiver, int32_t, MessageData& data)
{
    static_cast<GameObjectTestReceiver&>(receiver).removed.push_back(data.GetData<Mirux::Component*>());
}

class GameObjectTestEnvironment : public ::testing::Environment
{
public:
    // Types are registered before InitializeAllTypes, bases before subclasses;
    // GameObject::InitializeClass follows and creates the active lists, and the transform
    // interface is installed last, before any test makes an object.
    void SetUp() override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        EditorExtension::RegisterClass(registry);
        Mirux::Component::RegisterClass(registry);
        GameObject::RegisterClass(registry);
        GameObjectTestTransform::RegisterClass(registry);
        GameObjectTestRectTransform::RegisterClass(registry);
        GameObjectTestRecorder::RegisterClass(registry);
        GameObjectTestReceiver::RegisterClass(registry);
        GameObjectTestSubReceiver::RegisterClass(registry);
        GameObjectTestScript::RegisterClass(registry);
        MessageTestBase::RegisterClass(registry);
        MessageTestDerived::RegisterClass(registry);
        MessageTestMostDerived::RegisterClass(registry);
        registry.InitializeAllTypes();
        GameObject::InitializeClass();
        SetGameObjectTransformInterface(&s_GameObjectTestTransforms);
    }

    void TearDown() override
    {
        // The reverse of SetUp: the interface goes first, then the class clean-up frees the active
        // lists.
        SetGameObjectTransformInterface(nullptr);
        GameObject::CleanupClass();
    }
};

::testing::Environment* const s_GameObjectTestEnvironment = ::testing::AddGlobalTestEnvironment(new GameObjectTestEnvironment);
}

void GameObjectTestEnsureMessages()
{
    // The flag is set before the work, so a call made while resolving returns at once and the
    // handler is initialised only once per process.
    static bool resolved = false;
    if (resolved)
        return;
    resolved = true;
    MessageHandler& handler = MessageHandler::Get();
    // The handler is built over the whole registry with Object as root, the receivers' callbacks
    // and the script receiver class are added, and ResolveCallbacks comes last so it sees every
    // registration.
    handler.Initialize(TypeRegistry::Get(), TypeOf<Object>());
    handler.RegisterMessageCallback(TypeOf<GameObjectTestReceiver>(), kGameObjectTestPing, &GameObjectTestPingHandler, nullptr);
    handler.RegisterMessageCallback(TypeOf<GameObjectTestReceiver>(), kOnLayersChanged, &GameObjectTestLayersHandler, nullptr);
    handler.RegisterMessageCallback(TypeOf<GameObjectTestReceiver>(), kOnDidRemoveComponent, &GameObjectTestRemovedHandler, TypeOf<Mirux::Component>());
    RegisterScriptMessageReceiver<GameObjectTestScript>();
    handler.ResolveCallbacks();
}

GameObjectTestScene::GameObjectTestScene()
{
    // Messages are made ready before any object exists, and the log is cleared so each test starts
    // empty even if an earlier scene left entries.
    GameObjectTestEnsureMessages();
    GameObjectTestLog().clear();
}

GameObjectTestScene::~GameObjectTestScene()
{
    // Walks backwards, so components added later are destroyed before the game objects they sit
    // on. IDs rather than pointers are stored, so an object that a test or an earlier destruction
    // already freed looks up as null and is skipped.
    for (size_t i = m_Objects.size(); i-- > 0;)
    {
        if (Object* object = Object::IDToPointer(m_Objects[i]))
            DestroySingleObject(object);
    }
}

Object* GameObjectTestScene::Track(Object* object)
{
    // Stores the ID for the lookup in the destructor and returns its argument so calls can be
    // chained.
    m_Objects.push_back(object->GetInstanceID());
    return object;
}

GameObject& GameObjectTestScene::MakeBareGameObject(const char* name)
{
    GameObject* gameObject = static_cast<GameObject*>(Track(NewObject<GameObject>()));
    // Reset gives the defaults the first test checks: inactive, untagged, layer 0, no components,
    // not activating.
    gameObject->Reset();
    gameObject->SetName(name);
    return *gameObject;
}

GameObject& GameObjectTestScene::MakeGameObject(const char* name)
{
    GameObject& gameObject = MakeBareGameObject(name);
    // The transform is the first component added, so it lands at index 0 where game objects expect
    // it; the object stays inactive.
    Add<GameObjectTestTransform>(gameObject);
    return gameObject;
}

Mirux::Component* GameObjectTestScene::AddComponentToTestObject(GameObject& gameObject, const Type* type)
{
    // AddComponentUnchecked attaches and awakes the component inside this call, as the awake-mode
    // test shows; every added component is tracked so the scene frees it.
    Mirux::Component* component = AddComponentUnchecked(gameObject, type);
    Track(component);
    return component;
}

GameObjectTestRecorder& GameObjectTestScene::AddRecorder(GameObject& gameObject, const char* label)
{
    GameObjectTestRecorder& recorder = Add<GameObjectTestRecorder>(gameObject);
    recorder.label = label;
    return recorder;
}

GameObjectTestTransform& GameObjectTestScene::TransformOf(GameObject& gameObject)
{
    // Found by type, so a rectangle transform matches too; dereferenced without a check, so the
    // object must have a transform.
    return *gameObject.QueryComponent<GameObjectTestTransform>();
}

void GameObjectTestScene::Parent(GameObject& child, GameObject& parent)
{
    TransformOf(child).SetParent(&TransformOf(parent));
}

// ---------------------------------------------------------------------------
// Game object tests

namespace
{
std::vector<std::string> GameObjectLogMessages(const LogCapture& capture)
{
    // Keeps only the texts, so a test compares the whole sequence of logged errors in one
    // equality.
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : capture.Entries())
        messages.push_back(entry.message);
    return messages;
}

class GameObjectTest : public ::testing::Test
{
protected:
    std::vector<std::string> TakeLog()
    {
        // Copies and clears, so each comparison covers only the events since the previous call;
        // tests call it after setup to drop the setup's awakes.
        std::vector<std::string> log = GameObjectTestLog();
        GameObjectTestLog().clear();
        return log;
    }

    // Constructed before each test body, so messages are resolved and the log is empty, and
    // destroyed after it, freeing whatever the test left alive.
    GameObjectTestScene m_Scene;
};
}

TEST_F(GameObjectTest, NewObjectIsInactiveUntaggedLayerZeroWithNoComponents)
{
    GameObject& go = m_Scene.MakeBareGameObject("Fresh");
    EXPECT_FALSE(go.IsActive());
    EXPECT_FALSE(go.IsSelfActive());
    EXPECT_EQ(0u, go.GetLayer());
    EXPECT_EQ(0, go.GetTag());
    EXPECT_EQ(0, go.GetComponentCount());
    EXPECT_EQ(GameObject::kNotActivating, go.GetActivationState());
    EXPECT_STREQ("Fresh", go.GetName());
    // A bare object has no transform to ask, so GetScene answers -1.
    EXPECT_EQ(-1, go.GetScene());
}

TEST_F(GameObjectTest, ActivationVisitsChildrenBeforeOwnComponentsAndAwakesAfterTheWalk)
{
    GameObject& parent = m_Scene.MakeGameObject("Parent");
    GameObject& child = m_Scene.MakeGameObject("Child");
    GameObject& grandchild = m_Scene.MakeGameObject("Grandchild");
    GameObjectTestScene::Parent(child, parent);
    GameObjectTestScene::Parent(grandchild, child);
    m_Scene.AddRecorder(parent, "P1");
    m_Scene.AddRecorder(parent, "P2");
    GameObjectTestRecorder& childRecorder = m_Scene.AddRecorder(child, "C");
    m_Scene.AddRecorder(grandchild, "G");
    // Child and grandchild are activated while the parent is inactive: their own flags are set but
    // they stay out of the hierarchy, so parent.Activate brings the whole subtree up at once.
    child.Activate();
    grandchild.Activate();
    TakeLog();

    // Every object of the subtree is already active and idle when the first awake runs.
    std::vector<bool> seenAtAwake;
    childRecorder.onAwake = [&](GameObjectTestRecorder&) {
        for (GameObject* go : {&parent, &child, &grandchild})
            seenAtAwake.push_back(go->IsActive() && go->GetActivationState() == GameObject::kNotActivating);
    };
    parent.Activate();
    // The walk goes into children before the object's own components, and the queued awakes run
    // afterward in that order: G, then C, then P1 and P2 in list order.
    EXPECT_EQ((std::vector<std::string>{"G:awake8", "C:awake8", "P1:awake8", "P2:awake8"}), TakeLog());
    EXPECT_EQ((std::vector<bool>{true, true, true}), seenAtAwake);

    parent.Deactivate();
    // Deactivation keeps the child-first order; the grandchild's own flag survives and only its
    // hierarchy state drops.
    EXPECT_EQ((std::vector<std::string>{"G:deactivate0", "C:deactivate0", "P1:deactivate0", "P2:deactivate0"}), TakeLog());
    EXPECT_FALSE(grandchild.IsActive());
    EXPECT_TRUE(grandchild.IsSelfActive());
}

TEST_F(GameObjectTest, ChildOfInactiveParentStaysInactiveUntilTheParentIsActivated)
{
    GameObject& parent = m_Scene.MakeGameObject("Parent");
    GameObject& child = m_Scene.MakeGameObject("Child");
    GameObjectTestScene::Parent(child, parent);
    m_Scene.AddRecorder(parent, "P");
    m_Scene.AddRecorder(child, "C");
    TakeLog();

    // The own flag is set, but the inactive parent keeps the child out of the hierarchy, so no
    // component awakes and the log stays empty.
    child.SetActive(true);
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_FALSE(child.IsActive());
    EXPECT_FALSE(child.IsSelfAndAncestorsActive());
    EXPECT_TRUE(TakeLog().empty());

    // The parent's activation reaches the child through the walk, so the child's recorder awakes
    // before the parent's.
    parent.SetActive(true);
    EXPECT_TRUE(child.IsActive());
    EXPECT_TRUE(child.IsSelfAndAncestorsActive());
    EXPECT_EQ((std::vector<std::string>{"C:awake8", "P:awake8"}), TakeLog());

    // Already inactive through the parent: only the own flag changes.
    parent.SetActive(false);
    TakeLog();
    child.SetActive(false);
    EXPECT_FALSE(child.IsSelfActive());
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GameObjectTest, ParentChangeReevaluatesActivation)
{
    GameObject& parent = m_Scene.MakeGameObject("Parent");
    GameObject& child = m_Scene.MakeGameObject("Child");
    m_Scene.AddRecorder(child, "C");
    child.Activate();
    TakeLog();

    // Parenting the active child under an inactive parent makes SetParent call
    // ReevaluateActivation, which deactivates it; making it a root again reactivates it with an
    // awake.
    GameObjectTestScene::Parent(child, parent);
    EXPECT_FALSE(child.IsActive());
    EXPECT_EQ((std::vector<std::string>{"C:deactivate0"}), TakeLog());

    GameObjectTestScene::TransformOf(child).SetParent(nullptr);
    EXPECT_TRUE(child.IsActive());
    EXPECT_EQ((std::vector<std::string>{"C:awake8"}), TakeLog());
}

TEST_F(GameObjectTest, ReentrantActivationIsRefusedAndLeavesTheWalkIntact)
{
    GameObject& parent = m_Scene.MakeGameObject("Parent");
    GameObject& child = m_Scene.MakeGameObject("Child");
    GameObjectTestScene::Parent(child, parent);
    GameObjectTestRecorder& childRecorder = m_Scene.AddRecorder(child, "C");
    m_Scene.AddRecorder(parent, "P");
    child.Activate();
    parent.Activate();
    TakeLog();

    // The child's disable sets its own object and its parent active again.
    childRecorder.onDeactivate = [&](GameObjectTestRecorder&) {
        child.SetActive(true);
        parent.SetActive(true);
        parent.SetActive(false);
    };
    // Captures only the refusals made during this deactivation: two, child then parent in call
    // order, each logged as an error against its own object.
    LogCapture capture;
    parent.SetActive(false);
    childRecorder.onDeactivate = nullptr;

    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(2u, entries.size());
    for (const LogCapture::Entry& entry : entries)
    {
        EXPECT_EQ("GameObject is already being activated or deactivated.", entry.message);
        EXPECT_EQ(kLogTypeError, entry.type);
    }
    EXPECT_EQ(child.GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ(parent.GetInstanceID(), entries[1].instanceID);
    EXPECT_EQ((std::vector<std::string>{"C:deactivate0", "P:deactivate0"}), TakeLog());
    // Only the own flags changed: the child stays self-active but inactive in the hierarchy, and
    // both objects end idle.
    EXPECT_FALSE(parent.IsActive());
    EXPECT_FALSE(child.IsActive());
    EXPECT_TRUE(child.IsSelfActive());
    // Setting it inactive in there was harmless and stuck.
    EXPECT_FALSE(parent.IsSelfActive());
    EXPECT_EQ(GameObject::kNotActivating, parent.GetActivationState());
    EXPECT_EQ(GameObject::kNotActivating, child.GetActivationState());
}

TEST_F(GameObjectTest, ComponentAwokenByActivationMayDeactivateItsObject)
{
    GameObject& go = m_Scene.MakeGameObject("Blinker");
    GameObjectTestRecorder& recorder = m_Scene.AddRecorder(go, "B");
    // The awake runs after the walk has ended and the state is back to idle, so the hook's
    // SetActive(false) is a fresh deactivation: no error, and the recorder deactivates right after
    // awaking.
    recorder.onAwake = [&](GameObjectTestRecorder& self) {
        if (self.GetGameObject().IsActive())
            self.GetGameObject().SetActive(false);
    };
    TakeLog();
    LogCapture capture;
    go.Activate();
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_FALSE(go.IsActive());
    EXPECT_EQ((std::vector<std::string>{"B:awake8", "B:deactivate0"}), TakeLog());
}

TEST_F(GameObjectTest, PersistentObjectIsNeverActive)
{
    GameObject& go = m_Scene.MakeGameObject("Prefab");
    // IsActive answers false for a persistent object whatever its own flag; persistence is cleared
    // again before the scene destroys the object.
    go.SetIsPersistent(true);
    go.SetActive(true);
    EXPECT_TRUE(go.IsSelfActive());
    EXPECT_FALSE(go.IsActive());
    go.SetIsPersistent(false);
}

TEST_F(GameObjectTest, LayerOutsideTheRangeIsRefused)
{
    GameObject& go = m_Scene.MakeGameObject("Layered");
    GameObjectTestReceiver& receiver = m_Scene.Add<GameObjectTestReceiver>(go);
    // 31 is the highest accepted layer and sends OnLayersChanged once to the receiver.
    go.SetLayer(31);
    EXPECT_EQ(31u, go.GetLayer());
    EXPECT_EQ(1, receiver.layersChanged);

    LogCapture capture;
    // 32 is refused: the layer stays 31, no message is sent, and the error carries instance ID 0
    // rather than the object's.
    go.SetLayer(32);
    EXPECT_EQ(31u, go.GetLayer());
    EXPECT_EQ(1, receiver.layersChanged);
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("A game object can only be in one layer. The layer needs to be in the range [0...31]", entries[0].message);
    EXPECT_EQ(0, entries[0].instanceID);

    // A tag change sends the same message, raising the count to 2.
    go.SetTag(3);
    EXPECT_EQ(2, receiver.layersChanged);
}

TEST_F(GameObjectTest, ActiveObjectsSitInTheListOfTheirTag)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    ASSERT_NE(nullptr, lists);
    // Walks the circular list from its first node to the head node; nothing activates during the
    // walk, so the list cannot change under it.
    auto listed = [](const GameObjectList& list, const GameObject& go) {
        for (const GameObjectListNode* node = list.First(); node != list.End(); node = node->next)
        {
            if (node->owner == &go)
                return true;
        }
        return false;
    };
    GameObject& go = m_Scene.MakeGameObject("Listed");
    // Membership follows hierarchy state and tag: no list while inactive, the untagged list once
    // active, the tagged list after a nonzero tag, unlinked by deactivation and again by
    // destruction; the final empty check holds because this is the only tagged active object.
    EXPECT_FALSE(listed(lists->untagged, go));
    go.Activate();
    EXPECT_TRUE(listed(lists->untagged, go));
    go.SetTag(5);
    EXPECT_TRUE(listed(lists->tagged, go));
    EXPECT_FALSE(listed(lists->untagged, go));
    go.Deactivate();
    EXPECT_FALSE(listed(lists->tagged, go));
    go.Activate();
    EXPECT_TRUE(listed(lists->tagged, go));
    // A destroyed object leaves its list.
    DestroySingleObject(&go);
    EXPECT_TRUE(lists->tagged.IsEmpty());
}

TEST_F(GameObjectTest, TypeQueriesUseTheTypeIndexRange)
{
    GameObject& go = m_Scene.MakeBareGameObject("Queried");
    GameObjectTestRectTransform& rect = m_Scene.Add<GameObjectTestRectTransform>(go);
    GameObjectTestReceiver& receiver = m_Scene.Add<GameObjectTestReceiver>(go);
    GameObjectTestSubReceiver& sub = m_Scene.Add<GameObjectTestSubReceiver>(go);

    // The rectangle transform is a subclass of the plain one: QueryComponentByType matches it for
    // the plain type, FindComponentExact does not.
    EXPECT_EQ(&rect, go.QueryComponentByType(TypeOf<GameObjectTestTransform>()));
    EXPECT_EQ(nullptr, go.FindComponentExact(TypeOf<GameObjectTestTransform>()));
    // The query stops at the first match, the receiver at index 1, though the subclass at index 2
    // matches too.
    EXPECT_EQ(&receiver, go.QueryComponent<GameObjectTestReceiver>());
    EXPECT_EQ(&sub, go.FindComponentExact(TypeOf<GameObjectTestSubReceiver>()));
    EXPECT_EQ(nullptr, go.QueryComponent<GameObjectTestRecorder>());
    EXPECT_EQ(2, go.IndexOfComponent(&sub));
    // A null component gives -1 and indices outside 0..2 give null.
    EXPECT_EQ(-1, go.IndexOfComponent(nullptr));
    EXPECT_EQ(&sub, go.GetComponentAtIndex(2));
    EXPECT_EQ(nullptr, go.GetComponentAtIndex(3));
    EXPECT_EQ(nullptr, go.GetComponentAtIndex(-1));
}

TEST_F(GameObjectTest, ListPrimitivesRefuseComponentsListedHereOrElsewhere)
{
    GameObject& a = m_Scene.MakeGameObject("A");
    GameObject& b = m_Scene.MakeGameObject("B");
    GameObjectTestReceiver& receiver = m_Scene.Add<GameObjectTestReceiver>(a);

    LogCapture capture;
    // The duplicate on the same object and each attempt from another object are refused with their
    // own message; both lists and the receiver's back link are left as they were.
    EXPECT_FALSE(a.AppendComponent(receiver));
    EXPECT_FALSE(b.AppendComponent(receiver));
    EXPECT_FALSE(b.InsertComponentFirst(receiver));
    EXPECT_FALSE(b.AppendComponentPair(receiver));
    EXPECT_EQ((std::vector<std::string>{
                  "Cannot add the GameObjectTestReceiver component: the game object already has it.",
                  "Cannot add the GameObjectTestReceiver component: it belongs to another game object.",
                  "Cannot add the GameObjectTestReceiver component: it belongs to another game object.",
                  "Cannot add the GameObjectTestReceiver component: it belongs to another game object."}),
        GameObjectLogMessages(capture));
    EXPECT_EQ(2, a.GetComponentCount());
    EXPECT_EQ(1, b.GetComponentCount());
    EXPECT_EQ(&a, receiver.GetGameObjectPtr());

    capture.Clear();
    // An index past the end is refused and the message names the count: 7 against 2 components.
    a.RemoveComponentAtIndex(7);
    EXPECT_EQ((std::vector<std::string>{"Cannot remove component 7: the game object has 2 components."}), GameObjectLogMessages(capture));
}

TEST_F(GameObjectTest, AttachingAwakesWithTheActivationModeAndCopiesHideFlags)
{
    GameObject& go = m_Scene.MakeGameObject("Host");
    go.SetHideFlags(5);
    TakeLog();
    GameObjectTestRecorder& inactive = m_Scene.AddRecorder(go, "I");
    // Hide flags set on the object are copied to a component attached later, even while the object
    // is inactive.
    EXPECT_EQ(5u, inactive.GetHideFlags());
    go.Activate();
    TakeLog();
    // The entries show "?" because both awakes run inside Add, before AddRecorder assigns the
    // label.
    m_Scene.AddRecorder(go, "A");
    // Append awakes with 8 (active) or 0, then creation from code awakes with 4.
    EXPECT_EQ((std::vector<std::string>{"?:awake8", "?:awake4"}), TakeLog());
    (void)inactive;
}

TEST_F(GameObjectTest, ReplaceTransformTakesTheOldOnesPlace)
{
    GameObject& parent = m_Scene.MakeGameObject("Parent");
    GameObject& go = m_Scene.MakeGameObject("Replaced");
    GameObject& child = m_Scene.MakeGameObject("Child");
    GameObjectTestScene::Parent(go, parent);
    GameObjectTestScene::Parent(child, go);
    m_Scene.Add<GameObjectTestReceiver>(go);
    // The old transform sits between parent and child with localValues 7 so the replacement's
    // links and values can be checked on both sides.
    GameObjectTestTransform& old = GameObjectTestScene::TransformOf(go);
    old.localValues = 7.0f;
    const int32_t oldID = old.GetInstanceID();

    GameObjectTestRectTransform& rect = m_Scene.MakeDetached<GameObjectTestRectTransform>();
    ASSERT_TRUE(go.ReplaceTransform(rect));
    // The old transform is freed and its ID no longer resolves; the list keeps two entries with
    // the rect at index 0 and linked to this object.
    EXPECT_EQ(nullptr, Object::IDToPointer(oldID));
    EXPECT_EQ(&rect, go.GetComponentAtIndex(0));
    EXPECT_EQ(2, go.GetComponentCount());
    EXPECT_EQ(&go, rect.GetGameObjectPtr());
    EXPECT_EQ(&GameObjectTestScene::TransformOf(parent), rect.parent);
    EXPECT_EQ((std::vector<GameObjectTestTransform*>{&rect}), GameObjectTestScene::TransformOf(parent).children);
    EXPECT_EQ((std::vector<GameObjectTestTransform*>{&GameObjectTestScene::TransformOf(child)}), rect.children);
    EXPECT_EQ(&rect, GameObjectTestScene::TransformOf(child).parent);
    EXPECT_EQ(7.0f, rect.localValues);

    LogCapture capture;
    // Two refusals, each logged: a component that is not a transform, and the rect that is already
    // this object's transform.
    GameObjectTestReceiver& notTransform = m_Scene.MakeDetached<GameObjectTestReceiver>();
    EXPECT_FALSE(go.ReplaceTransform(notTransform));
    EXPECT_FALSE(go.ReplaceTransform(rect));
    EXPECT_EQ(2u, capture.Entries().size());
}

// ---------------------------------------------------------------------------
// Consistency check after loading

namespace
{
class GameObjectConsistencyTest : public GameObjectTest
{
protected:
    // A loaded list: pairs as the reader fills them, links as the components read them.
    void List(GameObject& go, std::initializer_list<Mirux::Component*> components)
    {
        // Builds a list as a loader leaves it: every type index 0 and every listed component's
        // back link set to this object, duplicates included; tests then break single links to
        // mimic failed reads.
        GameObject::Container& list = go.GetComponentContainerInternal();
        list.clear();
        for (Mirux::Component* component : components)
        {
            ComponentPair pair;
            pair.typeIndex = 0;
            pair.component = component;
            list.push_back(pair);
            if (component != nullptr)
                component->SetGameObjectInternal(&go);
        }
    }
};
}

TEST_F(GameObjectConsistencyTest, RepairsInTheDocumentedOrderWithTheExactMessages)
{
    GameObject& go = m_Scene.MakeBareGameObject("Loaded");
    GameObject& other = m_Scene.MakeBareGameObject("Other");
    GameObjectTestReceiver& twice = m_Scene.MakeDetached<GameObjectTestReceiver>();
    GameObjectTestRecorder& unlinked = m_Scene.MakeDetached<GameObjectTestRecorder>();
    GameObjectTestReceiver& foreign = m_Scene.MakeDetached<GameObjectTestReceiver>();
    GameObjectTestTransform& transform = m_Scene.MakeDetached<GameObjectTestTransform>();
    // Four defects in one list: a duplicate, a null entry, a component whose back link was cleared
    // and one whose link names another object; the transform is listed last.
    List(go, {&twice, nullptr, &unlinked, &twice, &foreign, &transform});
    unlinked.SetGameObjectInternal(nullptr);
    foreign.SetGameObjectInternal(&other);

    LogCapture capture;
    go.CheckConsistency();
    // The duplicate's first entry still has type index 0 and the message reads Object; the next
    // test gives it a real index. The order shows duplicates, then nulls, then the cleared link,
    // then the foreign component.
    EXPECT_EQ((std::vector<std::string>{
                  "Object GameObject (named 'Loaded') has multiple entries of the same Object component. Removing it!",
                  "Component could not be loaded when loading game object. Cleaning up!",
                  "Component (GameObjectTestRecorder) has a broken GameObject reference. Fixing!",
                  "Failed to load component (GameObjectTestReceiver)! Removing it!"}),
        GameObjectLogMessages(capture));
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        EXPECT_EQ(kLogTypeError, entry.type);
        EXPECT_EQ(go.GetInstanceID(), entry.instanceID);
    }

    // The transform moves to index 0, the duplicate's first entry and the re-linked component
    // stay, and every surviving pair now holds its real type index.
    ASSERT_EQ(3, go.GetComponentCount());
    EXPECT_EQ(&transform, go.GetComponentAtIndex(0));
    EXPECT_EQ(&twice, go.GetComponentAtIndex(1));
    EXPECT_EQ(&unlinked, go.GetComponentAtIndex(2));
    EXPECT_EQ(&go, unlinked.GetGameObjectPtr());
    // The dropped component keeps its link to the other object and its hide flags change to the
    // value checked here.
    EXPECT_EQ(61u, foreign.GetHideFlags());
    EXPECT_EQ(&other, foreign.GetGameObjectPtr());
    for (const ComponentPair& pair : go.GetComponentContainer())
        EXPECT_EQ(int32_t(pair.component->GetRuntimeTypeIndex()), pair.typeIndex);
}

TEST_F(GameObjectConsistencyTest, DuplicateMessageNamesTheClassOfTheFirstEntry)
{
    GameObject& go = m_Scene.MakeGameObject("Twice");
    GameObjectTestReceiver& receiver = m_Scene.Add<GameObjectTestReceiver>(go);
    GameObjectTestTransform& transform = GameObjectTestScene::TransformOf(go);
    List(go, {&transform, &receiver, &receiver, &receiver});
    // Only the first entry carries a real type index; both messages name its class, so the name
    // comes from the first entry, and one message is logged per removed duplicate.
    go.GetComponentContainerInternal()[1] = ComponentPair::FromComponent(&receiver);

    LogCapture capture;
    go.CheckConsistency();
    EXPECT_EQ((std::vector<std::string>(2, "Object GameObject (named 'Twice') has multiple entries of the same GameObjectTestReceiver component. Removing it!")),
        GameObjectLogMessages(capture));
    EXPECT_EQ(2, go.GetComponentCount());
}

TEST_F(GameObjectConsistencyTest, TransformIsMovedFirstOrAddedWhenMissing)
{
    GameObject& second = m_Scene.MakeBareGameObject("Second");
    GameObjectTestReceiver& receiver = m_Scene.MakeDetached<GameObjectTestReceiver>();
    GameObjectTestTransform& transform = m_Scene.MakeDetached<GameObjectTestTransform>();
    List(second, {&receiver, &transform});
    {
        LogCapture capture;
        // A transform listed second is moved to the front without any error.
        second.CheckConsistency();
        EXPECT_TRUE(capture.Entries().empty());
    }
    EXPECT_EQ(&transform, second.GetComponentAtIndex(0));
    EXPECT_EQ(&receiver, second.GetComponentAtIndex(1));

    GameObject& missing = m_Scene.MakeBareGameObject("Missing");
    GameObjectTestReceiver& alone = m_Scene.MakeDetached<GameObjectTestReceiver>();
    List(missing, {&alone});
    LogCapture capture;
    // A list without a transform gets a new one of the interface's transform type at index 0,
    // linked to the object and logged once.
    missing.CheckConsistency();
    EXPECT_EQ((std::vector<std::string>{"Transform component could not be found on game object. Adding one!"}), GameObjectLogMessages(capture));
    ASSERT_EQ(2, missing.GetComponentCount());
    EXPECT_EQ(TypeOf<GameObjectTestTransform>(), missing.GetComponentAtIndex(0)->GetType());
    EXPECT_EQ(&missing, missing.GetComponentAtIndex(0)->GetGameObjectPtr());
    // The added transform is an ordinary object of the scene's to clean up.
    m_Scene.Track(missing.GetComponentAtIndex(0));
}

TEST_F(GameObjectConsistencyTest, PlainAndRectangleTransformsMergeIntoTheRectangleOne)
{
    // Runs once per listing order; whichever comes first, the rectangle transform survives at
    // index 0 and the plain one is freed.
    for (bool rectFirst : {false, true})
    {
        SCOPED_TRACE(rectFirst ? "rectangle transform listed first" : "plain transform listed first");
        // A scene per round, destroyed at the end of the iteration, so one round's objects are
        // freed before the next; the fixture's scene is untouched.
        GameObjectTestScene scene;
        GameObject& parent = scene.MakeGameObject("Parent");
        GameObject& child = scene.MakeGameObject("Child");
        GameObject& go = scene.MakeBareGameObject("Merged");
        GameObjectTestTransform& plain = scene.MakeDetached<GameObjectTestTransform>();
        GameObjectTestRectTransform& rect = scene.MakeDetached<GameObjectTestRectTransform>();
        GameObjectTestReceiver& receiver = scene.MakeDetached<GameObjectTestReceiver>();
        if (rectFirst)
            List(go, {&receiver, &rect, &plain});
        else
            List(go, {&receiver, &plain, &rect});
        plain.SetParent(&GameObjectTestScene::TransformOf(parent));
        GameObjectTestScene::TransformOf(child).SetParent(&plain);
        plain.localValues = 3.0f;
        const int32_t plainID = plain.GetInstanceID();

        LogCapture capture;
        go.CheckConsistency();
        // One message, the plain transform freed, and its parent, child and local value 3 now on
        // the rect.
        EXPECT_EQ((std::vector<std::string>{"GameObject has multiple Transform components! Merged into single one."}), GameObjectLogMessages(capture));
        EXPECT_EQ(nullptr, Object::IDToPointer(plainID));
        ASSERT_EQ(2, go.GetComponentCount());
        EXPECT_EQ(&rect, go.GetComponentAtIndex(0));
        EXPECT_EQ(&receiver, go.GetComponentAtIndex(1));
        EXPECT_EQ(&GameObjectTestScene::TransformOf(parent), rect.parent);
        EXPECT_EQ((std::vector<GameObjectTestTransform*>{&GameObjectTestScene::TransformOf(child)}), rect.children);
        EXPECT_EQ(&rect, GameObjectTestScene::TransformOf(child).parent);
        EXPECT_EQ(3.0f, rect.localValues);
    }
}

TEST_F(GameObjectConsistencyTest, ActiveHierarchyIsDeactivatedAroundAMergeAndActivatedAgain)
{
    GameObject& go = m_Scene.MakeBareGameObject("Merged");
    GameObjectTestTransform& first = m_Scene.MakeDetached<GameObjectTestTransform>();
    GameObjectTestTransform& second = m_Scene.MakeDetached<GameObjectTestTransform>();
    GameObjectTestRecorder& recorder = m_Scene.MakeDetached<GameObjectTestRecorder>();
    recorder.label = "R";
    List(go, {&first, &recorder, &second});
    // The object is active in the hierarchy before the repair, so the merge of its two transforms
    // has something to deactivate.
    go.SetActive(true);
    TakeLog();

    go.CheckConsistency();
    // The hierarchy is deactivated before the merge and activated after it, logged as a
    // deactivate-then-awake pair; with two plain transforms the first listed one is kept.
    EXPECT_EQ((std::vector<std::string>{"R:deactivate0", "R:awake8"}), TakeLog());
    EXPECT_TRUE(go.IsActive());
    EXPECT_EQ(2, go.GetComponentCount());
    EXPECT_EQ(&first, go.GetComponentAtIndex(0));
}

TEST_F(GameObjectConsistencyTest, PersistentObjectWithSeveralTransformsIsLeftAlone)
{
    GameObject& go = m_Scene.MakeBareGameObject("Prefab");
    GameObjectTestReceiver& receiver = m_Scene.MakeDetached<GameObjectTestReceiver>();
    GameObjectTestTransform& plain = m_Scene.MakeDetached<GameObjectTestTransform>();
    GameObjectTestRectTransform& rect = m_Scene.MakeDetached<GameObjectTestRectTransform>();
    List(go, {&receiver, &plain, &rect});
    go.SetIsPersistent(true);

    LogCapture capture;
    // A persistent object with several transforms is not merged: one error, the list unchanged,
    // and the receiver still at index 0 because the transform is not moved forward either.
    go.CheckConsistency();
    go.SetIsPersistent(false);
    EXPECT_EQ((std::vector<std::string>{"Prefab has multiple Transform components! Removing them automatically would not be safe."}), GameObjectLogMessages(capture));
    EXPECT_EQ(3, go.GetComponentCount());
    EXPECT_EQ(&receiver, go.GetComponentAtIndex(0));
}

// ---------------------------------------------------------------------------
// Destruction

TEST_F(GameObjectTest, DestroyingAHierarchyDeactivatesMarksAndFreesEverything)
{
    GameObject& root = m_Scene.MakeGameObject("Root");
    GameObject& child = m_Scene.MakeGameObject("Child");
    GameObject& survivor = m_Scene.MakeGameObject("Survivor");
    // Survivor is root's parent and outlives it, so the destruction must also take root off its
    // parent.
    GameObjectTestScene::Parent(root, survivor);
    GameObjectTestScene::Parent(child, root);
    m_Scene.AddRecorder(root, "R");
    GameObjectTestRecorder& childRecorder = m_Scene.AddRecorder(child, "C");
    survivor.Activate();
    root.Activate();
    child.Activate();
    const std::vector<int32_t> ids = {root.GetInstanceID(), child.GetInstanceID(), childRecorder.GetInstanceID(),
        GameObjectTestScene::TransformOf(child).GetInstanceID()};
    // A second destruction from a will-destroy call is refused.
    childRecorder.onWillDestroy = [&](GameObjectTestRecorder&) { DestroyObjectImmediate(&root); };
    TakeLog();

    LogCapture capture;
    DestroyObjectImmediate(&root);
    // Components are deactivated child first with operation 2, then told they will be destroyed
    // parent first; the destruction requested from the child's will-destroy call is refused with
    // one error.
    EXPECT_EQ((std::vector<std::string>{"C:deactivate2", "R:deactivate2", "R:willDestroy", "C:willDestroy"}), TakeLog());
    EXPECT_EQ((std::vector<std::string>{"Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."}),
        GameObjectLogMessages(capture));
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // All four IDs are gone, the survivor's transform has no children left and the survivor stays
    // active.
    EXPECT_TRUE(GameObjectTestScene::TransformOf(survivor).children.empty());
    EXPECT_TRUE(survivor.IsActive());
}

TEST_F(GameObjectTest, DestructionIsRefusedWhileAnActivationIsInProgress)
{
    GameObject& parent = m_Scene.MakeGameObject("Parent");
    GameObject& child = m_Scene.MakeGameObject("Child");
    GameObject& grandchild = m_Scene.MakeGameObject("Grandchild");
    GameObject& late = m_Scene.MakeGameObject("Late");
    GameObjectTestScene::Parent(child, parent);
    GameObjectTestScene::Parent(grandchild, child);
    GameObjectTestScene::Parent(late, child);
    GameObjectTestRecorder& recorder = m_Scene.AddRecorder(grandchild, "G");
    for (GameObject* go : {&parent, &child, &grandchild, &late})
        go->Activate();

    // During the walk: the grandchild's components are deactivated, its
    // ancestors visit their children, its later sibling waits its turn.
    std::vector<bool> marked;
    // Logged in order: the parent mid-walk, the grandchild, its recorder, the MarkBeingDestroyed
    // refusal (which also returns false), and the late sibling, worded for its walking parent.
    recorder.onDeactivate = [&](GameObjectTestRecorder&) {
        DestroyObjectImmediate(&parent);
        DestroyObjectImmediate(&grandchild);
        DestroyObjectImmediate(&recorder);
        marked.push_back(parent.MarkBeingDestroyed());
        DestroyObjectImmediate(&late);
    };
    LogCapture capture;
    // Deactivate runs the hook once; Activate brings the hierarchy back so the second phase can
    // deactivate again, and the recorder has no awake hook, so no request is made then.
    parent.Deactivate();
    parent.Activate();
    // Started at the grandchild: its ancestors are idle, but a hierarchy is
    // destroyed only as a whole.
    recorder.onDeactivate = [&](GameObjectTestRecorder&) { DestroyObjectImmediate(&child); };
    // The refusal is logged against the grandchild, whose deactivation is running, not against the
    // child asked to be destroyed.
    grandchild.Deactivate();
    recorder.onDeactivate = nullptr;

    const std::string whileActivating = "Cannot destroy GameObject while it is being activated or deactivated.";
    EXPECT_EQ((std::vector<std::string>{whileActivating, whileActivating,
                  "Cannot destroy Component while GameObject is being activated or deactivated.", whileActivating,
                  "Cannot destroy GameObject while it's parent is being activated or deactivated.", whileActivating}),
        GameObjectLogMessages(capture));
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(6u, entries.size());
    EXPECT_EQ(parent.GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ(late.GetInstanceID(), entries[4].instanceID);
    EXPECT_EQ(grandchild.GetInstanceID(), entries[5].instanceID);
    EXPECT_EQ((std::vector<bool>{false}), marked);
    // None of the refused requests left a destruction mark and nothing was freed: the grandchild
    // keeps its transform and recorder, the child both its children.
    for (GameObject* go : {&parent, &child, &grandchild, &late})
        EXPECT_FALSE(go->IsDestroying());
    EXPECT_EQ(2, grandchild.GetComponentCount());
    EXPECT_EQ(2u, GameObjectTestScene::TransformOf(child).children.size());
}

TEST_F(GameObjectTest, ImmediateDestructionIsRefusedWhileRestricted)
{
    GameObject& go = m_Scene.MakeGameObject("Restricted");
    GameObjectTestReceiver& receiver = m_Scene.Add<GameObjectTestReceiver>(go);
    const uint32_t previous = SetExecutionRestrictions(kDisableImmediateDestruction);
    LogCapture capture;
    DestroyObjectImmediate(&go);
    DestroyObjectImmediate(&receiver);
    // The restrictions are restored right after the two calls under test, so nothing later,
    // including the scene's clean-up, runs restricted.
    SetExecutionRestrictions(previous);
    EXPECT_EQ((std::vector<std::string>{
                  "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
                  "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead."}),
        GameObjectLogMessages(capture));
    // The object request and the component request are refused with their own messages, and the
    // receiver stays on its object.
    EXPECT_EQ(&go, receiver.GetGameObjectPtr());
}

TEST_F(GameObjectTest, DestroyingAComponentRemovesItAndTheTransformIsKept)
{
    GameObject& go = m_Scene.MakeGameObject("Host");
    GameObjectTestRecorder& recorder = m_Scene.AddRecorder(go, "R");
    GameObjectTestReceiver& receiver = m_Scene.Add<GameObjectTestReceiver>(go);
    go.Activate();
    TakeLog();
    const int32_t recorderID = recorder.GetInstanceID();

    DestroyObjectImmediate(&recorder);
    // On an active object the component is deactivated with operation 1 before its will-destroy
    // call, then freed.
    EXPECT_EQ((std::vector<std::string>{"R:deactivate1", "R:willDestroy"}), TakeLog());
    EXPECT_EQ(nullptr, Object::IDToPointer(recorderID));
    // The remaining receiver got the removal notice with the freed recorder's pointer, which is
    // only compared here, never dereferenced.
    EXPECT_EQ((std::vector<Mirux::Component*>{&recorder}), receiver.removed);
    EXPECT_EQ(2, go.GetComponentCount());

    LogCapture capture;
    // The transform cannot be destroyed on its own: one error and the count stays 2.
    DestroyObjectImmediate(&GameObjectTestScene::TransformOf(go));
    EXPECT_EQ((std::vector<std::string>{
                  "Can't destroy Transform component of 'Host'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed."}),
        GameObjectLogMessages(capture));
    EXPECT_EQ(2, go.GetComponentCount());
}

TEST_F(GameObjectTest, ObjectBeingDestroyedRefusesActivation)
{
    GameObject& go = m_Scene.MakeGameObject("Doomed");
    m_Scene.AddRecorder(go, "D");
    TakeLog();
    // Marking succeeds on an idle object, tells the component at once and leaves state 16.
    ASSERT_TRUE(go.MarkBeingDestroyed());
    EXPECT_EQ((std::vector<std::string>{"D:willDestroy"}), TakeLog());
    EXPECT_EQ(GameObject::kBeingDestroyed, go.GetActivationState());

    LogCapture capture;
    // Activation is then refused with an error against the object, it stays inactive and its
    // supported-message mask stays 0.
    go.Activate();
    EXPECT_FALSE(go.IsActive());
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("GameObjects can not be made active when they are being destroyed.", entries[0].message);
    EXPECT_EQ(go.GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ(0u, go.GetSupportedMessages());
}

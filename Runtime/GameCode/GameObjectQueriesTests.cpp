// Game-object queries: tag searches and the main camera, component searches
// up and down a hierarchy, script tag names, hierarchy paths and object texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectQueries.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TagManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"

// Registered under the engine names the queries look for or print.
class QueriesTestCamera : public Behaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(QueriesTestCamera, Behaviour)
public:
    // Constructed through the object system with a label and creation mode, like the other test
    // classes.
    QueriesTestCamera(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    // Empty overrides fill Behaviour's manager hooks so the camera can be enabled and disabled
    // without a manager.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

class QueriesTestRigidbody : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(QueriesTestRigidbody, Mirux::Component)
public:
    QueriesTestRigidbody(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
};

// Stands in for the script component class; its script class is a field.
class QueriesTestScript : public Behaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(QueriesTestScript, Behaviour)
public:
    QueriesTestScript(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Read back by QueriesTestScriptRules::GetComponentScriptClass; left null, the component has
    // no script class and FindComponentOfScriptClass passes over it.
    ScriptingClassPtr scriptClass = nullptr;
};

class QueriesTestAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(QueriesTestAsset, NamedObject)
public:
    QueriesTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

Type QueriesTestCamera::s_TypeRecord;
Type QueriesTestRigidbody::s_TypeRecord;
Type QueriesTestScript::s_TypeRecord;
Type QueriesTestAsset::s_TypeRecord;

void QueriesTestCamera::RegisterClass(TypeRegistry& registry)
{
    // "Camera" is the name FindMainCamera looks up in the registry, and the type name that
    // QueriesNamesOf and ObjectToString print.
    registry.RegisterType(MakeTypeDescriptor<QueriesTestCamera>("Camera", "", 93101, kTypeNoFlags));
}

void QueriesTestRigidbody::RegisterClass(TypeRegistry& registry)
{
    // Registered as "Rigidbody", so object texts read "MiruxEngine.Rigidbody".
    registry.RegisterType(MakeTypeDescriptor<QueriesTestRigidbody>("Rigidbody", "", 93102, kTypeNoFlags));
}

void QueriesTestScript::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<QueriesTestScript>("QueriesTestScript", "", 93103, kTypeNoFlags));
}

void QueriesTestAsset::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<QueriesTestAsset>("QueriesTestAsset", "", 93104, kTypeNoFlags));
}

namespace
{
// Type registration is global, so it runs once for the whole test program rather than before each
// test.
class QueriesTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TypeRegistry::Get().RegisterNonObjectTypes();
        // The test classes are registered together with every engine base class they derive from,
        // before any test creates objects.
        RegisterClassesForTests<EditorExtension, NamedObject, Mirux::Component, GameObject, Transform, Behaviour,
            GameManager, GlobalGameManager, TagManager, QueriesTestCamera, QueriesTestRigidbody, QueriesTestScript, QueriesTestAsset>();
        GameObject::InitializeClass();
        Transform::InitializeClass();
        Behaviour::InitializeClass();
    }
};

::testing::Environment* const s_QueriesTestEnvironment = ::testing::AddGlobalTestEnvironment(new QueriesTestEnvironment);

// A script class: a namespace, a name and a base.
struct QueriesTestScriptClass
{
    const char* nameSpace;
    const char* name;
    const QueriesTestScriptClass* base;
};

// The scripting bridge as far as the queries ask it.
class QueriesTestScriptRules : public IComponentScriptRules
{
public:
    const Type* GetScriptComponentType() const override { return TypeOf<QueriesTestScript>(); }
    ScriptingClassPtr GetComponentScriptClass(const Mirux::Component& component) const override
    {
        // Only QueriesTestScript components carry a script class; every other component answers
        // null.
        return component.Is<QueriesTestScript>() ? static_cast<const QueriesTestScript&>(component).scriptClass : nullptr;
    }
    ScriptingClassPtr GetScriptClassOfType(const Type*) const override { return nullptr; }
    // Casting back is valid because the tests only use pointers to QueriesTestScriptClass values
    // as script classes.
    const char* GetScriptClassName(ScriptingClassPtr klass) const override { return Of(klass)->name; }
    const char* GetScriptClassNamespace(ScriptingClassPtr klass) const override { return Of(klass)->nameSpace; }
    bool IsScriptClassDerivedFrom(ScriptingClassPtr klass, ScriptingClassPtr base) const override
    {
        // The base chain is walked starting from klass itself, so a class counts as derived from
        // itself: for Dial, whose base is Control, both Dial and Control match.
        for (const QueriesTestScriptClass* c = Of(klass); c != nullptr; c = c->base)
        {
            if (c == base)
                return true;
        }
        return false;
    }
    // The members from here on return neutral values; the queries under test do not call them.
    Object* FindScriptForClass(ScriptingClassPtr) const override { return nullptr; }
    Object* FindScriptByName(const char*) const override { return nullptr; }
    ScriptingClassPtr GetScriptClassOfScript(const Object&) const override { return nullptr; }
    ComponentScriptCheck CheckScript(const Object&) const override { return kComponentScriptAddable; }
    ScriptingClassPtr GetDisallowMultipleBaseClass(ScriptingClassPtr) const override { return nullptr; }
    void GetRequiredComponentClasses(ScriptingClassPtr, dynamic_array<ScriptingClassPtr>&) const override {}
    bool IsScriptComponentBeingDestroyed(const Mirux::Component&) const override { return false; }
    void AttachScript(Mirux::Component&, Object*, ScriptingClassPtr) override {}

private:
    // Turns the bridge's opaque class pointer back into the test's own class record.
    static const QueriesTestScriptClass* Of(ScriptingClassPtr klass) { return static_cast<const QueriesTestScriptClass*>(klass); }
};

class GameObjectQueriesTest : public ::testing::Test
{
protected:
    // Restores whichever bridge was installed before the test, then destroys the objects the test
    // recorded.
    void TearDown() override
    {
        SetIComponentScriptRules(m_PreviousRules);
        for (int32_t id : m_Objects)
        {
            // Objects are found again by instance ID, so only those that still resolve to a
            // pointer are destroyed.
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectImmediate(object);
        }
    }

    // An active game object with a transform, under parent when given.
    GameObject& Make(const char* name, GameObject* parent = nullptr, uint16_t tag = 0)
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        m_Objects.push_back(gameObject->GetInstanceID());
        // The transform comes first because parenting below goes through it and the downward
        // searches reach children only through transforms.
        Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
        gameObject->SetTag(tag);
        // Every object made here starts active; tests that need an inactive one call Deactivate
        // afterwards.
        gameObject->Activate();
        if (parent != nullptr)
            transform->SetParent(parent->QueryComponent<Transform>(), 0);
        return *gameObject;
    }

    template<class T>
    T& Add(GameObject& gameObject)
    {
        // Returns the new component by reference for further setup, such as SetEnabled or setting
        // scriptClass.
        return *static_cast<T*>(AddComponentUnchecked(gameObject, TypeOf<T>()));
    }

    void InstallScriptRules() { SetIComponentScriptRules(&m_Rules); }

    // Captured when the fixture is built so TearDown can restore it after InstallScriptRules has
    // replaced it.
    IComponentScriptRules* m_PreviousRules = GetIComponentScriptRules();
    QueriesTestScriptRules m_Rules;
    // Instance IDs rather than pointers, so TearDown can tell which objects still exist.
    std::vector<int32_t> m_Objects;
};

// A tag manager in its slot for the test's lifetime.
class QueriesTestTagManager
{
public:
    // The manager already in the slot is kept so the destructor can put it back before destroying
    // this one.
    QueriesTestTagManager()
        : m_Previous(GetManagerFromContext(ManagerContext::kTagManager))
        , m_Tags(NewObject<TagManager>())
    {
        m_Tags->Reset();
        // Player, Finish and Untagged, which the tests expect, come from Reset; Lever is added on
        // top as number 20000.
        m_Tags->RegisterTag(20000, "Lever");
        SetManagerInContext(ManagerContext::kTagManager, m_Tags);
    }
    ~QueriesTestTagManager()
    {
        SetManagerInContext(ManagerContext::kTagManager, m_Previous);
        DestroySingleObject(m_Tags);
    }

private:
    Object* m_Previous;
    TagManager* m_Tags;
};

std::vector<std::string> QueriesNamesOf(const dynamic_array<Mirux::Component*>& components)
{
    std::vector<std::string> names;
    // Each entry is "<name>:<type name>", e.g. "A1:Camera", where the name is the component's,
    // which matches its game object in these tests.
    for (Mirux::Component* component : components)
        names.push_back(std::string(component->GetName()) + ":" + component->GetType()->GetName());
    return names;
}

TEST_F(GameObjectQueriesTest, TagSearchesFindOnlyActiveObjectsWithTheTag)
{
    GameObject& first = Make("First", nullptr, 6);
    GameObject& second = Make("Second", nullptr, 6);
    Make("Finish", nullptr, 2);
    Make("Untagged");
    // Hidden carries tag 6 too; deactivating it checks that inactive objects are not found.
    GameObject& hidden = Make("Hidden", nullptr, 6);
    hidden.Deactivate();

    GameObject* found = FindGameObjectWithTag(6);
    // First and Second share tag 6, so either may be returned first.
    EXPECT_TRUE(found == &first || found == &second);
    dynamic_array<GameObject*> all(kMemTempAlloc);
    // The pre-filled entry checks that results are appended rather than replacing the array's
    // contents.
    all.push_back(&hidden);
    FindGameObjectsWithTag(6, all);
    ASSERT_EQ(3u, all.size()) << "appends to what the list holds";
    EXPECT_EQ(&hidden, all[0]);
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), &first));
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), &second));
    // Whichever of First and Second came first, the other must follow it.
    EXPECT_EQ(&first == all[1] ? &second : &first, all[2]);

    // No object has tag 7, so both searches come back empty.
    EXPECT_EQ(nullptr, FindGameObjectWithTag(7));
    all.clear_dealloc();
    FindGameObjectsWithTag(7, all);
    EXPECT_TRUE(all.empty());
}

TEST_F(GameObjectQueriesTest, MainCameraIsTheFirstActiveEnabledCameraTaggedMainCamera)
{
    EXPECT_EQ(nullptr, FindMainCamera());
    GameObject& untagged = Make("Untagged camera");
    Add<QueriesTestCamera>(untagged);
    GameObject& disabled = Make("Disabled", nullptr, kMainCameraTag);
    // Each object here fails exactly one rule: no tag, a disabled camera, an inactive object, or
    // no camera at all.
    Add<QueriesTestCamera>(disabled).SetEnabled(false);
    GameObject& inactive = Make("Inactive", nullptr, kMainCameraTag);
    Add<QueriesTestCamera>(inactive);
    inactive.Deactivate();
    Make("No camera", nullptr, kMainCameraTag);
    EXPECT_EQ(nullptr, FindMainCamera());

    GameObject& second = Make("Second", nullptr, kMainCameraTag);
    QueriesTestCamera& camera = Add<QueriesTestCamera>(second);
    // Only Second passes every rule, so its camera is returned.
    EXPECT_EQ(&camera, FindMainCamera());
}

// Root
//   A (Rigidbody, inactive)
//     A1 (Rigidbody, Camera)
//   B (Camera)
class GameObjectQueriesHierarchyTest : public GameObjectQueriesTest
{
protected:
    // Builds the tree shown above the class.
    void SetUp() override
    {
        root = &Make("Root");
        a = &Make("A", root);
        a1 = &Make("A1", a);
        b = &Make("B", root);
        Add<QueriesTestRigidbody>(*a);
        Add<QueriesTestRigidbody>(*a1);
        Add<QueriesTestCamera>(*a1);
        Add<QueriesTestCamera>(*b);
        // A is deactivated after its components are added, so A1 is inactive through its parent
        // while Root and B stay active.
        a->Deactivate();
    }

    GameObject* root = nullptr;
    GameObject* a = nullptr;
    GameObject* a1 = nullptr;
    GameObject* b = nullptr;
};

TEST_F(GameObjectQueriesHierarchyTest, ComponentInParentsWalksUpFromTheObjectItself)
{
    EXPECT_EQ(a1->QueryComponentByType(TypeOf<QueriesTestRigidbody>()), FindComponentInParents(*a1, TypeOf<QueriesTestRigidbody>()));
    // QueriesTestCamera derives from Behaviour, so a search for Behaviour matches it.
    EXPECT_EQ(b->QueryComponentByType(TypeOf<QueriesTestCamera>()), FindComponentInParents(*b, TypeOf<Behaviour>())) << "derived classes count";
    // Every object made by Make has a Transform, so asking for Transform returns A1's own rather
    // than a parent's.
    EXPECT_EQ(a1->QueryComponent<Transform>(), FindComponentInParents(*a1, TypeOf<Transform>())) << "the object's own come first";
    // B's chain is B and then Root, and neither has a Rigidbody.
    EXPECT_EQ(nullptr, FindComponentInParents(*b, TypeOf<QueriesTestRigidbody>())) << "siblings are not parents";
    EXPECT_EQ(nullptr, FindComponentInParents(*root, nullptr));

    GameObject& bare = *NewObject<GameObject>();
    bare.Reset();
    m_Objects.push_back(bare.GetInstanceID());
    Add<QueriesTestRigidbody>(bare);
    // Built without Make, so it has no Transform and the climb never starts, even though the
    // rigidbody is on the object itself.
    EXPECT_EQ(nullptr, FindComponentInParents(bare, TypeOf<QueriesTestRigidbody>())) << "no transform, nothing found";
}

TEST_F(GameObjectQueriesHierarchyTest, ComponentsInHierarchyAndChildrenDifferOnlyInTheActiveRule)
{
    dynamic_array<Mirux::Component*> found(kMemTempAlloc);
    FindComponentsInHierarchy(*root, TypeOf<Behaviour>(), found);
    // Only the cameras are Behaviours, and A being inactive does not matter to
    // FindComponentsInHierarchy.
    EXPECT_EQ((std::vector<std::string>{ "A1:Camera", "B:Camera" }), QueriesNamesOf(found));

    found.clear_dealloc();
    FindComponentsInHierarchy(*root, TypeOf<QueriesTestRigidbody>(), found);
    EXPECT_EQ((std::vector<std::string>{ "A:Rigidbody", "A1:Rigidbody" }), QueriesNamesOf(found));

    found.clear_dealloc();
    FindComponentsInChildren(*root, false, TypeOf<QueriesTestRigidbody>(), found);
    // Neither rigidbody counts: A is inactive itself, and A1 is inactive because it sits under A.
    EXPECT_TRUE(found.empty()) << "A and, through it, A1 are inactive";

    found.clear_dealloc();
    FindComponentsInChildren(*root, true, TypeOf<Mirux::Component>(), found);
    // Mirux::Component matches every component, so the whole walk order shows: an object's own
    // components in container order, then each child subtree before the next sibling.
    EXPECT_EQ((std::vector<std::string>{ "Root:Transform", "A:Transform", "A:Rigidbody", "A1:Transform", "A1:Rigidbody", "A1:Camera",
                  "B:Transform", "B:Camera" }), QueriesNamesOf(found))
        << "own components first, children in order";

    // With A active again, a search starting at A includes A1's camera.
    a->Activate();
    found.clear_dealloc();
    FindComponentsInChildren(*a, false, TypeOf<QueriesTestCamera>(), found);
    EXPECT_EQ((std::vector<std::string>{ "A1:Camera" }), QueriesNamesOf(found));
}

// Shared with the worker thread: root and deepest go in, transformCount and found come back.
struct QueriesTestDeepWalk
{
    const GameObject* root;
    const GameObject* deepest;
    size_t transformCount;
    Mirux::Component* found;
};

// Runs on the small-stack thread, so both the downward and the upward search must finish within
// that stack.
void* QueriesTestWalkDeepHierarchy(void* userData)
{
    QueriesTestDeepWalk& walk = *static_cast<QueriesTestDeepWalk*>(userData);
    dynamic_array<Mirux::Component*> transforms(kMemTempAlloc);
    // Each level has exactly one transform, so a count of 4000 proves every level was reached.
    FindComponentsInHierarchy(*walk.root, TypeOf<Transform>(), transforms);
    walk.transformCount = transforms.size();
    // The deepest object has to climb 3999 parents to reach the rigidbody on Level0.
    walk.found = FindComponentInParents(*walk.deepest, TypeOf<QueriesTestRigidbody>());
    return nullptr;
}

// On a small stack, so that walking by recursion would overflow it.
TEST_F(GameObjectQueriesTest, DeepHierarchiesAreWalkedWithoutRecursion)
{
    GameObject* parent = &Make("Level0");
    GameObject& root = *parent;
    QueriesTestRigidbody& body = Add<QueriesTestRigidbody>(root);
    // Level0 plus 3999 objects, each made a child of the one before.
    const int kDepth = 4000;
    for (int i = 1; i < kDepth; ++i)
        parent = &Make("Level", parent);

    QueriesTestDeepWalk walk = { &root, parent, 0, nullptr };
    Thread thread;
    // The worker gets a 64 KiB stack, small enough that one call frame per level over 4000 levels
    // could exceed it.
    thread.Run(&QueriesTestWalkDeepHierarchy, &walk, 64 * 1024);
    // Waits for the worker so walk holds its final results before they are checked.
    thread.WaitForExit(false);
    EXPECT_EQ(size_t(kDepth), walk.transformCount);
    EXPECT_EQ(&body, walk.found);
}

TEST_F(GameObjectQueriesTest, ComponentOfScriptClassMatchesTheScriptClassOrItsSubclasses)
{
    // Dial derives from Control; Other stands alone with an empty namespace.
    static const QueriesTestScriptClass kBase = { "Game", "Control", nullptr };
    static const QueriesTestScriptClass kDerived = { "Game", "Dial", &kBase };
    static const QueriesTestScriptClass kOther = { "", "Other", nullptr };
    GameObject& gameObject = Make("Panel");
    QueriesTestRigidbody& body = Add<QueriesTestRigidbody>(gameObject);
    QueriesTestScript& other = Add<QueriesTestScript>(gameObject);
    // Other is added before Dial, so it is first in the container; the fallback result without a
    // bridge depends on that.
    other.scriptClass = &kOther;
    QueriesTestScript& dial = Add<QueriesTestScript>(gameObject);
    dial.scriptClass = &kDerived;

    // Without the bridge the script component class is an engine class like any other.
    EXPECT_EQ(&other, FindComponentOfScriptClass(gameObject, TypeOf<QueriesTestScript>(), &kBase));

    InstallScriptRules();
    // With the bridge, a search for Control passes over Other and finds Dial through its base
    // chain.
    EXPECT_EQ(&dial, FindComponentOfScriptClass(gameObject, TypeOf<QueriesTestScript>(), &kBase));
    EXPECT_EQ(&dial, FindComponentOfScriptClass(gameObject, TypeOf<QueriesTestScript>(), &kDerived));
    // Other matches its own class because the derivation check includes the class itself.
    EXPECT_EQ(&other, FindComponentOfScriptClass(gameObject, TypeOf<QueriesTestScript>(), &kOther));
    // A null script class finds nothing even though script components are present.
    EXPECT_EQ(nullptr, FindComponentOfScriptClass(gameObject, TypeOf<QueriesTestScript>(), nullptr));
    // For a class other than the script component class, the script class argument is ignored.
    EXPECT_EQ(&body, FindComponentOfScriptClass(gameObject, TypeOf<QueriesTestRigidbody>(), &kBase)) << "script class ignored";
    // Mirux::Component matches the Transform, the first component Make adds.
    EXPECT_EQ(gameObject.QueryComponent<Transform>(), FindComponentOfScriptClass(gameObject, TypeOf<Mirux::Component>(), nullptr));
}

TEST_F(GameObjectQueriesTest, ScriptTagNamesGiveTheirNumberOrTheTextToRaise)
{
    QueriesTestTagManager tags;
    // Messages are compared exactly; "Enemy %s%n" checks that the name is inserted as written
    // rather than read as a format.
    const struct { const char* name; int32_t tag; ScriptTagError error; const char* message; } cases[] = {
        { "Player", 6, kScriptTagFound, "" },
        { "Untagged", 0, kScriptTagFound, "" },
        { "Lever", 20000, kScriptTagFound, "" },
        { "", -1, kScriptTagNullOrEmpty, "Tag: tag name is null or empty." },
        { nullptr, -1, kScriptTagNullOrEmpty, "Tag: tag name is null or empty." },
        { "Enemy %s%n", -1, kScriptTagNotDefined, "Tag: Enemy %s%n is not defined." },
    };
    // Captures log output so the test can show that nothing was logged.
    LogCapture log;
    for (const auto& c : cases)
    {
        const ScriptTagLookup lookup = TagFromScriptName(c.name);
        EXPECT_EQ(c.tag, lookup.tag) << (c.name ? c.name : "null");
        EXPECT_EQ(c.error, lookup.error) << (c.name ? c.name : "null");
        EXPECT_EQ(std::string(c.message), lookup.message.c_str());
    }
    EXPECT_TRUE(log.Entries().empty()) << "the binding raises; nothing is logged";
}

TEST_F(GameObjectQueriesTest, TagNamesForAnObjectLogTheirErrorsWithTheObject)
{
    QueriesTestTagManager tags;
    GameObject& context = Make("Context");
    LogCapture log;
    // Finish is a known tag with number 2 and logs nothing.
    EXPECT_EQ(2, TagFromNameForObject("Finish", &context));
    EXPECT_EQ(-1, TagFromNameForObject("", &context));
    EXPECT_EQ(-1, TagFromNameForObject("Nope", &context));
    // A null context still logs, with instance ID 0.
    EXPECT_EQ(-1, TagFromNameForObject(nullptr, nullptr));
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // Three errors, from the empty name, the unknown name and the null name; Finish logs none.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("Tag: tag name is null or empty.", entries[0].message);
    EXPECT_EQ(context.GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ("Tag: Nope is not defined.", entries[1].message);
    EXPECT_EQ(context.GetInstanceID(), entries[1].instanceID);
    EXPECT_EQ(kLogTypeError, entries[1].type);
    EXPECT_EQ(0, entries[2].instanceID);
}

TEST_F(GameObjectQueriesTest, HierarchyPathsNameTheTransformsFromTheRootDown)
{
    GameObject& root = Make("A");
    GameObject& child = Make("B", &root);
    GameObject& grandChild = Make("C", &child);
    QueriesTestRigidbody& body = Add<QueriesTestRigidbody>(grandChild);
    // An asset is neither a game object nor a component, so it has no transform and no path.
    QueriesTestAsset* asset = NewObject<QueriesTestAsset>();
    asset->SetName("Asset");
    m_Objects.push_back(asset->GetInstanceID());

    EXPECT_EQ(core::string("A"), GetHierarchyPath(&root));
    EXPECT_EQ(core::string("A/B"), GetHierarchyPath(&child));
    // The rigidbody resolves to its game object's transform and so gives the same path.
    EXPECT_EQ(core::string("A/B/C"), GetHierarchyPath(&body)) << "a component stands for its game object";
    EXPECT_EQ(core::string("Scene hierarchy path \"A/B/C\""), FormatSceneHierarchyPath(&grandChild));
    EXPECT_EQ(grandChild.QueryComponent<Transform>(), GetTransformOf(&body));
    EXPECT_EQ(child.QueryComponent<Transform>(), GetTransformOf(&child));

    // Both the asset and null give no transform, an empty path and an empty formatted path.
    for (const Object* none : { static_cast<const Object*>(asset), static_cast<const Object*>(nullptr) })
    {
        EXPECT_TRUE(GetHierarchyPath(none).empty());
        EXPECT_TRUE(FormatSceneHierarchyPath(none).empty());
        EXPECT_EQ(nullptr, GetTransformOf(none));
    }

    // An unnamed object adds no separator of its own.
    GameObject& unnamed = Make("", &root);
    // The unnamed leaf adds nothing, leaving only its parent's name.
    EXPECT_EQ(core::string("A"), GetHierarchyPath(&unnamed));
}

TEST_F(GameObjectQueriesTest, ObjectTextsNameTheObjectAndItsClass)
{
    static const QueriesTestScriptClass kScoped = { "Game", "Lever", nullptr };
    static const QueriesTestScriptClass kGlobal = { "", "Spinner", nullptr };
    GameObject& box = Make("Box");
    QueriesTestRigidbody& body = Add<QueriesTestRigidbody>(box);
    QueriesTestScript& scoped = Add<QueriesTestScript>(box);
    scoped.scriptClass = &kScoped;
    QueriesTestScript& global = Add<QueriesTestScript>(box);
    global.scriptClass = &kGlobal;
    QueriesTestAsset* asset = NewObject<QueriesTestAsset>();
    // The '%' in the name shows that names are printed exactly as written.
    asset->SetName("Ore %d");
    m_Objects.push_back(asset->GetInstanceID());

    EXPECT_EQ(core::string("null"), ObjectToString(nullptr));
    EXPECT_EQ(core::string("Box (MiruxEngine.Rigidbody)"), ObjectToString(&body));
    EXPECT_EQ(core::string("Box (MiruxEngine.GameObject)"), ObjectToString(&box));
    EXPECT_EQ(core::string("Ore %d (MiruxEngine.QueriesTestAsset)"), ObjectToString(asset));
    // Without a bridge, script components are printed the same way as engine components.
    EXPECT_EQ(core::string("Box (MiruxEngine.QueriesTestScript)"), ObjectToString(&scoped)) << "no bridge, no script classes";

    InstallScriptRules();
    // With the bridge, the namespace and a dot come before the class name only when the namespace
    // is non-empty, as the next line shows.
    EXPECT_EQ(core::string("Box (Game.Lever)"), ObjectToString(&scoped));
    EXPECT_EQ(core::string("Box (Spinner)"), ObjectToString(&global));
    EXPECT_EQ(core::string("Box (MiruxEngine.Rigidbody)"), ObjectToString(&body));
}
}

/*
 * Exercises the rules that decide whether a component may be added to or removed from a game
 * object, along with adding by class name and creating game objects from class-name lists. A
 * global test environment registers the test types once. RuleTestScripting answers the script-rule
 * queries from maps and per-class records that each test fills in. Each ComponentRulesTest fixture
 * rebuilds the compatibility tables and installs its m_Scripting as the script rules. Teardown
 * uninstalls it and destroys every tracked game object hierarchy and script asset. Tests compare
 * returned pointers, error texts, captured log entries and the resulting lists of component names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/BaseClasses/ComponentRequirementsTestClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

// ---------------------------------------------------------------------------
// Test classes (declared in ComponentRequirementsTestClasses.h)

#define RULE_TEST_REGISTER(ClassName, RegisteredName, ClassID, Flags)                                   \
    Type ClassName::s_TypeRecord;                                                                      \
    void ClassName::RegisterClass(TypeRegistry& registry)                                              \
    {                                                                                                  \
        registry.RegisterType(MakeTypeDescriptor<ClassName>(RegisteredName, "", ClassID, Flags));      \
    }

// Each registration defines the static type record and a RegisterClass that hands the registry a
// descriptor with the given name, an empty namespace, the class ID and the flags; Joint, Collider
// and AudioBehaviour carry kTypeIsAbstract, which the abstract-class cases rely on.
RULE_TEST_REGISTER(RuleTestSpriteRenderer, "SpriteRenderer", 92501, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestMeshFilter, "MeshFilter", 92502, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestTextMesh, "TextMesh", 92503, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestJoint, "Joint", 92504, kTypeIsAbstract)
RULE_TEST_REGISTER(RuleTestFixedJoint, "FixedJoint", 92505, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestCollider, "Collider", 92506, kTypeIsAbstract)
RULE_TEST_REGISTER(RuleTestBoxCollider, "BoxCollider", 92507, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestSphereCollider, "SphereCollider", 92508, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestCapsuleCollider, "CapsuleCollider", 92509, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestBigBoxCollider, "RuleTestBigBoxCollider", 92510, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestAudioBehaviour, "AudioBehaviour", 92511, kTypeIsAbstract)
RULE_TEST_REGISTER(RuleTestAudioSource, "AudioSource", 92512, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestAudioLowPassFilter, "AudioLowPassFilter", 92513, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestNotAComponent, "RuleTestNotAComponent", 92514, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestAssetBundle, "AssetBundle", 92515, kTypeNoFlags)
RULE_TEST_REGISTER(RuleTestScriptAsset, "RuleTestScriptAsset", 92516, kTypeNoFlags)

namespace
{
// The cast holds for the handles this file's scripting methods hand out, since each of them
// returns a RuleTestScriptClass pointer or null.
const RuleTestScriptClass* RuleTestClassOf(ScriptingClassPtr klass)
{
    return static_cast<const RuleTestScriptClass*>(klass);
}
}

// Used for engine classes the tests only know by registered name, such as Rigidbody, MeshRenderer,
// Canvas and MonoBehaviour.
const Type* RuleTestClass(const char* name)
{
    return TypeRegistry::Get().FindTypeByName(name);
}

// Reports MonoBehaviour as the engine type behind script components, which is why every script
// addition in the tests passes RuleTestClass("MonoBehaviour") together with a script class.
const Type* RuleTestScripting::GetScriptComponentType() const
{
    return RuleTestClass("MonoBehaviour");
}

// Answers with the class AttachScript recorded for this exact component address, or null, so plain
// engine components read as having no script class.
ScriptingClassPtr RuleTestScripting::GetComponentScriptClass(const Mirux::Component& component) const
{
    std::map<const Mirux::Component*, const RuleTestScriptClass*>::const_iterator it = componentClasses.find(&component);
    return it != componentClasses.end() ? it->second : nullptr;
}

// An engine type has a script class only once a test has put it in engineClasses; the
// abstract-requirement test maps BoxCollider this way so that a requirement on a collider script
// class can be met.
ScriptingClassPtr RuleTestScripting::GetScriptClassOfType(const Type* type) const
{
    std::map<const Type*, const RuleTestScriptClass*>::const_iterator it = engineClasses.find(type);
    return it != engineClasses.end() ? it->second : nullptr;
}

// The returned pointer lives inside the class record's string, and the records are test-local
// variables, so it is valid only while that record is.
const char* RuleTestScripting::GetScriptClassName(ScriptingClassPtr klass) const
{
    return RuleTestClassOf(klass)->name.c_str();
}

const char* RuleTestScripting::GetScriptClassNamespace(ScriptingClassPtr klass) const
{
    return RuleTestClassOf(klass)->nameSpace.c_str();
}

// Walks the base chain starting at klass itself and compares pointers. For example, DerivedSingle,
// whose base is Single, is derived from Single, while Single is not derived from DerivedSingle. A
// null klass ends the loop at once and yields false.
bool RuleTestScripting::IsScriptClassDerivedFrom(ScriptingClassPtr klass, ScriptingClassPtr base) const
{
    for (const RuleTestScriptClass* current = RuleTestClassOf(klass); current != nullptr; current = current->base)
    {
        if (current == base)
            return true;
    }
    return false;
}

// Gives the asset that MakeScript linked to the class; classes never passed to MakeScript, such as
// "Lost" below, have no asset linked here.
Object* RuleTestScripting::FindScriptForClass(ScriptingClassPtr klass) const
{
    return RuleTestClassOf(klass)->asset;
}

// Linear search over assets in creation order by exact name, so if two assets share a name the
// earlier one is returned.
Object* RuleTestScripting::FindScriptByName(const char* name) const
{
    for (RuleTestScriptAsset* asset : assets)
    {
        if (asset->name == name)
            return asset;
    }
    return nullptr;
}

// Assumes every script object the rules pass in is a RuleTestScriptAsset.
ScriptingClassPtr RuleTestScripting::GetScriptClassOfScript(const Object& script) const
{
    return static_cast<const RuleTestScriptAsset&>(script).scriptClass;
}

// The asset's check field lets a test choose the verdict the rules see, as
// ScriptAssetsThatCannotBeAdded does for each case.
ComponentScriptCheck RuleTestScripting::CheckScript(const Object& script) const
{
    return static_cast<const RuleTestScriptAsset&>(script).check;
}

// Single points this at itself and DerivedSingle also points at Single, so an instance of either
// on a game object blocks adding another Single.
ScriptingClassPtr RuleTestScripting::GetDisallowMultipleBaseClass(ScriptingClassPtr klass) const
{
    return RuleTestClassOf(klass)->disallowMultipleBase;
}

// Appends to result rather than replacing it, in the class's declared order; null entries, as in
// needsCollider's list, pass through unchanged.
void RuleTestScripting::GetRequiredComponentClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result) const
{
    for (const RuleTestScriptClass* required : RuleTestClassOf(klass)->required)
        result.push_back(required);
}

// A component counts as being destroyed only while its address is in destroying.
bool RuleTestScripting::IsScriptComponentBeingDestroyed(const Mirux::Component& component) const
{
    return destroying.count(&component) != 0;
}

// The class comes from the asset when one is given and from klass otherwise; attaching again to
// the same component overwrites the earlier entry.
void RuleTestScripting::AttachScript(Mirux::Component& component, Object* script, ScriptingClassPtr klass)
{
    componentClasses[&component] = script != nullptr ? static_cast<RuleTestScriptAsset*>(script)->scriptClass : RuleTestClassOf(klass);
}

// Registers every class first, EditorExtension, Component and GameObject ahead of the rest, and
// calls InitializeAllTypes only after all RegisterClass calls.
void RegisterComponentRuleTestClasses()
{
    TypeRegistry& registry = TypeRegistry::Get();
    EditorExtension::RegisterClass(registry);
    Mirux::Component::RegisterClass(registry);
    GameObject::RegisterClass(registry);
    GameObjectTestTransform::RegisterClass(registry);
    GameObjectTestRectTransform::RegisterClass(registry);
    GameObjectTestRecorder::RegisterClass(registry);
    RuleTestSpriteRenderer::RegisterClass(registry);
    RuleTestMeshFilter::RegisterClass(registry);
    RuleTestTextMesh::RegisterClass(registry);
    RuleTestJoint::RegisterClass(registry);
    RuleTestFixedJoint::RegisterClass(registry);
    RuleTestCollider::RegisterClass(registry);
    RuleTestBoxCollider::RegisterClass(registry);
    RuleTestSphereCollider::RegisterClass(registry);
    RuleTestCapsuleCollider::RegisterClass(registry);
    RuleTestBigBoxCollider::RegisterClass(registry);
    RuleTestAudioBehaviour::RegisterClass(registry);
    RuleTestAudioSource::RegisterClass(registry);
    RuleTestAudioLowPassFilter::RegisterClass(registry);
    RuleTestNotAComponent::RegisterClass(registry);
    RuleTestAssetBundle::RegisterClass(registry);
    RuleTestScriptAsset::RegisterClass(registry);
    registry.InitializeAllTypes();
}

namespace
{
// A global gtest environment, so SetUp registers the types once, before the first test runs.
class ComponentRuleTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { RegisterComponentRuleTestClasses(); }
};

::testing::Environment* const s_ComponentRuleTestEnvironment = ::testing::AddGlobalTestEnvironment(new ComponentRuleTestEnvironment);

// Names come from each component's registered type in list order. Index 0 is the transform that
// MakeGameObject adds, so expected lists start with it unless a rect transform replaced it.
std::vector<std::string> ComponentClassNames(const GameObject& gameObject)
{
    std::vector<std::string> names;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(gameObject.GetComponentAtIndex(i)->GetType()->GetName());
    return names;
}

// Game objects made here are destroyed whole at the end, with whatever the
// rules added to them.
class ComponentRulesTest : public ::testing::Test
{
protected:
    // The compatibility tables are rebuilt first, then m_Scripting is installed so that the add
    // and remove checks consult this fixture's script data.
    void SetUp() override
    {
        RebuildComponentCompatibilityTables();
        SetIComponentScriptRules(&m_Scripting);
    }

    // Game objects are looked up again by instance ID, so any the test already destroyed yield
    // null and are skipped rather than destroyed twice. Script assets are destroyed only after the
    // game objects.
    void TearDown() override
    {
        SetIComponentScriptRules(nullptr);
        for (int32_t id : m_GameObjects)
        {
            if (Object* object = Object::IDToPointer(id))
                DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
        }
        for (RuleTestScriptAsset* asset : m_Scripting.assets)
            DestroySingleObject(asset);
    }

    // A bare game object plus one unchecked transform, so every host starts with exactly that
    // component at index 0; its ID is kept for teardown.
    GameObject& MakeGameObject(const char* name)
    {
        GameObject& gameObject = m_Scene.MakeBareGameObject(name);
        AddComponentUnchecked(gameObject, TypeOf<GameObjectTestTransform>());
        m_GameObjects.push_back(gameObject.GetInstanceID());
        return gameObject;
    }

    // Brings game objects made by the create functions under teardown tracking and returns them
    // for direct use.
    GameObject& Adopt(GameObject* gameObject)
    {
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }

    // Links class and asset in both directions and lists the asset for FindScriptByName and
    // teardown. The asset keeps a pointer to klass, so the class record must outlive the asset's
    // use.
    RuleTestScriptAsset& MakeScript(RuleTestScriptClass& klass)
    {
        RuleTestScriptAsset* asset = NewObject<RuleTestScriptAsset>();
        asset->name = klass.name;
        asset->scriptClass = &klass;
        klass.asset = asset;
        m_Scripting.assets.push_back(asset);
        return *asset;
    }

    RuleTestScripting m_Scripting;
    GameObjectTestScene m_Scene;
    std::vector<int32_t> m_GameObjects;
};

// One row of the add table: the components added first, the type to add, the expected error, and
// the expected component names when the addition succeeds.
struct ComponentAddCase
{
    const char* label;
    std::vector<const Type*> before;
    const Type* added;
    // Empty when the addition succeeds.
    std::string error;
    std::vector<std::string> componentsAfter;
};

TEST_F(ComponentRulesTest, AddingFollowsTheRuleTable)
{
    const std::string transform = "GameObjectTestTransform";
    // Worked rows: TextMesh requires MeshRenderer, which lands before it, giving transform,
    // MeshRenderer, TextMesh. FixedJoint gets Rigidbody through its Joint base. A second
    // BigBoxCollider is refused, yet a BigBoxCollider next to a BoxCollider is allowed. A rect
    // transform takes the transform's place instead of being appended.
    const std::vector<ComponentAddCase> cases = {
        {"a conflict with an existing derived component", {TypeOf<RuleTestSpriteRenderer>()}, RuleTestClass("MeshRenderer"),
            "Can't add component 'MeshRenderer' to Host because it conflicts with the existing 'SpriteRenderer' derived component!", {}},
        {"a symmetric conflict", {TypeOf<RuleTestMeshFilter>()}, TypeOf<RuleTestTextMesh>(),
            "Can't add component 'TextMesh' to Host because it conflicts with the existing 'MeshFilter' derived component!", {}},
        {"a required component comes first", {}, TypeOf<RuleTestTextMesh>(), "", {transform, "MeshRenderer", "TextMesh"}},
        {"a requirement passes to derived classes", {}, TypeOf<RuleTestFixedJoint>(), "", {transform, "Rigidbody", "FixedJoint"}},
        {"an allowed second instance", {TypeOf<RuleTestFixedJoint>()}, TypeOf<RuleTestFixedJoint>(), "", {transform, "Rigidbody", "FixedJoint", "FixedJoint"}},
        {"a second instance", {RuleTestClass("Rigidbody")}, RuleTestClass("Rigidbody"),
            "Can't add component 'Rigidbody' to Host because such a component is already added to the game object!", {}},
        {"the allowed-multiple set compares exact classes", {TypeOf<RuleTestBigBoxCollider>()}, TypeOf<RuleTestBigBoxCollider>(),
            "Can't add component 'RuleTestBigBoxCollider' to Host because such a component is already added to the game object!", {}},
        {"a derived class of an existing one", {TypeOf<RuleTestBoxCollider>()}, TypeOf<RuleTestBigBoxCollider>(), "", {transform, "BoxCollider", "RuleTestBigBoxCollider"}},
        {"an abstract class", {}, TypeOf<RuleTestCollider>(),
            "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead.", {}},
        {"a second transform", {}, TypeOf<GameObjectTestTransform>(),
            "Can't add component 'GameObjectTestTransform' to Host because such a component is already added to the game object!", {}},
        {"a rectangle transform replaces the transform", {}, TypeOf<GameObjectTestRectTransform>(), "", {"GameObjectTestRectTransform"}},
        {"a required rectangle transform replaces the transform", {}, RuleTestClass("Canvas"), "", {"GameObjectTestRectTransform", "Canvas"}},
        {"a class that is no component", {}, TypeOf<RuleTestNotAComponent>(),
            "Can't add component because 'RuleTestNotAComponent' is not derived from Component.", {}},
    };
    // Each row gets its own Host, so leftovers from one row cannot affect the next, and
    // SCOPED_TRACE tags any failure with the row's label.
    for (const ComponentAddCase& test : cases)
    {
        SCOPED_TRACE(test.label);
        GameObject& host = MakeGameObject("Host");
        for (const Type* type : test.before)
            ASSERT_NE(nullptr, AddComponent(host, type));
        // A refused addition must leave this list untouched, which also means no required
        // component may be added part way.
        const std::vector<std::string> componentsBefore = ComponentClassNames(host);

        core::string error;
        Mirux::Component* added = AddComponent(host, test.added, nullptr, &error);
        // Compared on success too, where the error must stay empty.
        EXPECT_EQ(test.error, std::string(error.c_str()));
        if (test.error.empty())
        {
            ASSERT_NE(nullptr, added);
            EXPECT_EQ(test.added, added->GetType());
            EXPECT_EQ(&host, added->GetGameObjectPtr());
            EXPECT_EQ(test.componentsAfter, ComponentClassNames(host));
        }
        else
        {
            EXPECT_EQ(nullptr, added);
            EXPECT_EQ(componentsBefore, ComponentClassNames(host));
        }
    }
}

TEST_F(ComponentRulesTest, RefusalsForTheGameObjectsStateAreSilentWithoutAnErrorText)
{
    GameObject& prefab = MakeGameObject("Prefab");
    // Persistence together with these hide flags is what makes the rules refuse with the
    // generated-prefab text checked below.
    prefab.SetIsPersistent(true);
    prefab.SetHideFlags(8);
    core::string error;
    LogCapture capture;
    EXPECT_EQ(nullptr, AddComponent(prefab, RuleTestClass("Rigidbody"), nullptr, &error));
    EXPECT_STREQ("Can't add component 'Rigidbody' to Prefab because the game object is a generated prefab and can only be modified through an AssetPostprocessor.", error.c_str());
    prefab.SetIsPersistent(false);

    GameObject& dying = MakeGameObject("Dying");
    ASSERT_TRUE(dying.MarkBeingDestroyed());
    // With no error pointer the refusal still returns null; the next call shows the text that is
    // written when a pointer is given.
    EXPECT_EQ(nullptr, AddComponent(dying, RuleTestClass("Rigidbody")));
    EXPECT_EQ(nullptr, AddComponent(dying, RuleTestClass("Rigidbody"), nullptr, &error));
    EXPECT_STREQ("Can't add component to object that is being destroyed.", error.c_str());
    // Neither refusal writes to the log.
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(ComponentRulesTest, RemovalIsRefusedWhileAnotherComponentRequiresTheExactClass)
{
    GameObject& host = MakeGameObject("Host");
    // Adding FixedJoint also adds its required Rigidbody, which is then fetched from the host.
    Mirux::Component* joint = AddComponent(host, TypeOf<RuleTestFixedJoint>());
    Mirux::Component* rigidbody = host.QueryComponentByType(RuleTestClass("Rigidbody"));
    ASSERT_NE(nullptr, rigidbody);
    Mirux::Component* textMesh = AddComponent(host, TypeOf<RuleTestTextMesh>());
    core::string error;
    // AudioLowPassFilter's requirement on AudioSource is not added automatically, unlike Rigidbody
    // for FixedJoint; the addition fails and names the missing class.
    EXPECT_EQ(nullptr, AddComponent(host, TypeOf<RuleTestAudioLowPassFilter>(), nullptr, &error));
    EXPECT_STREQ("Adding component failed. Add required component of type 'AudioSource' to the game object 'Host' first.", error.c_str());
    Mirux::Component* source = AddComponent(host, TypeOf<RuleTestAudioSource>());
    Mirux::Component* lowPass = AddComponent(host, TypeOf<RuleTestAudioLowPassFilter>());
    ASSERT_TRUE(joint != nullptr && textMesh != nullptr && lowPass != nullptr && source != nullptr);

    // Preset so the checks below show that each call overwrites the text, clearing it to empty on
    // success.
    error = "stale";
    EXPECT_FALSE(CanRemoveComponent(*rigidbody, &error));
    EXPECT_STREQ("Can't remove Rigidbody because FixedJoint depends on it", error.c_str());
    EXPECT_FALSE(CanRemoveComponent(*host.QueryComponentByType(RuleTestClass("MeshRenderer")), &error));
    EXPECT_STREQ("Can't remove MeshRenderer because TextMesh depends on it", error.c_str());
    // Index 0 is the host's transform, which can never be removed this way.
    EXPECT_FALSE(CanRemoveComponent(*host.GetComponentAtIndex(0), &error));
    EXPECT_STREQ("Can't destroy Transform component of 'Host'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.", error.c_str());

    // Requiring AudioBehaviour does not hold an AudioSource.
    EXPECT_TRUE(CanRemoveComponent(*source, &error));
    EXPECT_STREQ("", error.c_str());

    LogCapture capture;
    // Destroying through DestroyObjectImmediate runs the same check, logs the refusal once and
    // leaves the Rigidbody in place.
    DestroyObjectImmediate(rigidbody);
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("Can't remove Rigidbody because FixedJoint depends on it", capture.Entries()[0].message);
    EXPECT_EQ(rigidbody, host.QueryComponentByType(RuleTestClass("Rigidbody")));

    // With the joint gone nothing depends on the Rigidbody, so it can now be removed and
    // destroyed.
    DestroyObjectImmediate(joint);
    EXPECT_TRUE(CanRemoveComponent(*rigidbody, &error));
    DestroyObjectImmediate(rigidbody);
    EXPECT_EQ(nullptr, host.QueryComponentByType(RuleTestClass("Rigidbody")));

    // A component its game object does not list cannot be removed, silently.
    RuleTestFixedJoint* detached = NewObject<RuleTestFixedJoint>();
    EXPECT_FALSE(CanRemoveComponent(*detached, &error));
    DestroySingleObject(detached);
}

TEST_F(ComponentRulesTest, AnAbstractRequirementNamesEveryConcreteClassInRegistryOrder)
{
    RuleTestScriptClass colliderClass{"Collider", "MiruxEngine"};
    RuleTestScriptClass needsCollider{"NeedsCollider", ""};
    // A null entry in the required list is tolerated alongside the real requirement.
    needsCollider.required = {nullptr, &colliderClass};
    MakeScript(needsCollider);
    GameObject& host = MakeGameObject("Host");

    std::vector<const Type*> concrete = {TypeOf<RuleTestBoxCollider>(), TypeOf<RuleTestSphereCollider>(), TypeOf<RuleTestCapsuleCollider>(), TypeOf<RuleTestBigBoxCollider>()};
    // Sorting by runtime type index reproduces the order in which the error lists the concrete
    // classes.
    std::sort(concrete.begin(), concrete.end(), [](const Type* a, const Type* b) { return a->GetRuntimeTypeIndex() < b->GetRuntimeTypeIndex(); });
    std::string list;
    // Builds the quoted list, for example 'BoxCollider' or 'SphereCollider' or ..., in the sorted
    // order.
    for (const Type* type : concrete)
        list += (list.empty() ? "'" : " or '") + std::string(type->GetName()) + "'";

    core::string error;
    EXPECT_EQ(nullptr, AddComponent(host, RuleTestClass("MonoBehaviour"), &needsCollider, &error));
    EXPECT_EQ("Adding component failed. Add required component of type " + list + " to the game object 'Host' first.", std::string(error.c_str()));

    // With a concrete collider in place the requirement is met.
    RuleTestScriptClass boxClass{"BoxCollider", "MiruxEngine", &colliderClass};
    // BoxCollider's script class derives from colliderClass, so once a BoxCollider is on the host
    // the derived-class check meets the collider requirement.
    m_Scripting.engineClasses[TypeOf<RuleTestBoxCollider>()] = &boxClass;
    ASSERT_NE(nullptr, AddComponent(host, TypeOf<RuleTestBoxCollider>()));
    EXPECT_NE(nullptr, AddComponent(host, RuleTestClass("MonoBehaviour"), &needsCollider, &error));
}

TEST_F(ComponentRulesTest, ScriptRequirementsAddEngineClassesAndScriptsFirst)
{
    RuleTestScriptClass rigidbodyClass{"Rigidbody", "MiruxEngine"};
    m_Scripting.engineClasses[RuleTestClass("Rigidbody")] = &rigidbodyClass;
    RuleTestScriptClass helper{"Helper", "Game"};
    MakeScript(helper);
    RuleTestScriptClass mover{"Mover", "Game"};
    mover.required = {&rigidbodyClass, &helper};
    MakeScript(mover);
    GameObject& host = MakeGameObject("Host");

    // Mover requires the Rigidbody engine class and the Helper script, and both are added before
    // Mover. That gives transform, Rigidbody, Helper's MonoBehaviour, then Mover's MonoBehaviour
    // at index 3.
    Mirux::Component* added = AddComponent(host, RuleTestClass("MonoBehaviour"), &mover);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ((std::vector<std::string>{"GameObjectTestTransform", "Rigidbody", "MonoBehaviour", "MonoBehaviour"}), ComponentClassNames(host));
    EXPECT_EQ(&helper, m_Scripting.GetComponentScriptClass(*host.GetComponentAtIndex(2)));
    EXPECT_EQ(&mover, m_Scripting.GetComponentScriptClass(*added));

    // Met requirements add nothing; a required class without a script asset
    // ends the requirement walk and the script is still added.
    RuleTestScriptClass lost{"Lost", "Game"};
    RuleTestScriptClass second{"Second", "Game"};
    second.required = {&rigidbodyClass, &lost, &helper};
    MakeScript(second);
    // Rigidbody is already present, and Lost has no asset, which ends the walk before Helper. So
    // only Second itself is added, and the count goes from 4 to 5.
    ASSERT_NE(nullptr, AddComponent(host, RuleTestClass("MonoBehaviour"), &second));
    EXPECT_EQ(5, host.GetComponentCount());
}

TEST_F(ComponentRulesTest, ScriptsThatDisallowASecondInstance)
{
    RuleTestScriptClass single{"Single", "Game"};
    single.disallowMultipleBase = &single;
    RuleTestScriptClass derived{"DerivedSingle", "Game", &single};
    derived.disallowMultipleBase = &single;
    MakeScript(single);
    MakeScript(derived);

    GameObject& host = MakeGameObject("Host");
    ASSERT_NE(nullptr, AddComponent(host, RuleTestClass("MonoBehaviour"), &single));
    core::string error;
    // A second Single on the same host is refused with the short message.
    EXPECT_EQ(nullptr, AddComponent(host, RuleTestClass("MonoBehaviour"), &single, &error));
    EXPECT_STREQ("Can't add 'Single' to Host because a 'Single' is already added to the game object!", error.c_str());

    GameObject& other = MakeGameObject("Other");
    ASSERT_NE(nullptr, AddComponent(other, RuleTestClass("MonoBehaviour"), &derived));
    // DerivedSingle shares Single's disallow base, so Single is refused too, and because the
    // classes differ the message gains a second line naming Single.
    EXPECT_EQ(nullptr, AddComponent(other, RuleTestClass("MonoBehaviour"), &single, &error));
    EXPECT_STREQ("Can't add 'Single' to Other because a 'DerivedSingle' is already added to the game object!\nA GameObject can only contain one 'Single' component.", error.c_str());
}

TEST_F(ComponentRulesTest, ScriptAssetsThatCannotBeAdded)
{
    const std::vector<std::pair<ComponentScriptCheck, std::string>> cases = {
        {kComponentScriptFileAndClassNameDiffer, "Can't add script behaviour Broken. The scripts file name does not match the name of the class defined in the script!"},
        {kComponentScriptIsEditorScript, "Can't add script behaviour Broken because it is an editor script. To attach a script it needs to be outside the 'Editor' folder."},
        {kComponentScriptIsInterface, "Can't add script behaviour Broken. The script can't be an interface!"},
        {kComponentScriptIsAbstract, "Can't add script behaviour Broken. The script class can't be abstract!"},
        {kComponentScriptNotCompiled, "Script Broken has not finished compilation yet. Please wait until compilation of the script has finished and try again."},
        {kComponentScriptIsGeneric, "Can't add script behaviour Broken. Generic MonoBehaviours are not supported!"},
        {kComponentScriptNotABehaviour, "Can't add script behaviour Broken. The script needs to derive from MonoBehaviour!"},
    };
    RuleTestScriptClass broken{"Broken", "Game"};
    RuleTestScriptAsset& asset = MakeScript(broken);
    GameObject& host = MakeGameObject("Host");
    for (const auto& test : cases)
    {
        // One asset is reused with its check switched per case; no case may add anything, so the
        // count stays at 1, the transform.
        asset.check = test.first;
        core::string error;
        EXPECT_EQ(nullptr, AddComponent(host, RuleTestClass("MonoBehaviour"), &broken, &error));
        EXPECT_EQ(test.second, std::string(error.c_str()));
    }
    EXPECT_EQ(1, host.GetComponentCount());
}

TEST_F(ComponentRulesTest, AddingByClassNameAndCreatingGameObjects)
{
    RuleTestScriptClass spinner{"Spinner", "Game"};
    MakeScript(spinner);
    GameObject& host = MakeGameObject("Host");
    core::string error;
    // An engine class resolves by its namespace-qualified name.
    Mirux::Component* rigidbody = AddComponentByClassName(host, "MiruxEngine.Rigidbody", &error);
    ASSERT_NE(nullptr, rigidbody);
    EXPECT_EQ(RuleTestClass("Rigidbody"), rigidbody->GetType());
    Mirux::Component* script = AddComponentByClassName(host, "Spinner", &error);
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(&spinner, m_Scripting.GetComponentScriptClass(*script));
    EXPECT_EQ(nullptr, AddComponentByClassName(host, "RuleTestNotAComponent", &error));
    EXPECT_STREQ("Can't add component because 'RuleTestNotAComponent' is not derived from Component.", error.c_str());
    EXPECT_EQ(nullptr, AddComponentByClassName(host, "Nothing", &error));
    EXPECT_STREQ("Can't add component because class 'Nothing' doesn't exist!", error.c_str());

    LogCapture capture;
    // The class-name list ends with null. TextMesh brings its required MeshRenderer, and the
    // unknown "Nothing" is logged once against the new object without stopping its creation.
    GameObject& made = Adopt(CreateGameObject("Made", "TextMesh", "Nothing", nullptr));
    EXPECT_STREQ("Made", made.GetName());
    EXPECT_EQ((std::vector<std::string>{"GameObjectTestTransform", "MeshRenderer", "TextMesh"}), ComponentClassNames(made));
    EXPECT_TRUE(made.IsActive());
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("Can't add component because class 'Nothing' doesn't exist!", capture.Entries()[0].message);
    EXPECT_EQ(made.GetInstanceID(), capture.Entries()[0].instanceID);

    // The activation flag controls whether the new object starts active.
    GameObject& inactive = Adopt(CreateGameObjectWithActivation("Inactive", false, "Rigidbody", nullptr));
    EXPECT_FALSE(inactive.IsActive());
    EXPECT_EQ((std::vector<std::string>{"GameObjectTestTransform", "Rigidbody"}), ComponentClassNames(inactive));
}
}

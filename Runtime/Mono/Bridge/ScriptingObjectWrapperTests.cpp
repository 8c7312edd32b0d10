/*
 * Tests for the wrapper services: each test builds game objects through CreateGameObjectForScript,
 * then checks one service by reading wrappers' cached native pointers, array lengths or captured
 * log text. The fixture records the instance ID of every object it makes, and TearDown destroys
 * whichever of them still resolve. Log messages are compared word for word, so changing an error
 * string in the bridge means changing it here too.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Finds a script class by assembly, namespace and name and returns its System.Type object, the
// form the query and find calls take their type in.
ScriptingObject* SystemTypeOf(const char* assembly, const char* namespaceName, const char* name)
{
    return ScriptingClassGetSystemTypeObject(ScriptingFindClass(assembly, namespaceName, name));
}

// Shorthand for classes in the engine core module's MiruxEngine namespace.
ScriptingObject* EngineType(const char* name)
{
    return SystemTypeOf("MiruxEngine.CoreModule.dll", "MiruxEngine", name);
}

class WrapperTest : public ::testing::Test
{
protected:
    // A destroyed parent takes its children with it: look each one up again.
    void TearDown() override
    {
        for (int32_t instanceID : m_Made)
        {
            if (Object* gameObject = Object::IDToPointer(instanceID))
                DestroyObjectImmediate(gameObject);
        }
    }

    // Stores the ID, not the pointer, so TearDown can tell whether the object still exists.
    GameObject* Make(const char* name)
    {
        GameObject* gameObject = CreateGameObjectForScript(name);
        m_Made.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    // Kept in creation order, so a parent made before its children is destroyed first.
    std::vector<int32_t> m_Made;
};
}

TEST_F(WrapperTest, AnObjectHasOneWrapperBoundToItUntilItIsDestroyed)
{
    // Made without Make because the test destroys it itself.
    GameObject* gameObject = CreateGameObjectForScript(nullptr);
    EXPECT_STREQ("New Game Object", gameObject->GetName());
    ScriptingObject* wrapper = ScriptingWrapperFor(gameObject);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_STREQ("GameObject", ScriptingClassGetName(ScriptingObjectGetClass(wrapper)));
    EXPECT_EQ(wrapper, ScriptingWrapperFor(gameObject));
    EXPECT_EQ(gameObject, ScriptingWrapperGetCachedPtr(wrapper));
    EXPECT_EQ(gameObject->GetInstanceID(), ScriptingWrapperGetInstanceID(wrapper));
    // While bound, the object holds its wrapper through a strong handle.
    EXPECT_EQ(kScriptingGCHandleStrong, gameObject->GetScriptingHandle().kind);

    // A second wrapper made meanwhile stays unbound.
    ScriptingObject* late = ScriptingObjectNew(ScriptingObjectGetClass(wrapper));
    // Binding returns the wrapper already bound rather than the new one.
    EXPECT_EQ(wrapper, ScriptingBindWrapper(late, gameObject));
    EXPECT_EQ(nullptr, ScriptingWrapperGetCachedPtr(late));

    DestroyObjectImmediate(gameObject);
    // After destruction the wrapper object survives but its cached pointer is cleared and its
    // instance ID reads 0.
    EXPECT_EQ(nullptr, ScriptingWrapperGetCachedPtr(wrapper));
    EXPECT_EQ(0, ScriptingWrapperGetInstanceID(wrapper));
    // A null object and instance ID 0 both yield no wrapper.
    EXPECT_EQ(nullptr, ScriptingWrapperFor(nullptr));
    EXPECT_EQ(nullptr, ScriptingWrapperForInstanceID(0));
}

TEST_F(WrapperTest, ATypeWithoutAScriptClassGetsItsNearestBasesClass)
{
    GameObject* gameObject = Make("Holder");
    Mirux::Component* behaviour = AddComponentUnchecked(*gameObject, TypeOf<HostTestBehaviour>());
    ASSERT_NE(nullptr, behaviour);
    ScriptingObject* wrapper = ScriptingWrapperFor(behaviour);
    ASSERT_NE(nullptr, wrapper);
    // HostTestBehaviour has no script class of its own, so its wrapper takes the class of its
    // nearest base that has one.
    EXPECT_STREQ("Behaviour", ScriptingClassGetName(ScriptingObjectGetClass(wrapper)));
    EXPECT_EQ(gameObject, InstanceIDToGameObject(gameObject->GetInstanceID()));
    // Only game objects resolve here; a component's ID gives null.
    EXPECT_EQ(nullptr, InstanceIDToGameObject(behaviour->GetInstanceID()));
}

TEST_F(WrapperTest, ScriptClassesMapToEngineTypesByName)
{
    EXPECT_EQ(TypeOf<GameObject>(), ScriptingClassToNativeType(ScriptingFindClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "GameObject")));
    EXPECT_EQ(TypeOf<Mirux::Component>(), ScriptingClassToNativeType(ScriptingFindClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "Component")));
    // A class not derived from MiruxEngine.Object, or no class at all, maps to no engine type.
    EXPECT_EQ(nullptr, ScriptingClassToNativeType(ScriptingHost::ChecksClass("NotAScript")));
    EXPECT_EQ(nullptr, ScriptingClassToNativeType(nullptr));
}

TEST_F(WrapperTest, FindAllObjectsOfTypeLeavesOutInactiveAndHiddenObjectsInSceneMode)
{
    GameObject* active = Make("Active");
    GameObject* inactive = Make("Inactive");
    inactive->SetActive(false);
    GameObject* hidden = Make("Hidden");
    hidden->SetHideFlags(4);

    // Membership is tested by scanning the array and comparing each element's cached native
    // pointer, because other objects may also be loaded and counts would vary.
    auto contains = [](ScriptingArray* array, GameObject* gameObject) {
        for (uint32_t i = 0; i < ScriptingArrayLengthSafe(array); ++i)
        {
            if (ScriptingWrapperGetCachedPtr(ScriptingArrayGetObjectElement(array, i)) == gameObject)
                return true;
        }
        return false;
    };
    ScriptingArray* scene = FindAllObjectsOfType(EngineType("GameObject"), kFindSceneObjects);
    EXPECT_TRUE(contains(scene, active));
    EXPECT_FALSE(contains(scene, inactive));
    EXPECT_FALSE(contains(scene, hidden));
    // Unlike scene mode, all-loaded mode keeps inactive and hidden objects.
    ScriptingArray* all = FindAllObjectsOfType(EngineType("GameObject"), kFindAllLoadedObjects);
    EXPECT_TRUE(contains(all, active));
    EXPECT_TRUE(contains(all, inactive));
    EXPECT_TRUE(contains(all, hidden));

    LogCapture log;
    // Each invalid type returns null and logs one error, in call order.
    EXPECT_EQ(nullptr, FindAllObjectsOfType(nullptr, kFindSceneObjects));
    EXPECT_EQ(nullptr, FindAllObjectsOfType(SystemTypeOf("MiruxTests.Checks.dll", "MiruxTests", "NotAScript"), kFindSceneObjects));
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ("FindAllObjectsOfType: Invalid Type", log.Entries()[0].message);
    EXPECT_EQ("FindAllObjectsOfType: The type has to be derived from MiruxEngine.Object. Type is NotAScript.", log.Entries()[1].message);
}

TEST_F(WrapperTest, ComponentQueriesWalkTheHierarchyAsAsked)
{
    GameObject* root = Make("Root");
    root->SetActive(false);
    GameObject* child = Make("Child");
    child->SetActive(false);
    child->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), Transform::kWorldPositionStays);

    // Starts at the inactive root, recursive, many results, inactive objects excluded, reverse 0,
    // typed result.
    ScriptingComponentQueryRecord query = { root, EngineType("Component"), nullptr, true, false, false, 0, true, false, false };
    // An inactive start is searched; its inactive child is not.
    ScriptingArray* found = reinterpret_cast<ScriptingArray*>(ScriptingComponentQuery(query));
    // Each object here has only its Transform, so 1 is the root's own.
    EXPECT_EQ(1u, ScriptingArrayLengthSafe(found));
    query.includeInactive = true;
    found = reinterpret_cast<ScriptingArray*>(ScriptingComponentQuery(query));
    // Now the inactive child's Transform is included too: 2.
    EXPECT_EQ(2u, ScriptingArrayLengthSafe(found));

    query.single = true;
    // With single set, the first match is the start object's own Transform, before its child's.
    EXPECT_EQ(root->QueryComponent<Transform>(), ScriptingWrapperGetCachedPtr(ScriptingComponentQuery(query)));
    // GameObject is not a component type, so nothing matches.
    EXPECT_EQ(nullptr, ScriptingGetComponentFast(*root, EngineType("GameObject")));
    EXPECT_NE(nullptr, ScriptingGetComponentFast(*root, EngineType("Component")));
    EXPECT_NE(nullptr, GetComponentByName(*root, "Transform"));
    EXPECT_EQ(nullptr, GetComponentByName(*root, "NoSuchThing"));
}

TEST_F(WrapperTest, AQueryFillsAResultListAndBumpsItsVersion)
{
    GameObject* root = Make("Listed");
    GameObject* child = Make("Listed child");
    child->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), Transform::kWorldPositionStays);

    // A list made by script code, so the query has a real List to fill.
    ScriptingInvocation makeList(ScriptingHost::ChecksMethod("Calls", "NewComponentList"));
    ScriptingObject* list = makeList.Invoke();
    ASSERT_NE(nullptr, list);
    // The tests read the list's fields directly at the offsets the bridge looked up by name.
    const ScriptingListLayout& layout = GetScriptingListLayout();
    char* raw = reinterpret_cast<char*>(list);
    const int32_t version = *reinterpret_cast<int32_t*>(raw + layout.version);

    ScriptingComponentQueryRecord query = { root, EngineType("Component"), list, true, false, false, 0, true, false, false };
    // With a result list the query returns null and writes the matches into the list: both
    // Transforms, since both objects are active.
    EXPECT_EQ(nullptr, ScriptingComponentQuery(query));
    EXPECT_EQ(2, *reinterpret_cast<int32_t*>(raw + layout.size));
    // Each fill raises the list's version by one.
    EXPECT_EQ(version + 1, *reinterpret_cast<int32_t*>(raw + layout.version));
    ScriptingArray* items = *reinterpret_cast<ScriptingArray**>(raw + layout.items);
    // The backing array may be longer than the count, so only a lower bound is checked.
    ASSERT_GE(ScriptingArrayLength(items), 2u);

    // Long enough now: the same array is reused.
    EXPECT_EQ(nullptr, ScriptingComponentQuery(query));
    // The second query keeps the same backing array and raises the version once more, to version +
    // 2.
    EXPECT_EQ(items, *reinterpret_cast<ScriptingArray**>(raw + layout.items));
    EXPECT_EQ(version + 2, *reinterpret_cast<int32_t*>(raw + layout.version));
}

TEST_F(WrapperTest, AddComponentReportsInvalidRequests)
{
    GameObject* gameObject = Make("Adder");
    LogCapture log;
    ConsoleCapture console;
    // Three invalid requests each return null and log one message: a null type, MonoBehaviour
    // itself, and an engine class that maps to no engine type.
    EXPECT_EQ(nullptr, AddComponentWithType(*gameObject, nullptr));
    EXPECT_EQ(nullptr, AddComponentWithType(*gameObject, EngineType("MonoBehaviour")));
    EXPECT_EQ(nullptr, AddComponentWithType(*gameObject, EngineType("Camera")));
    ASSERT_EQ(3u, log.Entries().size());
    EXPECT_EQ("AddComponent asking for invalid type", log.Entries()[0].message);
    EXPECT_EQ("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.", log.Entries()[1].message);
    EXPECT_EQ("AddComponent asking for \"Camera\" which is not a Mirux engine type.", log.Entries()[2].message);
    // The third entry carries the game object's ID as its context.
    EXPECT_EQ(gameObject->GetInstanceID(), log.Entries()[2].instanceID);
}

TEST_F(WrapperTest, DestroyWithoutDelayDisablesBehavioursOfTheObjectAndItsChildrenAtOnce)
{
    GameObject* root = Make("Doomed");
    GameObject* child = Make("Doomed child");
    GameObject* grandchild = Make("Doomed grandchild");
    child->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), Transform::kWorldPositionStays);
    grandchild->QueryComponent<Transform>()->SetParent(child->QueryComponent<Transform>(), Transform::kWorldPositionStays);
    Behaviour* own = static_cast<Behaviour*>(AddComponentUnchecked(*root, TypeOf<HostTestBehaviour>()));
    Behaviour* childs = static_cast<Behaviour*>(AddComponentUnchecked(*child, TypeOf<HostTestBehaviour>()));
    Behaviour* grandchilds = static_cast<Behaviour*>(AddComponentUnchecked(*grandchild, TypeOf<HostTestBehaviour>()));
    ASSERT_TRUE(own->GetEnabled() && childs->GetEnabled() && grandchilds->GetEnabled());

    ScriptingDestroyObject(root->GetInstanceID(), 0.0f);
    // Destroy with no delay disables the behaviours of the object and of its direct children at
    // once.
    EXPECT_FALSE(own->GetEnabled());
    EXPECT_FALSE(childs->GetEnabled());
    // The grandchild's behaviour is still enabled, so the immediate disabling stops one level
    // down.
    EXPECT_TRUE(grandchilds->GetEnabled());
    // Instance ID 0 names no object, so this call goes down the path where nothing is found.
    ScriptingDestroyObject(0, 0.0f);
}

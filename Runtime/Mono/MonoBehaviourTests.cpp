// Script components through the real update lists and delayed calls: the
// order of their messages, self-disabling and self-destroying scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/BaseClasses/ScriptExecutionOrder.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameManagers/UnusedAssets.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MethodLookupCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"

namespace
{
// Carries no data and is sent with kSendToScripts only, so a disabled behaviour still hears it;
// the last test relies on this.
MessageIdentifier kHostTestPing("OnHostTestPing", MessageIdentifier::kSendToScripts);
// Carries an int32_t payload. Senders must tag it with the same GetNonObjectType(100000) given
// here, as the message test does with its count of 3.
MessageIdentifier kHostTestCount("OnHostTestCount", MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled, GetNonObjectType(100000));

// Each test gets its own DelayedCallManager, installed in the manager context so that Frame and
// engine calls reach it. TearDown looks objects up by instance ID, so anything a test already
// destroyed is skipped rather than destroyed twice.
class MonoBehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Delayed = NewObject<DelayedCallManager>();
        m_DelayedID = m_Delayed->GetInstanceID();
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Delayed);
        // Taking the log here empties anything earlier code left in it. Each test's first TakeLog
        // then shows only its own messages.
        TakeLog();
    }

    void TearDown() override
    {
        // A test may have destroyed the owner already (the lifecycle and never-awoken tests do).
        // In that case the ID no longer resolves and nothing is destroyed.
        if (Object::IDToPointer(m_GameObjectID) != nullptr)
            DestroyObjectImmediate(Object::IDToPointer(m_GameObjectID));
        // The manager is removed from the context before it is destroyed, so the context never
        // points at a freed manager.
        SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
        if (Object::IDToPointer(m_DelayedID) != nullptr)
            DestroySingleObject(m_Delayed);
    }

    static std::string TakeLog()
    {
        // Runs the static LifeLog.Take of the test scripts. The tests show that it returns the
        // messages since the last call, comma-separated, and starts a new log. A null result
        // becomes "<no log>", so a failed call shows up as a mismatch instead of a crash.
        ScriptingInvocation take(ScriptingHost::ChecksMethod("LifeLog", "Take"));
        ScriptingString* text = take.InvokeReturnString();
        return text != nullptr ? std::string(ScriptingStringToCoreString(text).c_str()) : std::string("<no log>");
    }

    MonoBehaviour* Attach(const char* className, bool active = true)
    {
        // Each call creates a new game object and overwrites m_GameObjectID. Owner and TearDown
        // therefore only see the object of the latest Attach. On failure the error text is filled
        // and nullptr is returned.
        GameObject* gameObject = CreateGameObjectWithActivation("Scripted", active, "Transform", nullptr);
        m_GameObjectID = gameObject->GetInstanceID();
        core::string error(kMemString);
        Mirux::Component* component = AddComponent(*gameObject, TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass(className), &error);
        return component != nullptr ? static_cast<MonoBehaviour*>(component) : nullptr;
    }

    static void Frame()
    {
        // The delayed pass runs before the behaviour update lists. The next test reverses this
        // order to show Start does not depend on it.
        GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
        GetBehaviourManager().Update();
    }

    // Returns null once the game object has been destroyed, because the lookup goes through the
    // instance ID.
    GameObject* Owner() const { return static_cast<GameObject*>(Object::IDToPointer(m_GameObjectID)); }

    DelayedCallManager* m_Delayed = nullptr;
    int32_t m_DelayedID = 0;
    int32_t m_GameObjectID = 0;
};

TEST_F(MonoBehaviourTest, MessagesArriveInLifeCycleOrderThroughTheUpdateLists)
{
    MonoBehaviour* behaviour = Attach("LoggingBehaviour");
    ASSERT_NE(nullptr, behaviour);
    EXPECT_TRUE(behaviour->IsInstanceAlive());
    // Awake and OnEnable arrive inside AddComponent itself, before any frame. Start waits for the
    // first Frame and comes once, ahead of the first Update.
    EXPECT_EQ("Awake, OnEnable", TakeLog());
    Frame();
    Frame();
    EXPECT_EQ("Start, Update, Update", TakeLog());

    ScriptingObject* instance = behaviour->GetInstance();
    // Destroying the owner takes its components with it: OnDisable comes first, then OnDestroy.
    DestroyObjectImmediate(Owner());
    EXPECT_EQ("OnDisable, OnDestroy", TakeLog());
    // The script object outlives the component but no longer reaches it.
    EXPECT_EQ(nullptr, ScriptingWrapperGetCachedPtr(instance));
    // The destroyed behaviour has left the update lists, so a further frame logs nothing.
    Frame();
    EXPECT_EQ("", TakeLog());
}

TEST_F(MonoBehaviourTest, StartRunsBeforeTheFirstUpdateWithoutADelayedPass)
{
    ASSERT_NE(nullptr, Attach("LoggingBehaviour"));
    // Empties Awake and OnEnable so only the frame's messages are compared.
    TakeLog();
    // The update list runs before any delayed call. Start still precedes Update, so the update
    // path starts the behaviour itself.
    GetBehaviourManager().Update();
    GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ("Start, Update", TakeLog());
}

TEST_F(MonoBehaviourTest, AwakeThatDisablesItselfHoldsBackOnEnableAndStartUntilEnabled)
{
    MonoBehaviour* behaviour = Attach("SelfDisablingBehaviour");
    ASSERT_NE(nullptr, behaviour);
    Frame();
    // Awake had run, so leaving the lists says OnDisable.
    EXPECT_EQ("Awake, OnDisable", TakeLog());
    EXPECT_FALSE(behaviour->GetEnabled());

    // Enabling it now gives the held-back OnEnable. The next frame then brings Start and the first
    // Update.
    behaviour->SetEnabled(true);
    Frame();
    EXPECT_EQ("OnEnable, Start, Update", TakeLog());
}

TEST_F(MonoBehaviourTest, AwakeThatThrowsDisablesTheBehaviour)
{
    MonoBehaviour* behaviour = Attach("ThrowingAwakeBehaviour");
    ASSERT_NE(nullptr, behaviour);
    // A throwing Awake ends like a self-disabling one: the log reads "Awake, OnDisable" and the
    // component is left disabled.
    Frame();
    EXPECT_EQ("Awake, OnDisable", TakeLog());
    EXPECT_FALSE(behaviour->GetEnabled());
}

TEST_F(MonoBehaviourTest, InactiveGameObjectHoldsEveryMessageUntilActivated)
{
    MonoBehaviour* behaviour = Attach("LoggingBehaviour", false);
    ASSERT_NE(nullptr, behaviour);
    // While the object is inactive, a frame reaches nothing: not even Awake has run.
    Frame();
    EXPECT_EQ("", TakeLog());
    Owner()->Activate();
    Frame();
    // Activation and one frame give the whole sequence at once: Awake, OnEnable, Start, Update.
    EXPECT_EQ("Awake, OnEnable, Start, Update", TakeLog());
}

TEST_F(MonoBehaviourTest, NeverAwokenBehaviourGetsNoOnDisableOrOnDestroy)
{
    ASSERT_NE(nullptr, Attach("LoggingBehaviour", false));
    // The component never received Awake, so destroying it sends neither OnDisable nor OnDestroy.
    DestroyObjectImmediate(Owner());
    EXPECT_EQ("", TakeLog());
}

TEST_F(MonoBehaviourTest, ScriptThatDestroysItsObjectInAwakeStopsTheSequence)
{
    Attach("SelfDestroyingAwakeBehaviour");
    Frame();
    // OnDestroy still runs (it had awoken), OnEnable and Start never do.
    const std::string log = TakeLog();
    // Position 0 means Awake is the first entry of the log.
    EXPECT_EQ(0u, log.find("Awake")) << log;
    EXPECT_EQ(std::string::npos, log.find("OnEnable")) << log;
    EXPECT_EQ(std::string::npos, log.find("Start")) << log;
}

TEST_F(MonoBehaviourTest, ScriptServicesFindAndAddScriptComponentsByClass)
{
    MonoBehaviour* first = Attach("LoggingBehaviour");
    ASSERT_NE(nullptr, first);
    GameObject& owner = *Owner();
    ScriptingClass* derived = ScriptingHost::ChecksClass("SelfDisablingBehaviour");
    // Adds a second script component through a System.Type object and returns its script instance.
    // The class check below confirms the derived class was used.
    ScriptingObject* added = AddComponentWithType(owner, ScriptingClassGetSystemTypeObject(derived));
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(derived, ScriptingObjectGetClass(added));
    TakeLog();

    // Lookup by name uses the namespace-qualified class name. A name with no match gives null.
    EXPECT_EQ(first->GetInstance(), GetComponentByName(owner, "MiruxTests.LoggingBehaviour"));
    EXPECT_EQ(added, GetComponentByName(owner, "MiruxTests.SelfDisablingBehaviour"));
    EXPECT_EQ(nullptr, GetComponentByName(owner, "MiruxTests.NoSuchBehaviour"));

    // A base class matches every script component derived from it, in order.
    ScriptingObject* base = ScriptingClassGetSystemTypeObject(ScriptingHost::ChecksClass("LoggingBehaviour"));
    // Matching on the base class returns the first match, which is the LoggingBehaviour added
    // first.
    EXPECT_EQ(first->GetInstance(), ScriptingGetComponentFast(owner, base));
    ScriptingComponentQueryRecord all = { &owner, base, nullptr, false, false, false, 0, true, false, false };
    ScriptingArray* found = reinterpret_cast<ScriptingArray*>(ScriptingComponentQuery(all));
    // The derived SelfDisablingBehaviour also matches the base, so the result holds 2 elements.
    ASSERT_EQ(2u, ScriptingArrayLengthSafe(found));
    EXPECT_EQ(added, ScriptingArrayGetObjectElement(found, 1));
}

TEST_F(MonoBehaviourTest, ScriptableObjectsAwakeAtCreationAndHearOnDestroy)
{
    ScriptingObject* instance = ScriptableObject::CreateInstanceFromType(ScriptingClassGetSystemTypeObject(ScriptingHost::ChecksClass("LoggingAsset")), true);
    ASSERT_NE(nullptr, instance);
    MonoBehaviour* native = static_cast<MonoBehaviour*>(ScriptingWrapperGetCachedPtr(instance));
    ASSERT_NE(nullptr, native);
    // A scriptable object has no game object, yet it still received Awake and OnEnable at
    // creation.
    EXPECT_EQ(nullptr, native->GetGameObjectPtr());
    EXPECT_EQ("Awake, OnEnable", TakeLog());
    native->SetName("Settings");
    EXPECT_STREQ("Settings", native->GetName());

    DestroyObjectImmediate(native);
    EXPECT_EQ("OnDisable, OnDestroy", TakeLog());
    // A null type gives no instance.
    EXPECT_EQ(nullptr, ScriptableObject::CreateInstanceFromType(nullptr, true));
}

TEST_F(MonoBehaviourTest, ExecutionOrderOfAScriptComponentIsItsCaches)
{
    MonoBehaviour* behaviour = Attach("LoggingBehaviour");
    ASSERT_NE(nullptr, behaviour);
    behaviour->GetScriptCache()->SetExecutionOrder(-7);
    // Looking up the order by the component's instance ID returns the value set on its script
    // cache.
    EXPECT_EQ(-7, GetScriptExecutionOrder(behaviour->GetInstanceID()));
    behaviour->GetScriptCache()->SetExecutionOrder(0);
}

ScriptingObject* Boxed(int which)
{
    // Calls the static NamedCalls.Boxed with the given selector. The argument table shows what
    // each selector produces: 0 reaches TakeInt as 2, 2 gives 7 to both TakeInt and TakeDouble,
    // and 1 suits Pick.
    ScriptingInvocation boxed(ScriptingHost::ChecksMethod("NamedCalls", "Boxed"));
    boxed.Arguments().AddInt(which);
    return boxed.Invoke();
}

TEST_F(MonoBehaviourTest, NamesWithOneHashEachFindTheirOwnMethod)
{
    MonoBehaviour* behaviour = Attach("NamedCalls");
    ASSERT_NE(nullptr, behaviour);
    // This only checks the test's premise: the two names really share one lookup hash, so the
    // cache has to keep them apart.
    ASSERT_EQ(MethodLookupNameHash("M409498"), MethodLookupNameHash("M1285796"));
    ScriptingMethod* first = FindMethodCached(behaviour->GetClass(), "M409498");
    ScriptingMethod* second = FindMethodCached(behaviour->GetClass(), "M1285796");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    // Asked again, each answers from the cache.
    EXPECT_EQ(second, FindMethodCached(behaviour->GetClass(), "M1285796"));
    EXPECT_EQ(first, FindMethodCached(behaviour->GetClass(), "M409498"));
    EXPECT_EQ(nullptr, FindMethodCached(behaviour->GetClass(), "NoSuchMethod"));
    TakeLog();
    // Runs the method directly, even though the component is not asked to be active.
    EXPECT_TRUE(behaviour->CallMethodInactive(second));
    EXPECT_TRUE(behaviour->CallMethodByName("M409498"));
    // TakeInt takes a parameter, so calling it by name with no argument is refused. It logs
    // nothing, and the log shows only the two calls that ran, in order.
    EXPECT_FALSE(behaviour->CallMethodByName("TakeInt"));
    EXPECT_EQ("M1285796, M409498", TakeLog());
}

TEST_F(MonoBehaviourTest, OneArgumentIsConvertedOrHandedToTheMemberInvocation)
{
    MonoBehaviour* behaviour = Attach("NamedCalls");
    ASSERT_NE(nullptr, behaviour);
    TakeLog();
    ScriptingClass* klass = behaviour->GetClass();
    struct Case
    {
        const char* method;
        ScriptingObject* argument;
        const char* log;
    };
    // This second Attach makes Owner refer to the new object, while behaviour stays on the first.
    // The new component serves only as an engine-object argument.
    ScriptingObject* other = Attach("LoggingBehaviour")->GetInstance();
    TakeLog();
    const Case cases[] = {
        { "TakeInt", Boxed(0), "int 2" },
        { "TakeDouble", Boxed(2), "double 7" },
        { "TakeInt", Boxed(2), "int 7" },
        { "TakeBehaviour", other, "behaviour" },
        { "Pick", Boxed(1), "pick text" },
        { "M409498", Boxed(1), "M409498" },
        // Refused: no argument, or one argument for two parameters.
        { "TakeInt", nullptr, "" },
        { "TakeTwo", Boxed(2), "" },
    };
    // An empty expected log means the method was refused without running and without raising.
    // Every case is checked for the absence of an exception.
    for (const Case& c : cases)
    {
        ScriptingObject* exception = nullptr;
        behaviour->InvokeMethodOrCoroutine(FindMethodCached(klass, c.method), c.argument, &exception);
        EXPECT_EQ(nullptr, exception) << c.method;
        EXPECT_EQ(c.log, TakeLog()) << c.method;
    }

    ScriptingObject* exception = nullptr;
    // The unchecked call hands the script exception back through the out pointer. The checked call
    // instead returns null.
    behaviour->InvokeMethodOrCoroutine(FindMethodCached(klass, "Throws"), nullptr, &exception);
    EXPECT_NE(nullptr, exception);
    EXPECT_EQ(nullptr, behaviour->InvokeMethodOrCoroutineChecked(FindMethodCached(klass, "Throws"), nullptr));
    // The short name is the bare class name; the full name adds the MiruxTests namespace.
    EXPECT_EQ("NamedCalls", behaviour->GetScriptClassName());
    EXPECT_EQ("MiruxTests.NamedCalls", behaviour->GetScriptFullClassName());
}

TEST_F(MonoBehaviourTest, EngineMessagesReachScriptMethodsOfTheirName)
{
    MonoBehaviour* behaviour = Attach("LoggingBehaviour");
    ASSERT_NE(nullptr, behaviour);
    TakeLog();
    MessageData none;
    Owner()->SendMessageAny(kHostTestPing, none);
    MessageData count;
    // Builds the payload with the type kHostTestCount declares. The script logs it as "Count 3".
    count.SetData<int32_t>(3, GetNonObjectType(100000));
    Owner()->SendMessageAny(kHostTestCount, count);
    EXPECT_EQ("Ping, Count 3", TakeLog());

    // Only enabled behaviours hear a message with option 4.
    behaviour->SetEnabled(false);
    TakeLog();
    Owner()->SendMessageAny(kHostTestCount, count);
    Owner()->SendMessageAny(kHostTestPing, none);
    // Both messages are sent again after disabling, but only the one without kDontSendToDisabled
    // still arrives.
    EXPECT_EQ("Ping", TakeLog());
}

TEST_F(MonoBehaviourTest, UpdateThatThrowsIsLoggedAndTheFrameGoesOn)
{
    MonoBehaviour* thrower = Attach("ThrowingUpdateBehaviour");
    ASSERT_NE(nullptr, thrower);
    // Confirms the throwing class has an Update on the update list. The exception therefore
    // happens inside the frame and not elsewhere.
    ASSERT_NE(nullptr, thrower->GetScriptCache()->GetUpdateThunk(MonoScriptCache::kUpdate));
    core::string error(kMemString);
    // A second component on the same object follows the thrower in the list. It shows that one
    // throwing Update does not stop the others in the frame.
    ASSERT_NE(nullptr, AddComponent(*Owner(), TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass("LoggingBehaviour"), &error));
    TakeLog();
    Frame();
    Frame();
    EXPECT_EQ("Start, Throws, Update, Throws, Update", TakeLog());
    // Unlike a throwing Awake, a throwing Update leaves the component enabled.
    EXPECT_TRUE(thrower->GetEnabled());
}

// Records every instance ID the liveness pass marks, so the test can check exactly what is kept
// alive.
class RecordingScan : public UnusedAssetScan
{
public:
    void MarkReachableInstanceID(int32_t instanceID) override { marked.push_back(instanceID); }
    std::vector<int32_t> marked;
};

TEST_F(MonoBehaviourTest, UnusedAssetCollectionKeepsTheScriptAndDisablesScriptableObjects)
{
    ScriptingClass* klass = ScriptingHost::ChecksClass("LoggingAsset");
    MonoScript* script = MonoScript::CreateForClass(klass);
    ASSERT_NE(nullptr, script);
    ScriptingObject* instance = ScriptableObject::CreateInstanceFromType(ScriptingClassGetSystemTypeObject(klass), true);
    MonoBehaviour* asset = static_cast<MonoBehaviour*>(ScriptingWrapperGetCachedPtr(instance));
    ASSERT_NE(nullptr, asset);
    asset->SetScript(PPtr<MonoScript>(script));
    TakeLog();

    RecordingScan scan;
    GetUnusedAssetScripting()->LivenessFromScriptComponent(*asset, scan);
    // The scan marks exactly one ID, and it is the assigned script's.
    ASSERT_EQ(1u, scan.marked.size());
    EXPECT_EQ(script->GetInstanceID(), scan.marked[0]);

    GetUnusedAssetScripting()->RunDestructionCallbacks(*asset);
    // Only OnDisable arrives. OnDestroy is not part of the destruction callbacks.
    EXPECT_EQ("OnDisable", TakeLog());
    DestroyObjectImmediate(asset);
    DestroySingleObject(script);
    // Empties what the destruction itself logged, so nothing carries into the next test.
    TakeLog();
}

TEST_F(MonoBehaviourTest, ComponentRefusesAScriptableObjectScriptAndScriptableObjectAComponentScript)
{
    MonoScript* assetScript = MonoScript::CreateForClass(ScriptingHost::ChecksClass("LoggingAsset"));
    MonoScript* componentScript = MonoScript::CreateForClass(ScriptingHost::ChecksClass("LoggingBehaviour"));
    ASSERT_NE(nullptr, assetScript);
    ASSERT_NE(nullptr, componentScript);

    MonoBehaviour* component = Attach("LoggingBehaviour");
    ASSERT_NE(nullptr, component);
    EXPECT_TRUE(component->CanAssignScript(PPtr<MonoScript>(componentScript)));
    EXPECT_FALSE(component->CanAssignScript(PPtr<MonoScript>(assetScript)));
    // The refused assignment leaves no script (ID 0) and creates no script instance.
    component->SetScript(PPtr<MonoScript>(assetScript));
    EXPECT_EQ(0, component->GetScript().GetInstanceID());
    EXPECT_EQ(nullptr, component->GetInstance());

    MonoBehaviour* asset = NewObject<MonoBehaviour>();
    // A MonoBehaviour with no game object and no script yet accepts either kind of script.
    EXPECT_TRUE(asset->CanAssignScript(PPtr<MonoScript>(componentScript)));
    asset->SetScript(PPtr<MonoScript>(assetScript));
    EXPECT_TRUE(asset->IsInstanceAlive());
    // Once it holds a scriptable-object script, a component script is refused.
    EXPECT_FALSE(asset->CanAssignScript(PPtr<MonoScript>(componentScript)));
    DestroyObjectImmediate(asset);
    DestroySingleObject(assetScript);
    DestroySingleObject(componentScript);
    TakeLog();
}

TEST_F(MonoBehaviourTest, StateMachineScriptOnAGameObjectGetsNoStartOrUpdate)
{
    MonoBehaviour* behaviour = Attach("LoggingBehaviour", false);
    ASSERT_NE(nullptr, behaviour);
    MonoScriptCache* cache = behaviour->GetScriptCache();
    // The flag is set before activation, because activation is what would put the behaviour on the
    // start and update paths.
    cache->SetIsStateMachineScript(true);
    Owner()->Activate();
    Frame();
    const std::string log = TakeLog();
    // Restored right after the frame, before the checks, because the flag is set on the script
    // cache and not on this component alone.
    cache->SetIsStateMachineScript(false);
    EXPECT_EQ(std::string::npos, log.find("Start")) << log;
    EXPECT_EQ(std::string::npos, log.find("Update")) << log;
}

TEST_F(MonoBehaviourTest, SecondDestroyDuringOnDestroyIsRefused)
{
    MonoBehaviour* behaviour = Attach("DestroyAgainInOnDestroyBehaviour");
    ASSERT_NE(nullptr, behaviour);
    const int32_t id = behaviour->GetInstanceID();
    // OnDestroy tries to destroy the component again. The outer destroy still finishes: the ID no
    // longer resolves, and the game object is untouched.
    DestroyObjectImmediate(behaviour);
    EXPECT_EQ("OnDestroy", TakeLog());
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_NE(nullptr, Owner());
}
}

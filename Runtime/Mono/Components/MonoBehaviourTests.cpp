// Script components through the real update lists and delayed calls: the
// order of their messages, self-disabling and self-destroying scripts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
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
#include "Runtime/Mono/Bridge/MethodLookupCache.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/Components/QueuedSendMessage.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Components/SendMessage.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A message that goes only to script components and carries no data; the engine-message test sends
// it to show that a plain engine message reaches the script method of its name.
MessageIdentifier kHostTestPing("OnHostTestPing", MessageIdentifier::kSendToScripts);
// Also flagged kDontSendToDisabled and typed with GetNonObjectType(100000), so its payload must be
// set with that same type at the call site, and a disabled behaviour does not hear it.
MessageIdentifier kHostTestCount("OnHostTestCount", MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled, GetNonObjectType(100000));

// Each test gets its own delayed-call manager, installed in the manager context so that queued
// Start calls and delayed invokes land there. Each test also tracks at most one game object, kept
// by instance ID so that TearDown can tell whether the test already destroyed it.
class MonoBehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager's instance ID is kept beside the pointer so that TearDown can check that it
        // still exists before destroying it.
        m_Delayed = NewObject<DelayedCallManager>();
        m_DelayedID = m_Delayed->GetInstanceID();
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Delayed);
        // Drains the script-side log, so that messages left by earlier tests do not appear in this
        // test's first TakeLog.
        TakeLog();
    }

    void TearDown() override
    {
        // The object is resolved from its ID rather than held as a pointer: a test that destroyed
        // the game object itself gets null here, and no second destroy follows.
        if (Object::IDToPointer(m_GameObjectID) != nullptr)
            DestroyObjectImmediate(Object::IDToPointer(m_GameObjectID));
        // The context is cleared before the manager is destroyed, so it never holds a pointer to a
        // freed manager.
        SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
        if (Object::IDToPointer(m_DelayedID) != nullptr)
            DestroySingleObject(m_Delayed);
    }

    // Calls the static LifeLog.Take script method, which returns the collected message names
    // joined by ", " (for example "Awake, OnEnable") and empties the log. A null answer becomes
    // "<no log>", which no expectation in this file equals, so it cannot pass for an empty log.
    static std::string TakeLog()
    {
        ScriptingInvocation take(ScriptingHost::ChecksMethod("LifeLog", "Take"));
        ScriptingString* text = take.InvokeReturnString();
        return text != nullptr ? std::string(ScriptingStringToCoreString(text).c_str()) : std::string("<no log>");
    }

    // Creates a game object with a Transform, active or not, and adds a script component of the
    // named test class. Only the most recent game object's ID is tracked, and null is returned
    // when AddComponent fails.
    MonoBehaviour* Attach(const char* className, bool active = true)
    {
        GameObject* gameObject = CreateGameObjectWithActivation("Scripted", active, "Transform", nullptr);
        m_GameObjectID = gameObject->GetInstanceID();
        // AddComponent writes its failure text here; the tests only check the returned pointer.
        core::string error(kMemString);
        Mirux::Component* component = AddComponent(*gameObject, TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass(className), &error);
        return component != nullptr ? static_cast<MonoBehaviour*>(component) : nullptr;
    }

    // One simulated frame: the delayed-call pass (queued Start calls and invokes) runs first, then
    // the behaviour manager's update lists.
    static void Frame()
    {
        GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
        GetBehaviourManager().Update();
    }

    // Resolves the tracked ID on every call, so it is null once the game object is destroyed.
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
    // AddComponent on an active object runs Awake and OnEnable at once; Start waits for a frame.
    EXPECT_EQ("Awake, OnEnable", TakeLog());
    Frame();
    // Two frames give one Start and two Updates, so Start runs only once.
    Frame();
    EXPECT_EQ("Start, Update, Update", TakeLog());

    // The instance is captured before destruction, so that afterwards the test can check that its
    // wrapper no longer points at the freed native object.
    ScriptingObject* instance = behaviour->GetInstance();
    // Destroying the game object destroys its component: OnDisable first, then OnDestroy.
    DestroyObjectImmediate(Owner());
    EXPECT_EQ("OnDisable, OnDestroy", TakeLog());
    // The script object outlives the component but no longer reaches it.
    EXPECT_EQ(nullptr, ScriptingWrapperGetCachedPtr(instance));
    // The destroyed behaviour has left every update list, so a frame logs nothing.
    Frame();
    EXPECT_EQ("", TakeLog());
}

TEST_F(MonoBehaviourTest, StartRunsBeforeTheFirstUpdateWithoutADelayedPass)
{
    ASSERT_NE(nullptr, Attach("LoggingBehaviour"));
    TakeLog();
    // The update lists run before the delayed pass here. Start still comes first and appears only
    // once, so a behaviour's first update starts it, and the later delayed call does not start it
    // again.
    GetBehaviourManager().Update();
    GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ("Start, Update", TakeLog());
}

TEST_F(MonoBehaviourTest, AwakeThatDisablesItselfHoldsBackOnEnableAndStartUntilEnabled)
{
    // SelfDisablingBehaviour disables itself inside Awake.
    MonoBehaviour* behaviour = Attach("SelfDisablingBehaviour");
    ASSERT_NE(nullptr, behaviour);
    Frame();
    // Awake had run, so leaving the lists says OnDisable.
    EXPECT_EQ("Awake, OnDisable", TakeLog());
    EXPECT_FALSE(behaviour->GetEnabled());

    // Enabling logs OnEnable at once; the following frame then runs the held-back Start before the
    // first Update.
    behaviour->SetEnabled(true);
    Frame();
    EXPECT_EQ("OnEnable, Start, Update", TakeLog());
}

TEST_F(MonoBehaviourTest, AwakeThatThrowsDisablesTheBehaviour)
{
    // An exception from Awake produces the same log and disabled state as a script that disables
    // itself.
    MonoBehaviour* behaviour = Attach("ThrowingAwakeBehaviour");
    ASSERT_NE(nullptr, behaviour);
    Frame();
    EXPECT_EQ("Awake, OnDisable", TakeLog());
    EXPECT_FALSE(behaviour->GetEnabled());
}

TEST_F(MonoBehaviourTest, InactiveGameObjectHoldsEveryMessageUntilActivated)
{
    MonoBehaviour* behaviour = Attach("LoggingBehaviour", false);
    ASSERT_NE(nullptr, behaviour);
    // On an inactive game object not even Awake runs; a frame logs nothing.
    Frame();
    EXPECT_EQ("", TakeLog());
    // Activation runs Awake and OnEnable, and the next frame runs Start and Update.
    Owner()->Activate();
    Frame();
    EXPECT_EQ("Awake, OnEnable, Start, Update", TakeLog());
}

TEST_F(MonoBehaviourTest, NeverAwokenBehaviourGetsNoOnDisableOrOnDestroy)
{
    ASSERT_NE(nullptr, Attach("LoggingBehaviour", false));
    // Awake never ran on the inactive object, so destruction sends neither OnDisable nor
    // OnDestroy.
    DestroyObjectImmediate(Owner());
    EXPECT_EQ("", TakeLog());
}

TEST_F(MonoBehaviourTest, ScriptThatDestroysItsObjectInAwakeStopsTheSequence)
{
    // The result is not checked: the component may already be gone when AddComponent returns.
    Attach("SelfDestroyingAwakeBehaviour");
    Frame();
    // OnDestroy still runs (it had awoken), OnEnable and Start never do.
    const std::string log = TakeLog();
    // find returning 0 means the log begins with Awake.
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
    // Adding by the script-side System.Type returns the new script instance, and its class is the
    // derived one.
    ScriptingObject* added = AddComponentWithType(owner, ScriptingClassGetSystemTypeObject(derived));
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(derived, ScriptingObjectGetClass(added));
    TakeLog();

    // Lookup by name uses the namespace-qualified class name; an unknown name gives null.
    EXPECT_EQ(first->GetInstance(), GetComponentByName(owner, "MiruxTests.LoggingBehaviour"));
    EXPECT_EQ(added, GetComponentByName(owner, "MiruxTests.SelfDisablingBehaviour"));
    EXPECT_EQ(nullptr, GetComponentByName(owner, "MiruxTests.NoSuchBehaviour"));

    // A base class matches every script component derived from it, in order.
    ScriptingObject* base = ScriptingClassGetSystemTypeObject(ScriptingHost::ChecksClass("LoggingBehaviour"));
    // The fast lookup by a base type answers the first matching component, which is the one added
    // first.
    EXPECT_EQ(first->GetInstance(), ScriptingGetComponentFast(owner, base));
    // The query record's fields are positional, so their order must follow the record's
    // declaration.
    ScriptingComponentQueryRecord all = { &owner, base, nullptr, false, false, false, 0, true, false, false };
    ScriptingArray* found = reinterpret_cast<ScriptingArray*>(ScriptingComponentQuery(all));
    // Both components match the base type; index 1 is the later-added derived one, so the results
    // follow the order the components were added.
    ASSERT_EQ(2u, ScriptingArrayLengthSafe(found));
    EXPECT_EQ(added, ScriptingArrayGetObjectElement(found, 1));
}

TEST_F(MonoBehaviourTest, ScriptableObjectsAwakeAtCreationAndHearOnDestroy)
{
    // Scriptable objects are made from a System.Type; the native behaviour is then reached through
    // the wrapper's cached pointer.
    ScriptingObject* instance = ScriptableObject::CreateInstanceFromType(ScriptingClassGetSystemTypeObject(ScriptingHost::ChecksClass("LoggingAsset")), true);
    ASSERT_NE(nullptr, instance);
    MonoBehaviour* native = static_cast<MonoBehaviour*>(ScriptingWrapperGetCachedPtr(instance));
    ASSERT_NE(nullptr, native);
    // A scriptable object has no game object, and it still gets Awake and OnEnable at creation.
    EXPECT_EQ(nullptr, native->GetGameObjectPtr());
    EXPECT_EQ("Awake, OnEnable", TakeLog());
    // Without a game object, the name is stored on the behaviour itself and read back from there.
    native->SetName("Settings");
    EXPECT_STREQ("Settings", native->GetName());

    DestroyObjectImmediate(native);
    EXPECT_EQ("OnDisable, OnDestroy", TakeLog());
    // A null type creates nothing.
    EXPECT_EQ(nullptr, ScriptableObject::CreateInstanceFromType(nullptr, true));
}

TEST_F(MonoBehaviourTest, ExecutionOrderOfAScriptComponentIsItsCaches)
{
    MonoBehaviour* behaviour = Attach("LoggingBehaviour");
    ASSERT_NE(nullptr, behaviour);
    // The order is set on the script cache. It is reset to 0 at the end because the cache belongs
    // to the class, and a leftover order would reach later tests that use LoggingBehaviour.
    behaviour->GetScriptCache()->SetExecutionOrder(-7);
    EXPECT_EQ(-7, GetScriptExecutionOrder(behaviour->GetInstanceID()));
    behaviour->GetScriptCache()->SetExecutionOrder(0);
}

// Calls the static NamedCalls.Boxed with an index and returns the boxed value it picks. The
// expected logs below show which value each index gives, for example index 2 logs as 7.
ScriptingObject* Boxed(int which)
{
    ScriptingInvocation boxed(ScriptingHost::ChecksMethod("NamedCalls", "Boxed"));
    boxed.Arguments().AddInt(which);
    return boxed.Invoke();
}

TEST_F(MonoBehaviourTest, NamesWithOneHashEachFindTheirOwnMethod)
{
    MonoBehaviour* behaviour = Attach("NamedCalls");
    ASSERT_NE(nullptr, behaviour);
    // The two names are asserted to share one lookup hash, so that the cache is shown to tell
    // colliding names apart instead of answering the first entry stored under the hash.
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
    // M1285796 takes no parameters, so CallMethodInactive runs it and returns true.
    EXPECT_TRUE(behaviour->CallMethodInactive(second));
    EXPECT_TRUE(behaviour->CallMethodByName("M409498"));
    // TakeInt has a parameter, so the call by name refuses it with false and logs nothing; the log
    // below therefore shows only the two successful calls, in call order.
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
    // This second Attach creates another game object and replaces the tracked ID; its script
    // instance is the argument for TakeBehaviour. The following TakeLog drops its Awake and
    // OnEnable.
    ScriptingObject* other = Attach("LoggingBehaviour")->GetInstance();
    TakeLog();
    // The same boxed value is converted to either int or double to fit the parameter. An empty
    // expected log means that the call was refused without the method running, and without an
    // exception.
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
    for (const Case& c : cases)
    {
        ScriptingObject* exception = nullptr;
        // Each method is found through the cached lookup; the exception out-parameter receives
        // anything thrown.
        behaviour->InvokeMethodOrCoroutine(FindMethodCached(klass, c.method), c.argument, &exception);
        EXPECT_EQ(nullptr, exception) << c.method;
        EXPECT_EQ(c.log, TakeLog()) << c.method;
    }

    ScriptingObject* exception = nullptr;
    // The unchecked call reports the exception only through the out-parameter.
    behaviour->InvokeMethodOrCoroutine(FindMethodCached(klass, "Throws"), nullptr, &exception);
    EXPECT_NE(nullptr, exception);
    // The checked call logs the exception against the behaviour and returns null, since no
    // coroutine was started.
    EXPECT_EQ(nullptr, behaviour->InvokeMethodOrCoroutineChecked(FindMethodCached(klass, "Throws"), nullptr));
    // The short class name is compared against the namespace-qualified one.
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
    // The payload is the int32 3, typed exactly as kHostTestCount declares, and the method logs it
    // as "Count 3".
    count.SetData<int32_t>(3, GetNonObjectType(100000));
    Owner()->SendMessageAny(kHostTestCount, count);
    // Deliveries follow send order.
    EXPECT_EQ("Ping, Count 3", TakeLog());

    // Only enabled behaviours hear a message with option 4.
    behaviour->SetEnabled(false);
    TakeLog();
    Owner()->SendMessageAny(kHostTestCount, count);
    Owner()->SendMessageAny(kHostTestPing, none);
    // The disabled behaviour skips the count message but still hears the ping, which lacks
    // kDontSendToDisabled.
    EXPECT_EQ("Ping", TakeLog());
}

TEST_F(MonoBehaviourTest, UpdateThatThrowsIsLoggedAndTheFrameGoesOn)
{
    MonoBehaviour* thrower = Attach("ThrowingUpdateBehaviour");
    ASSERT_NE(nullptr, thrower);
    // The class has an Update thunk in its cache, so per-frame calls go through the cached path.
    ASSERT_NE(nullptr, thrower->GetScriptCache()->GetUpdateThunk(MonoScriptCache::kUpdate));
    core::string error(kMemString);
    // A second component on the same object shows whether one behaviour's exception stops the
    // others.
    ASSERT_NE(nullptr, AddComponent(*Owner(), TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass("LoggingBehaviour"), &error));
    TakeLog();
    Frame();
    Frame();
    // The thrower logs "Throws" before throwing; LoggingBehaviour's Start and Updates still run in
    // both frames.
    EXPECT_EQ("Start, Throws, Update, Throws, Update", TakeLog());
    // An exception from Update does not disable the behaviour.
    EXPECT_TRUE(thrower->GetEnabled());
}

TEST_F(MonoBehaviourTest, UpdateThatDestroysItsBehaviourThenThrowsIsLoggedAgainstItsIdentifier)
{
    MonoBehaviour* doomed = Attach("DestroyThenThrowInUpdateBehaviour");
    ASSERT_NE(nullptr, doomed);
    // The ID is saved before the frame because the behaviour is destroyed during its own Update.
    const int32_t id = doomed->GetInstanceID();
    core::string error(kMemString);
    ASSERT_NE(nullptr, AddComponent(*Owner(), TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass("LoggingBehaviour"), &error));
    TakeLog();
    // Captures everything logged during the frame.
    LogCapture capture;
    Frame();
    EXPECT_EQ("Start, Update, Update", TakeLog());
    // The behaviour no longer exists after the frame.
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    int logged = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        // The exception is matched by a substring of its message. Exactly one entry must carry it,
        // and that entry must bear the destroyed behaviour's saved instance ID.
        if (entry.message.find("destroyed, then fails") == std::string::npos)
            continue;
        ++logged;
        EXPECT_EQ(id, entry.instanceID);
    }
    EXPECT_EQ(1, logged);
    // The next frame only updates the surviving LoggingBehaviour.
    Frame();
    EXPECT_EQ("Update", TakeLog());
}

// Records every instance ID that the liveness scan reports as reachable.
class RecordingScan : public UnusedAssetScan
{
public:
    void MarkReachableInstanceID(int32_t instanceID) override { marked.push_back(instanceID); }
    std::vector<int32_t> marked;
};

TEST_F(MonoBehaviourTest, UnusedAssetCollectionKeepsTheScriptAndDisablesScriptableObjects)
{
    ScriptingClass* klass = ScriptingHost::ChecksClass("LoggingAsset");
    // The script asset is created for the class and then set on the scriptable object, so that the
    // scan has a script to keep.
    MonoScript* script = MonoScript::CreateForClass(klass);
    ASSERT_NE(nullptr, script);
    ScriptingObject* instance = ScriptableObject::CreateInstanceFromType(ScriptingClassGetSystemTypeObject(klass), true);
    MonoBehaviour* asset = static_cast<MonoBehaviour*>(ScriptingWrapperGetCachedPtr(instance));
    ASSERT_NE(nullptr, asset);
    asset->SetScript(PPtr<MonoScript>(script));
    TakeLog();

    RecordingScan scan;
    GetUnusedAssetScripting()->LivenessFromScriptComponent(*asset, scan);
    // Liveness from the scriptable object marks exactly one ID, its script asset.
    ASSERT_EQ(1u, scan.marked.size());
    EXPECT_EQ(script->GetInstanceID(), scan.marked[0]);

    GetUnusedAssetScripting()->RunDestructionCallbacks(*asset);
    // The destruction callbacks run OnDisable only, not OnDestroy.
    EXPECT_EQ("OnDisable", TakeLog());
    // The scriptable object is destroyed before the script asset it references.
    DestroyObjectImmediate(asset);
    DestroySingleObject(script);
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
    // A component refuses a scriptable-object script; SetScript with it leaves the script
    // reference at 0 and no instance.
    EXPECT_FALSE(component->CanAssignScript(PPtr<MonoScript>(assetScript)));
    component->SetScript(PPtr<MonoScript>(assetScript));
    EXPECT_EQ(0, component->GetScript().GetInstanceID());
    EXPECT_EQ(nullptr, component->GetInstance());

    // A bare behaviour without game object or script accepts a component script at first; once it
    // holds a scriptable-object script it refuses one.
    MonoBehaviour* asset = NewObject<MonoBehaviour>();
    EXPECT_TRUE(asset->CanAssignScript(PPtr<MonoScript>(componentScript)));
    asset->SetScript(PPtr<MonoScript>(assetScript));
    EXPECT_TRUE(asset->IsInstanceAlive());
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
    // The flag is set on the class's cache before activation, so that Awake and OnEnable see it.
    cache->SetIsStateMachineScript(true);
    Owner()->Activate();
    Frame();
    const std::string log = TakeLog();
    // The flag is reset right after the log is taken and before any expectation, since the cache
    // is shared with later tests of LoggingBehaviour.
    cache->SetIsStateMachineScript(false);
    EXPECT_EQ(std::string::npos, log.find("Start")) << log;
    EXPECT_EQ(std::string::npos, log.find("Update")) << log;
}

TEST_F(MonoBehaviourTest, SecondDestroyDuringOnDestroyIsRefused)
{
    MonoBehaviour* behaviour = Attach("DestroyAgainInOnDestroyBehaviour");
    ASSERT_NE(nullptr, behaviour);
    const int32_t id = behaviour->GetInstanceID();
    // The script tries to destroy again from its OnDestroy. Only one OnDestroy is logged, the
    // behaviour is gone, and its game object remains.
    DestroyObjectImmediate(behaviour);
    EXPECT_EQ("OnDestroy", TakeLog());
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_NE(nullptr, Owner());
}
}

// Adds receiver hierarchies and script-side helpers for the SendMessage, BroadcastMessage, invoke
// and queued-request tests.
class ScriptMessageTest : public MonoBehaviourTest
{
protected:
    // A game object with a receiver of the class, under the parent or as
    // the fixture's root.
    GameObject* Receiver(const char* className, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithActivation("Receiver", true, "Transform", nullptr);
        // Only a root receiver is tracked for TearDown. Children are parented under it through
        // their Transforms, so they go when the root is destroyed.
        if (parent == nullptr)
            m_GameObjectID = gameObject->GetInstanceID();
        else
            gameObject->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
        core::string error(kMemString);
        EXPECT_NE(nullptr, AddComponent(*gameObject, TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass(className), &error));
        return gameObject;
    }

    static void DestroyWhenHit(const char* className, Object* target)
    {
        // Calls the script helper with a class name and a target's instance ID; the tests that use
        // it show that a receiver of that class destroys the target when it gets Hit.
        ScriptingInvocation set(ScriptingHost::ChecksMethod("MessageReceiver", "DestroyWhenHit"));
        set.Arguments().AddString(className);
        set.Arguments().AddInt(target->GetInstanceID());
        set.Invoke();
    }

    // The value at index 2 of NamedCalls.Boxed, which the receivers log as 7.
    static ScriptingObject* BoxedSeven()
    {
        ScriptingInvocation boxed(ScriptingHost::ChecksMethod("NamedCalls", "Boxed"));
        boxed.Arguments().AddInt(2);
        return boxed.Invoke();
    }
};

TEST_F(ScriptMessageTest, SendReachesEveryScriptComponentOfAnActiveObject)
{
    GameObject* root = Receiver("MessageReceiver");
    core::string error(kMemString);
    ASSERT_NE(nullptr, AddComponent(*root, TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass("ReceiverB"), &error));
    // Without a receiving method: other components are skipped.
    ASSERT_NE(nullptr, AddComponent(*root, TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass("LoggingBehaviour"), &error));
    TakeLog();

    // True when at least one component has the method; receivers are visited in component order.
    // An unknown method returns false.
    EXPECT_TRUE(SendMessage(*root, "Hit", nullptr));
    EXPECT_EQ("MessageReceiver, ReceiverB", TakeLog());
    EXPECT_TRUE(SendMessage(*root, "HitWith", BoxedSeven()));
    EXPECT_EQ("MessageReceiver 7, ReceiverB 7", TakeLog());
    EXPECT_FALSE(SendMessage(*root, "NoSuchMethod", nullptr));

    // Sent during Awake or a consistency check: warned about, still delivered.
    {
        LogCapture log;
        // The previous restrictions are saved and restored, so that kDisableSendMessage does not
        // outlive this block.
        const uint32_t saved = SetExecutionRestrictions(kDisableSendMessage);
        EXPECT_TRUE(SendMessage(*root, "Hit", nullptr));
        SetExecutionRestrictions(saved);
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        // One warning with location is logged, and the message is still delivered to both
        // receivers.
        EXPECT_EQ("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", entries[0].message);
        EXPECT_EQ(kLogModeWarningWithLocation, entries[0].mode);
        EXPECT_EQ("MessageReceiver, ReceiverB", TakeLog());
    }

    // An inactive object delivers nothing and the send returns false.
    root->Deactivate();
    TakeLog();
    EXPECT_FALSE(SendMessage(*root, "Hit", nullptr));
    EXPECT_EQ("", TakeLog());
}

TEST_F(ScriptMessageTest, AReceiverThatDestroysItsObjectEndsTheVisit)
{
    GameObject* root = Receiver("MessageReceiver");
    core::string error(kMemString);
    ASSERT_NE(nullptr, AddComponent(*root, TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass("ReceiverB"), &error));
    TakeLog();
    // The first receiver destroys the whole object when hit.
    DestroyWhenHit("MessageReceiver", root);
    EXPECT_TRUE(SendMessage(*root, "Hit", nullptr));
    // ReceiverB never hears the message, yet the send returns true.
    EXPECT_EQ("MessageReceiver", TakeLog());
    EXPECT_EQ(nullptr, Owner());
}

TEST_F(ScriptMessageTest, BroadcastGoesDepthFirstAndSkipsADestroyedSubtree)
{
    // Tree: root (MessageReceiver) with child first (ReceiverB, child ReceiverC) and child second
    // (ReceiverC, child ReceiverB).
    GameObject* root = Receiver("MessageReceiver");
    GameObject* first = Receiver("ReceiverB", root);
    Receiver("ReceiverC", first);
    GameObject* second = Receiver("ReceiverC", root);
    Receiver("ReceiverB", second);
    TakeLog();

    EXPECT_TRUE(BroadcastMessage(*root, "Hit", nullptr));
    // Each object is visited before its children, and first's whole subtree before second's.
    EXPECT_EQ("MessageReceiver, ReceiverB, ReceiverC, ReceiverC, ReceiverB", TakeLog());

    // The first child's receiver destroys the second child and its subtree.
    DestroyWhenHit("ReceiverB", second);
    EXPECT_TRUE(BroadcastMessage(*root, "Hit", nullptr));
    // After the first child's receiver destroys second, the rest of that subtree is skipped.
    EXPECT_EQ("MessageReceiver, ReceiverB, ReceiverC", TakeLog());
    EXPECT_FALSE(BroadcastMessage(*root, "NoSuchMethod", nullptr));
}

TEST_F(ScriptMessageTest, SendUpwardsVisitsTheObjectThenEachAncestor)
{
    GameObject* root = Receiver("MessageReceiver");
    GameObject* middle = Receiver("ReceiverB", root);
    GameObject* leaf = Receiver("ReceiverC", middle);
    TakeLog();
    // The leaf is visited first, then each parent up to the root.
    EXPECT_TRUE(SendMessageUpwards(*leaf, "Hit", nullptr));
    EXPECT_EQ("ReceiverC, ReceiverB, MessageReceiver", TakeLog());
    EXPECT_TRUE(SendMessageUpwards(*middle, "HitWith", BoxedSeven()));
    EXPECT_EQ("ReceiverB 7, MessageReceiver 7", TakeLog());
    EXPECT_FALSE(SendMessageUpwards(*leaf, "NoSuchMethod", nullptr));
}

TEST_F(ScriptMessageTest, InvokesRunOnceOrRepeatAndAreCancelledByName)
{
    // Index 1 because index 0 is the Transform the receiver was created with.
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Receiver("MessageReceiver")->GetComponentAtIndex(1));
    TakeLog();
    // Calls the script-side TryInvoke for the behaviour and returns the message of any exception
    // it raised, or "" when the invoke was queued.
    auto tryInvoke = [&](const char* name, float rate) {
        ScriptingInvocation invoke(ScriptingHost::ChecksMethod("MessageReceiver", "TryInvoke"));
        invoke.Arguments().AddObject(behaviour->GetInstance());
        invoke.Arguments().AddString(name);
        invoke.Arguments().AddFloat(rate);
        return std::string(ScriptingStringToCoreString(invoke.InvokeReturnString()).c_str());
    };
    // A baseline count, since the test's manager may already hold other calls.
    const size_t before = m_Delayed->GetQueuedCallCount();

    // Too small a repeat rate is refused before anything is queued.
    EXPECT_EQ("Invoke repeat rate has to be larger than 0.00001F)", tryInvoke("Tick", 0.000001f));
    EXPECT_EQ("Invoke repeat rate has to be larger than 0.00001F)", tryInvoke("Tick", -1.0f));
    EXPECT_EQ(before, m_Delayed->GetQueuedCallCount());

    // Rate 0 queues one call that runs once.
    EXPECT_EQ("", tryInvoke("Tick", 0.0f));
    EXPECT_EQ(before + 1, m_Delayed->GetQueuedCallCount());
    Frame();
    Frame();
    EXPECT_EQ("Tick", TakeLog());
    // After it ran, the one-shot call has left the queue.
    EXPECT_EQ(before, m_Delayed->GetQueuedCallCount());

    // Repeating invokes of two names each log once in this frame and stay queued.
    EXPECT_EQ("", tryInvoke("Tick", 0.5f));
    EXPECT_EQ("", tryInvoke("Tock", 0.5f));
    Frame();
    EXPECT_EQ("Tick, Tock", TakeLog());
    // Repeating calls stay queued; a name never invoked removes nothing.
    EXPECT_EQ(before + 2, m_Delayed->GetQueuedCallCount());
    behaviour->CancelInvoke("Never");
    EXPECT_EQ(before + 2, m_Delayed->GetQueuedCallCount());
    behaviour->CancelInvoke("Tick");
    EXPECT_EQ(before + 1, m_Delayed->GetQueuedCallCount());
    behaviour->CancelInvokeAll();
    EXPECT_EQ(before, m_Delayed->GetQueuedCallCount());
}

namespace
{
// A heap copy, made with new[], for the strings of a queued request.
char* OwnedText(const char* text)
{
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

QueuedMessageArgument NoArgument()
{
    // A value-initialised argument, every field zero, used where a request carries no argument.
    QueuedMessageArgument argument = {};
    return argument;
}
}

TEST_F(ScriptMessageTest, QueuedRequestsAreDeliveredByPathOrReportedAndDropped)
{
    GameObject* root = Receiver("MessageReceiver");
    root->SetName("QueueRoot");
    Receiver("ReceiverB", root)->SetName("QueueChild");
    TakeLog();

    QueuedMessageArgument seven = NoArgument();
    seven.type = QueuedMessageArgument::kInteger;
    seven.integer = 7;
    QueuedSendMessageQueue& queue = GetQueuedSendMessageQueue();
    {
        // The queue is also filled from other threads, so pushes happen under its mutex.
        Mutex::AutoLock lock(queue.mutex);
        queue.requests.push_back({ OwnedText("QueueRoot/QueueChild"), OwnedText("HitWith"), seven });
        queue.requests.push_back({ OwnedText("Nobody"), OwnedText("Hit"), NoArgument() });
        queue.requests.push_back({ OwnedText("QueueRoot"), OwnedText("NoSuchMethod"), NoArgument() });
    }
    ConsoleCapture console;
    // Delivery resolves "QueueRoot/QueueChild" as a path to the child. An unknown object and a
    // missing receiver each print one console line, and every request leaves the queue either way.
    DeliverQueuedSendMessages(queue);

    EXPECT_EQ("ReceiverB 7", TakeLog());
    EXPECT_EQ("SendMessage: object Nobody not found!\n"
              "SendMessage: object QueueRoot does not have receiver for function NoSuchMethod!\n", console.Text());
    EXPECT_TRUE(queue.requests.empty());
}

namespace
{
// Exposed to scripts as an internal call: queues a request with no argument under the queue's
// lock, on the calling thread.
void QueueNamedRequest(ScriptingString* objectName, ScriptingString* methodName)
{
    QueuedSendMessageQueue& queue = GetQueuedSendMessageQueue();
    Mutex::AutoLock lock(queue.mutex);
    queue.requests.push_back({ OwnedText(ScriptingStringToCoreString(objectName).c_str()),
        OwnedText(ScriptingStringToCoreString(methodName).c_str()), NoArgument() });
}

// Exposed as an internal call: queues the same kind of request from a new thread and waits up to
// two seconds for it; answers 1 when the producer finished, else 0.
uint8_t QueueNamedRequestFromAnotherThread(ScriptingString* objectName, ScriptingString* methodName)
{
    const std::string object = ScriptingStringToCoreString(objectName).c_str();
    const std::string method = ScriptingStringToCoreString(methodName).c_str();
    std::packaged_task<void()> produce([object, method]() {
        QueuedSendMessageQueue& queue = GetQueuedSendMessageQueue();
        Mutex::AutoLock lock(queue.mutex);
        queue.requests.push_back({ OwnedText(object.c_str()), OwnedText(method.c_str()), NoArgument() });
    });
    std::future<void> produced = produce.get_future();
    std::thread producer(std::move(produce));
    // If delivery still held the queue's lock while running a receiver, the producer would block
    // and this wait would time out with 0.
    const bool done = produced.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // A producer still blocked on the queue's lock is left to it.
    if (done)
        producer.join();
    else
        producer.detach();
    return done ? 1 : 0;
}
}

// Receivers run outside the queue's lock: one that queues again, or waits
// for a producer thread that queues, neither deadlocks nor changes the
// batch being delivered; their requests wait for the next delivery.
TEST_F(ScriptMessageTest, ReceiversQueueAgainAndWaitForProducersDuringADelivery)
{
    // The internal calls must be registered before the QueueingReceiver class calls them.
    ScriptingAddInternalCall("MiruxTests.QueueingReceiver::QueueRequest", reinterpret_cast<const void*>(&QueueNamedRequest));
    ScriptingAddInternalCall("MiruxTests.QueueingReceiver::QueueFromAnotherThread", reinterpret_cast<const void*>(&QueueNamedRequestFromAnotherThread));
    GameObject* receiver = Receiver("QueueingReceiver");
    receiver->SetName("Queueing");
    TakeLog();
    QueuedSendMessageQueue& queue = GetQueuedSendMessageQueue();
    {
        Mutex::AutoLock lock(queue.mutex);
        queue.requests.push_back({ OwnedText("Queueing"), OwnedText("Requeue"), NoArgument() });
        queue.requests.push_back({ OwnedText("Queueing"), OwnedText("WaitForAProducer"), NoArgument() });
    }
    DeliverQueuedSendMessages(queue);
    // Both receivers ran during the first delivery; the requests they queued were not added to
    // that batch.
    EXPECT_EQ("Requeue, the producer queued", TakeLog());
    {
        Mutex::AutoLock lock(queue.mutex);
        // The re-queued request and the producer's request wait.
        EXPECT_EQ(2u, queue.requests.size());
    }
    DeliverQueuedSendMessages(queue);
    // The second delivery handles those two requests.
    EXPECT_EQ("Plain, Plain", TakeLog());
    Mutex::AutoLock lock(queue.mutex);
    EXPECT_TRUE(queue.requests.empty());
}

TEST_F(ScriptMessageTest, QueuedArgumentsBecomeScriptValuesNestingTenListsDeep)
{
    QueuedMessageArgument text = NoArgument();
    text.type = QueuedMessageArgument::kText;
    text.text = OwnedText("h\xc3\xa9llo, and more");
    // textLength counts the bytes taken from text; the bytes after them are ignored.
    text.textLength = 6;
    EXPECT_EQ("h\xc3\xa9llo", std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(QueuedMessageArgumentToScripting(text))).c_str()));
    QueuedMessageArgument missingText = NoArgument();
    missingText.type = QueuedMessageArgument::kText;
    // A text argument without text becomes the empty string.
    EXPECT_EQ("", std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(QueuedMessageArgumentToScripting(missingText))).c_str()));
    QueuedMessageArgument half = NoArgument();
    half.type = QueuedMessageArgument::kFloat;
    half.floatValue = 0.5f;
    EXPECT_EQ(0.5f, *static_cast<float*>(ScriptingObjectUnbox(QueuedMessageArgumentToScripting(half))));
    QueuedMessageArgument unknown = NoArgument();
    unknown.type = 7;
    // An unrecognised type converts to null.
    EXPECT_EQ(nullptr, QueuedMessageArgumentToScripting(unknown));

    // Eleven lists, each holding the next; the innermost holds an integer.
    QueuedMessageArgument outer = NoArgument();
    QueuedMessageArgument* level = &outer;
    // Builds eleven nested single-element lists, so that the integer sits one level deeper than
    // the conversion keeps.
    for (int i = 0; i < 11; ++i)
    {
        level->type = QueuedMessageArgument::kList;
        level->listCount = 1;
        level->list = new QueuedMessageArgument[1]();
        level = &level->list[0];
    }
    level->type = QueuedMessageArgument::kInteger;
    level->integer = 3;

    ScriptingObject* value = QueuedMessageArgumentToScripting(outer);
    // Ten levels are arrays; the element inside the tenth is null, so nesting beyond ten lists is
    // dropped as null.
    for (int depth = 1; depth <= 10; ++depth)
    {
        ASSERT_NE(nullptr, value) << depth;
        value = *ScriptingArrayObjectElementPtr(reinterpret_cast<ScriptingArray*>(value), 0);
    }
    EXPECT_EQ(nullptr, value);
    // The depth counter is back at 0: a second conversion nests as deep.
    EXPECT_NE(nullptr, QueuedMessageArgumentToScripting(outer));
    // Frees the nested lists and the text copy.
    FreeQueuedMessageArgument(outer);
    FreeQueuedMessageArgument(text);
}

namespace
{
// Counts destructor runs of payloads, and so shows when the last reference drops.
int s_PayloadsDestroyed = 0;

// A payload whose destruction is counted.
class CountingPayload : public PendingItemPayload
{
public:
    CountingPayload() : PendingItemPayload(kMemFile) {}
    ~CountingPayload() override { ++s_PayloadsDestroyed; }
};

PendingMainThreadItem* NewItem(const char* name)
{
    CountingPayload* payload = MIRUX_NEW(CountingPayload, kMemFile)();
    payload->AddRef();   // the item holds two references
    return NewPendingMainThreadItem(name, payload);
}
}

TEST(MainThreadTasksTest, ReadyItemsCompleteAndTheLastReferenceFreesThePayload)
{
    // Makes the pending-item list accept links, since an earlier test may have cleaned it up.
    InitializePendingMainThreadItems();
    // Items other producers left ready (coroutine handles finalised after
    // earlier tests) go first, so that the counts below are this test's.
    RunMainThreadTasks();
    // The baseline after earlier leftovers have run.
    const size_t before = GetPendingMainThreadItemCount();
    s_PayloadsDestroyed = 0;
    PendingMainThreadItem* ready = NewItem("ready");
    PendingMainThreadItem* waiting = NewItem("waiting");
    PendingMainThreadItem* blocked = NewItem("blocked");
    for (PendingMainThreadItem* item : { ready, waiting, blocked })
        ASSERT_TRUE(LinkPendingMainThreadItem(item));
    RetainPendingMainThreadItem(ready);   // the producer watches it
    ready->ready = 1;
    blocked->ready = 1;
    blocked->blocked = 1;

    // Only the item that is ready and not blocked completes; waiting and blocked items stay.
    RunMainThreadTasks();
    EXPECT_EQ(1, ready->done);
    EXPECT_EQ(0, waiting->done);
    EXPECT_EQ(0, blocked->done);
    // The completed item leaves the list, but its payload survives because the producer still
    // retains the item.
    EXPECT_EQ(before + 2, GetPendingMainThreadItemCount());
    EXPECT_EQ(0, s_PayloadsDestroyed);
    // Releasing the producer's reference frees the ready item's payload.
    ReleasePendingMainThreadItem(ready);
    EXPECT_EQ(1, s_PayloadsDestroyed);

    // The clean-up drops the list's reference of what is left.
    CleanupPendingMainThreadItems();
    EXPECT_EQ(3, s_PayloadsDestroyed);
    EXPECT_EQ(0u, GetPendingMainThreadItemCount());
    PendingMainThreadItem* late = NewItem("late");
    // After clean-up the list refuses links until it is initialised again.
    EXPECT_FALSE(LinkPendingMainThreadItem(late));
    // A refused item is released by its producer, which frees its payload.
    ReleasePendingMainThreadItem(late);
    EXPECT_EQ(4, s_PayloadsDestroyed);
    // Re-initialises the list for the tests that follow.
    InitializePendingMainThreadItems();
}

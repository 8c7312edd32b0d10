// Collision messages reach script methods with the script-side collision
// object the physics module makes of the native record.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ModuleMessages.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"

namespace
{
MessageIdentifier kHostTestCollision("OnHostTestCollision", MessageIdentifier::kSendToScripts, GetNonObjectType(100004));

// Stands in for the physics module: names the record it was given.
class CollisionPhysics : public IPhysics
{
public:
    void AwakePhysicsManager() override {}
    // Keeps the pointer it was handed so the test can check that the module got the native record
    // itself; the receiver logs the returned string.
    void* CollisionToScripting(const void* record) override
    {
        seen = record;
        return ScriptingStringNew("made by the module");
    }
    const void* seen = nullptr;
};

// Calls the script-side LifeLog.Take and returns its text. The tests call it once before sending,
// to drop earlier entries, and again to read what the send logged.
std::string TakeLog()
{
    ScriptingInvocation take(ScriptingHost::ChecksMethod("LifeLog", "Take"));
    return std::string(ScriptingStringToCoreString(take.InvokeReturnString()).c_str());
}

TEST(ScriptCollisionMessage, TheModulesCollisionObjectIsTheArgument)
{
    GameObject* gameObject = CreateGameObjectWithActivation("Hit", true, "Transform", nullptr);
    core::string error(kMemString);
    // One receiver's method takes the collision argument and the other's takes none; both must
    // attach or the test stops.
    for (const char* receiver : {"CollisionReceiver", "ParameterlessCollisionReceiver"})
        ASSERT_NE(nullptr, AddComponent(*gameObject, TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass(receiver), &error));
    TakeLog();
    int record = 0;
    MessageData data;
    data.SetData<const void*>(&record, GetNonObjectType(100004));

    // With no physics module, only the parameterless receiver leaves an entry in the log.
    IPhysics* saved = GetIPhysics();
    SetIPhysics(nullptr);
    gameObject->SendMessageAny(kHostTestCollision, data);
    EXPECT_EQ("collision without a parameter", TakeLog());

    CollisionPhysics physics;
    SetIPhysics(&physics);
    gameObject->SendMessageAny(kHostTestCollision, data);
    SetIPhysics(saved);
    // The module saw the very address placed in the message data.
    EXPECT_EQ(&record, physics.seen);
    EXPECT_EQ("collision made by the module, collision without a parameter", TakeLog());
    DestroyObjectImmediate(gameObject);
}

// Option 4 means "only while the enabled flag is set"; the collision
// messages (option 9) have none, so they reach disabled behaviours too.
TEST(ScriptCollisionMessage, CollisionsReachADisabledBehaviourAndEnabledOnlyMessagesDoNot)
{
    // These pin the options the cases depend on: the collision message lacks kDontSendToDisabled
    // and the animator-move message has it.
    EXPECT_FALSE(kOnCollisionEnter.HasOption(MessageIdentifier::kDontSendToDisabled));
    EXPECT_TRUE(kOnAnimatorMove.HasOption(MessageIdentifier::kDontSendToDisabled));
    const struct
    {
        bool enabled;
        const char* received;
    } cases[] = {
        {true, "OnCollisionEnter, OnAnimatorMove"},
        {false, "OnCollisionEnter"},
    };
    IPhysics* saved = GetIPhysics();
    SetIPhysics(nullptr);
    for (const auto& entry : cases)
    {
        GameObject* gameObject = CreateGameObjectWithActivation("Receiver", true, "Transform", nullptr);
        core::string error(kMemString);
        Mirux::Component* receiver = AddComponent(*gameObject, TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass("EnabledFlagMessageReceiver"), &error);
        ASSERT_NE(nullptr, receiver) << error.c_str();
        // When disabled, the behaviour still gets OnCollisionEnter but not OnAnimatorMove, which
        // is why the second case expects only one entry.
        static_cast<Behaviour*>(receiver)->SetEnabled(entry.enabled);
        TakeLog();
        int record = 0;
        MessageData collision;
        collision.SetData<const void*>(&record, GetNonObjectType(100004));
        gameObject->SendMessageAny(kOnCollisionEnter, collision);
        // Empty data, because the animator-move message carries no value.
        MessageData none;
        gameObject->SendMessageAny(kOnAnimatorMove, none);
        EXPECT_EQ(entry.received, TakeLog()) << "enabled " << entry.enabled;
        DestroyObjectImmediate(gameObject);
    }
    SetIPhysics(saved);
}
}

// Collision messages reach script methods with the script-side collision
// object the physics module makes of the native record.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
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
    void* CollisionToScripting(const void* record) override
    {
        seen = record;
        return ScriptingStringNew("made by the module");
    }
    const void* seen = nullptr;
};

std::string TakeLog()
{
    ScriptingInvocation take(ScriptingHost::ChecksMethod("LifeLog", "Take"));
    return std::string(ScriptingStringToCoreString(take.InvokeReturnString()).c_str());
}

TEST(ScriptCollisionMessage, TheModulesCollisionObjectIsTheArgument)
{
    GameObject* gameObject = CreateGameObjectWithActivation("Hit", true, "Transform", nullptr);
    core::string error(kMemString);
    for (const char* receiver : {"CollisionReceiver", "ParameterlessCollisionReceiver"})
        ASSERT_NE(nullptr, AddComponent(*gameObject, TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass(receiver), &error));
    TakeLog();
    int record = 0;
    MessageData data;
    data.SetData<const void*>(&record, GetNonObjectType(100004));

    IPhysics* saved = GetIPhysics();
    SetIPhysics(nullptr);
    gameObject->SendMessageAny(kHostTestCollision, data);
    EXPECT_EQ("collision without a parameter", TakeLog());

    CollisionPhysics physics;
    SetIPhysics(&physics);
    gameObject->SendMessageAny(kHostTestCollision, data);
    SetIPhysics(saved);
    EXPECT_EQ(&record, physics.seen);
    EXPECT_EQ("collision made by the module, collision without a parameter", TakeLog());
    DestroyObjectImmediate(gameObject);
}
}

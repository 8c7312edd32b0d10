// The physics script faces through the script runtime: the C# queries and
// hit records over a small scene, the body, joint and material calls with
// a fixed step between, the errors of null and destroyed receivers, and the
// Collision and ControllerColliderHit objects script components receive.
#include "Modules/Physics/PhysicsTestSupport.h"

#include <cmath>
#include <limits>
#include <string>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/CollisionScripting.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/PhysicsModuleScriptingClasses.h"
#include "Modules/Physics/SphereCollider.h"
#include "Modules/Physics/SpringJoint.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ScriptMessageReceiver.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
::testing::Environment* const s_PhysicsScriptingClasses = ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<EditorExtension, NamedObject,
    Mirux::Component, GameObject, Transform, Behaviour, GameManager, GlobalGameManager, PhysicsManager, PhysicMaterial, Collider, Rigidbody, BoxCollider,
    SphereCollider, CapsuleCollider, CharacterController, Mirux::Joint, Mirux::SpringJoint, MonoBehaviour, MonoManager, TextAsset, MonoScript>);

ScriptingImage* s_PhysicsChecksImage = nullptr;

// The runtime and a script manager over the engine and physics assemblies
// and the checks, once per process.
bool StartPhysicsScripts()
{
    // Returns at once on every call after the first success. Each test's SetUp calls this, so the
    // handler, the converters and the manager are set up only once per process.
    if (s_PhysicsChecksImage != nullptr)
        return true;
    // Initialises the scripting runtime only when it is not already running. A false answer here
    // makes the fixture's ASSERT_TRUE in SetUp stop the test.
    if (!IsScriptingInitialized() && !ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls))
        return false;
    // Script components receive the physics messages through the handler.
    MessageHandler& handler = MessageHandler::Get();
    // The handler is initialised over the type registry with Object as its root. The MonoBehaviour
    // receiver is registered after that, and the callbacks are resolved last.
    handler.Initialize(TypeRegistry::Get(), TypeOf<Object>());
    RegisterScriptMessageReceiver<MonoBehaviour>();
    handler.ResolveCallbacks();
    // As the module's start does; the tests use a module object of their own.
    InstallPhysicsScriptingConverters();
    // The manager loads only the three named assemblies. The checks assembly is opened separately
    // below and then appended to both the names and images lists, so the two lists stay in step.
    MonoManager* manager = NewObject<MonoManager>();
    for (const char* name : {"MiruxEngine.dll", "MiruxEngine.CoreModule.dll", "MiruxEngine.PhysicsModule.dll"})
        manager->m_AssemblyNames.push_back(name);
    manager->LoadAssembliesAndBuildTables();
    // The module's start puts the table on the runtime's initialise list.
    GetPhysicsModuleScriptingClasses();
    // If opening fails, the static stays null. The next SetUp then runs this function again,
    // skipping runtime initialisation but repeating the steps after it.
    s_PhysicsChecksImage = ScriptingOpenAssemblyImage(MIRUX_PHYSICS_CHECKS_DIR "/MiruxTests.Physics.dll");
    if (s_PhysicsChecksImage == nullptr)
        return false;
    manager->m_AssemblyNames.push_back("MiruxTests.Physics.dll");
    manager->m_Images.push_back(s_PhysicsChecksImage);
    return true;
}

// Looks the class up in the MiruxTests.Physics namespace of the checks image. A missing class
// records a non-fatal failure naming it and returns null, and every caller below has to handle
// that null.
ScriptingClass* PhysicsChecksClass(const char* name)
{
    ScriptingClass* klass = ScriptingClassFromName(s_PhysicsChecksImage, "MiruxTests.Physics", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}

// Runs a static check; its answer, or the text of what it raised.
ScriptingObject* RunPhysicsCheck(const char* className, const char* name, ScriptingArguments arguments, ScriptingObject** exception)
{
    ScriptingClass* klass = PhysicsChecksClass(className);
    // The method is matched by name and argument count only. A null class short-circuits to a null
    // method, and that is reported on the next line.
    ScriptingMethod* method = klass != nullptr ? ScriptingFindMethod(klass, name, arguments.GetCount()) : nullptr;
    EXPECT_NE(nullptr, method) << className << "." << name;
    if (method == nullptr)
        return nullptr;
    // The call has no receiver, so every check reached through here is a static method.
    return ScriptingInvokeMethod(method, nullptr, arguments, exception);
}

std::string PhysicsCheck(const char* className, const char* name, ScriptingArguments arguments = ScriptingArguments())
{
    // A check passes by answering an empty string; any other text is its complaint. An exception
    // becomes "raised " followed by the exception's class name. A missing method also yields an
    // empty string, but RunPhysicsCheck has already recorded a failure for it.
    ScriptingObject* exception = nullptr;
    ScriptingObject* answer = RunPhysicsCheck(className, name, arguments, &exception);
    if (exception != nullptr)
        return std::string("raised ") + ScriptingClassGetName(ScriptingObjectGetClass(exception));
    // The answer is treated as a managed string. A null answer becomes an empty string.
    return answer != nullptr ? std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(answer)).c_str()) : std::string();
}

// Calls a body check that answers nothing; the exception it raised, or null.
ScriptingObject* CallBodyCheck(const char* name, ScriptingArguments arguments, ScriptingObject** result = nullptr)
{
    // Tests compare the returned exception against null to see that the call did not raise. A
    // boxed value or wrapper the method answered goes back through result when the caller asks for
    // it.
    ScriptingObject* exception = nullptr;
    ScriptingObject* answer = RunPhysicsCheck("BodyChecks", name, arguments, &exception);
    if (result != nullptr)
        *result = answer;
    return exception;
}

// Each native object is passed as its script wrapper. A null entry passes a null object, which is
// how the joint test clears its connected body.
ScriptingArguments PhysicsArguments(std::initializer_list<Object*> objects)
{
    ScriptingArguments arguments;
    for (Object* object : objects)
        arguments.AddObject(object != nullptr ? ScriptingWrapperFor(object) : nullptr);
    return arguments;
}

class PhysicsScriptingTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        // Order matters here: the base set-up runs first, then the scripting start, then the
        // global physics interface is swapped for this fixture's own module.
        PhysicsManagerTest::SetUp();
        ASSERT_TRUE(StartPhysicsScripts());
        m_PreviousPhysics = GetIPhysics();
        SetIPhysics(&m_Module);
    }
    void TearDown() override
    {
        // The base tear-down runs while the fixture's module is still installed. The earlier
        // interface is put back only afterwards.
        PhysicsManagerTest::TearDown();
        SetIPhysics(m_PreviousPhysics);
    }

    // An active game object with, in this order, a script component of the
    // checks' class `script` (when given), a rigid body (when asked) and a
    // collider of class C.
    template<class C>
    C& MakeScripted(const Vector3f& position, const char* script, bool withBody)
    {
        GameObject& gameObject = MakeTestObject(objects, position);
        if (script != nullptr)
        {
            // Collects AddComponent's error text, which is printed if the script component cannot
            // be added.
            core::string error(kMemString);
            EXPECT_NE(nullptr, AddComponent(gameObject, TypeOf<MonoBehaviour>(), PhysicsChecksClass(script), &error)) << error.c_str();
        }
        Rigidbody* body = withBody ? static_cast<Rigidbody*>(AddComponentUnchecked(gameObject, TypeOf<Rigidbody>())) : nullptr;
        C* collider = static_cast<C*>(AddComponentUnchecked(gameObject, TypeOf<C>()));
        // The collider is reset before the object is activated. If there is a body, it is reset
        // and woken before the collider wakes, so the collider wakes last.
        collider->Reset();
        gameObject.Activate();
        if (body != nullptr)
        {
            body->Reset();
            body->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        collider->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *collider;
    }

    void Step(int count = 1)
    {
        // Each step advances the manager by a fixed 0.02 seconds; for example, Step(5) simulates
        // 0.1 seconds.
        for (int i = 0; i < count; ++i)
            manager->Simulate(0.02f);
    }

    // Installed as the global IPhysics for the length of each test by SetUp.
    PhysicsModule m_Module;
    IPhysics* m_PreviousPhysics = nullptr;
};

TEST_F(PhysicsScriptingTest, TheTableFindsEveryRequiredEntry)
{
    LogCapture log;
    // Building the table again must log nothing, and every slot listed below must then be filled.
    BuildPhysicsModuleScriptingClasses();
    EXPECT_EQ(0u, log.Entries().size()) << ::testing::PrintToString(Messages(log));
    const PhysicsModuleScriptingClasses& table = GetPhysicsModuleScriptingClasses();
    const void* const slots[] = {table.boxCollider, table.capsuleCollider, table.collider, table.collision, table.contactPoint, table.controllerColliderHit,
        table.meshCollider, table.physics_Raycast, table.physics_RaycastAll, table.raycastHit, table.sphereCollider};
    for (size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); ++i)
        EXPECT_NE(nullptr, slots[i]) << "slot " << i;
    // Arrays of hits are copied byte for byte into the script side's record.
    EXPECT_EQ(int32_t(sizeof(RaycastHit)), ScriptingClassArrayElementSize(table.raycastHit));
}

TEST_F(PhysicsScriptingTest, RaysLinesAndSweepsOverABoxAndAnIgnoredSphere)
{
    // The box sits at the origin and the sphere two units above it, between the box and any ray
    // coming down from higher up.
    BoxCollider& box = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    AddTestCollider<SphereCollider>(objects, Vector3f(0.0f, 2.0f, 0.0f), nullptr, false, 2);
    EXPECT_EQ("", PhysicsCheck("QueryChecks", "RaycastsReachTheBoxPastTheIgnoredLayer", PhysicsArguments({&box})));
    // A negative distance reaches the kit's refusal, never a hit.
    LogCapture log;
    // The arguments are the origin (0, 5, 0) and a distance of -1. The check answers a boxed bool,
    // which must be false.
    ScriptingArguments negative;
    Vector3f above(0.0f, 5.0f, 0.0f);
    negative.AddStruct(&above);
    negative.AddFloat(-1.0f);
    ScriptingObject* hit = RunPhysicsCheck("QueryChecks", "RaycastDown", negative, nullptr);
    ASSERT_NE(nullptr, hit);
    EXPECT_FALSE(*static_cast<bool*>(ScriptingObjectUnbox(hit)));
    EXPECT_EQ(1, CountMessages(log, "Scene::raycast: invalid arguments")) << ::testing::PrintToString(Messages(log));
    // The box is destroyed before the second check, which takes no arguments and works from a hit
    // it kept itself.
    DestroyObjectImmediate(&box);
    EXPECT_EQ("", PhysicsCheck("QueryChecks", "AKeptHitOfADestroyedColliderReportsNone"));
}

TEST_F(PhysicsScriptingTest, HitsOnABodysChildAndEveryHitAlongARay)
{
    GameObject& parent = MakeTestObject(objects, Vector3f(3.0f, 0.0f, 0.0f));
    // The body is on the parent at x 3, and the collider is a child under the parent's transform,
    // so the collider has no body of its own. The ray starts five units above both.
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponentUnchecked(parent, TypeOf<Rigidbody>()));
    parent.Activate();
    body.Reset();
    // The body is made kinematic before it wakes.
    body.SetIsKinematic(true);
    body.AwakeFromLoad(kDefaultAwakeFromLoad);
    Transform* parentTransform = parent.QueryComponent<Transform>();
    BoxCollider& child = AddTestCollider<BoxCollider>(objects, Vector3f(3.0f, 0.0f, 0.0f), parentTransform);
    ScriptingArguments arguments;
    Vector3f origin(3.0f, 5.0f, 0.0f);
    arguments.AddStruct(&origin);
    arguments.AddObject(ScriptingWrapperFor(&child));
    arguments.AddObject(ScriptingWrapperFor(&body));
    EXPECT_EQ("", PhysicsCheck("QueryChecks", "AHitOnABodysChildReportsTheBodysTransform", arguments));

    // Two boxes are stacked at y 0 and y 2 at x 6. A ray going down from y 5 passes through both
    // of them.
    BoxCollider& lower = AddTestCollider<BoxCollider>(objects, Vector3f(6.0f, 0.0f, 0.0f));
    BoxCollider& upper = AddTestCollider<BoxCollider>(objects, Vector3f(6.0f, 2.0f, 0.0f));
    ScriptingArguments through;
    Vector3f above(6.0f, 5.0f, 0.0f);
    through.AddStruct(&above);
    through.AddObject(ScriptingWrapperFor(&lower));
    through.AddObject(ScriptingWrapperFor(&upper));
    EXPECT_EQ("", PhysicsCheck("QueryChecks", "RaycastAllWrapsEveryHit", through));
}

TEST_F(PhysicsScriptingTest, BoxOverlapsIgnoringAndGravity)
{
    // Five spheres sit at x 10, 10.5, 11, 11.5 and 12. The check queries around x 11 and must not
    // write past the end of its array.
    for (int i = 0; i < 5; ++i)
        AddTestCollider<SphereCollider>(objects, Vector3f(10.0f + float(i) * 0.5f, 0.0f, 0.0f));
    ScriptingArguments arguments;
    Vector3f center(11.0f, 0.0f, 0.0f);
    arguments.AddStruct(&center);
    EXPECT_EQ("", PhysicsCheck("QueryChecks", "OverlapsFillAtMostTheArray", arguments));

    SphereCollider& a = AddTestCollider<SphereCollider>(objects, Vector3f(20.0f, 0.0f, 0.0f));
    SphereCollider& b = AddTestCollider<SphereCollider>(objects, Vector3f(22.0f, 0.0f, 0.0f));
    // Ignoring is checked from both sides. Passing false through the other overload below turns it
    // off again.
    RunPhysicsCheck("QueryChecks", "IgnoreWithTheDefault", PhysicsArguments({&a, &b}), nullptr);
    EXPECT_TRUE(a.IsIgnoring(&b));
    EXPECT_TRUE(b.IsIgnoring(&a));
    ScriptingArguments restore = PhysicsArguments({&a, &b});
    restore.AddBoolean(false);
    RunPhysicsCheck("QueryChecks", "Ignore", restore, nullptr);
    EXPECT_FALSE(a.IsIgnoring(&b));

    EXPECT_EQ("", PhysicsCheck("QueryChecks", "Gravity"));
}

TEST_F(PhysicsScriptingTest, NullAndDestroyedReceiversRaiseWithAnEmptyMessage)
{
    BoxCollider& live = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& gone = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 5.0f, 0.0f), nullptr, true);
    Rigidbody* body = BodyOf(gone);
    ScriptingObject* bodyWrapper = ScriptingWrapperFor(body);
    ScriptingObject* colliderWrapper = ScriptingWrapperFor(&gone);
    DestroyObjectImmediate(body);
    DestroyObjectImmediate(&gone);
    ScriptingArguments arguments;
    arguments.AddObject(bodyWrapper);
    arguments.AddObject(colliderWrapper);
    arguments.AddObject(ScriptingWrapperFor(&live));
    // The wrappers were taken before their native objects were destroyed, so the script side
    // receives wrappers that are stale, together with one for a live collider.
    EXPECT_EQ("", PhysicsCheck("BodyChecks", "NullAndDestroyedReceiversRaise", arguments));
}

TEST_F(PhysicsScriptingTest, ForcesExplosionsAndKinematicMovesAfterAFixedStep)
{
    // With gravity at zero, the velocities compared below come only from the forces the scripts
    // add.
    manager->SetGravity(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& plain = *BodyOf(AddTestCollider<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), nullptr, true));
    Rigidbody& withMode = *BodyOf(AddTestCollider<SphereCollider>(objects, Vector3f(5.0f, 0.0f, 0.0f), nullptr, true));
    Vector3f force(3.0f, 0.0f, 1.0f);
    ScriptingArguments one = PhysicsArguments({&plain});
    one.AddStruct(&force);
    EXPECT_EQ(nullptr, CallBodyCheck("AddForce", one));
    ScriptingArguments two = PhysicsArguments({&withMode});
    two.AddStruct(&force);
    two.AddEnum(0);
    // Mode value 0 must give the same velocity as the call without a mode; the exact equality
    // after the step checks that.
    EXPECT_EQ(nullptr, CallBodyCheck("AddForceWithMode", two));
    Step();
    EXPECT_GT(plain.GetVelocity().x, 0.0f);
    EXPECT_EQ(plain.GetVelocity(), withMode.GetVelocity());

    // The three-argument explosion is the full one with no upward lift.
    Rigidbody& scripted = *BodyOf(AddTestCollider<SphereCollider>(objects, Vector3f(10.0f, 0.0f, 0.0f), nullptr, true));
    Rigidbody& native = *BodyOf(AddTestCollider<SphereCollider>(objects, Vector3f(20.0f, 0.0f, 0.0f), nullptr, true));
    ScriptingArguments explosion = PhysicsArguments({&scripted});
    // The centre (9, -1, 0) is one unit left of and one unit below the scripted sphere at x 10.
    // The native call uses (19, -1, 0) against its sphere at x 20, the same offset, so the
    // resulting velocities can be compared directly.
    Vector3f centre(9.0f, -1.0f, 0.0f);
    explosion.AddFloat(50.0f);
    explosion.AddStruct(&centre);
    explosion.AddFloat(5.0f);
    EXPECT_EQ(nullptr, CallBodyCheck("AddExplosionForce", explosion));
    native.AddExplosionForce(50.0f, Vector3f(19.0f, -1.0f, 0.0f), 5.0f, 0.0f, 0);
    Step();
    // The centre lies below the sphere, so the push has an upward part.
    EXPECT_GT(scripted.GetVelocity().y, 0.0f);
    EXPECT_NEAR(native.GetVelocity().x, scripted.GetVelocity().x, 1e-5f);
    EXPECT_NEAR(native.GetVelocity().y, scripted.GetVelocity().y, 1e-5f);

    // A kinematic body is where it was told to move after the next step.
    ScriptingArguments kinematic = PhysicsArguments({&plain});
    // The flag is set through script and read back through script. The read answers a boxed bool.
    kinematic.AddBoolean(true);
    EXPECT_EQ(nullptr, CallBodyCheck("SetKinematic", kinematic));
    ScriptingObject* answer = nullptr;
    EXPECT_EQ(nullptr, CallBodyCheck("IsKinematic", PhysicsArguments({&plain}), &answer));
    ASSERT_NE(nullptr, answer);
    EXPECT_TRUE(*static_cast<bool*>(ScriptingObjectUnbox(answer)));
    ScriptingArguments move = PhysicsArguments({&plain});
    Vector3f target(1.0f, 2.0f, 3.0f);
    move.AddStruct(&target);
    // Target (1, 2, 3) must be reached within 1e-4 after a single 0.02 second step.
    EXPECT_EQ(nullptr, CallBodyCheck("MovePosition", move));
    Step();
    const Vector3f arrived = plain.GetPosition();
    EXPECT_NEAR(1.0f, arrived.x, 1e-4f);
    EXPECT_NEAR(2.0f, arrived.y, 1e-4f);
    EXPECT_NEAR(3.0f, arrived.z, 1e-4f);
}

TEST_F(PhysicsScriptingTest, BadVectorsAndRotationsAreRefusedWithoutChangingTheBody)
{
    Rigidbody& body = *BodyOf(AddTestCollider<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), nullptr, true));
    // This is the starting velocity that both refused writes below must leave unchanged.
    body.SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
    LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN component and an infinite component are each refused with one logged message, two in
    // all, and neither call raises in script.
    for (const Vector3f& bad : {Vector3f(nan, 0.0f, 0.0f), Vector3f(0.0f, std::numeric_limits<float>::infinity(), 0.0f)})
    {
        ScriptingArguments arguments = PhysicsArguments({&body});
        Vector3f value = bad;
        arguments.AddStruct(&value);
        EXPECT_EQ(nullptr, CallBodyCheck("SetVelocity", arguments));
    }
    EXPECT_EQ(2, CountMessages(log, "RigidDynamic::setLinearVelocity: invalid velocity")) << ::testing::PrintToString(Messages(log));
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), body.GetVelocity());

    const Quaternionf before = body.GetRotation();
    ScriptingArguments rotation = PhysicsArguments({&body});
    // This quaternion has length 2, so it is refused with one message. The rotation is still
    // unchanged after the next step.
    Quaternionf twice(0.0f, 0.0f, 0.0f, 2.0f);
    rotation.AddStruct(&twice);
    EXPECT_EQ(nullptr, CallBodyCheck("MoveRotation", rotation));
    EXPECT_EQ(1, CountMessages(log, "Rotation quaternions must be unit length."));
    Step();
    EXPECT_EQ(before, body.GetRotation());
}

TEST_F(PhysicsScriptingTest, JointsRefuseTheirOwnBodyAndMaterialsAreMadeLive)
{
    // Both boxes have bodies. The joint goes on the lower one, and the upper one is the body it
    // connects to.
    BoxCollider& anchor = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), nullptr, true);
    BoxCollider& hanging = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, -2.0f, 0.0f), nullptr, true);
    Mirux::SpringJoint& joint = *static_cast<Mirux::SpringJoint*>(AddComponentUnchecked(hanging.GetGameObject(), TypeOf<Mirux::SpringJoint>()));
    joint.Reset();
    joint.AwakeFromLoad(kDefaultAwakeFromLoad);
    ScriptingArguments connect = PhysicsArguments({&joint, BodyOf(anchor)});
    EXPECT_EQ(nullptr, CallBodyCheck("SetConnectedBody", connect));
    ScriptingObject* connected = nullptr;
    EXPECT_EQ(nullptr, CallBodyCheck("ConnectedBody", PhysicsArguments({&joint}), &connected));
    // Reading back answers the very same wrapper object as the anchor body's, not just an equal
    // one.
    EXPECT_EQ(ScriptingWrapperFor(BodyOf(anchor)), connected);

    LogCapture log;
    // Connecting the joint to its own body logs once and leaves the earlier connection in place.
    EXPECT_EQ(nullptr, CallBodyCheck("SetConnectedBody", PhysicsArguments({&joint, BodyOf(hanging)})));
    EXPECT_EQ(1, CountMessages(log, "A joint can't connect the body to itself."));
    EXPECT_EQ(BodyOf(anchor)->GetInstanceID(), joint.GetConnectedBody().GetInstanceID());
    // A null body clears the connection, so the connected body's instance ID reads 0.
    EXPECT_EQ(nullptr, CallBodyCheck("SetConnectedBody", PhysicsArguments({&joint, nullptr})));
    EXPECT_EQ(0, joint.GetConnectedBody().GetInstanceID());
    ScriptingArguments spring = PhysicsArguments({&joint});
    // A spring of -3 reads back as 0.
    spring.AddFloat(-3.0f);
    EXPECT_EQ(nullptr, CallBodyCheck("SetSpring", spring));
    EXPECT_EQ(0.0f, joint.GetSpring());

    ScriptingObject* material = nullptr;
    // A material created from script must have a live native object of the right type, a non-zero
    // registered instance ID and an empty name.
    EXPECT_EQ(nullptr, CallBodyCheck("NewMaterial", ScriptingArguments(), &material));
    ASSERT_NE(nullptr, material);
    PhysicMaterial* native = static_cast<PhysicMaterial*>(ScriptingWrapperGetCachedPtr(material));
    ASSERT_NE(nullptr, native);
    EXPECT_TRUE(native->Is<PhysicMaterial>());
    EXPECT_NE(0, native->GetInstanceID());
    EXPECT_STREQ("", native->GetName());
    EXPECT_EQ(native, Object::IDToPointer(native->GetInstanceID()));
    // The material is attached natively, and the script getter must answer the wrapper the script
    // created.
    anchor.SetMaterial(native);
    ScriptingObject* shared = nullptr;
    EXPECT_EQ(nullptr, CallBodyCheck("SharedMaterial", PhysicsArguments({&anchor}), &shared));
    EXPECT_EQ(material, shared);
    ScriptingObject* attached = nullptr;
    EXPECT_EQ(nullptr, CallBodyCheck("AttachedRigidbody", PhysicsArguments({&anchor}), &attached));
    EXPECT_EQ(ScriptingWrapperFor(BodyOf(anchor)), attached);
    // The material is detached before it is destroyed, so the collider keeps no reference to a
    // destroyed object.
    anchor.SetMaterial(PPtr<PhysicMaterial>());
    DestroyObjectImmediate(native);
}

TEST_F(PhysicsScriptingTest, ACollisionReachesBothScriptsWithTheOtherSide)
{
    // Clear and Count are static on the recorder, so its record outlives each test. Clearing first
    // keeps entries from earlier tests out.
    RunPhysicsCheck("CollisionRecorder", "Clear", ScriptingArguments(), nullptr);
    // A ground of 20 by 1 by 20 at y -0.5 has its top at y 0. The sphere with a body starts at y 2
    // and falls onto it.
    BoxCollider& ground = MakeScripted<BoxCollider>(Vector3f(0.0f, -0.5f, 0.0f), "CollisionRecorder", false);
    ground.SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    MakeScripted<SphereCollider>(Vector3f(0.0f, 2.0f, 0.0f), "CollisionRecorder", true);
    // Runs at most 100 steps, which is 2 seconds of simulated time. The loop stops as soon as the
    // count reaches 2, and the check below runs either way.
    for (int i = 0; i < 100; ++i)
    {
        Step();
        ScriptingObject* count = RunPhysicsCheck("CollisionRecorder", "Count", ScriptingArguments(), nullptr);
        if (count != nullptr && *static_cast<int32_t*>(ScriptingObjectUnbox(count)) >= 2)
            break;
    }
    EXPECT_EQ("", PhysicsCheck("CollisionRecorder", "BothSidesSeeTheOther"));
}

TEST_F(PhysicsScriptingTest, AControllersHitReachesItsScriptWithColliderAndPoint)
{
    // The ground's top is at y 0, and the controller starts at y 1.5 and is moved 2 units down.
    BoxCollider& ground = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f));
    ground.SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    CharacterController& walker = MakeScripted<CharacterController>(Vector3f(0.0f, 1.5f, 0.0f), "ControllerHitRecorder", false);
    ScriptingArguments arguments = PhysicsArguments({&walker});
    Vector3f down(0.0f, -2.0f, 0.0f);
    arguments.AddStruct(&down);
    ScriptingObject* flags = nullptr;
    // Move answers a boxed int32 of flags, and the test expects exactly 4.
    EXPECT_EQ(nullptr, CallBodyCheck("Move", arguments, &flags));
    ASSERT_NE(nullptr, flags);
    EXPECT_EQ(4, *static_cast<int32_t*>(ScriptingObjectUnbox(flags)));
    ScriptingObject* grounded = nullptr;
    EXPECT_EQ(nullptr, CallBodyCheck("IsGrounded", PhysicsArguments({&walker}), &grounded));
    EXPECT_TRUE(*static_cast<bool*>(ScriptingObjectUnbox(grounded)));
    // The recorder's check is given the ground's wrapper and a float of 0.
    ScriptingArguments check = PhysicsArguments({&ground});
    check.AddFloat(0.0f);
    EXPECT_EQ("", PhysicsCheck("ControllerHitRecorder", "TheHitNamesTheGround", check));
}
}

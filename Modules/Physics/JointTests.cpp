/*
 * Tests for fixed and spring joints on top of the physics manager fixture. Boxes are built with a
 * Transform, a JointBreakLog, an optional Rigidbody and a BoxCollider. Joints are added the way
 * run-time components are, and the world advances in fixed 0.02 s steps. JointBreakLog gathers the
 * force of every OnJointBreak message through a message callback, so the tests can count break
 * messages and read their payloads. The cases cover holding a pose, a connected body going
 * inactive, spring settling, breaking, a missing Rigidbody, setters reaching the kit joint,
 * self-connection, world axes and the serialized form.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/FixedJoint.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SpringJoint.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ModuleMessages.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

using namespace PhysicsWorld;

// Records the break forces its game object is told of.
class JointBreakLog : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(JointBreakLog, Mirux::Component)
public:
    JointBreakLog(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
    // Filled by RecordBreak in the order break messages reach this game object.
    std::vector<float> forces;
};

Type JointBreakLog::s_TypeRecord;

void JointBreakLog::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<JointBreakLog>("JointBreakLog", "", 1900120, kTypeNoFlags));
}

namespace
{
::testing::Environment* const s_JointClasses = ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<EditorExtension, Mirux::Component,
    GameObject, Transform, Collider, Rigidbody, BoxCollider, Mirux::Joint, Mirux::FixedJoint, Mirux::SpringJoint, JointBreakLog>);

// The callback is registered only for JointBreakLog, so the cast is sound. The float payload is
// the break force; the break test expects 49.05 there.
void RecordBreak(Mirux::Component& receiver, int32_t, MessageData& data)
{
    static_cast<JointBreakLog&>(receiver).forces.push_back(data.GetData<float>());
}

class JointTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        // The static flag makes the handler setup and callback registration happen once per test
        // process; every later test reuses it.
        static bool installed = false;
        if (!installed)
        {
            installed = true;
            MessageHandler& handler = MessageHandler::Get();
            handler.Initialize(TypeRegistry::Get(), TypeOf<Object>());
            handler.RegisterMessageCallback(TypeOf<JointBreakLog>(), kOnJointBreak, &RecordBreak, nullptr);
            handler.ResolveCallbacks();
        }
    }

    // A unit box body of `mass` at `position`, with a break log.
    GameObject& MakeBox(const Vector3f& position, float mass, bool withBody = true)
    {
        // The Transform comes first so the position is set before the body and collider awake. The
        // game object is activated before either awakes. The mass is set before the body's awake.
        // Passing withBody false leaves only the collider, which is what the missing-Rigidbody
        // test needs.
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        objects.push_back(gameObject->GetInstanceID());
        Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
        transform->SetPosition(position);
        AddComponentUnchecked(*gameObject, TypeOf<JointBreakLog>());
        Rigidbody* body = withBody ? static_cast<Rigidbody*>(AddComponentUnchecked(*gameObject, TypeOf<Rigidbody>())) : nullptr;
        BoxCollider* box = static_cast<BoxCollider*>(AddComponentUnchecked(*gameObject, TypeOf<BoxCollider>()));
        box->Reset();
        box->SetSize(Vector3f(0.5f, 0.5f, 0.5f));
        gameObject->Activate();
        if (body != nullptr)
        {
            body->Reset();
            body->SetMass(mass);
            body->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        box->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *gameObject;
    }

    // The joint is first made against the world. Setting the connected body afterwards makes it
    // configure again toward that body, and the connected anchor is computed then.
    template<class J>
    J& AddJoint(GameObject& gameObject, Rigidbody* connected = nullptr)
    {
        // Reset and awake as a component added at run time is.
        J* joint = static_cast<J*>(AddComponentUnchecked(gameObject, TypeOf<J>()));
        if (connected != nullptr)
            joint->SetConnectedBody(connected->GetInstanceID());
        return *joint;
    }

    static Vector3f PositionOf(GameObject& gameObject) { return gameObject.QueryComponent<Transform>()->GetPosition(); }

    // Each step is 0.02 s, so 250 steps are 5 s of simulated time.
    void Simulate(int steps)
    {
        for (int i = 0; i < steps; ++i)
            manager->Simulate(0.02f);
    }
};

// The anchor sits at the body's origin, so the auto-configured connected anchor in world space is
// the top's position, y = 5. For the hanging box, the connected anchor in top's space is 4 - 5 =
// -1 in y. After 5 s, both poses stay within 1e-3, and with the default unlimited break force no
// message arrives.
TEST_F(JointTest, AFixedJointKeepsTheRelativePoseOfAHangingBody)
{
    GameObject& top = MakeBox(Vector3f(0.0f, 5.0f, 0.0f), 1.0f);
    Mirux::FixedJoint& toWorld = AddJoint<Mirux::FixedJoint>(top);
    ASSERT_NE(nullptr, toWorld.GetKitJoint());
    // The connected anchor follows the anchor into world space.
    EXPECT_EQ(Vector3f(0.0f, 5.0f, 0.0f), toWorld.GetConnectedAnchor());

    GameObject& hanging = MakeBox(Vector3f(0.0f, 4.0f, 0.0f), 1.0f);
    Mirux::FixedJoint& between = AddJoint<Mirux::FixedJoint>(hanging, top.QueryComponent<Rigidbody>());
    EXPECT_EQ(Vector3f(0.0f, -1.0f, 0.0f), between.GetConnectedAnchor());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), between.GetAnchor());

    Simulate(250);
    const Vector3f topAt = PositionOf(top);
    const Vector3f hangingAt = PositionOf(hanging);
    EXPECT_LT(Magnitude(topAt - Vector3f(0.0f, 5.0f, 0.0f)), 1e-3f);
    EXPECT_LT(Magnitude(hangingAt - topAt - Vector3f(0.0f, -1.0f, 0.0f)), 1e-3f);
    EXPECT_TRUE(hanging.QueryComponent<JointBreakLog>()->forces.empty());
}

// After deactivation, the pre-step reattachment configures the kit joint with no second actor, so
// the hanging box is held against the world and stays at y = 4. Activating top again gives actor1
// back as top's actor, and both boxes keep their heights.
TEST_F(JointTest, AConnectedBodyThatGoesAwayLeavesTheJointOnTheWorldAndComingBackTiesItAgain)
{
    GameObject& top = MakeBox(Vector3f(0.0f, 5.0f, 0.0f), 1.0f);
    AddJoint<Mirux::FixedJoint>(top);
    GameObject& hanging = MakeBox(Vector3f(0.0f, 4.0f, 0.0f), 1.0f);
    Mirux::FixedJoint& between = AddJoint<Mirux::FixedJoint>(hanging, top.QueryComponent<Rigidbody>());
    Simulate(10);

    // Inactive, the connected body counts as the world: the body stays where it is.
    top.Deactivate();
    Simulate(50);
    EXPECT_NEAR(4.0f, PositionOf(hanging).y, 1e-3f);
    PhysicsWorld::RigidActor* actor0 = nullptr;
    PhysicsWorld::RigidActor* actor1 = nullptr;
    between.GetKitJoint()->GetActors(actor0, actor1);
    EXPECT_EQ(nullptr, actor1);

    // Back, it is the connected body again.
    top.Activate();
    Simulate(10);
    between.GetKitJoint()->GetActors(actor0, actor1);
    EXPECT_EQ(top.QueryComponent<Rigidbody>()->GetActor(), actor1);
    EXPECT_NEAR(5.0f, PositionOf(top).y, 1e-3f);
    EXPECT_NEAR(4.0f, PositionOf(hanging).y, 1e-3f);
}

// The anchor is at the body's origin at y = 5, and the maximum distance is 2, so the rest point is
// y = 3. The largest offset from 2 below the anchor is sampled over steps 50–99 (1–2 s) and over
// steps 350–399. Settling means the late peak is below the early one, with the final height within
// 0.03 of 3.
TEST_F(JointTest, ASpringJointHoldsAHangingBodyNearItsMaximumDistanceAndItsBounceDies)
{
    GameObject& weight = MakeBox(Vector3f(0.0f, 5.0f, 0.0f), 1.0f);
    Mirux::SpringJoint& spring = AddJoint<Mirux::SpringJoint>(weight);
    spring.SetMaxDistance(2.0f);
    spring.SetSpring(500.0f);
    spring.SetDamper(4.0f);
    const DistanceJoint& kit = *static_cast<DistanceJoint*>(spring.GetKitJoint());
    EXPECT_EQ(500.0f, kit.GetStiffness());
    EXPECT_EQ(kDistanceJointMaxDistanceEnabled | kDistanceJointMinDistanceEnabled | kDistanceJointSpringEnabled, kit.GetDistanceJointFlags());

    // It falls to 2 below the anchor, bounces on the spring and settles.
    float early = 0.0f, late = 0.0f;
    for (int i = 0; i < 400; ++i)
    {
        Simulate(1);
        const float off = std::fabs(5.0f - PositionOf(weight).y - 2.0f);
        if (i >= 50 && i < 100)
            early = std::max(early, off);
        if (i >= 350)
            late = std::max(late, off);
    }
    EXPECT_NEAR(3.0f, PositionOf(weight).y, 0.03f);
    EXPECT_LT(late, early);
}

// Mass 5 under gravity pulls with 5 × 9.81 = 49.05 N, well past the threshold of 10, so the first
// step breaks the joint. It sends one message carrying that force and destroys the component, so
// both the instance identifier and the component query give null. Ten more steps add no message,
// and the freed box falls below 4.9.
TEST_F(JointTest, ABreakForceBelowTheWeightBreaksAtTheFirstStepWithOneMessage)
{
    GameObject& heavy = MakeBox(Vector3f(0.0f, 5.0f, 0.0f), 5.0f);
    Mirux::FixedJoint& joint = AddJoint<Mirux::FixedJoint>(heavy);
    joint.SetBreakForce(10.0f);
    const int32_t jointID = joint.GetInstanceID();
    Simulate(1);
    const std::vector<float>& forces = heavy.QueryComponent<JointBreakLog>()->forces;
    ASSERT_EQ(1u, forces.size());
    EXPECT_NEAR(49.05f, forces[0], 0.05f);
    EXPECT_EQ(nullptr, Object::IDToPointer(jointID));
    EXPECT_EQ(nullptr, heavy.QueryComponent<Mirux::Joint>());
    Simulate(10);
    EXPECT_EQ(1u, forces.size());
    EXPECT_LT(PositionOf(heavy).y, 4.9f);

    // Broken on an inactive game object: destroyed without a message.
    GameObject& quiet = MakeBox(Vector3f(4.0f, 5.0f, 0.0f), 5.0f);
    Mirux::FixedJoint& other = AddJoint<Mirux::FixedJoint>(quiet);
    other.SetBreakForce(10.0f);
    const int32_t otherID = other.GetInstanceID();
    // The scene is stepped and fetched directly, and the game object is deactivated before the
    // manager processes the reports. That way the break report meets an inactive game object.
    GetPhysicsKit().scene->Simulate(0.02f);
    GetPhysicsKit().scene->FetchResults(true);
    quiet.Deactivate(kNormalDeactivate);
    manager->ProcessReports();
    EXPECT_TRUE(quiet.QueryComponent<JointBreakLog>()->forces.empty());
    EXPECT_EQ(nullptr, Object::IDToPointer(otherID));
}

// Without a Rigidbody no kit joint is made, and every awake of the new component logs the same
// error, so the test only requires at least one entry. The break force and anchor set meanwhile
// are stored. After a Rigidbody is added, SetConnectedBody(0) leaves a kit joint carrying that
// stored force of 5, and no further error is logged.
TEST_F(JointTest, AJointWithoutARigidbodyMakesNoKitJointUntilOneExists)
{
    GameObject& bare = MakeBox(Vector3f(0.0f, 5.0f, 0.0f), 1.0f, false);
    LogCapture capture;
    Mirux::FixedJoint& joint = AddJoint<Mirux::FixedJoint>(bare);
    EXPECT_EQ(nullptr, joint.GetKitJoint());
    // Once for each awake of the new component.
    const size_t said = capture.Entries().size();
    ASSERT_GE(said, 1u);
    for (const LogCapture::Entry& entry : capture.Entries())
        EXPECT_EQ("A joint requires a Rigidbody on its game object.", entry.message);
    joint.SetBreakForce(5.0f);
    joint.SetAnchor(Vector3f(1.0f, 0.0f, 0.0f));
    Simulate(2);

    ASSERT_NE(nullptr, AddComponentUnchecked(bare, TypeOf<Rigidbody>()));
    joint.SetConnectedBody(0);
    ASSERT_NE(nullptr, joint.GetKitJoint());
    float force = 0.0f, torque = 0.0f;
    joint.GetKitJoint()->GetBreakForce(force, torque);
    EXPECT_EQ(5.0f, force);
    EXPECT_EQ(said, capture.Entries().size());
}

// Fresh kit joints have FLT_MAX for both break force and break torque, and setting the torque
// leaves the force untouched. Turning preprocessing off sets the kit flag and a minimum response
// threshold of 1e-8; turning it back on clears both. The mass scale reaches actor 0's inverse mass
// and inertia scales, and the connected scale reaches actor 1's inverse mass scale.
TEST_F(JointTest, SettersReachAnUnbrokenKitJointWithTheKitsValues)
{
    GameObject& a = MakeBox(Vector3f(0.0f, 5.0f, 0.0f), 1.0f);
    GameObject& b = MakeBox(Vector3f(0.0f, 3.0f, 0.0f), 1.0f);
    Mirux::SpringJoint& spring = AddJoint<Mirux::SpringJoint>(a, b.QueryComponent<Rigidbody>());
    DistanceJoint& kit = *static_cast<DistanceJoint*>(spring.GetKitJoint());

    float force = 0.0f, torque = 0.0f;
    kit.GetBreakForce(force, torque);
    EXPECT_EQ(FLT_MAX, force);
    EXPECT_EQ(FLT_MAX, torque);
    spring.SetBreakTorque(7.0f);
    kit.GetBreakForce(force, torque);
    EXPECT_EQ(FLT_MAX, force);
    EXPECT_EQ(7.0f, torque);

    spring.SetEnablePreprocessing(false);
    EXPECT_NE(0u, kit.GetConstraintFlags() & kConstraintDisablePreprocessing);
    EXPECT_EQ(1e-8f, kit.GetConstraint()->GetMinResponseThreshold());
    spring.SetEnablePreprocessing(true);
    EXPECT_EQ(0u, kit.GetConstraintFlags() & kConstraintDisablePreprocessing);
    EXPECT_EQ(0.0f, kit.GetConstraint()->GetMinResponseThreshold());

    spring.SetMassScale(2.0f);
    spring.SetConnectedMassScale(0.5f);
    EXPECT_EQ(2.0f, kit.GetInvMassScale0());
    EXPECT_EQ(2.0f, kit.GetInvInertiaScale0());
    EXPECT_EQ(0.5f, kit.GetInvMassScale1());
    spring.SetEnableCollision(true);
    EXPECT_NE(0u, kit.GetConstraintFlags() & kConstraintCollisionEnabled);

    // The kit always gets the smaller distance as its minimum.
    spring.SetMaxDistance(0.0f);
    EXPECT_EQ(0.0f, kit.GetMinDistance());
    struct Clamp
    {
        float given;
        float stored;
    };
    // Negative and NaN maximum distances become 0 in both the joint and the kit. 1e38 is capped at
    // 3.40282296e36. 1.5 passes through unchanged.
    for (const Clamp c : {Clamp{-3.0f, 0.0f}, Clamp{NAN, 0.0f}, Clamp{1e38f, 3.40282296e36f}, Clamp{1.5f, 1.5f}})
    {
        spring.SetMaxDistance(c.given);
        EXPECT_EQ(c.stored, spring.GetMaxDistance()) << c.given;
        EXPECT_EQ(c.stored, kit.GetMaxDistance()) << c.given;
        spring.SetSpring(c.given);
        // The spring clamps -3 and NaN to 0 like the distance does, but keeps 1e38 uncapped.
        EXPECT_EQ(c.given == 1e38f ? 1e38f : c.stored, spring.GetSpring()) << c.given;
    }
    spring.SetDamper(-1.0f);
    EXPECT_EQ(0.0f, kit.GetDamping());

    // Broken: only the stored values change.
    kit.SetConstraintFlag(kConstraintBroken, true);
    spring.SetSpring(33.0f);
    EXPECT_EQ(33.0f, spring.GetSpring());
    EXPECT_NE(33.0f, kit.GetStiffness());
    // The next creation makes a fresh kit joint from the stored values.
    spring.Create();
    ASSERT_TRUE(spring.HasUnbrokenKitJoint());
    EXPECT_EQ(33.0f, static_cast<DistanceJoint*>(spring.GetKitJoint())->GetStiffness());
}

// Refusing self-connection logs exactly one message, keeps identifier 0, and leaves the same kit
// joint in place.
TEST_F(JointTest, ConnectingToItsOwnBodyIsRefusedAndConsistencyClampsTheFields)
{
    GameObject& a = MakeBox(Vector3f(0.0f, 5.0f, 0.0f), 1.0f);
    Mirux::SpringJoint& spring = AddJoint<Mirux::SpringJoint>(a);
    PhysicsWorld::Joint* before = spring.GetKitJoint();
    LogCapture capture;
    spring.SetConnectedBody(a.QueryComponent<Rigidbody>()->GetInstanceID());
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("A joint can't connect the body to itself.", capture.Entries()[0].message);
    EXPECT_EQ(0, spring.GetConnectedBody().GetInstanceID());
    EXPECT_EQ(before, spring.GetKitJoint());

    // A stored self-reference and bad numbers are mended without a message.
    struct Stored : Mirux::SpringJoint
    {
        // The derived struct exists only to reach the protected fields and write values that no
        // setter would accept, as a stored asset might hold.
        static void Corrupt(Mirux::SpringJoint& joint, int32_t self)
        {
            Stored& s = static_cast<Stored&>(joint);
            s.m_ConnectedBody.SetInstanceID(self);
            s.m_MassScale = NAN;
            s.m_ConnectedMassScale = -2.0f;
        }
    };
    Stored::Corrupt(spring, a.QueryComponent<Rigidbody>()->GetInstanceID());
    // CheckConsistency drops the self-reference and turns the NaN and -2 mass scales into 0,
    // without adding to the single log entry.
    spring.CheckConsistency();
    EXPECT_EQ(0, spring.GetConnectedBody().GetInstanceID());
    EXPECT_EQ(0.0f, spring.GetMassScale());
    EXPECT_EQ(0.0f, spring.GetConnectedMassScale());
    EXPECT_EQ(1u, capture.Entries().size());
}

// The zero axis becomes X. The local anchor (2, 0, 0) plus the body's position (0, 5, 0) gives (2,
// 5, 0). Because the anchor is parallel to the axis, the normal cannot come from the anchor
// direction, so only its unit length and its perpendicularity are checked.
TEST_F(JointTest, WorldAxesTreatAZeroAxisAsXAndFindANormalForAParallelAnchor)
{
    GameObject& a = MakeBox(Vector3f(0.0f, 5.0f, 0.0f), 1.0f);
    Mirux::FixedJoint& joint = AddJoint<Mirux::FixedJoint>(a);
    joint.SetAxis(Vector3f(0.0f, 0.0f, 0.0f));
    joint.SetAnchor(Vector3f(2.0f, 0.0f, 0.0f));
    Vector3f anchor, axis, normal;
    joint.GetWorldAnchorAndAxes(anchor, axis, normal);
    EXPECT_EQ(Vector3f(2.0f, 5.0f, 0.0f), anchor);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), axis);
    EXPECT_NEAR(1.0f, Magnitude(normal), 1e-5f);
    EXPECT_NEAR(0.0f, Dot(axis, normal), 1e-5f);
}

// Both objects are Reset and the spring is never set, so the 10 read back is the value Reset
// leaves. The type tree check requires that exactly two top-level fields carry flag 0x800000, the
// two mass scales written by TransferTail.
TEST_F(JointTest, TheSpringJointsSerializedFormKeepsItsFieldsAndFlagsTheMassScales)
{
    Mirux::SpringJoint* stored = NewObject<Mirux::SpringJoint>();
    stored->Reset();
    stored->SetMaxDistance(4.0f);
    stored->SetBreakForce(12.0f);
    stored->SetMassScale(3.0f);
    Mirux::SpringJoint* read = NewObject<Mirux::SpringJoint>();
    read->Reset();
    ReadStoredThroughTypeTree(*stored, *read);
    EXPECT_EQ(4.0f, read->GetMaxDistance());
    EXPECT_EQ(12.0f, read->GetBreakForce());
    EXPECT_EQ(3.0f, read->GetMassScale());
    EXPECT_EQ(10.0f, read->GetSpring());

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*stored, tree, 0);
    int flagged = 0;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
    {
        if ((child.GetNode()->m_MetaFlag & 0x800000) != 0)
        {
            ++flagged;
            EXPECT_TRUE(std::string(child.Name()) == "m_MassScale" || std::string(child.Name()) == "m_ConnectedMassScale") << child.Name();
        }
    }
    EXPECT_EQ(2, flagged);
    DestroySingleObject(read);
    DestroySingleObject(stored);
}
}

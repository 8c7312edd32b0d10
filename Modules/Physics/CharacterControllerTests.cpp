/*
 * Tests of CharacterController built on the physics test fixture. Each test sets up ground, boxes
 * and controllers, drives them with Move in fixed steps, and then checks positions, grounded
 * state, collision flags and the hits that a ControllerHitLog on the same game object receives
 * through "OnControllerColliderHit". CharacterControllerTestAccess writes private settings before
 * activation, so those values go through creation and its validation. The last test reads a stored
 * version-1 or version-2 controller back through a type tree to check the slope limit cap.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

using namespace PhysicsWorld;

// Records the hits its game object is told of; may disable the controller
// at the first one.
class ControllerHitLog : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(ControllerHitLog, Mirux::Component)
public:
    ControllerHitLog(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
    // Copies of the native hit taken from the message's extra cell, one per delivered hit, in
    // delivery order.
    std::vector<ControllerColliderHit> hits;
    // The message's value for each hit. It stays null here because no hit converter is installed.
    std::vector<void*> payloads;
    // Read by RecordHit. When set, the receiver disables the controller during a move.
    bool disableOnHit = false;
};

// A controller as version-1 data stores it.
class StoredCharacterControllerV1 : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(StoredCharacterControllerV1, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    StoredCharacterControllerV1(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
    // Passed to SetVersion in Transfer, so a test can store the same fields as version 1 or as
    // version 2.
    int32_t version = 1;
    // Stored as m_SlopeLimit. It is above 45, so a version-1 read shows the cap while a version-2
    // read keeps 60.
    float slopeLimit = 60.0f;
};

Type ControllerHitLog::s_TypeRecord;
Type StoredCharacterControllerV1::s_TypeRecord;

void ControllerHitLog::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<ControllerHitLog>("ControllerHitLog", "", 1900121, kTypeNoFlags));
}

void StoredCharacterControllerV1::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<StoredCharacterControllerV1>("StoredCharacterControllerV1", "", 1900122, kTypeNoFlags));
}

template<class TransferFunction>
void StoredCharacterControllerV1::Transfer(TransferFunction& transfer)
{
    // Writes the same field names as the controller's own data, with material, trigger and enabled
    // first. Align follows the two bools. Every value except slopeLimit is a fixed local, so a
    // read yields height 1.8 and center (0, 1, 0).
    Super::Transfer(transfer);
    transfer.SetVersion(version);
    PPtr<PhysicMaterial> material;
    bool trigger = false, enabled = true;
    transfer.Transfer(material, "m_Material");
    transfer.Transfer(trigger, "m_IsTrigger");
    transfer.Transfer(enabled, "m_Enabled");
    transfer.Align();
    float height = 1.8f, radius = 0.4f, step = 0.3f, skin = 0.08f, minMove = 0.001f;
    Vector3f center(0.0f, 1.0f, 0.0f);
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(radius, "m_Radius");
    transfer.Transfer(slopeLimit, "m_SlopeLimit");
    transfer.Transfer(step, "m_StepOffset");
    transfer.Transfer(skin, "m_SkinWidth");
    transfer.Transfer(minMove, "m_MinMoveDistance");
    transfer.Transfer(center, "m_Center");
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(StoredCharacterControllerV1)

struct CharacterControllerTestAccess
{
    // These write the members directly and skip any setter. Validation only sees the values when
    // the controller is created.
    static void SetSkinWidth(CharacterController& c, float value) { c.m_SkinWidth = value; }
    static void SetSlopeLimit(CharacterController& c, float value) { c.m_SlopeLimit = value; }
    static void SetStepOffset(CharacterController& c, float value) { c.m_StepOffset = value; }
};

namespace
{
::testing::Environment* const s_ControllerClasses = ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<EditorExtension, Mirux::Component,
    GameObject, Transform, Collider, BoxCollider, CharacterController, ControllerHitLog, StoredCharacterControllerV1>);

// The callback registered for ControllerHitLog. It records the native hit and the payload. If
// asked, it disables the controller on the same game object while Move is still delivering hits.
void RecordHit(Mirux::Component& receiver, int32_t, MessageData& data)
{
    ControllerHitLog& log = static_cast<ControllerHitLog&>(receiver);
    log.hits.push_back(*static_cast<ControllerColliderHit*>(data.GetExtra()));
    log.payloads.push_back(data.GetData<void*>());
    if (log.disableOnHit)
        log.GetGameObject().QueryComponent<CharacterController>()->SetEnabled(false);
}

class CharacterControllerTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        // The message handler is process-wide, so it is initialised and given this callback only
        // once across all tests. Resolving comes after registering so the new callback is
        // included.
        static bool installed = false;
        if (!installed)
        {
            installed = true;
            MessageHandler& handler = MessageHandler::Get();
            handler.Initialize(TypeRegistry::Get(), TypeOf<Object>());
            handler.RegisterMessageCallback(TypeOf<ControllerHitLog>(), kOnControllerColliderHit, &RecordHit, nullptr);
            handler.ResolveCallbacks();
        }
        // A ground box whose top is y = 0.
        ground = &MakeBox(Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f));
    }

    // Only root objects are added to objects. A child is kept out of it.
    GameObject& MakeObject(const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        if (parent == nullptr)
            objects.push_back(gameObject->GetInstanceID());
        Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
        // The parent is set before the position, so the position given is a world position even
        // for a child.
        if (parent != nullptr)
            transform->SetParent(parent);
        transform->SetPosition(position);
        return *gameObject;
    }

    GameObject& MakeBox(const Vector3f& position, const Vector3f& size, Transform* parent = nullptr)
    {
        GameObject& gameObject = MakeObject(position, parent);
        BoxCollider* box = static_cast<BoxCollider*>(AddComponentUnchecked(gameObject, TypeOf<BoxCollider>()));
        // Reset comes before SetSize so the size is not overwritten. The box is awakened after its
        // game object is activated.
        box->Reset();
        box->SetSize(size);
        gameObject.Activate();
        box->AwakeFromLoad(kDefaultAwakeFromLoad);
        return gameObject;
    }

    // A controller 2 high and 0.3 round standing at `feet`, with a hit log.
    CharacterController& MakeController(const Vector3f& feet, void (*configure)(CharacterController&) = nullptr)
    {
        // The transform sits 1.1 above the feet. With height 2 the capsule's bottom starts 0.1
        // above them, which is 0.02 above its resting height of 1 + skin 0.08. For example, feet
        // at y = 3 give a transform at y = 4.1.
        GameObject& gameObject = MakeObject(feet + Vector3f(0.0f, 1.1f, 0.0f));
        AddComponentUnchecked(gameObject, TypeOf<ControllerHitLog>());
        // Reset while the game object is inactive; activation makes the controller.
        CharacterController* controller = static_cast<CharacterController*>(AddComponentUnchecked(gameObject, TypeOf<CharacterController>()));
        controller->SetRadius(0.3f);
        controller->SetHeight(2.0f);
        // Runs before Activate, so the creation that activation triggers sees the configured
        // values.
        if (configure != nullptr)
            configure(*controller);
        gameObject.Activate();
        return *controller;
    }

    static ControllerHitLog& LogOf(CharacterController& controller) { return *controller.GetGameObject().QueryComponent<ControllerHitLog>(); }
    static Vector3f PositionOf(const Mirux::Component& component) { return component.GetGameObject().QueryComponent<Transform>()->GetPosition(); }

    // Each step moves velocity * 0.02 sideways, as one 50 Hz frame, and pushes 0.2 down to keep
    // the capsule on the ground. For example, velocity 3 over 50 steps covers 3 units. The result
    // holds the flags of the last move only.
    uint32_t Walk(CharacterController& controller, const Vector3f& velocity, int steps)
    {
        uint32_t flags = 0;
        for (int i = 0; i < steps; ++i)
            flags = controller.Move(Vector3f(velocity.x * 0.02f, -0.2f, velocity.z * 0.02f));
        return flags;
    }

    GameObject* ground = nullptr;
};

TEST_F(CharacterControllerTest, AFallEndsGroundedWithTheTransformFollowingTheCapsule)
{
    CharacterController& walker = MakeController(Vector3f(0.0f, 3.0f, 0.0f));
    ASSERT_NE(nullptr, walker.GetKitController());
    ASSERT_NE(nullptr, walker.GetShape());
    EXPECT_EQ(&walker, walker.GetShape()->userData);
    EXPECT_EQ(nullptr, walker.GetAttachedRigidbody());
    EXPECT_FALSE(walker.IsGrounded());
    // Bounds of the full capsule, not of the kinematic actor's smaller one.
    Vector3f center, extents;
    walker.GetBounds(center, extents);
    // 4.1 = feet 3 + 1.1. The extents are the radius 0.3 and half the height 2.
    EXPECT_EQ(Vector3f(0.0f, 4.1f, 0.0f), center);
    EXPECT_NEAR(0.3f, extents.x, 1e-6f);
    EXPECT_NEAR(1.0f, extents.y, 1e-6f);
    Walk(walker, Vector3f(), 40);
    EXPECT_TRUE(walker.IsGrounded());
    // The capsule's bottom rests the skin width above the ground.
    EXPECT_NEAR(1.0f + 0.08f, PositionOf(walker).y, 0.01f);
    EXPECT_NEAR(1.0f + 0.08f, float(walker.GetKitController()->GetPosition().y), 0.01f);
    const std::vector<ControllerColliderHit>& hits = LogOf(walker).hits;
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(ground->QueryComponent<BoxCollider>(), hits.back().collider);
    EXPECT_EQ(&walker, hits.back().controller);
    EXPECT_NEAR(1.0f, hits.back().normal.y, 1e-3f);
    // Null because no converter is installed, although the native hit still arrived.
    EXPECT_EQ(nullptr, LogOf(walker).payloads.back());

    // Root motion moves it by the animator's delta and turns it.
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.5f, -0.2f, 0.0f);
    // A quarter turn about y. Only x of the delta is checked afterwards.
    motion.targetRotation = Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    const float x = PositionOf(walker).x;
    walker.ApplyRootMotion(motion);
    EXPECT_TRUE(motion.didApply);
    EXPECT_NEAR(x + 0.5f, PositionOf(walker).x, 1e-4f);
    EXPECT_NEAR(std::sqrt(0.5f), walker.GetGameObject().QueryComponent<Transform>()->GetRotation().y, 1e-5f);
    EXPECT_TRUE(walker.IsGrounded());

    // Moved by its transform, the controller follows; scaled, it grows.
    walker.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(5.0f, 1.08f, 0.0f));
    SyncTransformsToPhysics();
    EXPECT_NEAR(5.0f, float(walker.GetKitController()->GetPosition().x), 1e-5f);
    walker.GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(2.0f, 1.5f, 1.0f));
    SyncTransformsToPhysics();
    // The scale (2, 1.5, 1) gives radius 0.3 * 2 = 0.6 and height 2 * 1.5 = 3. The kit's height is
    // the cylinder length, 3 minus the two caps of 0.6, which is 1.8.
    EXPECT_NEAR(0.6f, walker.GetKitController()->GetRadius(), 1e-6f);
    EXPECT_NEAR(3.0f - 1.2f, walker.GetKitController()->GetHeight(), 1e-6f);
}

TEST_F(CharacterControllerTest, TheControllerSlidesAlongAWallAndClimbsOnlyLowSteps)
{
    MakeBox(Vector3f(2.0f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 10.0f));
    CharacterController& walker = MakeController(Vector3f(0.0f, 0.0f, 0.0f));
    const uint32_t flags = Walk(walker, Vector3f(3.0f, 0.0f, 3.0f), 50);
    EXPECT_NE(0u, flags & CharacterController::kCollidedSides);
    // The wall spans x 1.5 to 2.5, so the capsule stops at its face minus radius 0.3 and skin
    // 0.08, which is 1.12. The z part of the diagonal walk goes on, so z passes 2.5.
    EXPECT_NEAR(1.5f - 0.3f - 0.08f, PositionOf(walker).x, 0.01f);
    EXPECT_GT(PositionOf(walker).z, 2.5f);

    struct StepCase
    {
        float height;
        bool climbed;
    };
    for (const StepCase c : {StepCase{0.25f, true}, StepCase{0.4f, false}})
    {
        // Each step gets its own row: heights below 0.3 go to z = -8 and the others to z = 8.
        const float z = c.height < 0.3f ? -8.0f : 8.0f;
        MakeBox(Vector3f(-3.0f, c.height * 0.5f, z), Vector3f(2.0f, c.height, 2.0f));
        CharacterController& stepper = MakeController(Vector3f(0.0f, 0.0f, z));
        // The box spans x -4 to -2. The walk covers 2 * 0.02 * 60 = 2.4 units, so the stepper ends
        // over the box if it climbs.
        Walk(stepper, Vector3f(-2.0f, 0.0f, 0.0f), 60);
        // Feet height is the transform y minus half the height and the skin.
        const float feet = PositionOf(stepper).y - 1.0f - 0.08f;
        EXPECT_NEAR(c.climbed ? c.height : 0.0f, feet, 0.01f) << c.height;
    }
}

TEST_F(CharacterControllerTest, TheSlopeLimitInDegreesDecidesWhichSlopeIsClimbed)
{
    // A 30-degree ramp rising toward +x from x = 0.
    const float angle = 30.0f * 3.14159265f / 180.0f;
    // The centre is half the length (5) along the slope plus half the thickness (0.5) down its
    // normal. This puts the top face's lower edge at the origin, rising toward +x.
    GameObject& ramp = MakeBox(Vector3f(5.0f * std::cos(angle) + 0.5f * std::sin(angle), 5.0f * std::sin(angle) - 0.5f * std::cos(angle), 0.0f),
        Vector3f(10.0f, 1.0f, 4.0f));
    ramp.QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)));
    SyncTransformsToPhysics();
    struct SlopeCase
    {
        float limit;
        bool climbs;
    };
    for (const SlopeCase c : {SlopeCase{45.0f, true}, SlopeCase{20.0f, false}})
    {
        const float z = c.climbs ? -2.0f : 2.0f;
        // A captureless lambda, so it converts to the plain function pointer that MakeController
        // takes. The climbing case passes none and keeps the controller's own slope limit.
        void (*steep)(CharacterController&) = [](CharacterController& w) { CharacterControllerTestAccess::SetSlopeLimit(w, 20.0f); };
        CharacterController& walker = MakeController(Vector3f(-2.0f, 0.0f, z), c.climbs ? nullptr : steep);
        // 100 steps at speed 2 cover 4 units. About 2 of them are up the 30-degree ramp, a rise of
        // about 1.15, hence the "> 1.08 + 1.0" check.
        Walk(walker, Vector3f(2.0f, 0.0f, 0.0f), 100);
        if (c.climbs)
            EXPECT_GT(PositionOf(walker).y, 1.08f + 1.0f) << c.limit;
        else
            EXPECT_LT(PositionOf(walker).y, 1.08f + 0.35f) << c.limit;
    }
}

TEST_F(CharacterControllerTest, HitsOnItsOwnChildrenAndIgnoredPairsAreNotMet)
{
    CharacterController& walker = MakeController(Vector3f(0.0f, 0.0f, 0.0f));
    Walk(walker, Vector3f(), 5);
    // A child right in front of it, and an ignored wall behind that.
    GameObject& child = MakeBox(Vector3f(0.0f, 1.0f, 1.5f), Vector3f(2.0f, 2.0f, 0.5f), walker.GetGameObject().QueryComponent<Transform>());
    GameObject& ignored = MakeBox(Vector3f(0.0f, 1.0f, 3.0f), Vector3f(2.0f, 2.0f, 0.5f));
    GetPhysicsManager()->IgnoreCollision(walker, *ignored.QueryComponent<BoxCollider>(), true);
    LogOf(walker).hits.clear();
    // The 5-unit move passes both the child and the ignored wall (z 2.75 to 3.25). The only
    // colliders it meets are the ground.
    walker.Move(Vector3f(0.0f, -0.1f, 5.0f));
    EXPECT_NEAR(5.0f, PositionOf(walker).z, 1e-3f);
    ASSERT_FALSE(LogOf(walker).hits.empty());
    for (const ControllerColliderHit& hit : LogOf(walker).hits)
        EXPECT_EQ(ground->QueryComponent<BoxCollider>(), hit.collider);

    // Not ignored any more, the wall stops it on the way back.
    GetPhysicsManager()->IgnoreCollision(walker, *ignored.QueryComponent<BoxCollider>(), false);
    walker.Move(Vector3f(0.0f, -0.1f, -5.0f));
    // Coming back, it stops at the wall's far face 3.25 plus radius 0.3 and skin 0.08. The test
    // expects the wall as the next-to-last hit of that move.
    EXPECT_NEAR(3.25f + 0.38f, PositionOf(walker).z, 0.01f);
    EXPECT_EQ(ignored.QueryComponent<BoxCollider>(), LogOf(walker).hits[LogOf(walker).hits.size() - 2].collider);
    (void)child;
}

TEST_F(CharacterControllerTest, AReceiverThatDisablesTheControllerEndsTheMoveThere)
{
    CharacterController& walker = MakeController(Vector3f(0.0f, 0.0f, 0.0f));
    Walk(walker, Vector3f(), 5);
    walker.Move(Vector3f(0.1f, -0.1f, 0.0f));
    const Vector3f velocity = walker.GetVelocity();
    const Vector3f position = PositionOf(walker);
    // Its face is at x = 0.75, inside the next 1-unit move.
    MakeBox(Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.5f, 2.0f, 2.0f));
    ControllerHitLog& log = LogOf(walker);
    log.hits.clear();
    log.disableOnHit = true;
    walker.Move(Vector3f(1.0f, -0.1f, 0.0f));
    // Disabling the controller during the first hit ends delivery, so only one hit is logged.
    EXPECT_EQ(1u, log.hits.size());
    EXPECT_EQ(nullptr, walker.GetKitController());
    // The interrupted move leaves both the velocity and the position from the move before it.
    EXPECT_EQ(velocity, walker.GetVelocity());
    EXPECT_EQ(position, PositionOf(walker));
    // With no kit controller left, a move returns no flags.
    EXPECT_EQ(0u, walker.Move(Vector3f(1.0f, 0.0f, 0.0f)));
}

TEST_F(CharacterControllerTest, InvalidSettingsGiveTheirMessagesAndNoController)
{
    struct Bad
    {
        void (*configure)(CharacterController&);
        std::vector<std::string> messages;
        bool controller;
    };
    const Bad cases[] = {
        {[](CharacterController& c) { CharacterControllerTestAccess::SetSkinWidth(c, 0.0f); }, {"Skin Width must be positive."}, false},
        {[](CharacterController& c) { CharacterControllerTestAccess::SetSkinWidth(c, NAN); }, {"Skin Width must be positive."}, false},
        {[](CharacterController& c) {
             CharacterControllerTestAccess::SetSkinWidth(c, 0.0f);
             CharacterControllerTestAccess::SetSlopeLimit(c, -5.0f);
         },
            {"Slope Limit should be positive or zero, clamping to zero.", "Skin Width must be positive."}, false},
        {[](CharacterController& c) { CharacterControllerTestAccess::SetStepOffset(c, 5.0f); },
            {"Step Offset must be less or equal to 1.4 + 0.3 * 2"}, false},
        // Accepted by the kit: a slope limit past 90 walks nothing; no step at all.
        {[](CharacterController& c) { CharacterControllerTestAccess::SetSlopeLimit(c, 120.0f); }, {}, true},
        {[](CharacterController& c) { CharacterControllerTestAccess::SetStepOffset(c, 0.0f); }, {}, true},
        // Dimensions that are not numbers fall to the smallest capsule, which
        // the default step offset no longer fits.
        {[](CharacterController& c) { c.SetHeight(NAN); }, {}, true},
        {[](CharacterController& c) { c.SetRadius(NAN); }, {"Step Offset must be less or equal to 1e-05 + 1e-05 * 2"}, false},
    };
    for (const Bad& bad : cases)
    {
        LogCapture capture;
        CharacterController& walker = MakeController(Vector3f(0.0f, 0.0f, 0.0f), bad.configure);
        EXPECT_EQ(bad.messages, Messages(capture));
        EXPECT_EQ(bad.controller, walker.GetKitController() != nullptr);
        EXPECT_EQ(bad.controller, walker.GetShape() != nullptr);
        // Each case removes its controller before the next one, so later cases start on the bare
        // ground again.
        DestroyGameObjectHierarchy(walker.GetGameObject());
    }

    CharacterController& walker = MakeController(Vector3f(0.0f, 0.0f, 0.0f));
    LogCapture capture;
    walker.SetIsTrigger(true);
    // Each refused call logs the message again, giving two entries.
    walker.SetIsTrigger(true);
    ASSERT_EQ(2u, capture.Entries().size());
    EXPECT_EQ("A Character Controller cannot be a trigger.", capture.Entries()[0].message);
    EXPECT_FALSE(walker.GetIsTrigger());
    EXPECT_FALSE(walker.GetShape()->IsTrigger());
}

TEST_F(CharacterControllerTest, VersionOneDataCapsTheSlopeLimitAt45)
{
    for (const int32_t version : {1, 2})
    {
        StoredCharacterControllerV1* stored = NewObject<StoredCharacterControllerV1>();
        stored->version = version;
        CharacterController* read = NewObject<CharacterController>();
        // Reset gives every field its default before the read, so only the stored fields change.
        read->Reset();
        ReadStoredThroughTypeTree(*stored, *read);
        // Version 1 data caps the stored 60 at 45, while version 2 keeps 60. Height and center are
        // read unchanged in both cases.
        EXPECT_EQ(version == 1 ? 45.0f : 60.0f, read->GetSlopeLimit()) << version;
        EXPECT_EQ(1.8f, read->GetHeight());
        EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), read->GetCenter());
        DestroySingleObject(read);
        DestroySingleObject(stored);
    }
}
}

/*
 * Tests the physics module's interface against real components. Each test builds game objects
 * through the fixture's manager, adds and resets components, and awakes them in load order. It
 * then calls the module's queries and setters and compares the results with the components and the
 * manager. The helpers keep that setup uniform: Add resets each new component, Start activates an
 * object and awakes bodies before colliders, and Rotate with ExpectNear compares directions within
 * a tolerance. The slot test swaps the global module callbacks and physics pointer out and back,
 * so it leaves both as it found them.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <cmath>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Misc/ModuleCallbacks.h"

namespace
{
// Adds a component of type T without the usual checks and resets it, so every field starts from
// its default before a test sets the values it cares about.
template<class T>
T& Add(GameObject& gameObject)
{
    T* component = static_cast<T*>(AddComponentUnchecked(gameObject, TypeOf<T>()));
    component->Reset();
    return *component;
}

// Activates the object first, then awakes its components in two passes, so the collider pass finds
// every body already awake.
void Start(GameObject& gameObject)
{
    gameObject.Activate();
    // Bodies first, as a scene load awakes them.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentAtIndex(i)->Is<Rigidbody>())
            gameObject.GetComponentAtIndex(i)->AwakeFromLoad(kDefaultAwakeFromLoad);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentAtIndex(i)->Is<Collider>())
            gameObject.GetComponentAtIndex(i)->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Dereferences the query result directly, so the object must own a Transform; a missing one would
// be a null dereference.
Transform& TransformOf(GameObject& gameObject)
{
    return *gameObject.QueryComponent<Transform>();
}

// Assumes q has unit length. Example: q = (0, 0, 0.7071, 0.7071), a quarter turn about Z, and v =
// (1, 0, 0) give u × v = (0, 0.7071, 0), t = (0, 1.4142, 0), w·t = (0, 1, 0) and u × t = (−1, 0,
// 0), so the result is (0, 1, 0).
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    // v + 2 q × (q × v + w v)
    const Vector3f u(q.x, q.y, q.z);
    auto cross = [](const Vector3f& a, const Vector3f& b) { return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); };
    const Vector3f t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

// Checks each axis on its own, so a failure names the axis; the default tolerance of 1e-4 absorbs
// float rounding through transforms.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Calls the module directly rather than through the global slot, against the manager of the base
// fixture.
class PhysicsModuleTest : public PhysicsManagerTest
{
protected:
    PhysicsModule module;
};

TEST(PhysicsModuleSlot, TheCreateCallbackSetsTheSlotAndTheDestroyCallbackClearsIt)
{
    // The global pointer and callback list are saved here and restored at the end, so later tests
    // still see the slot they had.
    IPhysics* previous = GetIPhysics();
    SetIPhysics(nullptr);
    ModuleCallbacks callbacks;
    ModuleCallbacks& global = GetModuleCallbacks();
    // After the swap the global list is empty, so the invokes below run only what
    // RegisterPhysicsModule adds.
    std::swap(callbacks, global);
    RegisterPhysicsModule();
    global.createCallbacks.Invoke();
    EXPECT_NE(nullptr, dynamic_cast<PhysicsModule*>(GetIPhysics()));
    global.destroyCallbacks.Invoke();
    EXPECT_EQ(nullptr, GetIPhysics());
    std::swap(callbacks, global);
    SetIPhysics(previous);
}

TEST_F(PhysicsModuleTest, ColliderPrimitives)
{
    // A turn of 0.5 radians about Z, since the quaternion holds the sine and cosine of half the
    // angle; it is already unit length, so Normalize changes it only by rounding.
    const Quaternionf turned = Normalize(Quaternionf(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)));
    GameObject& boxObject = MakeTestObject(objects, Vector3f(1.0f, 2.0f, 3.0f));
    BoxCollider& box = Add<BoxCollider>(boxObject);
    box.SetSize(Vector3f(1.0f, -2.0f, 3.0f));
    box.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    TransformOf(boxObject).SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Start(boxObject);

    ColliderPrimitive primitive;
    ASSERT_TRUE(module.GetColliderPrimitive(&box, primitive));
    EXPECT_EQ(ColliderPrimitive::kBox, primitive.kind);
    EXPECT_EQ(&box, primitive.collider);
    // Position is the object position plus the center times the scale: (1, 2, 3) + 2 · (0, 1, 0) =
    // (1, 4, 3).
    ExpectNear(Vector3f(1.0f, 4.0f, 3.0f), primitive.position);
    // Size takes absolute values: |(1, −2, 3)| · 2 = (2, 4, 6), so a negative size component still
    // gives a positive extent.
    ExpectNear(Vector3f(2.0f, 4.0f, 6.0f), primitive.size);
    EXPECT_EQ(nullptr, primitive.mesh);

    GameObject& sphereObject = MakeTestObject(objects, Vector3f(0.0f, 0.0f, 0.0f));
    SphereCollider& sphere = Add<SphereCollider>(sphereObject);
    sphere.SetRadius(-1.0f);
    TransformOf(sphereObject).SetLocalScale(Vector3f(1.0f, -3.0f, 2.0f));
    Start(sphereObject);
    ASSERT_TRUE(module.GetColliderPrimitive(&sphere, primitive));
    EXPECT_EQ(ColliderPrimitive::kSphere, primitive.kind);
    // The sphere's size is its diameter on every axis, from the absolute radius and the largest
    // absolute scale: 2 · 1 · 3 = 6.
    ExpectNear(Vector3f(6.0f, 6.0f, 6.0f), primitive.size);

    // The record's Y axis is the capsule's, whatever its direction.
    struct Case
    {
        int32_t direction;
        Vector3f axis;
    };
    // Directions 0, 1 and 2 pair with the X, Y and Z axes, as the axis vectors beside them show.
    for (const Case& c : {Case{1, Vector3f(0.0f, 1.0f, 0.0f)}, Case{0, Vector3f(1.0f, 0.0f, 0.0f)}, Case{2, Vector3f(0.0f, 0.0f, 1.0f)}})
    {
        GameObject& capsuleObject = MakeTestObject(objects, Vector3f(0.0f, 0.0f, 0.0f));
        TransformOf(capsuleObject).SetRotation(turned);
        CapsuleCollider& capsule = Add<CapsuleCollider>(capsuleObject);
        capsule.SetDirection(c.direction);
        capsule.SetRadius(0.5f);
        capsule.SetHeight(3.0f);
        Start(capsuleObject);
        ASSERT_TRUE(module.GetColliderPrimitive(&capsule, primitive)) << c.direction;
        EXPECT_EQ(ColliderPrimitive::kCapsule, primitive.kind);
        // A size of (1, 3, 1) is the diameter 2 · 0.5 on X and Z and the full height 3 on Y, the
        // same for every direction.
        ExpectNear(Vector3f(1.0f, 3.0f, 1.0f), primitive.size);
        // Rotating the record's Y axis must give the object's rotated capsule axis, which checks
        // the extra turn the record adds for X and Z capsules.
        ExpectNear(Rotate(turned, c.axis), Rotate(primitive.rotation, Vector3f(0.0f, 1.0f, 0.0f)));
        // Along Y no extra turn is added, so the record's rotation equals the object's exactly.
        if (c.direction == 1)
        {
            EXPECT_EQ(turned.x, primitive.rotation.x);
            EXPECT_EQ(turned.w, primitive.rotation.w);
        }
    }

    // Not a described collider, no collider, a mesh collider without a mesh.
    GameObject& walkerObject = MakeTestObject(objects, Vector3f(10.0f, 0.0f, 0.0f));
    CharacterController& walker = Add<CharacterController>(walkerObject);
    Start(walkerObject);
    // A character controller, a null pointer and a Transform all yield false, as does a mesh
    // collider with no mesh assigned.
    EXPECT_FALSE(module.GetColliderPrimitive(&walker, primitive));
    EXPECT_FALSE(module.GetColliderPrimitive(nullptr, primitive));
    EXPECT_FALSE(module.GetColliderPrimitive(&TransformOf(walkerObject), primitive));
    GameObject& meshObject = MakeTestObject(objects, Vector3f(20.0f, 0.0f, 0.0f));
    MeshCollider& mesh = Add<MeshCollider>(meshObject);
    Start(meshObject);
    EXPECT_FALSE(module.GetColliderPrimitive(&mesh, primitive));
}

TEST_F(PhysicsModuleTest, CollidersInChildrenSkipInactiveObjectsAndDisabledColliders)
{
    GameObject& root = MakeTestObject(objects, Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& rootBox = Add<BoxCollider>(root);
    SphereCollider& rootSphere = Add<SphereCollider>(root);
    GameObject& inactive = MakeTestObject(objects, Vector3f(0.0f, 0.0f, 0.0f), &TransformOf(root));
    BoxCollider& hidden = Add<BoxCollider>(inactive);
    GameObject& grandchild = MakeTestObject(objects, Vector3f(0.0f, 0.0f, 0.0f), &TransformOf(inactive));
    SphereCollider& deep = Add<SphereCollider>(grandchild);
    // Every object is started while the tree is active; only afterwards is the child deactivated
    // and the grandchild set active on its own flag.
    Start(root);
    Start(inactive);
    Start(grandchild);
    inactive.Deactivate();
    grandchild.Activate();

    dynamic_array<Collider*> all;
    // With both flags true every collider comes back in depth-first order: the root's two in
    // component order, then the child's, then the grandchild's.
    module.GetCollidersInChildren(&root, true, true, all);
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ(&rootBox, all[0]);
    EXPECT_EQ(&rootSphere, all[1]);
    EXPECT_EQ(&hidden, all[2]);
    EXPECT_EQ(&deep, all[3]);

    // The inactive object's own collider goes; its children are still
    // visited (the grandchild was made active again on its own).
    dynamic_array<Collider*> active;
    // With the second flag false the deactivated child's box is left out, so the grandchild's
    // sphere moves up to index 2.
    module.GetCollidersInChildren(&root, false, true, active);
    ASSERT_EQ(3u, active.size());
    EXPECT_EQ(&deep, active[2]);

    // Disabled ones give their place to the last, which is tested too.
    rootBox.SetEnabled(false);
    deep.SetEnabled(false);
    dynamic_array<Collider*> enabled;
    // With the third flag false each disabled entry is replaced by the last: [rootBox, rootSphere,
    // hidden, deep] drops rootBox for deep, then deep for hidden, leaving [hidden, rootSphere].
    module.GetCollidersInChildren(&root, true, false, enabled);
    ASSERT_EQ(2u, enabled.size());
    EXPECT_EQ(&hidden, enabled[0]);
    EXPECT_EQ(&rootSphere, enabled[1]);
}

TEST_F(PhysicsModuleTest, BodyStateGravityHeightsAndTheSyncBracket)
{
    GameObject& ball = MakeTestObject(objects, Vector3f(0.0f, 10.0f, 0.0f));
    Rigidbody& body = Add<Rigidbody>(ball);
    SphereCollider& sphere = Add<SphereCollider>(ball);
    Start(ball);
    // Ten steps of 0.02 s give 0.2 s of free fall from y = 10.
    for (int i = 0; i < 10; ++i)
        manager->Simulate(0.02f);
    // Falling: the velocity audio's Doppler reads.
    EXPECT_LT(module.GetRigidbodyVelocity(body).y, -1.0f);
    EXPECT_EQ(module.GetRigidbodyVelocity(body), body.GetVelocity());
    ExpectNear(manager->GetGravity(), module.GetGravity());

    RigidbodyState state;
    state.position = Vector3f(1.0f, 2.0f, 3.0f);
    state.rotation = Quaternionf::identity;
    state.velocity = Vector3f(0.0f, 4.0f, 0.0f);
    state.angularVelocity = Vector3f(0.0f, 0.0f, 1.0f);
    // Position, velocity and angular velocity must survive a write and a read back through the
    // module.
    module.SetRigidbodyState(body, state);
    RigidbodyState read;
    module.GetRigidbodyState(body, read);
    ExpectNear(state.position, read.position);
    ExpectNear(state.velocity, read.velocity);
    ExpectNear(state.angularVelocity, read.angularVelocity);

    EXPECT_FALSE(module.IsRigidbodyKinematic(body));
    body.SetIsKinematic(true);
    EXPECT_TRUE(module.IsRigidbodyKinematic(body));
    // The material is reported by the instance ID of the collider's material object.
    EXPECT_EQ(sphere.GetMaterial().GetInstanceID(), module.GetColliderMaterial(sphere));

    GameObject& capsuleObject = MakeTestObject(objects, Vector3f(5.0f, 0.0f, 0.0f));
    CapsuleCollider& capsule = Add<CapsuleCollider>(capsuleObject);
    Start(capsuleObject);
    // The setter updates both the component and its shape: the shape's geometry shows a half
    // height of 0.5 after the call.
    module.SetCapsuleColliderHeight(capsule, 2.0f);
    EXPECT_EQ(2.0f, capsule.GetHeight());
    PhysicsWorld::CapsuleGeometry geometry;
    ASSERT_TRUE(capsule.GetShape()->GetCapsuleGeometry(geometry));
    EXPECT_NEAR(0.5f, geometry.halfHeight, 1e-5f);

    // The bracket: sync once, keep the setting, switch it off, restore.
    module.SetAutoSyncTransforms(true);
    TransformOf(capsuleObject).SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    // With auto sync on, this call pushes the transform moved to x = 7 onto the actor's pose
    // before any step runs.
    module.AutoSyncTransforms();
    EXPECT_NEAR(7.0f, capsule.GetShape()->GetActor()->GetGlobalPose().p.x, 1e-5f);
    // Read the setting, switch it off for a stretch, then write the saved value back; the manager
    // reflects each write.
    const bool saved = module.GetAutoSyncTransforms();
    module.SetAutoSyncTransforms(false);
    EXPECT_FALSE(manager->GetAutoSyncTransforms());
    module.SetAutoSyncTransforms(saved);
    EXPECT_TRUE(manager->GetAutoSyncTransforms());
    EXPECT_EQ(nullptr, module.CreateHeightField(nullptr));
}
}

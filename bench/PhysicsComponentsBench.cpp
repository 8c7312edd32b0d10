// 1,000 rigid bodies with boxes, spheres and capsules in turn, dropped in
// columns onto a box-collider ground and stepped 200 times at 0.02 s:
// through the engine's components (transform sync, simulate, write-back by
// depth) against the physics world stepping the same world directly. Each
// iteration is one fixed step.
#include <benchmark/benchmark.h>

#include <vector>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/PhysicsKit.h"
#include "PhysicsComponentsBenchSupport.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using namespace PhysicsBench;
// 10 × 10 columns of 10 bodies each make 1,000 bodies.
const int kColumns = 10;
const int kHeight = 10;
const float kSpacing = 2.0f;
// The fixed step. Both benchmarks run kSteps iterations of it, 200 × 0.02 = 4 simulated seconds.
const float kStep = 0.02f;
const int kSteps = 200;

// Example: (0, 0, 0) gives (−10, 0.6, −10), and level 9 gives y = 0.6 + 9 × 1.2 = 11.4. Columns
// run from −10 to 8 on x and z.
Vector3f BodyPosition(int x, int z, int level)
{
    return Vector3f((x - kColumns / 2) * kSpacing, 0.6f + level * 1.2f, (z - kColumns / 2) * kSpacing);
}

template<class C>
C& AddCollider(GameObject& gameObject)
{
    // Reset runs right after adding the component, so the collider starts from its default values.
    C* collider = static_cast<C*>(AddComponentUnchecked(gameObject, TypeOf<C>()));
    collider->Reset();
    return *collider;
}

void BM_EngineComponentsMixedBodies(benchmark::State& state)
{
    RegisterPhysicsComponentClasses();
    InitializePhysicsKit();
    PhysicsManager* manager = NewObject<PhysicsManager>();
    manager->Reset();
    SetManagerInContext(ManagerContext::kPhysicsManager, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);

    std::vector<GameObject*> objects;
    // A 1-unit-thick ground centred at y = −0.5 has its top at 0, just under the lowest bodies at
    // 0.6.
    GameObject& ground = MakeBenchObject(objects, Vector3f(0.0f, -0.5f, 0.0f));
    BoxCollider& groundBox = AddCollider<BoxCollider>(ground);
    ground.Activate();
    groundBox.SetSize(Vector3f(100.0f, 1.0f, 100.0f));
    groundBox.AwakeFromLoad(kDefaultAwakeFromLoad);
    // kind keeps counting across columns, so the shape cycle box, sphere, capsule carries over.
    // Column z = 1 at x = 0 starts at kind 10, a sphere.
    int kind = 0;
    for (int x = 0; x < kColumns; ++x)
        for (int z = 0; z < kColumns; ++z)
            for (int level = 0; level < kHeight; ++level, ++kind)
            {
                GameObject& gameObject = MakeBenchObject(objects, BodyPosition(x, z, level));
                Rigidbody* body = static_cast<Rigidbody*>(AddComponentUnchecked(gameObject, TypeOf<Rigidbody>()));
                Collider* collider = nullptr;
                if (kind % 3 == 0)
                    collider = &AddCollider<BoxCollider>(gameObject);
                else if (kind % 3 == 1)
                    collider = &AddCollider<SphereCollider>(gameObject);
                else
                    collider = &AddCollider<CapsuleCollider>(gameObject);
                // The object is activated first, then the body is reset and woken, then the
                // collider is woken.
                gameObject.Activate();
                body->Reset();
                body->AwakeFromLoad(kDefaultAwakeFromLoad);
                collider->AwakeFromLoad(kDefaultAwakeFromLoad);
            }

    // Each timed iteration is one fixed step through the manager.
    for (auto _ : state)
        manager->Simulate(kStep);

    // The manager is removed from the context before it is destroyed.
    SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(manager);
    for (GameObject* gameObject : objects)
        DestroyGameObjectHierarchy(*gameObject);
    CleanupPhysicsKit();
}

void BM_PhysicsWorldMixedBodies(benchmark::State& state)
{
    using namespace PhysicsWorld;
    RegisterPhysicsComponentClasses();
    InitializePhysicsKit();
    // The manager is created and placed in the context here, but AwakeFromLoad is not called as it
    // is in the component benchmark.
    PhysicsManager* manager = NewObject<PhysicsManager>();
    manager->Reset();
    SetManagerInContext(ManagerContext::kPhysicsManager, manager);
    PhysicsKitState& kit = GetPhysicsKit();
    PhysicsWorld::Scene& scene = *kit.scene;
    Material* material = nullptr;
    kit.physics->GetMaterials(&material, 1, 0);

    RigidStatic* ground = kit.physics->CreateRigidStatic(Pose(Vec3(0.0f, -0.5f, 0.0f)));
    // Half extents of 50, 0.5 and 50, which is half of the component ground's 100 × 1 × 100 size.
    ground->AttachShape(*kit.physics->CreateShape(BoxGeometry(Vec3(50.0f, 0.5f, 50.0f)), *material));
    scene.AddActor(*ground);
    // A unit quaternion for a quarter turn, applied only to the capsule shapes' local pose.
    const Quat upright(0.0f, 0.0f, -0.70710677f, 0.70710677f);
    int kind = 0;
    for (int x = 0; x < kColumns; ++x)
        for (int z = 0; z < kColumns; ++z)
            for (int level = 0; level < kHeight; ++level, ++kind)
            {
                const Vector3f p = BodyPosition(x, z, level);
                RigidDynamic* body = kit.physics->CreateRigidDynamic(Pose(Vec3(p.x, p.y, p.z)));
                Shape* shape = nullptr;
                if (kind % 3 == 0)
                    shape = kit.physics->CreateShape(BoxGeometry(Vec3(0.5f, 0.5f, 0.5f)), *material);
                else if (kind % 3 == 1)
                    shape = kit.physics->CreateShape(SphereGeometry(0.5f), *material);
                else
                {
                    // Radius 0.5 with a half height of 5e-6.
                    shape = kit.physics->CreateShape(CapsuleGeometry(0.5f, 5e-6f), *material);
                    shape->SetLocalPose(Pose(Vec3(), upright));
                }
                // The same contact offset, solver iteration count and unit mass are set on every
                // body.
                shape->SetContactOffset(0.01f);
                body->AttachShape(*shape);
                body->SetSolverIterationCounts(6);
                RigidBodyExt::SetMassAndUpdateInertia(*body, 1.0f);
                scene.AddActor(*body);
            }

    CompletionTask& completion = GetCompletionTask();
    // Each step prepares the completion task, simulates with it, drops this reference, waits for
    // it and then fetches the results blocking.
    for (auto _ : state)
    {
        completion.Prepare(scene);
        scene.Simulate(kStep, &completion);
        completion.RemoveReference();
        completion.Wait();
        scene.FetchResults(true);
    }
    SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(manager);
    CleanupPhysicsKit();
}
}

// Iterations(kSteps) fixes both runs at exactly 200 steps of the same fall, so their per-step
// times cover the same motion.
BENCHMARK(BM_PhysicsWorldMixedBodies)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineComponentsMixedBodies)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

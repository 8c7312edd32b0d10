// One character controller walking through a field of 1,000 static boxes
// (a 32 × 32 grid of pillars and low steps on a ground), one Move per
// iteration with a sideways and a falling part, so the up, side and down
// passes all sweep: through the engine's CharacterController (box collider
// components, its contact filter, hit collection and the transform
// write-back), through the physics world's controller alone, and against
// bare Bullet sweeping the same capsule through the same boxes three times
// (up, side, down) with its closest-hit callback. Compare the times per move.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/PhysicsKit.h"
#include "PhysicsComponentsBenchSupport.h"
#include "Modules/Physics/PhysicsManager.h"
#include "PhysicsBenchSupport.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using namespace PhysicsWorld;
using namespace PhysicsBench;

// Box index i sits in column i % 32 and row i / 32, so 999 boxes fill 31 full rows and 7 boxes of
// the 32nd.
const int kGrid = 32;
// Counts the ground, so each of the three worlds adds the ground plus kBoxes - 1 = 999 grid boxes.
const int kBoxes = 1000;
// Centres run from (0 - 16) * 1.6 + 0.8 = -24.8 to (31 - 16) * 1.6 + 0.8 = 24.8, well inside the
// ground's 60 half-extent.
const float kSpacing = 1.6f;
const float kRadius = 0.3f;
// The physics world controller and Bullet take this as given, while the engine component is given
// kHeight + 2 * kRadius = 2.0.
const float kHeight = 1.4f;
// Widens the bare Bullet capsule to 0.38 and is the controller's contactOffset.
const float kSkin = 0.08f;
// Step boxes stand 0.2 tall, under this 0.3; in the bare Bullet run it is the rise before and the
// extra drop after the side sweep.
const float kStepOffset = 0.3f;

// A pillar, or every third box a step low enough to climb.
void BoxAt(int index, btVector3& centre, btVector3& half)
{
    // Example: index 35 gives column 3, row 1, and since 35 % 3 is 2 it is a pillar.
    const int x = index % kGrid, z = index / kGrid;
    const bool step = index % 3 == 0;
    half = step ? btVector3(0.4f, 0.1f, 0.4f) : btVector3(0.2f, 1.0f, 0.2f);
    // The centre's y equals the half height, so every box rests on y = 0, the ground's top: a step
    // spans 0 to 0.2, a pillar 0 to 2.0.
    centre = btVector3((x - kGrid / 2) * kSpacing + 0.8f, half.y(), (z - kGrid / 2) * kSpacing + 0.8f);
}

// The walk: around a circle through the field, falling a little each move.
Vec3 MoveAt(int64_t i)
{
    // The angle climbs 0.01 per move and wraps after 628 moves (6.27 radians), so the 0.08
    // sideways step turns through nearly a full circle of radius about 8.
    const float angle = float(i % 628) * 0.01f;
    return Vec3(std::cos(angle) * 0.08f, -0.05f, std::sin(angle) * 0.08f);
}

uint32_t PassAll(FilterObjectAttributes, FilterData, FilterObjectAttributes, FilterData, uint32_t& pairFlags, const void*, uint32_t)
{
    // Every pair is accepted with the same flags and the default result; no pair is rejected here.
    pairFlags = 0x401u;
    return kFilterDefault;
}

// The engine's contact filter does this much for every shape it is asked about.
class BlockAll : public QueryFilterCallback
{
public:
    QueryHitType PreFilter(const FilterData& data, const Shape* shape, const RigidActor*, uint32_t&) override
    {
        // A shape blocks only when its first filter word equals the query's; otherwise it is
        // ignored.
        return shape->GetQueryFilterData().word0 == data.word0 ? kQueryHitBlock : kQueryHitNone;
    }
    // Any shape that passed the pre-filter blocks.
    QueryHitType PostFilter(const FilterData&, const Shape*, const RigidActor*) override { return kQueryHitBlock; }
};

void BM_ControllerMoveThroughBoxes(benchmark::State& state)
{
    EngineAllocator allocator;
    SilentErrors errors;
    InlineDispatcher dispatcher;
    // Foundation, then physics, then the scene; the release at the end runs the other way.
    Foundation* foundation = Foundation::Create(kPhysicsWorldVersion, allocator, errors);
    Physics* physics = Physics::Create(kPhysicsWorldVersion, *foundation, TolerancesScale());
    SceneDesc desc;
    desc.gravity = Vec3(0.0f, -9.81f, 0.0f);
    desc.filterShader = &PassAll;
    desc.cpuDispatcher = &dispatcher;
    PhysicsWorld::Scene* scene = physics->CreateScene(desc);
    Material* material = physics->CreateMaterial(0.6f, 0.6f, 0.0f);

    // Centre at -0.5 with half height 0.5 puts the ground's top at y = 0, 120 units square.
    RigidStatic* ground = physics->CreateRigidStatic(Pose(Vec3(0.0f, -0.5f, 0.0f)));
    ground->AttachShape(*physics->CreateShape(BoxGeometry(Vec3(60.0f, 0.5f, 60.0f)), *material));
    scene->AddActor(*ground);
    for (int i = 0; i < kBoxes - 1; ++i)
    {
        btVector3 centre, half;
        BoxAt(i, centre, half);
        RigidStatic* box = physics->CreateRigidStatic(Pose(Vec3(centre.x(), centre.y(), centre.z())));
        box->AttachShape(*physics->CreateShape(BoxGeometry(Vec3(half.x(), half.y(), half.z())), *material));
        scene->AddActor(*box);
    }

    ControllerManager* manager = CreateControllerManager(*scene);
    CapsuleControllerDesc controllerDesc;
    // All three runs start the capsule at the same point, y = 1.2, above the origin.
    controllerDesc.position = ExtendedVec3(0.0, 1.2, 0.0);
    controllerDesc.radius = kRadius;
    controllerDesc.height = kHeight;
    controllerDesc.contactOffset = kSkin;
    controllerDesc.stepOffset = kStepOffset;
    controllerDesc.material = material;
    CapsuleController* walker = manager->CreateController(controllerDesc);
    BlockAll filter;
    // Default-constructed and shared by every move as the query's filter data.
    const FilterData data;
    ControllerFilters filters;
    filters.filterData = &data;
    filters.filterCallback = &filter;

    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(walker->Move(MoveAt(i++), 0.001f, 0.02f, filters));
    state.SetLabel("physics world controller");

    // The controller manager is released before the physics and foundation it was made from.
    manager->Release();
    physics->Release();
    foundation->Release();
}
BENCHMARK(BM_ControllerMoveThroughBoxes)->Unit(benchmark::kMicrosecond);

void BM_BareBulletThreeSweepsThroughBoxes(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    // Configuration, dispatcher and broadphase are declared before the world, so they are
    // destroyed after it.
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    // These vectors are destroyed before the world, which is why every object is removed from the
    // world at the end first.
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    auto add = [&](const btVector3& centre, const btVector3& half) {
        shapes.emplace_back(new btBoxShape(half));
        objects.emplace_back(new btCollisionObject());
        objects.back()->setCollisionShape(shapes.back().get());
        objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), centre));
        world.addCollisionObject(objects.back().get());
    };
    add(btVector3(0.0f, -0.5f, 0.0f), btVector3(60.0f, 0.5f, 60.0f));
    for (int i = 0; i < kBoxes - 1; ++i)
    {
        btVector3 centre, half;
        BoxAt(i, centre, half);
        add(centre, half);
    }
    // Bounds for all 1,000 objects are computed once, outside timing.
    world.updateAabbs();
    btCapsuleShape capsule(kRadius + kSkin, kHeight);
    btVector3 position(0.0f, 1.2f, 0.0f);
    const btVector3 up(0.0f, 1.0f, 0.0f);

    // With identity rotation the capsule stays upright; a hit returns the point at the closest
    // fraction (e.g. 0.5 from y 1.2 to 1.5 gives 1.35), otherwise the full end point.
    auto sweep = [&](const btVector3& from, const btVector3& to) {
        btCollisionWorld::ClosestConvexResultCallback result(from, to);
        world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to), result);
        return result.hasHit() ? from.lerp(to, result.m_closestHitFraction) : to;
    };
    int64_t i = 0;
    for (auto _ : state)
    {
        const Vec3 move = MoveAt(i++);
        // Up 0.3, sideways by the move's x and z, then down 0.3 + 0.05 = 0.35, so an unblocked
        // move drops a net 0.05; the position carries into the next iteration.
        btVector3 p = sweep(position, position + up * kStepOffset);
        p = sweep(p, p + btVector3(move.x, 0.0f, move.z));
        position = sweep(p, p + up * (move.y - kStepOffset));
        benchmark::DoNotOptimize(position);
    }
    state.SetLabel("bare Bullet: three sweeps");
    for (std::unique_ptr<btCollisionObject>& object : objects)
        world.removeCollisionObject(object.get());
}
BENCHMARK(BM_BareBulletThreeSweepsThroughBoxes)->Unit(benchmark::kMicrosecond);

void AddBoxObject(std::vector<GameObject*>& objects, const btVector3& centre, const btVector3& half)
{
    GameObject& gameObject = MakeBenchObject(objects, Vector3f(centre.x(), centre.y(), centre.z()));
    BoxCollider* box = static_cast<BoxCollider*>(AddComponentUnchecked(gameObject, TypeOf<BoxCollider>()));
    // The collider takes a full size, so half extents are doubled: a step becomes 0.8 × 0.2 × 0.8.
    box->SetSize(Vector3f(half.x() * 2.0f, half.y() * 2.0f, half.z() * 2.0f));
    gameObject.Activate();
}

void BM_CharacterControllerMoveThroughBoxes(benchmark::State& state)
{
    RegisterPhysicsComponentClasses();
    InitializePhysicsKit();
    PhysicsManager* manager = NewObject<PhysicsManager>();
    manager->Reset();
    SetManagerInContext(ManagerContext::kPhysicsManager, manager);
    // Classes are registered and the kit is initialised before the manager is made, reset, placed
    // in the context and woken; teardown below runs the other way.
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);

    std::vector<GameObject*> objects;
    AddBoxObject(objects, btVector3(0.0f, -0.5f, 0.0f), btVector3(60.0f, 0.5f, 60.0f));
    for (int i = 0; i < kBoxes - 1; ++i)
    {
        btVector3 centre, half;
        BoxAt(i, centre, half);
        AddBoxObject(objects, centre, half);
    }
    GameObject& character = MakeBenchObject(objects, Vector3f(0.0f, 1.2f, 0.0f));
    CharacterController* walker = static_cast<CharacterController*>(AddComponentUnchecked(character, TypeOf<CharacterController>()));
    walker->SetRadius(kRadius);
    walker->SetHeight(kHeight + 2.0f * kRadius);
    // Activated only after its radius and height are set.
    character.Activate();

    int64_t i = 0;
    for (auto _ : state)
    {
        const Vec3 move = MoveAt(i++);
        benchmark::DoNotOptimize(walker->Move(Vector3f(move.x, move.y, move.z)));
    }
    state.SetLabel("engine CharacterController");

    // The manager is taken out of the context before it is destroyed, and the kit is cleaned up
    // last, after every object is gone.
    SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(manager);
    for (GameObject* gameObject : objects)
        DestroyGameObjectHierarchy(*gameObject);
    CleanupPhysicsKit();
}
BENCHMARK(BM_CharacterControllerMoveThroughBoxes)->Unit(benchmark::kMicrosecond);
}

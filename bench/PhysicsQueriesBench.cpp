// 10,000 closest raycasts into 1,000 box colliders (a 10 × 10 × 10 grid,
// rays from above in a fixed scattered pattern, most of them hitting):
// through the engine's scene queries (filter, hit conversion) against bare
// Bullet, btCollisionWorld::rayTest with its closest-hit callback on a world
// of the same boxes. Each iteration is the 10,000 rays. The hit counts
// differ: Bullet's convex cast along a 1,000-long ray reports hits up to
// about 0.02 outside a box, where the engine's queries cut the ray at the
// world's bounds first and stay exact.
//
// CollideParticles: 10,000 particles falling 0.1 over one 0.02 s step onto a
// 10 × 10 grid of 100 box colliders (µs per call).
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/PhysicsKit.h"
#include "PhysicsComponentsBenchSupport.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysXRaycast.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using namespace PhysicsBench;
// Boxes sit on a 10 × 10 × 10 lattice of cells 3 apart, with centres from 0 to 27 on each axis.
// Unit boxes (half-extent 0.5 on the Bullet side) leave a 2-wide gap between neighbours.
const int kGrid = 10;
const float kSpacing = 3.0f;
const int kRays = 10000;

Vector3f BoxPosition(int x, int y, int z)
{
    return Vector3f(x * kSpacing, y * kSpacing, z * kSpacing);
}

// Ray origins above the grid; a fixed scatter, the same for both sides.
std::vector<Vector3f> RayOrigins()
{
    std::vector<Vector3f> origins;
    // A fixed seed gives every run, and both raycast benchmarks, the same 10,000 origins.
    uint32_t seed = 12345u;
    for (int i = 0; i < kRays; ++i)
    {
        // Linear congruential step. The top 24 bits, shifted down and divided by 2^24, give u in
        // [0, 1), and every 24-bit value is exact in a float.
        seed = seed * 1664525u + 1013904223u;
        const float u = float(seed >> 8) / float(1u << 24);
        seed = seed * 1664525u + 1013904223u;
        const float v = float(seed >> 8) / float(1u << 24);
        // x and z span -1 to 29 (u × 30 − 1), so u = 0.5 gives x = 14. The height of 35 is 5 above
        // the top row of centres at 27.
        origins.push_back(Vector3f(-1.0f + u * kGrid * kSpacing, kGrid * kSpacing + 5.0f, -1.0f + v * kGrid * kSpacing));
    }
    return origins;
}

void BM_EngineRaycastClosest(benchmark::State& state)
{
    // Types must be registered before NewObject creates any of them; InitializePhysicsKit here is
    // paired with CleanupPhysicsKit at the end.
    RegisterPhysicsComponentClasses();
    InitializePhysicsKit();
    PhysicsManager* manager = NewObject<PhysicsManager>();
    manager->Reset();
    // The manager is placed in the context and awoken before any collider exists. Teardown clears
    // the context before destroying the manager.
    SetManagerInContext(ManagerContext::kPhysicsManager, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Automatic transform syncing is turned off; nothing moves after set-up.
    manager->SetAutoSyncTransforms(false);

    std::vector<GameObject*> objects;
    for (int x = 0; x < kGrid; ++x)
        for (int y = 0; y < kGrid; ++y)
            for (int z = 0; z < kGrid; ++z)
            {
                GameObject* gameObject = NewObject<GameObject>();
                gameObject->Reset();
                objects.push_back(gameObject);
                Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
                transform->SetPosition(BoxPosition(x, y, z));
                BoxCollider* box = static_cast<BoxCollider*>(AddComponentUnchecked(*gameObject, TypeOf<BoxCollider>()));
                box->Reset();
                // Each object is activated before its collider's AwakeFromLoad, the same order
                // every collider set-up in these benchmarks uses.
                gameObject->Activate();
                box->AwakeFromLoad(kDefaultAwakeFromLoad);
            }

    const std::vector<Vector3f> origins = RayOrigins();
    PhysicsScene& scene = GetDefaultPhysicsScene();
    int hits = 0;
    for (auto _ : state)
    {
        // Reset on every pass, so the counter reports the hits of one set of 10,000 rays, not a
        // running total.
        hits = 0;
        for (const Vector3f& origin : origins)
        {
            RaycastHit hit;
            // Cast straight down against every layer (~0u) up to a distance of 1000, well past the
            // bottom row at y = 0. The boolean result adds 0 or 1.
            hits += scene.RaycastClosest(Ray(origin, Vector3f(0.0f, -1.0f, 0.0f)), hit, ~0u, 0, 1000.0f);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;

    SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(manager);
    for (GameObject* gameObject : objects)
        DestroyGameObjectHierarchy(*gameObject);
    CleanupPhysicsKit();
}

void BM_BulletRayTestClosest(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    // One shape is shared by all 1,000 objects; each object keeps only a pointer to it.
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    // The margin the engine gives a box of its contact offset.
    box.setMargin(0.01f);
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (int x = 0; x < kGrid; ++x)
        for (int y = 0; y < kGrid; ++y)
            for (int z = 0; z < kGrid; ++z)
            {
                objects.emplace_back(new btCollisionObject());
                const Vector3f p = BoxPosition(x, y, z);
                objects.back()->setCollisionShape(&box);
                objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
                world.addCollisionObject(objects.back().get());
            }
    // The objects never move, so their bounds are computed once before timing.
    world.updateAabbs();

    const std::vector<Vector3f> origins = RayOrigins();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const Vector3f& origin : origins)
        {
            const btVector3 from(origin.x, origin.y, origin.z);
            // The end point is 1000 below the origin, matching the engine query's maximum
            // distance.
            const btVector3 to = from + btVector3(0.0f, -1000.0f, 0.0f);
            // A fresh callback for each ray, because it holds the closest hit fraction found by
            // the previous test.
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world.rayTest(from, to, result);
            hits += result.hasHit();
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    // The objects are removed while the world still exists. The unique_ptrs are declared after the
    // world and the shape, so they are destroyed before both.
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
}
}

void BM_CollideParticles(benchmark::State& state)
{
    RegisterPhysicsComponentClasses();
    InitializePhysicsKit();
    PhysicsManager* manager = NewObject<PhysicsManager>();
    manager->Reset();
    SetManagerInContext(ManagerContext::kPhysicsManager, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);

    std::vector<GameObject*> objects;
    // One layer of 10 × 10 boxes at y = 0, using the same 3-unit spacing as the raycast grid.
    for (int x = 0; x < 10; ++x)
        for (int z = 0; z < 10; ++z)
        {
            GameObject* gameObject = NewObject<GameObject>();
            gameObject->Reset();
            objects.push_back(gameObject);
            Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
            transform->SetPosition(BoxPosition(x, 0, z));
            BoxCollider* box = static_cast<BoxCollider*>(AddComponentUnchecked(*gameObject, TypeOf<BoxCollider>()));
            box->Reset();
            // A 2 × 1 × 2 box centred at y = 0 has its top at 0.5 and spans 1 on each side of its
            // centre in x and z.
            box->SetSize(Vector3f(2.0f, 1.0f, 2.0f));
            gameObject->Activate();
            box->AwakeFromLoad(kDefaultAwakeFromLoad);
        }

    // 100 particles over each box, in a 10 × 10 pattern, half of them reaching it.
    dynamic_array<ParticleCollisionBlock> batch;
    const int kParticles = 10000;
    // Four particles per block. 10,000 is a multiple of 4, so every lane of the last block is
    // filled.
    for (int i = 0; i < kParticles; i += 4)
    {
        ParticleCollisionBlock block;
        for (int lane = 0; lane < 4; ++lane)
        {
            const int n = i + lane;
            // cell picks the box (0 to 99) and spot the particle above it (0 to 99).
            const int cell = n / 100, spot = n % 100;
            // cell / 10 picks the box's x column and spot / 10 the row over it. Offsets run from
            // −0.9 to +0.72 in steps of 0.18, which stays inside the box's half-width of 1.
            const float x = (cell / 10) * kSpacing - 0.9f + 0.18f * float(spot / 10);
            const float z = (cell % 10) * kSpacing - 0.9f + 0.18f * float(spot % 10);
            // Even spots move from 0.58 to 0.48, so the particle's bottom (radius 0.05) goes from
            // 0.53 to 0.43 and crosses the top at 0.5. Odd spots end at 0.65, with their bottom at
            // 0.60, still above the top.
            const float y = spot % 2 == 0 ? 0.58f : 0.75f;
            block.index[lane] = n;
            block.previousX[lane] = x, block.previousY[lane] = y, block.previousZ[lane] = z;
            block.nextX[lane] = x, block.nextY[lane] = y - 0.1f, block.nextZ[lane] = z;
            block.radius[lane] = 0.05f;
        }
        batch.push_back(block);
    }
    ParticleCollisionParameters parameters = {-1, 100, 0.0f, true, false, false, false};
    const float step[4] = {0.02f, 0.0f, 0.0f, 0.0f};
    IRaycast* raycast = GetRaycastInterface();
    dynamic_array<ParticleCollision> collisions;
    dynamic_array<ParticleForce> forces;
    for (auto _ : state)
    {
        // Cleared each pass, so the reported count is from a single call.
        collisions.clear();
        raycast->CollideParticles(step, batch, kParticles, parameters, collisions, forces);
        benchmark::DoNotOptimize(collisions.data());
    }
    state.counters["collisions"] = double(collisions.size());

    SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(manager);
    for (GameObject* gameObject : objects)
        DestroyGameObjectHierarchy(*gameObject);
    CleanupPhysicsKit();
}

// Each benchmark registered here builds and tears down its own world; they run in the order they
// are listed.
BENCHMARK(BM_BulletRayTestClosest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRaycastClosest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollideParticles)->Unit(benchmark::kMicrosecond);

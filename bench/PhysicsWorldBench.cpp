// 1,000 boxes stacked ten high on a static ground, stepped 200 times at
// 0.02 s: through the physics world, and bare Bullet stepping the same
// world (same shapes, margins, masses, friction, solver iterations and sleep
// thresholds). Each iteration is one step; compare the two times per step.
// Argument 1 lets the stacks fall asleep, 0 keeps every box awake.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "PhysicsBenchSupport.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
using namespace PhysicsWorld;
using namespace PhysicsBench;

// 10 × 10 columns, each 10 boxes high, make 1,000 boxes.
const int kColumns = 10;
const int kHeight = 10;
const float kSpacing = 1.5f;
const float kHalf = 0.5f;
const float kStep = 0.02f;
const int kSteps = 200;

// x and z are centred with integer halving: (x − 5) × 1.5 runs from −7.5 to 6. Level l has its
// centre at 0.5 + l, so level 0 rests on the ground top at y = 0, and each box starts touching the
// one below.
btVector3 BoxPosition(int x, int z, int level)
{
    return btVector3((x - kColumns / 2) * kSpacing, kHalf + level * 2.0f * kHalf, (z - kColumns / 2) * kSpacing);
}

// Every pair gets the default filter result. Its pair flags are both objects' word0 bits from 8
// upward, shifted down, combined with one of two fixed flag sets chosen by whether either object
// is a trigger.
uint32_t PassAll(FilterObjectAttributes a0, FilterData d0, FilterObjectAttributes a1, FilterData d1, uint32_t& pairFlags, const void*, uint32_t)
{
    const bool trigger = ((a0 | a1) & kFilterObjectTrigger) != 0;
    pairFlags = ((d0.word0 | d1.word0) >> 8) | (trigger ? 0x414u : 0x401u);
    return kFilterDefault;
}

void BM_PhysicsWorldBoxStacks(benchmark::State& state)
{
    EngineAllocator allocator;
    SilentErrors errors;
    InlineDispatcher dispatcher;
    Foundation* foundation = Foundation::Create(kPhysicsWorldVersion, allocator, errors);
    Physics* physics = Physics::Create(kPhysicsWorldVersion, *foundation, TolerancesScale());
    SceneDesc desc;
    desc.gravity = Vec3(0.0f, -9.81f, 0.0f);
    desc.filterShader = &PassAll;
    desc.cpuDispatcher = &dispatcher;
    desc.flags = kSceneEnableCcd;
    Scene* scene = physics->CreateScene(desc);
    Material* material = physics->CreateMaterial(0.6f, 0.6f, 0.0f);

    // A ground of half-height 0.5 centred at y = −0.5 puts its top at y = 0.
    RigidStatic* ground = physics->CreateRigidStatic(Pose(Vec3(0.0f, -0.5f, 0.0f)));
    ground->AttachShape(*physics->CreateShape(BoxGeometry(Vec3(50.0f, 0.5f, 50.0f)), *material));
    scene->AddActor(*ground);
    // A cube of side 1 and mass 1 has inertia m·s²/6 = 1/6 ≈ 0.167 about each axis. Both
    // benchmarks use the same value.
    const float inertia = (2.0f * kHalf) * (2.0f * kHalf) / 6.0f;
    for (int x = 0; x < kColumns; ++x)
        for (int z = 0; z < kColumns; ++z)
            for (int level = 0; level < kHeight; ++level)
            {
                const btVector3 p = BoxPosition(x, z, level);
                RigidDynamic* box = physics->CreateRigidDynamic(Pose(Vec3(p.x(), p.y(), p.z())));
                Shape* shape = physics->CreateShape(BoxGeometry(Vec3(kHalf, kHalf, kHalf)), *material);
                // The contact offset of 0.02 matches the Bullet box margin below.
                shape->SetContactOffset(0.02f);
                box->AttachShape(*shape);
                box->SetMassSpaceInertiaTensor(Vec3(inertia, inertia, inertia));
                box->SetSolverIterationCounts(6);
                box->SetAngularDamping(0.0f);
                if (state.range(0) == 0)
                    box->SetSleepThreshold(0.0f);
                scene->AddActor(*box);
            }

    // One step per iteration. FetchResults(true) waits for the step to finish, so the time covers
    // the whole simulation.
    for (auto _ : state)
    {
        scene->Simulate(kStep);
        scene->FetchResults(true);
    }
    physics->Release();
    foundation->Release();
}

void BM_BareBulletBoxStacks(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    // Six solver iterations, matching SetSolverIterationCounts(6) in the world benchmark.
    world.getSolverInfo().m_numIterations = 6;
    // A Bullet global: a body must stay under its sleep thresholds this long before it sleeps. At
    // 0.02 s per step, 0.4 s is 20 steps.
    gDeactivationTime = 0.4f;

    btBoxShape groundShape(btVector3(50.0f, 0.5f, 50.0f));
    btRigidBody ground(0.0f, nullptr, &groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
    // The ground uses the same value as each box, so every ground–box and box–box pair gets
    // 0.7745967² ≈ 0.6.
    ground.setFriction(0.7745967f);
    world.addRigidBody(&ground);

    btBoxShape boxShape(btVector3(kHalf, kHalf, kHalf));
    boxShape.setMargin(0.02f);
    const float inertia = (2.0f * kHalf) * (2.0f * kHalf) / 6.0f;
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    for (int x = 0; x < kColumns; ++x)
        for (int z = 0; z < kColumns; ++z)
            for (int level = 0; level < kHeight; ++level)
            {
                btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, btVector3(inertia, inertia, inertia));
                info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), BoxPosition(x, z, level));
                // Bullet multiplies the two frictions; the world averages them to 0.6.
                info.m_friction = 0.7745967f;
                boxes.emplace_back(new btRigidBody(info));
                // Argument 1 gives linear and angular thresholds of 0.1. Argument 0 gives zero for
                // both, so no box ever falls asleep.
                const float sleepSpeed = state.range(0) != 0 ? 0.1f : 0.0f;
                boxes.back()->setSleepingThresholds(sleepSpeed, sleepSpeed);
                world.addRigidBody(boxes.back().get());
            }

    for (auto _ : state)
        world.stepSimulation(kStep, 0, kStep);

    // The ground and the boxes are removed before the world goes out of scope. They are declared
    // after the world, so they are destroyed before it.
    for (std::unique_ptr<btRigidBody>& box : boxes)
        world.removeRigidBody(box.get());
    world.removeRigidBody(&ground);
}
}

// A fixed 200 iterations makes each run simulate the same 4 s from a fresh stack. Each argument
// builds its own world.
BENCHMARK(BM_BareBulletBoxStacks)->Arg(1)->Arg(0)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsWorldBoxStacks)->Arg(1)->Arg(0)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

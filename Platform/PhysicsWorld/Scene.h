// A scene: one Bullet discrete dynamics world (default collision
// configuration, our filtering dispatcher, a Dbvt broadphase and the
// sequential-impulse solver) with its actors.
//
// Simulate(dt) runs one Bullet step of exactly dt on the calling thread, then
// lets go of the completion task's reference; FetchResults compares each
// reported shape pair's contacts with the step before and calls the event
// callback, on its caller's thread. Contacts count as touching within the
// two shapes' contact offsets; trigger overlaps at a distance of 0 or less.
//
// Threading: one thread at a time; the filter shader runs on the stepping
// thread.
//
//   Scene* scene = physics->CreateScene(desc);
//   scene->AddActor(*body);
//   scene->Simulate(0.02f, &completion);
//   scene->FetchResults(true);
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/PhysicsWorld/FilterData.h"
#include "Platform/PhysicsWorld/Pose.h"
#include "Platform/PhysicsWorld/Tasks.h"

class btBroadphasePair;
class btCollisionDispatcher;
class btCollisionObject;
class btDispatcherInfo;

namespace PhysicsWorld
{
class Physics;
class RigidActor;
class RigidDynamic;
class Shape;
class SimulationEventCallback;
struct TolerancesScale;

enum SceneFlag : uint32_t
{
    kSceneEnableCcd = 1u << 2,
    kSceneAdaptiveForce = 1u << 4,
    kSceneEnablePcm = 1u << 9,
};

enum ActorTypeFlag : uint32_t
{
    kActorTypeRigidStatic = 1u << 0,
    kActorTypeRigidDynamic = 1u << 1,
};

struct SceneDesc
{
    Vec3 gravity;
    SimulationEventCallback* simulationEventCallback = nullptr;
    FilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    float bounceThresholdVelocity = 2.0f;
    uint32_t flags = 0;
    CpuDispatcher* cpuDispatcher = nullptr;
    // The seconds a still body waits before it sleeps.
    float wakeCounterResetValue = 0.4f;
    Bounds3 sanityBounds;
    // Kept for callers that fill them; Bullet has no use for them.
    float meshContactMargin = 0.01f;
    float contactCorrelationDistance = 0.025f;
    float frictionOffsetThreshold = 0.04f;

    // A filter shader and a CPU dispatcher, finite values.
    bool IsValid() const;
};

struct SimulationStatistics
{
    uint32_t nbStaticBodies = 0;
    // Kinematic bodies included.
    uint32_t nbDynamicBodies = 0;
    uint32_t nbKinematicBodies = 0;
    uint32_t nbActiveDynamicBodies = 0;
};

class Scene
{
public:
    void SetGravity(const Vec3& gravity);
    Vec3 GetGravity() const { return m_Gravity; }
    void SetBounceThresholdVelocity(float velocity);
    float GetBounceThresholdVelocity() const { return m_BounceThreshold; }
    void SetSimulationEventCallback(SimulationEventCallback* callback) { m_Callback = callback; }
    SimulationEventCallback* GetSimulationEventCallback() const { return m_Callback; }
    uint32_t GetFlags() const { return m_Flags; }

    void AddActor(RigidActor& actor);
    // Bodies that touched the actor are woken; reports with the removed flags follow.
    void RemoveActor(RigidActor& actor, bool wakeOnLostTouch = true);
    uint32_t GetNbActors(uint32_t typeFlags) const;
    uint32_t GetActors(uint32_t typeFlags, RigidActor** buffer, uint32_t size, uint32_t start = 0) const;
    void GetSimulationStatistics(SimulationStatistics& statistics) const;

    // Drops the Bullet pairs of the actor, so its filter is asked again.
    void ResetFiltering(RigidActor& actor);

    TaskManager* GetTaskManager() { return &m_TaskManager; }
    // A step that is not finite and positive, or one while results are
    // pending, is refused with an error (false).
    bool Simulate(float dt, LightCpuTask* completionTask = nullptr, void* scratch = nullptr, uint32_t scratchSize = 0, bool controlSimulation = true);
    bool CheckResults(bool block = false) const;
    // Delivers the step's reports; false when no step was pending.
    bool FetchResults(bool block = false, uint32_t* errorState = nullptr);

    // Removes and releases nothing of the actors; they leave the scene.
    void Release();

private:
    friend class Physics;
    friend class RigidActor;
    friend class RigidDynamic;
    friend class Shape;
    friend class Joint;
    friend class CapsuleController;
    friend class SceneQuery;
    struct World;
    struct PairTracker;

    Scene(Physics& physics, const SceneDesc& desc);
    ~Scene();

    // Whether Bullet may pair two objects of this scene, by the filter shader.
    bool FilterObjects(const btCollisionObject& a, const btCollisionObject& b) const;
    uint32_t FilterShapes(const Shape& a, const Shape& b, uint32_t& pairFlags) const;
    void ShapeRemoved(Shape& shape, bool wake, bool actorRemoved = false);
    void WakeTouching(const btCollisionObject& object);
    void ForgetPairsOf(const btCollisionObject& object);

    Physics& m_Physics;
    SceneDesc m_Desc;
    Vec3 m_Gravity;
    float m_BounceThreshold;
    uint32_t m_Flags;
    SimulationEventCallback* m_Callback;
    TaskManager m_TaskManager;
    std::vector<RigidActor*> m_Actors;
    std::vector<RigidDynamic*> m_Bodies;
    std::unique_ptr<World> m_World;
    std::unique_ptr<PairTracker> m_Pairs;
    bool m_ResultsPending = false;
};
}

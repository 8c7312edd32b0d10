// The physics kit's start and stop, and the four objects the engine hands
// to it: NovodexAllocator (all kit memory under the Physics label),
// ErrorStream (kit messages into the log as "[Physics.PhysX] %s"),
// PhysxJobDispatcher (kit tasks as jobs) and CompletionTask (the end of one
// simulation, waited for by running jobs). The start and stop are the
// PhysicsManager class's initialise and clean-up hooks; without a started
// kit every physics operation does nothing.
//
// Threading: start, stop, scene release and re-creation on the main thread;
// the allocator and error stream may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/PhysicsWorld/Foundation.h"
#include "Platform/PhysicsWorld/Tasks.h"

namespace PhysicsWorld
{
class Cooking;
class Physics;
class Scene;
}

class PhysicsManager;

class NovodexAllocator : public PhysicsWorld::AllocatorCallback
{
public:
    void* Allocate(size_t size, const char* typeName, const char* file, int line) override;
    void Deallocate(void* pointer) override;
};

class ErrorStream : public PhysicsWorld::ErrorCallback
{
public:
    void ReportError(PhysicsWorld::ErrorCode code, const char* message, const char* file, int line) override;
};

class PhysxJobDispatcher : public PhysicsWorld::CpuDispatcher
{
public:
    // One job per task, never waited for here.
    void SubmitTask(PhysicsWorld::BaseTask& task) override;
    // The job queue's workers plus the calling thread.
    uint32_t GetWorkerCount() const override;
};

class CompletionTask : public PhysicsWorld::LightCpuTask
{
public:
    // One reference, the scene's task manager, not done.
    void Prepare(PhysicsWorld::Scene& scene);
    // Runs pending jobs until the task ran.
    void Wait();
    bool IsDone() const { return m_Done.load(std::memory_order_acquire) != 0; }

    void Run() override {}
    const char* GetName() const override { return "Completion Task"; }
    // Done only after the worker's last touch of the task, since the next
    // step prepares it again as soon as it is done.
    void Release() override
    {
        LightCpuTask::Release();
        m_Done.store(1, std::memory_order_release);
    }

private:
    std::atomic<int> m_Done{0};
    PhysicsWorld::Scene* m_Scene = nullptr;
};

// The process's kit state; every pointer is null while the kit is stopped.
struct PhysicsKitState
{
    PhysicsWorld::Foundation* foundation = nullptr;
    PhysicsWorld::Physics* physics = nullptr;
    PhysicsWorld::Cooking* cooking = nullptr;
    PhysicsWorld::Scene* scene = nullptr;
    bool running = false;
    // Collider scale, collider pose, body pose, body extra; -1 = none.
    int32_t transformSystems[4] = {-1, -1, -1, -1};
    int32_t hierarchySystem = -1;
};

enum PhysicsTransformSystem
{
    kPhysicsColliderScaleSystem = 0,
    kPhysicsColliderPoseSystem = 1,
    kPhysicsBodyPoseSystem = 2,
    kPhysicsBodyExtraSystem = 3,
};

PhysicsKitState& GetPhysicsKit();
PhysxJobDispatcher& GetPhysxJobDispatcher();
CompletionTask& GetCompletionTask();

// The PhysicsManager class hooks.
void InitializePhysicsKit();
void CleanupPhysicsKit();

// Unregisters the transform systems and releases the scene.
void ReleasePhysicsScene();
// Creates the scene (the kit's first material included) and registers the
// transform systems.
void CreatePhysicsScene(bool adaptiveForce, bool persistentContactManifold);
// The fixed-step slot's work: simulates with the fixed timestep when the
// world plays and automatic simulation is on; only synchronises when the
// world does not play.
void RunPhysicsFixedStep(bool worldPlaying);
// After an unused-asset unload: an empty scene is replaced and the
// manager's settings applied to the new one; a scene with actors is kept.
void RecreatePhysicsSceneIfEmpty();

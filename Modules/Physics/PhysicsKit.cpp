/*
 * Starts and stops the physics kit and keeps its global state in s_Kit, which GetPhysicsKit hands
 * to the rest of the module. InitializePhysicsKit creates the foundation, physics, cooking and
 * first scene in that order, each only when the step before succeeded. It then hooks the physics
 * step and interpolation into the player loop; CleanupPhysicsKit undoes this in reverse. Adapter
 * classes route the kit's allocations, messages and worker tasks to the engine's memory manager,
 * log and job queue. RecreatePhysicsSceneIfEmpty runs after unused assets are unloaded and
 * rebuilds an actor-free scene with fresh kit materials.
 */
#include "Modules/Physics/PhysicsKit.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/PhysXRaycast.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

using namespace PhysicsWorld;

namespace
{
// Every kit Create call gets this same version.
const uint32_t kKitVersion = kPhysicsWorldVersion;
// Every kit message but debug and performance warnings.
const int32_t kKitErrorLevel = ~(kErrorDebugWarning | kErrorPerfWarning);
const int32_t kLogModeKitError = 0x8011;
// Messages longer than this, prefix included, are cut to this many characters.
const size_t kKitMessageLimit = 10239;

// Holds the kit pointers and registered system ids that all functions below share.
PhysicsKitState s_Kit;
NovodexAllocator s_Allocator;
ErrorStream s_ErrorStream;
PhysxJobDispatcher s_Dispatcher;
CompletionTask s_CompletionTask;

// Job entry for kit tasks: it runs the task and then releases it, so each task is handed back once
// it has finished.
void RunKitTask(void* userData)
{
    BaseTask* task = static_cast<BaseTask*>(userData);
    task->Run();
    task->Release();
}

void StepPhysicsSlot()
{
    RunPhysicsFixedStep(IsWorldPlaying());
}

void InterpolateBodiesSlot()
{
    // Interpolation runs only in play.
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        if (IsWorldPlaying())
            manager->InterpolateBodies();
    }
}

void RestoreInterpolatedBodiesSlot()
{
    PhysicsManager* manager = GetPhysicsManager();
    TimeManager* time = GetTimeManager();
    // Interpolated poses are restored only in play and only when a fixed step is pending.
    if (manager != nullptr && time != nullptr && IsWorldPlaying() && time->HasPendingFixedStep())
        manager->RestoreInterpolatedBodies();
}

// Every material's kit material goes; the materials are returned.
dynamic_array<Object*> ReleaseKitMaterials()
{
    // Collects every loaded PhysicMaterial; the list is returned so a caller can awaken them again
    // once a new scene exists.
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<PhysicMaterial>(), materials);
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleaseKitMaterial();
    return materials;
}

void ReportKitStartFailure(const char* message)
{
    LogEntry(message, 0, "", 0, kLogModeKitError);
}

// Declared ahead because CreatePhysicsScene registers it; the definition is at the end of the
// file.
void HierarchyChanged(const TransformAccess* nodes, size_t count);
}

void RunPhysicsFixedStep(bool worldPlaying)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return;
    // Outside play, transforms are only pushed into the kit and nothing is simulated.
    if (!worldPlaying)
    {
        SyncTransformsToPhysics();
        return;
    }
    if (manager->GetAutoSimulation())
    {
        TimeManager* time = GetTimeManager();
        // With auto simulation off nothing happens here; without a time manager, a 0.02 step is
        // used.
        manager->Simulate(time != nullptr ? time->GetFixedDeltaTime() : 0.02f);
    }
}

// --- Kit callbacks ---------------------------------------------------------

void* NovodexAllocator::Allocate(size_t size, const char*, const char* file, int line)
{
    // Kit memory is 16-byte aligned and counted under the physics label; the kit's type name
    // argument is ignored.
    return MallocWithLabel(size, 16, kMemPhysics, kAllocateOptionNone, file, line);
}

void NovodexAllocator::Deallocate(void* pointer)
{
    FreeWithLabel(pointer, kMemPhysics);
}

void ErrorStream::ReportError(ErrorCode code, const char* message, const char* file, int line)
{
    // These are dropped here as well as by the error level set on the foundation.
    if (code == kErrorDebugWarning || code == kErrorPerfWarning)
        return;
    core::string text = "[Physics.PhysX] ";
    text += message;
    if (text.size() > kKitMessageLimit)
        text.resize(kKitMessageLimit);
    // Debug info gets an extra plain log entry. Every message that reaches this point is then
    // logged as an error with the kit's file and line, or with an empty file when none was given.
    if (code == kErrorDebugInfo)
        LogEntry(text.c_str(), 0, "", 0, kLogModeLog);
    LogEntry(text.c_str(), 0, file != nullptr ? file : "", line, kLogModeError);
}

void PhysxJobDispatcher::SubmitTask(BaseTask& task)
{
    JobFence fence;
    // The fence is cleared right after scheduling, so submitting does not wait; RunKitTask
    // releases the task when it finishes.
    ScheduleJob(fence, &RunKitTask, &task, kJobScheduleKickImmediately);
    ClearFence(fence);
}

uint32_t PhysxJobDispatcher::GetWorkerCount() const
{
    JobQueue* queue = GetJobQueue();
    // Counts the job workers plus the calling thread: 3 workers report 4, and no job queue reports
    // 1.
    return queue != nullptr ? uint32_t(queue->GetWorkerCount()) + 1u : 1u;
}

void CompletionTask::Prepare(PhysicsWorld::Scene& scene)
{
    m_Scene = &scene;
    SetContinuation(*scene.GetTaskManager(), nullptr);
    // The done flag goes back to 0 on each call, so Prepare has to precede every use of the task.
    m_Done.store(0, std::memory_order_release);
}

void CompletionTask::Wait()
{
    // Instead of blocking, the waiting thread runs one queued job per turn; it yields only when no
    // job ran or there is no queue.
    while (!IsDone())
    {
        JobQueue* queue = GetJobQueue();
        if (queue == nullptr || !queue->ExecuteOneJob())
            std::this_thread::yield();
    }
}

// --- Kit state -------------------------------------------------------------

PhysicsKitState& GetPhysicsKit()
{
    return s_Kit;
}

PhysxJobDispatcher& GetPhysxJobDispatcher()
{
    return s_Dispatcher;
}

CompletionTask& GetCompletionTask()
{
    return s_CompletionTask;
}

void InitializePhysicsKit()
{
    // Older PhysicsManager data keeps loading, and both old velocity-iteration names map to
    // m_DefaultSolverVelocityIterations.
    RegisterRenamedField("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterRenamedField("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");

    s_Kit.foundation = Foundation::Create(kKitVersion, s_Allocator, s_ErrorStream);
    if (s_Kit.foundation == nullptr)
        ReportKitStartFailure("Couldn't load physics");
    else
        s_Kit.foundation->SetErrorLevel(kKitErrorLevel);

    if (s_Kit.foundation != nullptr)
    {
        // Physics is made only on a foundation; a failure leaves physics null, which skips cooking
        // and the scene.
        s_Kit.physics = Physics::Create(kKitVersion, *s_Kit.foundation, TolerancesScale());
        if (s_Kit.physics == nullptr)
            ReportKitStartFailure("Couldn't load physics");
    }
    if (s_Kit.physics != nullptr)
    {
        CookingParams cooking(s_Kit.physics->GetTolerancesScale());
        cooking.targetPlatform = kCookingTargetArm;
        // Skin width scales with the length tolerance, so a length scale of 1 gives 0.025.
        cooking.skinWidth = 0.025f * cooking.scale.length;
        s_Kit.cooking = Cooking::Create(kKitVersion, *s_Kit.foundation, cooking);
        // The first scene starts without adaptive force and with persistent contact manifolds.
        CreatePhysicsScene(false, true);
    }

    // The slots, the asset-unload callback, the raycast helper and the running flag are set up
    // even when the kit failed to load.
    SetPlayerLoopSlot(kPlayerLoopStepPhysics, &StepPhysicsSlot);
    SetPlayerLoopSlot(kPlayerLoopInterpolateBodies, &InterpolateBodiesSlot);
    SetPlayerLoopSlot(kPlayerLoopRestoreInterpolatedBodies, &RestoreInterpolatedBodiesSlot);
    GlobalCallbacks::Get().afterUnusedAssetsUnloaded.Register(&RecreatePhysicsSceneIfEmpty);
    CreatePhysXRaycast();
    s_Kit.running = true;
}

void CleanupPhysicsKit()
{
    // The running flag is cleared first, then everything installed at start-up is removed in
    // reverse order.
    s_Kit.running = false;
    DestroyPhysXRaycast();
    GlobalCallbacks::Get().afterUnusedAssetsUnloaded.Unregister(&RecreatePhysicsSceneIfEmpty);
    SetPlayerLoopSlot(kPlayerLoopStepPhysics, nullptr);
    SetPlayerLoopSlot(kPlayerLoopInterpolateBodies, nullptr);
    SetPlayerLoopSlot(kPlayerLoopRestoreInterpolatedBodies, nullptr);
    if (s_Kit.physics != nullptr)
    {
        // Kit materials belong to physics, so they are released before it; the engine materials
        // themselves stay.
        ReleaseKitMaterials();
        if (s_Kit.scene != nullptr)
            s_Kit.scene->SetSimulationEventCallback(nullptr);
        ReleasePhysicsScene();
        if (s_Kit.cooking != nullptr)
            s_Kit.cooking->Release();
        s_Kit.cooking = nullptr;
        s_Kit.physics->Release();
        s_Kit.physics = nullptr;
    }
    if (s_Kit.foundation != nullptr)
    {
        s_Kit.foundation->Release();
        s_Kit.foundation = nullptr;
    }
}

void ReleasePhysicsScene()
{
    // The controllers' actors are in the scene, the joints tie its bodies.
    CharacterController::ReleaseControllerManager();
    Mirux::Joint::DestroyAllKitJoints();
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
    {
        // Only ids that were registered, meaning 0 or more, are unregistered.
        for (int32_t& system : s_Kit.transformSystems)
        {
            if (system >= 0)
                dispatch->UnregisterSystem(system);
        }
    }
    if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
    {
        if (s_Kit.hierarchySystem >= 0)
            dispatch->UnregisterSystem(s_Kit.hierarchySystem);
    }
    // All ids go back to -1 even without a dispatcher, so a later release skips them and
    // CreatePhysicsScene starts fresh.
    for (int32_t& system : s_Kit.transformSystems)
        system = -1;
    s_Kit.hierarchySystem = -1;
    if (s_Kit.scene != nullptr)
    {
        s_Kit.scene->Release();
        s_Kit.scene = nullptr;
    }
}

void CreatePhysicsScene(bool adaptiveForce, bool persistentContactManifold)
{
    // Dereferences the kit physics, so callers must have checked it exists.
    Physics& physics = *s_Kit.physics;
    const TolerancesScale& scale = physics.GetTolerancesScale();
    SceneDesc desc;
    desc.gravity = Vec3(0.0f, -9.81f, 0.0f);
    desc.filterShader = &PhysicsManager::FilterShader;
    // Distances scale with the kit tolerances: with a length scale of 1, the mesh contact margin
    // is 0.01, contact correlation 0.025 and friction offset 0.04.
    desc.meshContactMargin = 0.01f * scale.length;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    // Continuous collision is always enabled; the two arguments add adaptive force and persistent
    // contact manifolds.
    desc.flags = kSceneEnableCcd | (adaptiveForce ? kSceneAdaptiveForce : 0u) | (persistentContactManifold ? kSceneEnablePcm : 0u);
    desc.cpuDispatcher = &s_Dispatcher;
    desc.wakeCounterResetValue = 0.4f;
    desc.sanityBounds.minimum = Vec3(-8.507059e37f, -8.507059e37f, -8.507059e37f);
    desc.sanityBounds.maximum = Vec3(8.507059e37f, 8.507059e37f, 8.507059e37f);
    s_Kit.scene = physics.CreateScene(desc);
    // Without a scene, nothing else is set up: no first-material reset, no transform systems and
    // no controller manager.
    if (s_Kit.scene == nullptr)
        return;
    s_Kit.scene->SetGravity(Vec3(0.0f, -9.81f, 0.0f));

    // The kit's first material outlives scenes; every shape without a
    // material of its own uses it.
    Material* first = nullptr;
    // An existing first material is reset to friction 1 and restitution 0.01; otherwise one is
    // created with those values.
    if (physics.GetMaterials(&first, 1, 0) == 1)
    {
        first->SetStaticFriction(1.0f);
        first->SetDynamicFriction(1.0f);
        first->SetRestitution(0.01f);
    }
    else
    {
        physics.CreateMaterial(1.0f, 1.0f, 0.01f);
    }

    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
    {
        // Each id is kept in s_Kit so ReleasePhysicsScene can unregister it.
        s_Kit.transformSystems[kPhysicsColliderScaleSystem] = dispatch->RegisterSystem(4);
        s_Kit.transformSystems[kPhysicsColliderPoseSystem] = dispatch->RegisterSystem(3);
        s_Kit.transformSystems[kPhysicsBodyPoseSystem] = dispatch->RegisterSystem(7);
        s_Kit.transformSystems[kPhysicsBodyExtraSystem] = dispatch->RegisterSystem(64);
    }
    if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
        s_Kit.hierarchySystem = dispatch->RegisterSystem(TransformHierarchyChangeDispatch::kEventParentChanged, &HierarchyChanged);
    CharacterController::CreateControllerManager();
}

void RecreatePhysicsSceneIfEmpty()
{
    if (s_Kit.physics == nullptr || s_Kit.scene == nullptr)
        return;
    // Waits for any running step's results before the actor counts are read.
    s_Kit.scene->FetchResults(true);
    // Any dynamic or static actor keeps the current scene.
    if (s_Kit.scene->GetNbActors(kActorTypeRigidDynamic) != 0 || s_Kit.scene->GetNbActors(kActorTypeRigidStatic) != 0)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr)
        manager->ClearReports();
    // Kit materials are released before the scene is rebuilt and re-awoken after it. That gives
    // each one a new kit material and re-applies the default material to the kit's first material.
    const dynamic_array<Object*> materials = ReleaseKitMaterials();
    s_Kit.scene->SetSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    // Uses the manager's adaptive force and PCM settings; without a manager, adaptive force is off
    // and PCM is on.
    CreatePhysicsScene(manager != nullptr && manager->GetEnableAdaptiveForce(), manager == nullptr || manager->GetEnablePCM());
    // If the new scene could not be made, the materials stay without kit materials.
    if (s_Kit.scene == nullptr)
        return;
    if (manager != nullptr)
        s_Kit.scene->SetSimulationEventCallback(manager);
    for (Object* material : materials)
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (manager != nullptr)
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

namespace
{
void HierarchyChanged(const TransformAccess* nodes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Each entry names a slot in a hierarchy's transform array; empty slots and transforms
        // without a game object are skipped.
        Transform* transform = nodes[i].hierarchy->transforms[nodes[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // Every collider component on the object looks up its attached rigid body again.
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            if (PhysicsCollider* collider = dynamic_cast<PhysicsCollider*>(gameObject->GetComponentAtIndex(c)))
                collider->UpdateAttachedRigidbody();
        }
    }
}
}

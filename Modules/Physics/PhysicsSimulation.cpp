// The fixed step: Simulate with the transform synchronisation around it,
// the write-back by depth, and the interpolation between fixed steps.
#include "Modules/Physics/PhysicsManager.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <unordered_map>

#include "Modules/Physics/Joint.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectQueries.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/LogEntryOnce.h"

using namespace PhysicsWorld;

namespace
{
// Runs one physics step and keeps engine transforms and kit actors in agreement around it.
// Simulate refuses bad or nested calls, flushes queued collider messages, pushes transform changes
// gathered by the change-dispatch systems into bodies and colliders, saves previous poses on jobs,
// steps the scene and writes dynamic poses back to transforms by depth bucket. Between fixed
// steps, InterpolateBodies blends or extrapolates the shown pose and RestoreInterpolatedBodies
// puts the simulated pose back. The bookkeeping below keeps the depth buckets, the interpolation
// list and per-object transform interest that these walks rely on; kPreviousPosesPerJob sizes the
// previous-pose job ranges.
const size_t kPreviousPosesPerJob = 256;

// Resolves a change-dispatch entry to its Transform; callers treat a null result as an entry to
// skip.
Transform* TransformOf(const TransformAccess& access)
{
    return access.hierarchy->transforms[access.index];
}

// Copies kit vectors and quaternions into engine types component by component; the quaternion
// keeps x, y, z, w order.
Vector3f ToEngine(const Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToEngine(const Quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Maps a registered system index to its bit in a change mask. An unregistered system is stored as
// a negative index and gives 0, so any test against its bit is false and it adds nothing to a
// mask.
uint64_t SystemBit(int32_t system)
{
    return system >= 0 ? uint64_t(1) << system : 0;
}

// The previous-pose jobs: one record for all of them, freed by the combine.
struct PreviousPoseJobs
{
    // One range per scheduled job, indexed by the job index that SavePreviousPosesJob receives.
    BlockRange ranges[kMaxBlockRangeJobs];
    // Snapshot of the interpolation list taken on the main thread, so jobs index nodes instead of
    // walking the linked list.
    dynamic_array<PhysicsInterpolationNode*> nodes{kMemTempJobAlloc};
};

// For each node in its range, clears moved and, for bodies set to interpolate that have an actor,
// stores the actor's current pose as the previous pose that InterpolateBodies later blends from.
void SavePreviousPosesJob(void* userData, unsigned index)
{
    PreviousPoseJobs& jobs = *static_cast<PreviousPoseJobs*>(userData);
    const BlockRange& range = jobs.ranges[index];
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        PhysicsInterpolationNode& node = *jobs.nodes[i];
        // Reset for every node in the range, whatever its mode, before the step runs.
        node.moved = false;
        if (node.body->GetInterpolate() != kPhysicsInterpolate)
            continue;
        if (const RigidDynamic* actor = node.body->GetActor())
        {
            const Pose pose = actor->GetGlobalPose();
            node.previousPosition = ToEngine(pose.p);
            node.previousRotation = ToEngine(pose.q);
        }
    }
}

// Runs the destructor by hand because the record was built with placement new, then returns the
// memory to the label it was taken from.
void FreePreviousPoseJobs(void* userData)
{
    PreviousPoseJobs* jobs = static_cast<PreviousPoseJobs*>(userData);
    jobs->~PreviousPoseJobs();
    FreeWithLabel(jobs, kMemTempJobAlloc);
}
}

// Pushes changes gathered by the kit's change-dispatch systems into physics objects. Pass 0 reads
// the body pose and body extra systems and tells bodies; pass 1 reads collider scale and collider
// pose and tells colliders, so bodies are updated before colliders. Nothing happens without a
// dispatch or a scene.
void SyncTransformsToPhysics()
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    const PhysicsKitState& kit = GetPhysicsKit();
    if (dispatch == nullptr || kit.scene == nullptr)
        return;

    const int32_t bodyPose = kit.transformSystems[kPhysicsBodyPoseSystem];
    const int32_t bodyExtra = kit.transformSystems[kPhysicsBodyExtraSystem];
    const int32_t colliderScale = kit.transformSystems[kPhysicsColliderScaleSystem];
    const int32_t colliderPose = kit.transformSystems[kPhysicsColliderPoseSystem];

    // Reused for each system; cleared before every fetch.
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dynamic_array<uint64_t> changedBits(kMemTempAlloc);
    for (int pass = 0; pass < 2; ++pass)
    {
        const int32_t first = pass == 0 ? bodyPose : colliderScale;
        const int32_t second = pass == 0 ? bodyExtra : colliderPose;
        // One walk per system; a transform changed for both is visited once
        // with both bits.
        dynamic_array<TransformAccess> all(kMemTempAlloc);
        dynamic_array<uint64_t> allBits(kMemTempAlloc);
        // Maps a key built from hierarchy pointer and index to the entry in all, so a transform
        // reported by both systems of a pass ends up as one entry.
        std::unordered_map<uint64_t, size_t> positions;
        for (int32_t system : {first, second})
        {
            if (system < 0)
                continue;
            changed.clear();
            changedBits.clear();
            dispatch->GetAndClearChangedTransforms(system, changed, changedBits);
            for (const TransformAccess& access : changed)
            {
                // Mixes the hierarchy pointer by multiplication and folds in the index; different
                // transforms can share a key, so the slot is checked against the stored access
                // below.
                const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(access.hierarchy)) * 0x9E3779B97F4A7C15ull ^ uint64_t(uint32_t(access.index));
                std::pair<std::unordered_map<uint64_t, size_t>::iterator, bool> slot = positions.emplace(key, all.size());
                // A new key, or a key whose slot holds another transform, appends a fresh entry
                // with no bits and repoints the slot to it; a repeat of the same transform only
                // ORs in its bit. Example: T reported by body pose and then by body extra gets one
                // entry with both bits.
                if (slot.second || all[slot.first->second] != access)
                {
                    slot.first->second = all.size();
                    all.push_back(access);
                    allBits.push_back(0);
                }
                allBits[slot.first->second] |= SystemBit(system);
            }
        }
        for (size_t i = 0; i < all.size(); ++i)
        {
            Transform* transform = TransformOf(all[i]);
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr)
                continue;
            if (pass == 0)
            {
                // A pose change without a body-extra change is passed on as a teleport. Example:
                // only the pose bit gives teleport true; pose and extra bits give false. With the
                // extra system unregistered its bit is 0, so every change is a teleport.
                const bool teleport = (allBits[i] & SystemBit(bodyExtra)) == 0;
                for (int c = 0; c < gameObject->GetComponentCount(); ++c)
                {
                    if (PhysicsBody* body = dynamic_cast<PhysicsBody*>(gameObject->GetComponentAtIndex(c)))
                    {
                        body->TransformChanged(teleport);
                        // Only the first PhysicsBody component of the game object is told.
                        break;
                    }
                }
            }
            else
            {
                // Every collider on the game object is told, unlike bodies, with scale handled
                // before pose.
                for (int c = 0; c < gameObject->GetComponentCount(); ++c)
                {
                    PhysicsCollider* collider = dynamic_cast<PhysicsCollider*>(gameObject->GetComponentAtIndex(c));
                    if (collider == nullptr)
                        continue;
                    if ((allBits[i] & SystemBit(colliderScale)) != 0)
                        collider->ScaleChanged();
                    if ((allBits[i] & SystemBit(colliderPose)) != 0)
                        collider->TransformChanged(false);
                }
            }
        }
    }
}

void PhysicsManager::SyncTransformsIfAutomatic()
{
    if (m_AutoSyncTransforms)
        SyncTransformsToPhysics();
}

// Logs each queued message through LogEntryOnce keyed on the collider's ID, with the hierarchy
// path and, for mesh colliders, mesh details appended. Severity 1 logs a warning, any other value
// an error. The queue is emptied afterwards.
void PhysicsManager::FlushColliderMessages()
{
    for (const ColliderMessage& message : m_ColliderMessages)
    {
        Object* collider = Object::IDToPointer(message.colliderInstanceID);
        const core::string details = FormatSceneHierarchyPath(collider);
        core::string text = message.text;
        if (!details.empty())
            text += " " + details;
        if (MeshCollider* meshCollider = dynamic_cast<MeshCollider*>(collider))
        {
            const core::string mesh = meshCollider->FormatMeshDetails();
            if (!mesh.empty())
                text += ", " + mesh;
        }
        LogEntryOnce(text.c_str(), message.severity == 1 ? kLogModeWarningWithLocation : kLogModeErrorWithLocation, message.colliderInstanceID);
    }
    m_ColliderMessages.clear();
}

void PhysicsManager::QueueColliderMessage(const char* text, Object* collider, uint8_t severity)
{
    // A null collider is stored with ID 0.
    m_ColliderMessages.push_back(ColliderMessage{core::string(text), collider != nullptr ? collider->GetInstanceID() : 0, severity});
}

void PhysicsManager::UnqueueColliderMessages(int32_t colliderInstanceID)
{
    // Drops every queued message for that collider and keeps the rest in order.
    m_ColliderMessages.erase(std::remove_if(m_ColliderMessages.begin(), m_ColliderMessages.end(),
                                 [&](const ColliderMessage& message) { return message.colliderInstanceID == colliderInstanceID; }),
        m_ColliderMessages.end());
}

void PhysicsManager::UnqueueColliderMessage(int32_t colliderInstanceID, const char* text)
{
    // Drops only that collider's messages whose text equals text.
    m_ColliderMessages.erase(std::remove_if(m_ColliderMessages.begin(), m_ColliderMessages.end(),
                                 [&](const ColliderMessage& message) { return message.colliderInstanceID == colliderInstanceID && message.text == text; }),
        m_ColliderMessages.end());
}

// Steps the world once by dt. Order: flush messages, require dynamic bodies, push transform
// changes and reattach joints, save previous poses, step, then write back and report with
// m_InSimulation set so a nested call is refused.
void PhysicsManager::Simulate(float dt)
{
    // NaN fails this test too: a NaN step would corrupt every body.
    if (!(dt > 0.0f) || !std::isfinite(dt))
    {
        WarningString("Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.");
        return;
    }
    if (m_InSimulation)
    {
        WarningString("Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the simulation was not run.");
        return;
    }
    // Flushed before the running, scene and body checks, so messages are logged even when no step
    // is taken.
    FlushColliderMessages();

    PhysicsKitState& kit = GetPhysicsKit();
    if (!kit.running || kit.scene == nullptr)
        return;
    SimulationStatistics statistics;
    kit.scene->GetSimulationStatistics(statistics);
    // With no dynamic bodies nothing is stepped, and the last step's time and size stay as they
    // were.
    if (statistics.nbDynamicBodies == 0)
        return;

    SyncTransformsToPhysics();
    Mirux::Joint::ReattachKitJoints();

    // The world steps on this thread and moves the actors at once, so the
    // previous-pose jobs are waited for before the step, not after it.
    if (m_InterpolationHead != nullptr)
    {
        void* memory = MallocWithLabel(sizeof(PreviousPoseJobs), alignof(PreviousPoseJobs), kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        PreviousPoseJobs* jobs = new (memory) PreviousPoseJobs();
        for (PhysicsInterpolationNode* node = m_InterpolationHead; node != nullptr; node = node->next)
            jobs->nodes.push_back(node);
        const int jobCount = ConfigureBlockRanges(jobs->ranges, jobs->nodes.size(), kPreviousPosesPerJob);
        JobFence previousPoses;
        ScheduleJobForEach(previousPoses, &SavePreviousPosesJob, jobs, jobCount, &FreePreviousPoseJobs);
        SyncFence(previousPoses);
    }

    m_InSimulation = true;
    TimeManager* time = GetTimeManager();
    // InterpolateBodies measures elapsed frame time from this fixed time; without a time manager
    // it is 0.
    m_LastSimulationTime = time != nullptr ? time->GetFixedTime() : 0.0;
    m_LastSimulationStep = dt;

    CompletionTask& completion = GetCompletionTask();
    // The completion task is prepared before the step, its reference dropped after it and then
    // waited on, so FetchResults reads a finished step.
    completion.Prepare(*kit.scene);
    kit.scene->Simulate(dt, &completion, nullptr, 0, true);
    completion.RemoveReference();
    completion.Wait();
    kit.scene->FetchResults(true);

    // Write-back and reports run while m_InSimulation is still true, so callbacks such as velocity
    // notifications cannot start a nested step.
    WriteBodiesBack();
    ClearPoseChanges();
    ProcessReports();
    PurgeRemovedTriggerPairs();
    m_InSimulation = false;
}

// Walks the buckets from index 0 upwards, so a body filed at a lower depth is written before
// deeper ones. Transform-driven kinematic bodies are pushed again as a teleport instead of written
// back, sleeping actors are skipped, constraints are applied before the pose is read, and linear
// velocity goes only to bodies that ask for it.
void PhysicsManager::WriteBodiesBack()
{
    for (PhysicsBody* bucket : m_DepthBuckets)
    {
        for (PhysicsBody* body = bucket; body != nullptr; body = body->m_DepthNext)
        {
            RigidDynamic* actor = body->GetActor();
            if (actor == nullptr)
                continue;
            if (body->IsKinematicTransformDriven())
            {
                body->TransformChanged(true);
                continue;
            }
            if (actor->IsSleeping())
                continue;
            if (body->GetConstraints() != 0)
                body->ApplyConstraints();
            const Pose pose = actor->GetGlobalPose();
            body->GetBodyTransform().SetPositionAndRotation(ToEngine(pose.p), ToEngine(pose.q));
            if (body->WantsVelocityChange())
                body->SendVelocityChange(ToEngine(actor->GetLinearVelocity()));
        }
    }
}

// Called right after each write of body transforms. Passes the dispatch a mask of the collider
// scale, collider pose and body pose systems, leaving body extra out; unregistered systems add 0,
// and with none registered the call is skipped.
void PhysicsManager::ClearPoseChanges()
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    const PhysicsKitState& kit = GetPhysicsKit();
    if (dispatch == nullptr)
        return;
    const uint64_t mask = SystemBit(kit.transformSystems[kPhysicsColliderScaleSystem]) | SystemBit(kit.transformSystems[kPhysicsColliderPoseSystem]) |
        SystemBit(kit.transformSystems[kPhysicsBodyPoseSystem]);
    if (mask != 0)
        dispatch->HasChanges(mask);
}

// Pushes pending transform changes to the kit first so they are not overwritten, then sets each
// awake body's transform to its actor's simulated pose, replacing any interpolated one.
void PhysicsManager::RestoreInterpolatedBodies()
{
    if (m_InterpolationHead == nullptr)
        return;
    SyncTransformsToPhysics();
    for (PhysicsInterpolationNode* node = m_InterpolationHead; node != nullptr; node = node->next)
    {
        RigidDynamic* actor = node->body->GetActor();
        if (actor == nullptr || actor->IsSleeping())
            continue;
        const Pose pose = actor->GetGlobalPose();
        node->body->GetBodyTransform().SetPositionAndRotation(ToEngine(pose.p), ToEngine(pose.q));
    }
    ClearPoseChanges();
}

// factor is the share of the last step that has elapsed since it, clamped to 0..1: step 0.02 and
// elapsed 0.01 give 0.5, elapsed beyond the step gives 1, and a step of 0 gives 1.
void PhysicsManager::InterpolateBodies()
{
    if (!m_InterpolationEnabled)
        return;
    SyncTransformsToPhysics();
    TimeManager* time = GetTimeManager();
    const double elapsed = (time != nullptr ? time->GetCurTime() : 0.0) - m_LastSimulationTime;
    float factor = m_LastSimulationStep > 0.0f ? float(elapsed / m_LastSimulationStep) : 1.0f;
    factor = std::min(1.0f, std::max(0.0f, factor));

    struct Entry
    {
        PhysicsInterpolationNode* node;
        int depth;
    };
    dynamic_array<Entry> entries(kMemTempAlloc);
    for (PhysicsInterpolationNode* node = m_InterpolationHead; node != nullptr; node = node->next)
        entries.push_back(Entry{node, node->body->GetBodyTransform().GetDepth()});
    // Stable sort by transform depth, so shallower transforms are set before deeper ones and equal
    // depths keep list order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.depth < b.depth; });

    for (const Entry& entry : entries)
    {
        PhysicsInterpolationNode& node = *entry.node;
        RigidDynamic* actor = node.body->GetActor();
        // Bodies flagged moved, without an actor or asleep keep their transform.
        if (node.moved || actor == nullptr || actor->IsSleeping())
            continue;
        const Pose pose = actor->GetGlobalPose();
        const Vector3f p = ToEngine(pose.p);
        const Quaternionf q = ToEngine(pose.q);
        Vector3f position;
        Quaternionf rotation;
        const int32_t mode = node.body->GetInterpolate();
        if (mode == kPhysicsInterpolate)
        {
            // Linear blend from the saved pose to the simulated one: factor 0 shows the pose
            // before the step, 1 the simulated pose.
            position = p * factor + node.previousPosition * (1.0f - factor);
            rotation = QuaternionSlerp(node.previousRotation, q, factor);
        }
        else if (mode == kPhysicsExtrapolate)
        {
            // Uses raw elapsed time, not factor, so extrapolation is not clamped to one step.
            const float seconds = float(elapsed);
            position = p + ToEngine(actor->GetLinearVelocity()) * seconds;
            const Vector3f w = ToEngine(actor->GetAngularVelocity());
            const float length = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
            Quaternionf delta;
            if (length > 0.00001f)
            {
                // Rotates by angle |w|·t about w's axis. Example: w = (0, π, 0), t = 0.5 gives
                // half = π/4 and d = (0, sin π/4, 0, cos π/4), a quarter turn about y. Below the
                // speed threshold delta stays default-constructed.
                const float half = length * seconds * 0.5f;
                const float s = std::sin(half) / length;
                Quaternionf d(w.x * s, w.y * s, w.z * s, std::cos(half));
                const float norm = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w);
                if (norm >= 0.00001f)
                    delta = Quaternionf(d.x / norm, d.y / norm, d.z / norm, d.w / norm);
            }
            rotation = delta * q;
        }
        else
        {
            // Bodies with no interpolation mode keep the written-back simulated pose.
            continue;
        }
        node.body->GetBodyTransform().SetPositionAndRotation(position, rotation);
    }
    ClearPoseChanges();
}

// --- Bookkeeping -------------------------------------------------------------

namespace
{
// The kit's change-dispatch systems that hear of the transform's changes;
// those that were not registered are passed over.
void SetTransformSystemsInterest(const TransformAccess& access, std::initializer_list<int> systems, bool on)
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    if (dispatch == nullptr)
        return;
    const PhysicsKitState& kit = GetPhysicsKit();
    for (int system : systems)
    {
        if (kit.transformSystems[system] >= 0)
            dispatch->SetSystemInterested(*access.hierarchy, access.index, kit.transformSystems[system], on);
    }
}
}

// Counts colliders per game object that want transform changes; only the first on and the last
// matching off change dispatch interest, including the hierarchy system when registered. Example:
// two colliders register, count 2; removing one leaves interest on; removing the second erases the
// entry and turns it off. An off for an unknown object does nothing.
void PhysicsManager::SetColliderTransformInterest(Transform& transform, int32_t gameObjectInstanceID, bool on)
{
    std::unordered_map<int32_t, int32_t>::iterator found = m_InterestedGameObjects.find(gameObjectInstanceID);
    if (on)
    {
        if (found != m_InterestedGameObjects.end())
        {
            ++found->second;
            return;
        }
        m_InterestedGameObjects.emplace(gameObjectInstanceID, 1);
    }
    else
    {
        if (found == m_InterestedGameObjects.end())
            return;
        if (--found->second > 0)
            return;
        m_InterestedGameObjects.erase(found);
    }
    const PhysicsKitState& kit = GetPhysicsKit();
    const TransformAccess access = transform.GetTransformAccess();
    SetTransformSystemsInterest(access, {kPhysicsColliderScaleSystem, kPhysicsColliderPoseSystem}, on);
    if (kit.hierarchySystem >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(*access.hierarchy, access.index, kit.hierarchySystem, on);
}

void PhysicsManager::SetBodyTransformInterest(Transform& transform, bool on)
{
    // Not counted, unlike colliders: each call sets or clears interest directly.
    SetTransformSystemsInterest(transform.GetTransformAccess(), {kPhysicsBodyPoseSystem, kPhysicsBodyExtraSystem}, on);
}

// Moves body to the end of its depth bucket, unfiling it first so this call cannot leave it in two
// buckets. Depths of kDepthBuckets - 1 and above are logged and share the last bucket; negative
// depths go to bucket 0.
void PhysicsManager::FileBodyByDepth(PhysicsBody& body, int depth)
{
    UnfileBody(body);
    if (depth >= kDepthBuckets - 1)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthBuckets - 1;
    }
    depth = std::max(depth, 0);
    // Appended at the end of its bucket.
    PhysicsBody** link = &m_DepthBuckets[depth];
    PhysicsBody* last = nullptr;
    // Walks to the tail, so a bucket keeps filing order; the cost grows with the bucket's length.
    while (*link != nullptr)
    {
        last = *link;
        link = &(*link)->m_DepthNext;
    }
    *link = &body;
    body.m_DepthPrevious = last;
    body.m_DepthNext = nullptr;
    body.m_DepthBucket = depth;
}

void PhysicsManager::UnfileBody(PhysicsBody& body)
{
    // A negative bucket marks a body that is not filed, so a second unfile returns at once.
    if (body.m_DepthBucket < 0)
        return;
    if (body.m_DepthPrevious != nullptr)
        body.m_DepthPrevious->m_DepthNext = body.m_DepthNext;
    else
        m_DepthBuckets[body.m_DepthBucket] = body.m_DepthNext;
    if (body.m_DepthNext != nullptr)
        body.m_DepthNext->m_DepthPrevious = body.m_DepthPrevious;
    body.m_DepthPrevious = body.m_DepthNext = nullptr;
    body.m_DepthBucket = -1;
}

void PhysicsManager::AddInterpolationNode(PhysicsInterpolationNode& node)
{
    // Pushes at the head; InterpolateBodies re-sorts by depth, so list order only settles ties.
    node.previous = nullptr;
    node.next = m_InterpolationHead;
    if (m_InterpolationHead != nullptr)
        m_InterpolationHead->previous = &node;
    m_InterpolationHead = &node;
}

void PhysicsManager::RemoveInterpolationNode(PhysicsInterpolationNode& node)
{
    // A node with no previous link is taken off the head only when it is the head.
    if (node.previous != nullptr)
        node.previous->next = node.next;
    else if (m_InterpolationHead == &node)
        m_InterpolationHead = node.next;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    node.previous = node.next = nullptr;
}

// The physics module: the global physics manager (class 55, manager table
// slot 9) with the project's physics settings, the one kit scene over the
// physics world layer (Platform/PhysicsWorld), the layer collision matrix
// and the filter shader that applies it, and the fixed step that
// synchronises transforms, simulates, writes bodies back and interpolates.
// The kit is started and stopped by the class's initialise and clean-up
// hooks (PhysicsKit.h); the module object behind IPhysics is
// PhysicsModule.h. Joints are Joint.h, FixedJoint.h and SpringJoint.h; the
// character controller and its kit controller manager CharacterController.h.
//
// Threading: main thread only. The filter shader runs on the stepping
// thread (the main thread) and only reads the matrix.
// Limits: layers 0-31; 64 depth buckets for the write-back order.
//
//   PhysicsManager* manager = GetPhysicsManager();
//   manager->SetGravity(Vector3f(0, -20, 0));
//   manager->Simulate(GetTimeManager()->GetFixedDeltaTime());
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Modules/Physics/Collision.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsBody.h"
#include "Platform/PhysicsWorld/FilterData.h"
#include "Platform/PhysicsWorld/SimulationEventCallback.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Math/Vector3f.h"

namespace PhysicsWorld
{
class Scene;
class Shape;
}

class Collider;
class MessageIdentifier;

class PhysicsManager : public GlobalGameManager, public PhysicsWorld::SimulationEventCallback
{
    MIRUX_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 55, kLayerCount = 32, kDepthBuckets = 64 };

    PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    // Kit events of a step; contacts and triggers are recorded by the
    // reports when they land.
    void OnContact(const PhysicsWorld::ContactPairHeader& header, const PhysicsWorld::ContactPair* pairs, uint32_t count) override;
    void OnTrigger(PhysicsWorld::TriggerPair* pairs, uint32_t count) override;
    // Records the broken joints that still exist, by instance id.
    void OnConstraintBreak(PhysicsWorld::ConstraintInfo* constraints, uint32_t count) override;

    const Vector3f& GetGravity() const { return m_Gravity; }
    // The same value again does nothing; a new one wakes every body.
    void SetGravity(const Vector3f& gravity);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    // A value <= 0 (or NaN) is refused with an error, keeping the old one.
    void SetDefaultContactOffset(float offset);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetBounceThreshold() const { return m_BounceThreshold; }
    int32_t GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    int32_t GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool on) { m_QueriesHitTriggers = on; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool on) { m_QueriesHitBackfaces = on; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    bool GetEnablePCM() const { return m_EnablePCM; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool on) { m_AutoSimulation = on; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool on) { m_AutoSyncTransforms = on; }
    bool IsInterpolationEnabled() const { return m_InterpolationEnabled; }
    bool IsInSimulation() const { return m_InSimulation; }
    double GetLastSimulationTime() const { return m_LastSimulationTime; }
    float GetLastSimulationStep() const { return m_LastSimulationStep; }

    // Bit j of word i set: layers i and j collide.
    uint32_t GetLayerCollisionMask(int layer) const { return m_LayerCollisionMatrix[layer & 31]; }
    // Logs "layer numbers must be between 0 and 31" and answers false outside 0-31.
    bool AreLayersIgnored(int layerA, int layerB) const;
    // Sets the pair's ignore state on both colliders when it changes; the
    // kit filters the pair again at the next step.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);

    // The fixed step: see PhysicsSimulation.cpp.
    void Simulate(float dt);
    void SyncTransformsIfAutomatic();
    void InterpolateBodies();
    void RestoreInterpolatedBodies();

    // Bodies and colliders register their transforms' interest.
    void SetColliderTransformInterest(Transform& transform, int32_t gameObjectInstanceID, bool on);
    void SetBodyTransformInterest(Transform& transform, bool on);
    // Files the body in the bucket of its depth (63 for deeper ones, with an error).
    void FileBodyByDepth(PhysicsBody& body, int depth);
    void UnfileBody(PhysicsBody& body);
    void AddInterpolationNode(PhysicsInterpolationNode& node);
    void RemoveInterpolationNode(PhysicsInterpolationNode& node);
    // A warning (severity 1) or error (0) logged once at the next step.
    void QueueColliderMessage(const char* text, Object* collider, uint8_t severity);
    void UnqueueColliderMessages(int32_t colliderInstanceID);
    // Only the collider's message with this text.
    void UnqueueColliderMessage(int32_t colliderInstanceID, const char* text);

    // Resolves the default material and applies it (or 0.6, 0.6, 0
    // without one) to the kit's first material.
    void ApplyDefaultMaterial();
    // The default material as last resolved.
    PhysicMaterial* GetDefaultMaterial() const { return m_DefaultMaterialCache; }
    void SetDefaultMaterial(PhysicMaterial* material);

    // Reports: delivered after each step (trigger enter and exit, the
    // stay set, then contacts), under the no-immediate-destroy restriction;
    // then "OnJointBreak" for each broken joint, which is destroyed.
    void ProcessReports();
    void PurgeRemovedTriggerPairs();
    void RemoveTriggerPairsOfCollider(const Collider* collider);
    void RemoveTriggerPairsOfBody(const PhysicsBody* body);
    void TrackTriggerPairsOfCollider(const Collider* collider);
    void TrackTriggerPairsOfBody(const PhysicsBody* body);
    // Drops every report and trigger pair (the scene is being replaced).
    void ClearReports();

    // The kit filter shader over the layer matrix and the shapes' flags.
    static uint32_t FilterShader(PhysicsWorld::FilterObjectAttributes attributes0, PhysicsWorld::FilterData data0,
        PhysicsWorld::FilterObjectAttributes attributes1, PhysicsWorld::FilterData data1, uint32_t& pairFlags, const void* constantBlock,
        uint32_t constantBlockSize);

private:
    friend void SyncTransformsToPhysics();
    friend struct PhysicsManagerTestAccess;

    struct ColliderMessage
    {
        core::string text;
        int32_t colliderInstanceID;
        uint8_t severity;
    };

    struct TriggerRecord
    {
        uint32_t status;
        Collider* trigger;
        Collider* other;
    };
    typedef std::pair<const PhysicsWorld::Shape*, const PhysicsWorld::Shape*> TriggerKey;
    struct TriggerEntry
    {
        bool removed;
        Collider* trigger;
        Collider* other;
    };
    typedef std::map<TriggerKey, TriggerEntry> TriggerMap;

    void FlushColliderMessages();
    bool WantsTriggerStay(const Collider* trigger, const Collider* other) const;
    void SendTriggerMessage(const MessageIdentifier& message, Collider* trigger, Collider* other);
    void FlagRemoved(TriggerMap& map, std::vector<TriggerKey>& queue, const TriggerKey& key);
    void WriteBodiesBack();
    void ClearPoseChanges();

    Vector3f m_Gravity;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    float m_BounceThreshold;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_DefaultMaterialCache;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    PhysicsInterpolationNode* m_InterpolationHead;
    PhysicsBody* m_DepthBuckets[kDepthBuckets];
    std::vector<ColliderMessage> m_ColliderMessages;
    uint32_t m_LayerCollisionMatrix[kLayerCount];
    bool m_InterpolationEnabled;
    bool m_EnablePCM;
    bool m_QueriesHitBackfaces;
    bool m_AutoSimulation;
    double m_LastSimulationTime;
    float m_LastSimulationStep;
    bool m_AutoSyncTransforms;
    bool m_InSimulation;
    std::unordered_map<int32_t, int32_t> m_InterestedGameObjects;
    std::vector<TriggerRecord> m_TriggerRecords;
    std::vector<Collision> m_ContactRecords;
    std::vector<int32_t> m_JointBreaks;
    TriggerMap m_StaySet;
    TriggerMap m_UntrackedPairs;
    std::vector<TriggerKey> m_StayRemovals;
    std::vector<TriggerKey> m_UntrackedRemovals;
};

// The manager in table slot 9, or null before the global managers load.
PhysicsManager* GetPhysicsManager();

// Pushes pending transform changes of bodies and colliders into the kit.
void SyncTransformsToPhysics();

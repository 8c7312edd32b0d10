// The raycast service behind IRaycast: rays for cameras and flares, and the
// particle system's batched world collision (small spheres swept over one
// step against the scene's colliders, with the push colliding particles
// give rigid bodies) and trigger test. The kit start creates the one object
// and publishes it; the kit stop clears the slot and frees it.
//
// Candidates for a particle batch are gathered once, by one box overlap of
// the batch's bounds whose pre-filter collects the shapes; height fields
// are kept first when there are more than the maximum (which is never more
// than the scene's shapes).
//
// Threading: main thread; CollideParticles only reads the scene, pushes wait
// for ApplyParticleForces, which must not run while the scene simulates.
#pragma once

#include "Modules/Physics/PhysicsScene.h"
#include "Runtime/Interfaces/IRaycast.h"

namespace PhysicsWorld
{
class Shape;
}

// The overlap pre-filter that gathers candidates: CastFilter's test, then
// each admitted shape into the height-field list or the others, each while
// it has room; the kit itself records nothing.
class CollectBroadphaseTerrain : public CastFilter
{
public:
    CollectBroadphaseTerrain(uint32_t layerMask, uint32_t capacity, PhysicsWorld::QueryOverlapHit* others, PhysicsWorld::QueryOverlapHit* heightFields);

    PhysicsWorld::QueryHitType PreFilter(const PhysicsWorld::FilterData& filterData, const PhysicsWorld::Shape* shape, const PhysicsWorld::RigidActor* actor,
        uint32_t& hitFlags) override;

    // Others from the front, height fields after them; at most the capacity,
    // height fields kept first.
    uint32_t Gather(PhysicsWorld::QueryOverlapHit* candidates) const;

private:
    uint32_t m_Capacity;
    PhysicsWorld::QueryOverlapHit* m_Others;
    uint32_t m_OtherCount = 0;
    PhysicsWorld::QueryOverlapHit* m_HeightFields;
    uint32_t m_HeightFieldCount = 0;
};

class PhysXRaycast : public IRaycast
{
public:
    void CollideParticles(const float* step, const dynamic_array<ParticleCollisionBlock>& batch, int32_t particleCount,
        const ParticleCollisionParameters& parameters, dynamic_array<ParticleCollision>& collisions, dynamic_array<ParticleForce>& forces) override;
    void ApplyParticleForces(const dynamic_array<ParticleForce>& forces) override;
    void TestParticlesAgainstColliders(dynamic_array<ParticleTriggerBlock>& batch, Collider* const* colliders, int32_t count) override;
    bool Raycast(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, RaycastHit& hit, float maxDistance) override;
    void RaycastAll(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, dynamic_array<RaycastHit>& hits, float maxDistance) override;
    GameObject* GetHitReceiver(const RaycastHit& hit) override;
};

// The kit start's and stop's halves.
void CreatePhysXRaycast();
void DestroyPhysXRaycast();

// The physics module's raycasts as the engine core and the other modules reach
// it. The core never links to the module: the physics kit's start publishes
// the module's object with SetRaycastInterface and its stop clears the slot;
// a build without physics leaves it null, and every caller tests it.
//
// Threading: the slot is written on the main thread during start and
// shut-down only; readers on other threads read it while it is stable.
//
// The particle operations take the particle system's batches: blocks of four
// particles in lanes (structure of arrays); lanes whose index is not below
// the particle count are padding and are skipped.
//
//   if (IRaycast* raycast = GetRaycastInterface())
//       if (raycast->Raycast(ray, mask, 0, hit, 100.0f))
//           GameObject* receiver = raycast->GetHitReceiver(hit);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/NonCopyable.h"

class Collider;
class GameObject;
class Rigidbody;

// A ray or sweep hit, laid out as the script side's value type (arrays of
// it are copied byte for byte).
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    // The source triangle of a mesh collider's hit; -1 for every other shape.
    int32_t faceID = -1;
    float distance = 0.0f;
    Vector2f barycentricCoordinate;
    // The native collider here; its managed wrapper once ColliderToScripting ran.
    Collider* collider = nullptr;

    // Replaces a non-null collider by its managed wrapper (the physics module's).
    void ColliderToScripting();
};

static_assert(sizeof(RaycastHit) == 48, "RaycastHit is copied byte for byte to scripts");
static_assert(offsetof(RaycastHit, normal) == 12 && offsetof(RaycastHit, faceID) == 24 && offsetof(RaycastHit, distance) == 28 &&
        offsetof(RaycastHit, barycentricCoordinate) == 32 && offsetof(RaycastHit, collider) == 40,
    "RaycastHit's layout is the script side's");

// Four particles: index, previous and new positions, collision radius.
struct ParticleCollisionBlock
{
    int32_t index[4];
    float previousX[4], previousY[4], previousZ[4];
    float nextX[4], nextY[4], nextZ[4];
    float radius[4];
};
static_assert(sizeof(ParticleCollisionBlock) == 128, "the particle system's collision block");

// The same lanes after 16 unread bytes, and a result per lane (1 touching).
struct ParticleTriggerBlock
{
    int32_t unused[4];
    float previousX[4], previousY[4], previousZ[4];
    float nextX[4], nextY[4], nextZ[4];
    float radius[4];
    int32_t result[4];
};
static_assert(sizeof(ParticleTriggerBlock) == 144, "the particle system's trigger block");

struct ParticleCollisionParameters
{
    int32_t layerMask;
    int32_t maxCandidateShapes;
    float colliderForce;
    bool collideWithDynamic;
    bool multiplyForceBySize;
    bool multiplyForceBySpeed;
    bool multiplyForceByAngle;
};
static_assert(sizeof(ParticleCollisionParameters) == 16, "the particle collision module's parameters");

struct ParticleCollision
{
    int32_t particleIndex;
    // The particle's previous position.
    Vector3f origin;
    Vector3f direction;
    Vector3f normal;
    // Where the particle's centre is at contact.
    Vector3f position;
    int32_t colliderInstanceID;
    // The collider's attached rigid body when it has one, else the collider.
    int32_t receiverInstanceID;
};
static_assert(sizeof(ParticleCollision) == 60, "the particle system's collision record");

struct ParticleForce
{
    Vector3f force;
    Vector3f position;
    Rigidbody* body;
};
static_assert(sizeof(ParticleForce) == 32, "the particle system's force record");

class IRaycast : public NonCopyable
{
public:
    virtual ~IRaycast() {}
    // Sweeps every particle of the batch over the step (step[0] its seconds)
    // against the scene's colliders; collisions and the pushes particles
    // give bodies are appended.
    virtual void CollideParticles(const float* step, const dynamic_array<ParticleCollisionBlock>& batch, int32_t particleCount,
        const ParticleCollisionParameters& parameters, dynamic_array<ParticleCollision>& collisions, dynamic_array<ParticleForce>& forces) = 0;
    // Pushes the bodies; only while the scene does not simulate.
    virtual void ApplyParticleForces(const dynamic_array<ParticleForce>& forces) = 0;
    // Per lane: does its swept sphere touch any of the colliders.
    virtual void TestParticlesAgainstColliders(dynamic_array<ParticleTriggerBlock>& batch, Collider* const* colliders, int32_t count) = 0;
    // The closest hit (a unit direction); the hit's collider stays native.
    virtual bool Raycast(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, RaycastHit& hit, float maxDistance) = 0;
    // Every hit appended to `hits`, unsorted.
    virtual void RaycastAll(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, dynamic_array<RaycastHit>& hits, float maxDistance) = 0;
    // The attached rigid body's game object, else the collider's; null without a collider.
    virtual GameObject* GetHitReceiver(const RaycastHit& hit) = 0;
};

IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* value);

// The native collision record: one per reported shape pair per step, with
// its contact points, handed to "OnCollisionEnter", "OnCollisionStay" and
// "OnCollisionExit" receivers on both sides (receiverSide tells which).
// CollisionForReceiver turns it into what the receiving side sees: the other
// side's body and collider, and velocities and normals from its own side;
// the script bridge builds its Collision object from that.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3f.h"

class Collider;
class PhysicsBody;

struct CollisionContact
{
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f point;
    // As the world gives it for A against B.
    Vector3f normal;
    float separation = 0.0f;
};

struct Collision
{
    // 4 touch found, 8 touch persists, 16 touch lost.
    uint32_t events = 0;
    // 0 while delivered to side A, 1 to side B.
    uint8_t receiverSide = 0;
    PhysicsBody* bodyA = nullptr;
    PhysicsBody* bodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f impulse;
    // Velocity of A minus velocity of B (dynamic actors only).
    Vector3f relativeVelocity;
    std::vector<CollisionContact> contacts;
};

// A contact point as the receiving side sees it.
struct ReceivedContact
{
    Vector3f point;
    Vector3f normal;
    // Instance ids; 0 for a collider that is gone.
    int32_t thisColliderID = 0;
    int32_t otherColliderID = 0;
    float separation = 0.0f;
};

// The record from the side it is being delivered to (its receiverSide): the
// other side's body and collider, the relative velocity of the other side
// against this one, the impulse as stored, and the contact normals pointing
// as this side would give them.
struct ReceivedCollision
{
    Vector3f impulse;
    Vector3f relativeVelocity;
    PhysicsBody* rigidbody = nullptr;
    Collider* collider = nullptr;
    std::vector<ReceivedContact> contacts;
};

ReceivedCollision CollisionForReceiver(const Collision& record);

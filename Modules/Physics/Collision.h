// The native collision record: one per reported shape pair per step, with
// its contact points, handed to "OnCollisionEnter", "OnCollisionStay" and
// "OnCollisionExit" receivers on both sides (receiverSide tells which).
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

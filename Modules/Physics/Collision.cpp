#include "Modules/Physics/Collision.h"

#include "Modules/Physics/Collider.h"

namespace
{
int32_t IDOf(const Collider* collider)
{
    return collider != nullptr ? collider->GetInstanceID() : 0;
}

// Sign flips rather than 0 − v, so a zero keeps its sign bit changed as well.
Vector3f Negated(const Vector3f& v)
{
    return Vector3f(-v.x, -v.y, -v.z);
}
}

ReceivedCollision CollisionForReceiver(const Collision& record)
{
    const bool sideB = record.receiverSide == 1;
    ReceivedCollision received;
    received.impulse = record.impulse;
    // Stored as A − B: the other side's velocity against B's already.
    received.relativeVelocity = sideB ? record.relativeVelocity : Negated(record.relativeVelocity);
    received.rigidbody = sideB ? record.bodyA : record.bodyB;
    received.collider = sideB ? record.colliderA : record.colliderB;
    received.contacts.reserve(record.contacts.size());
    for (const CollisionContact& contact : record.contacts)
    {
        ReceivedContact point;
        point.point = contact.point;
        point.separation = contact.separation;
        point.normal = sideB ? Negated(contact.normal) : contact.normal;
        point.thisColliderID = IDOf(sideB ? contact.colliderB : contact.colliderA);
        point.otherColliderID = IDOf(sideB ? contact.colliderA : contact.colliderB);
        received.contacts.push_back(point);
    }
    return received;
}

// Helpers over a body that the kit's extensions offer: mass properties
// from the body's shapes at a uniform density, forces at a point and the
// velocity of a point.
#pragma once

#include "Platform/PhysicsWorld/RigidDynamic.h"

namespace PhysicsWorld
{
class RigidBodyExt
{
public:
    // Spreads `mass` uniformly over the volume of the body's simulation
    // shapes (every shape but triggers with includeNonSimulationShapes)
    // and sets the mass, the principal inertia and the mass frame (its
    // position the centre of mass, or `massLocalPose` when given). False,
    // changing nothing, when no shape counts or the mass is not positive.
    static bool SetMassAndUpdateInertia(RigidDynamic& body, float mass, const Vec3* massLocalPose = nullptr, bool includeNonSimulationShapes = false);
    // A force at a world point: through the centre of mass plus the torque it makes.
    static void AddForceAtPos(RigidDynamic& body, const Vec3& force, const Vec3& position, ForceMode mode = kForceModeForce, bool wakeup = true);
    // The world velocity of a world point moving with the body.
    static Vec3 GetVelocityAtPos(const RigidDynamic& body, const Vec3& position);
};
}

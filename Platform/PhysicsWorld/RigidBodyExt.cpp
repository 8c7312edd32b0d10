/*
 * Computes a body's mass properties from its shapes at one uniform density, and turns a force or a
 * velocity at a world point into terms about the centre of mass. SetMassAndUpdateInertia makes two
 * passes over the counted shapes. The first finds the total volume and the volume-weighted centre.
 * The second sums each shape's inertia about that centre, and the sum is then diagonalized into
 * principal moments and a mass-frame rotation. The point helpers build the world centre of mass
 * from the global pose times the mass frame.
 */
#include "Platform/PhysicsWorld/RigidBodyExt.h"

#include <cmath>
#include <vector>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/ConvexMesh.h"
#include "Platform/PhysicsWorld/Foundation.h"
#include "Platform/PhysicsWorld/Shape.h"

namespace PhysicsWorld
{
namespace
{
const float kPi = 3.14159265358979f;

// The primitives' inertia is diagonal in their own frame.
float PrimitiveVolumeAndUnitInertia(const GeometryHolder& geometry, btVector3& inertia);

// Volume, the centre of volume and the inertia of unit density about it,
// in the shape's frame. Triangle meshes have none: they ride only on
// kinematic bodies.
float VolumeAndUnitInertia(const GeometryHolder& geometry, btMatrix3x3& tensor, btVector3& centre)
{
    centre = btVector3(0.0f, 0.0f, 0.0f);
    // A convex mesh reports its own volume, centre and full tensor at the hull's scale; every
    // other type is a primitive centred on the shape's origin.
    if (geometry.GetType() == kGeometryConvexMesh)
    {
        float volume;
        Vec3 middle;
        float inertia[9];
        geometry.Convex().convexMesh->GetMassInformation(geometry.Convex().scale.scale, volume, middle, inertia);
        tensor.setValue(inertia[0], inertia[1], inertia[2], inertia[3], inertia[4], inertia[5], inertia[6], inertia[7], inertia[8]);
        centre = ToBullet(middle);
        return volume;
    }
    btVector3 inertia;
    const float volume = PrimitiveVolumeAndUnitInertia(geometry, inertia);
    tensor.setIdentity();
    tensor = tensor.scaled(inertia);
    return volume;
}

float PrimitiveVolumeAndUnitInertia(const GeometryHolder& geometry, btVector3& inertia)
{
    switch (geometry.GetType())
    {
    case kGeometryBox:
    {
        const Vec3& h = geometry.Box().halfExtents;
        const float volume = 8.0f * h.x * h.y * h.z;
        // At unit density the mass is the volume, and each moment is V/3 times the other two
        // squared half extents; half extents (1, 0.5, 0.25) give V = 1 and moments 0.104, 0.354,
        // 0.417.
        inertia = btVector3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) * (volume / 3.0f);
        return volume;
    }
    case kGeometrySphere:
    {
        const float r = geometry.Sphere().radius;
        const float volume = 4.0f / 3.0f * kPi * r * r * r;
        // 2/5 m r² with m the volume: r = 0.5 gives V ≈ 0.524 and a moment ≈ 0.052.
        const float i = 0.4f * volume * r * r;
        inertia = btVector3(i, i, i);
        return volume;
    }
    case kGeometryCapsule:
    {
        // Along X: a cylinder of length 2h and two half spheres.
        const float r = geometry.Capsule().radius;
        const float h = geometry.Capsule().halfHeight;
        const float cylinder = kPi * r * r * 2.0f * h;
        const float caps = 4.0f / 3.0f * kPi * r * r * r;
        const float axial = cylinder * r * r * 0.5f + caps * 0.4f * r * r;
        const float across = cylinder * (h * h / 3.0f + r * r * 0.25f) + caps * (0.4f * r * r + h * h + 0.75f * h * r);
        inertia = btVector3(axial, across, across);
        return cylinder + caps;
    }
    default:
        // Triangle meshes and any other type add no volume and so no mass.
        inertia = btVector3(0.0f, 0.0f, 0.0f);
        return 0.0f;
    }
}
}

bool RigidBodyExt::SetMassAndUpdateInertia(RigidDynamic& body, float mass, const Vec3* massLocalPose, bool includeNonSimulationShapes)
{
    if (!(std::isfinite(mass) && mass > 0.0f) || (massLocalPose != nullptr && !massLocalPose->IsFinite()))
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidBodyExt::setMassAndUpdateInertia: invalid mass or mass position");
        return false;
    }
    const uint32_t count = body.GetNbShapes();
    std::vector<Shape*> shapes(count);
    body.GetShapes(shapes.data(), count);

    // First the volume and the centre of volume.
    float volume = 0.0f;
    btVector3 centre(0.0f, 0.0f, 0.0f);
    for (const Shape* shape : shapes)
    {
        // Triggers never count, and other non-simulation shapes count only on request. The second
        // pass repeats the filter so both passes see the same set.
        if (shape->IsTrigger() || (!includeNonSimulationShapes && !shape->IsSimulationShape()))
            continue;
        btMatrix3x3 unused;
        btVector3 middle;
        const float v = VolumeAndUnitInertia(shape->GetGeometry(), unused, middle);
        volume += v;
        // The shape-frame centre is carried into the actor frame by the local pose and weighted by
        // volume, so the sum over the total is the centroid.
        centre += ToBullet(shape->GetLocalPose())(middle) * v;
    }
    // Nothing counted (only triggers, triangle meshes or no shapes): false, no error, body
    // untouched.
    if (!(volume > 0.0f))
        return false;
    centre /= volume;
    // A given position replaces only the centroid; inertia below is then taken about that point.
    if (massLocalPose != nullptr)
        centre = ToBullet(*massLocalPose);
    const float density = mass / volume;

    // Then the inertia about that point, in the actor's frame.
    btMatrix3x3 total(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Shape* shape : shapes)
    {
        if (shape->IsTrigger() || (!includeNonSimulationShapes && !shape->IsSimulationShape()))
            continue;
        btMatrix3x3 unit;
        btVector3 middle;
        const float v = VolumeAndUnitInertia(shape->GetGeometry(), unit, middle);
        const btMatrix3x3 rotation(ToBullet(shape->GetLocalPose().q));
        // R I Rᵀ turns the unit tensor into actor axes; scaling rows by density gives the shape's
        // real tensor.
        btMatrix3x3 local = rotation * unit * rotation.transpose();
        for (int row = 0; row < 3; ++row)
            local[row] *= density;
        const btVector3 d = ToBullet(shape->GetLocalPose())(middle) - centre;
        const float m = v * density;
        // Parallel-axis term m(|d|²E − d dᵀ): unit masses at x = −1 and 3 with the centre at 1
        // have d = ±2 and add 4 each about y and z, nothing about x.
        const btMatrix3x3 shift(m * (d.y() * d.y() + d.z() * d.z()), -m * d.x() * d.y(), -m * d.x() * d.z(),
            -m * d.x() * d.y(), m * (d.x() * d.x() + d.z() * d.z()), -m * d.y() * d.z(),
            -m * d.x() * d.z(), -m * d.y() * d.z(), m * (d.x() * d.x() + d.y() * d.y()));
        total = total + local + shift;
    }

    // Principal axes: total = axes × diagonal × axesᵀ.
    btMatrix3x3 axes;
    axes.setIdentity();
    btMatrix3x3 diagonal = total;
    // The column order of axes decides which moment lands on which mass-space axis.
    diagonal.diagonalize(axes, 1e-7f, 32);
    btQuaternion rotation;
    axes.getRotation(rotation);
    rotation.normalize();

    body.SetMass(mass);
    // Absolute values stop tiny rounding negatives from being refused by
    // SetMassSpaceInertiaTensor.
    body.SetMassSpaceInertiaTensor(Vec3(std::fabs(diagonal[0][0]), std::fabs(diagonal[1][1]), std::fabs(diagonal[2][2])));
    body.SetCMassLocalPose(Pose(FromBullet(centre), FromBullet(rotation)));
    return true;
}

void RigidBodyExt::AddForceAtPos(RigidDynamic& body, const Vec3& force, const Vec3& position, ForceMode mode, bool wakeup)
{
    if (!position.IsFinite())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidBodyExt::addForceAtPos: invalid position");
    const btTransform centreOfMass = ToBullet(body.GetGlobalPose()) * ToBullet(body.GetCMassLocalPose());
    // Lever arm from the world centre of mass crossed with the force: unit +y at one unit along +x
    // gives torque (0, 0, 1).
    const btVector3 torque = (ToBullet(position) - centreOfMass.getOrigin()).cross(ToBullet(force));
    body.AddForce(force, mode, wakeup);
    body.AddTorque(FromBullet(torque), mode, wakeup);
}

Vec3 RigidBodyExt::GetVelocityAtPos(const RigidDynamic& body, const Vec3& position)
{
    const btTransform centreOfMass = ToBullet(body.GetGlobalPose()) * ToBullet(body.GetCMassLocalPose());
    const btVector3 offset = ToBullet(position) - centreOfMass.getOrigin();
    // v + ω × r: ω = (0, 0, 1) and r = (1, 0, 0) add (0, 1, 0) to the linear velocity.
    return FromBullet(ToBullet(body.GetLinearVelocity()) + ToBullet(body.GetAngularVelocity()).cross(offset));
}
}

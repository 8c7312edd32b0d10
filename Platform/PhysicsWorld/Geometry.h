// The primitive geometries a shape is made from. The capsule's axis is X,
// as the kit has it; callers rotate the shape for other axes.
#pragma once

#include "Platform/PhysicsWorld/Pose.h"

namespace PhysicsWorld
{
enum GeometryType : int32_t
{
    kGeometrySphere = 0,
    kGeometryCapsule = 2,
    kGeometryBox = 3,
    kGeometryInvalid = -1,
};

class Geometry
{
public:
    GeometryType GetType() const { return m_Type; }

protected:
    explicit Geometry(GeometryType type) : m_Type(type) {}
    GeometryType m_Type;
};

class BoxGeometry : public Geometry
{
public:
    BoxGeometry() : Geometry(kGeometryBox) {}
    explicit BoxGeometry(const Vec3& halfExtents_) : Geometry(kGeometryBox), halfExtents(halfExtents_) {}
    // Every half extent finite and positive.
    bool IsValid() const;

    Vec3 halfExtents;
};

class SphereGeometry : public Geometry
{
public:
    SphereGeometry() : Geometry(kGeometrySphere) {}
    explicit SphereGeometry(float radius_) : Geometry(kGeometrySphere), radius(radius_) {}
    bool IsValid() const;

    float radius = 0.0f;
};

class CapsuleGeometry : public Geometry
{
public:
    CapsuleGeometry() : Geometry(kGeometryCapsule) {}
    CapsuleGeometry(float radius_, float halfHeight_) : Geometry(kGeometryCapsule), radius(radius_), halfHeight(halfHeight_) {}
    // A positive radius and a half height of zero or more.
    bool IsValid() const;

    float radius = 0.0f;
    // Half the length of the axis segment, without the end caps.
    float halfHeight = 0.0f;
};

// Holds any one of the geometries above.
class GeometryHolder
{
public:
    GeometryHolder() : m_Box() {}
    explicit GeometryHolder(const Geometry& geometry) { Store(geometry); }

    void Store(const Geometry& geometry);
    GeometryType GetType() const { return m_Any.GetType(); }
    bool IsValid() const;
    // The held geometry as its own type.
    const Geometry& Get() const
    {
        switch (GetType())
        {
        case kGeometryBox:
            return m_Box;
        case kGeometrySphere:
            return m_Sphere;
        case kGeometryCapsule:
            return m_Capsule;
        default:
            return m_Any;
        }
    }
    const BoxGeometry& Box() const { return m_Box; }
    const SphereGeometry& Sphere() const { return m_Sphere; }
    const CapsuleGeometry& Capsule() const { return m_Capsule; }

private:
    struct AnyGeometry : Geometry
    {
        AnyGeometry() : Geometry(kGeometryInvalid) {}
    };
    union
    {
        AnyGeometry m_Any;
        BoxGeometry m_Box;
        SphereGeometry m_Sphere;
        CapsuleGeometry m_Capsule;
    };
};
}

// The value types of the physics world: vectors, unit quaternions and poses
// (a rotation, then a translation), in the kit's layout.
#pragma once

#include <cmath>

namespace PhysicsWorld
{
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vec3() = default;
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3& o) const { return !(*this == o); }
};

struct Quat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    Quat() = default;
    Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
    // Within 1e-3 of unit length, as the kit accepts it.
    bool IsSane() const { return IsFinite() && std::fabs(x * x + y * y + z * z + w * w - 1.0f) < 1e-3f; }
};

struct Pose
{
    Quat q;
    Vec3 p;

    Pose() = default;
    explicit Pose(const Vec3& position) : p(position) {}
    Pose(const Vec3& position, const Quat& rotation) : q(rotation), p(position) {}

    bool IsValid() const { return q.IsSane() && p.IsFinite(); }
};

struct Bounds3
{
    Vec3 minimum;
    Vec3 maximum;
};
}

// A capsule collider (class 136): m_Height (caps included) along the local
// axis m_Direction (0 X, 1 Y, 2 Z; other values count as X) with m_Radius,
// around m_Center. The kit capsule lies along its own X axis, so the shape
// is turned onto the direction.
#pragma once

#include "Modules/Physics/Collider.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"

class CapsuleCollider : public Collider
{
    MIRUX_DECLARE_OBJECT_CLASS(CapsuleCollider, Collider)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 136 };

    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Create(PhysicsBody* ignoreRigidbody) override;
    void ScaleChanged() override;
    PhysicsWorld::Pose GetShapeWorldPose() const override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetDirection(int32_t direction);
    int32_t GetDirection() const { return m_Direction; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }

    // The world radius and cylinder length (each at least 1e-5).
    void GetScaledDimensions(float& radius, float& cylinder) const;
    Quaternionf GetDirectionRotation() const;

private:
    int32_t Axis() const { return m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0; }

    float m_Radius;
    float m_Height;
    int32_t m_Direction;
    Vector3f m_Center;
};

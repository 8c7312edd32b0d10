// A sphere collider (class 135): m_Radius around m_Center, scaled by the
// largest axis of the world scale.
#pragma once

#include "Modules/Physics/Collider.h"
#include "Runtime/Math/Vector3f.h"

class SphereCollider : public Collider
{
    MIRUX_DECLARE_OBJECT_CLASS(SphereCollider, Collider)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 135 };

    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Create(PhysicsBody* ignoreRigidbody) override;
    void ScaleChanged() override;
    PhysicsWorld::Pose GetShapeWorldPose() const override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // |radius × largest |scale||, at least 1e-5 (NaN too).
    float GetScaledRadius() const;

private:
    float m_Radius;
    Vector3f m_Center;
};

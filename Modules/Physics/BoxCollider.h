// A box collider (class 65): m_Size around m_Center, scaled by the world
// scale. A negative effective size is made positive with a warning logged
// at the next step; so is a smart reset onto a statically combined mesh.
#pragma once

#include "Modules/Physics/Collider.h"
#include "Runtime/Math/Vector3f.h"

class BoxCollider : public Collider
{
    MIRUX_DECLARE_OBJECT_CLASS(BoxCollider, Collider)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 65 };

    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Create(PhysicsBody* ignoreRigidbody) override;
    void DestroyShape() override;
    void ScaleChanged() override;
    PhysicsWorld::Pose GetShapeWorldPose() const override;

    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // |size × scale| / 2, at least the float epsilon per axis (NaN too).
    Vector3f GetScaledHalfExtents() const;

private:
    Vector3f m_Center;
    Vector3f m_Size;
};

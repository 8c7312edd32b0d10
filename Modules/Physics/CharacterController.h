// The character controller (class 143): a collider whose shape belongs to a
// kit capsule controller, moved by Move(displacement) through sweeps that
// slide along obstacles, climb steps up to the step offset and stop at
// slopes steeper than the slope limit. It reports what it hit to the
// components of its game object ("OnControllerColliderHit"), keeps whether
// it stands on something (isGrounded) and its last velocity, and consumes
// the animator's root motion ("OnAnimatorMoveBuiltin").
//
// The kit controllers live in one controller manager per kit scene, made at
// physics start and replaced with the scene; while the manager is gone no
// controller exists.
//
// Threading: main thread only; hits are delivered before Move returns, under
// the restriction that forbids immediate destruction.
//
//   CharacterController* walker = gameObject->QueryComponent<CharacterController>();
//   walker->Move(Vector3f(0.0f, -0.1f, 0.05f));
//   if (walker->IsGrounded()) ...
#pragma once

#include <cstdint>

#include "Modules/Physics/Collider.h"
#include "Platform/PhysicsWorld/QueryFilter.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"

namespace PhysicsWorld
{
class CapsuleController;
}

class CharacterController;

// "OnControllerColliderHit": one parameter, the script-side hit object.
extern MessageIdentifier kOnControllerColliderHit;

// One hit of a move, in the field order of the script-side object.
struct ControllerColliderHit
{
    CharacterController* controller = nullptr;
    // The hit collider, or the other controller.
    Collider* collider = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
    int32_t push = 0;
};

// Makes the script-side object of a hit; installed by the physics script
// classes. The message's value is its answer (null while none is
// installed); its extra cell always holds the native hit.
typedef void* (*ControllerColliderHitConverter)(const ControllerColliderHit& hit);
void SetControllerColliderHitConverter(ControllerColliderHitConverter converter);

// The animator's root motion as "OnAnimatorMoveBuiltin" carries it.
struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf targetRotation;
    float gravityWeight = 0.0f;
    bool didApply = false;
};

class CharacterController : public Collider
{
    MIRUX_DECLARE_OBJECT_CLASS(CharacterController, Collider)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 143 };
    // Collision flags.
    enum : uint32_t
    {
        kCollidedSides = 1,
        kCollidedAbove = 2,
        kCollidedBelow = 4,
    };

    CharacterController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterController() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    // Refused with "A Character Controller cannot be a trigger.".
    void SetIsTrigger(bool trigger) override;
    void GetBounds(Vector3f& center, Vector3f& extents) const override;
    void Create(PhysicsBody* ignoreRigidbody) override;
    void DestroyShape() override;
    void UpdateAttachedRigidbody() override {}
    void ScaleChanged() override;
    void TransformChanged(bool forceMass) override;

    uint32_t Move(const Vector3f& motion);
    bool IsGrounded() const { return (m_CollisionFlags & kCollidedBelow) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    uint32_t GetCollisionFlags() const { return m_CollisionFlags; }

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    float GetStepOffset() const { return m_StepOffset; }
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    const Vector3f& GetCenter() const { return m_Center; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }

    // The world radius and cylinder length (each at least 1e-5).
    void GetScaledDimensions(float& radius, float& cylinder) const;
    // Logs why the description failed; false.
    bool ValidateDescription();

    PhysicsWorld::CapsuleController* GetKitController() const { return m_Controller; }

    // "OnAnimatorMoveBuiltin".
    void ApplyRootMotion(RootMotionData& motion);
    static void HandleAnimatorMove(Mirux::Component& receiver, int32_t messageIndex, MessageData& data);

    // The kit controller manager over the current kit scene.
    static void CreateControllerManager();
    // Every controller's kit controller goes with it.
    static void ReleaseControllerManager();
    static void RecreateControllerManager();

private:
    friend struct CharacterControllerTestAccess;

    // Blocks what the controller's sweeps may hit: not its own shape, nor
    // layers that do not collide, ignored pairs or its own hierarchy.
    class ContactFilter : public PhysicsWorld::QueryFilterCallback
    {
    public:
        PhysicsWorld::QueryHitType PreFilter(const PhysicsWorld::FilterData& filterData, const PhysicsWorld::Shape* shape, const PhysicsWorld::RigidActor* actor,
            uint32_t& hitFlags) override;
        PhysicsWorld::QueryHitType PostFilter(const PhysicsWorld::FilterData&, const PhysicsWorld::Shape*, const PhysicsWorld::RigidActor*) override
        {
            return PhysicsWorld::kQueryHitBlock;
        }
        CharacterController* owner = nullptr;
        const PhysicsWorld::Shape* ownShape = nullptr;
    };

    PhysicsWorld::CapsuleController* m_Controller;
    ContactFilter m_ContactFilter;
    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    bool m_DetectCollisions;
    float m_VerticalSpeed;
    Vector3f m_Velocity;
    uint32_t m_CollisionFlags;
    double m_LastMoveTime;
    bool m_CreatedByAwake;
};

// The joint components: the base (class 57) ties the rigid body on its own
// game object to a connected body, or to the world, through one kit joint;
// it keeps the kit joint's frames in step with the anchors and axis and
// forwards its settings. FixedJoint.h and SpringJoint.h make the kit
// joints. A joint breaks when the step's force or torque passes its
// thresholds: the physics manager sends "OnJointBreak" and destroys it.
//
// A joint whose game object has no rigid body makes no kit joint and says
// "A joint requires a Rigidbody on its game object." until one exists.
//
// Threading: main thread only.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/TransferBase.h"

namespace PhysicsWorld
{
class Joint;
class Physics;
class RigidDynamic;
}

class Rigidbody;

namespace Mirux
{
class Joint : public Component
{
    MIRUX_DECLARE_OBJECT_CLASS(Joint, Component)
public:
    enum { kClassID = 57 };
    // SetupFrames bits.
    enum : uint32_t
    {
        kFrameOrientation = 1,
        kFramePositions = 2,
    };

    Joint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;

    virtual void SetAxis(const Vector3f& axis);
    const Vector3f& GetAxis() const { return m_Axis; }
    virtual void SetAnchor(const Vector3f& anchor);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetAutoConfigureConnectedAnchor(bool on);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    virtual void SetEnableCollision(bool on);
    bool GetEnableCollision() const { return m_EnableCollision; }
    // The anchor in world space, and the axis with a normal perpendicular to it.
    virtual void GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;

    // Makes the kit joint (or keeps an unbroken one) and configures it.
    virtual void Create() = 0;
    virtual void UpdateFrames(uint32_t flags);

    // "A joint can't connect the body to itself." for the own body.
    void SetConnectedBody(int32_t instanceID);
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    void SetBreakForce(float force);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakTorque(float torque);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetEnablePreprocessing(bool on);
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    void SetMassScale(float scale);
    float GetMassScale() const { return m_MassScale; }
    void SetConnectedMassScale(float scale);
    float GetConnectedMassScale() const { return m_ConnectedMassScale; }

    void DestroyKitJoint();
    // Every joint lets go of its kit joint (the kit is going away).
    static void DestroyAllKitJoints();
    // Before a step: a kit joint whose bodies' actors were made again, or
    // whose connected body went inactive or came back, is configured anew.
    static void ReattachKitJoints();
    void ConfigureKitJoint();
    void SetupFrames(uint32_t flags);
    Vector3f GetWorldConnectedAnchor();

    PhysicsWorld::Joint* GetKitJoint() const { return m_KitJoint; }
    // A kit joint exists and has not broken.
    bool HasUnbrokenKitJoint() const;
    // The length of the kit joint's last linear force, 0 without one.
    float GetKitJointForce() const;

protected:
    // The rigid body on this game object, or null.
    Rigidbody* GetOwnBody() const;
    // The connected body when it resolves and its game object is active.
    Rigidbody* GetActiveConnectedBody() const;
    // Actor 0 for a new kit joint: the own body's actor, made when missing;
    // null (with the error) without a rigid body.
    PhysicsWorld::RigidDynamic* OwnActorForCreation();
    // The connected body's actor for a new kit joint, or null.
    PhysicsWorld::RigidDynamic* ConnectedActorForCreation() const;
    // Takes a new kit joint: remembered so the kit's end can take it back.
    void AdoptKitJoint(PhysicsWorld::Joint* kitJoint);
    // Makes the kit joint through create when it is missing or broken (a
    // broken one is destroyed first), with both frames at the actors'
    // origins; true when a kit joint is there to configure.
    using KitJointMaker = PhysicsWorld::Joint* (*)(PhysicsWorld::Physics& physics, PhysicsWorld::RigidDynamic* own, PhysicsWorld::RigidDynamic* connected);
    bool EnsureKitJoint(KitJointMaker create);

    // The fields that end both joints' serialized forms.
    template<class TransferFunction>
    void TransferTail(TransferFunction& transfer)
    {
        transfer.Transfer(m_BreakForce, "m_BreakForce");
        transfer.Transfer(m_BreakTorque, "m_BreakTorque");
        transfer.Transfer(m_EnableCollision, "m_EnableCollision");
        transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
        transfer.Align();
        transfer.Transfer(m_MassScale, "m_MassScale", TransferMetaFlags(0x800000));
        transfer.Transfer(m_ConnectedMassScale, "m_ConnectedMassScale", TransferMetaFlags(0x800000));
    }

    PhysicsWorld::Joint* m_KitJoint;
    bool m_AutoConfigureConnectedAnchor;
    Vector3f m_Anchor;
    Vector3f m_ConnectedAnchor;
    Vector3f m_Axis;
    bool m_NeedsFrameSetup;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    bool m_EnablePreprocessing;
    float m_MassScale;
    float m_ConnectedMassScale;
    PPtr<Rigidbody> m_ConnectedBody;
};
}

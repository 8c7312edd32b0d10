/*
 * Makes the fixed joint: a kit fixed joint created with identity frames, then configured by the
 * base class, which binds the actors and computes the frames.
 */
#include "Modules/Physics/FixedJoint.h"

#include "Modules/Physics/Rigidbody.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace Mirux
{
Type FixedJoint::s_TypeRecord;

void FixedJoint::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<FixedJoint>("FixedJoint", "Mirux", kClassID, kTypeIsSealed));
}

FixedJoint::FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint(label, mode)
{
}

void FixedJoint::Reset()
{
    Super::Reset();
    // Replaces the anchor the base derived from renderer bounds with the body's origin.
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
}

void FixedJoint::Create()
{
    const auto make = [](PhysicsWorld::Physics& physics, PhysicsWorld::RigidDynamic* own, PhysicsWorld::RigidDynamic* connected) -> PhysicsWorld::Joint* {
        return PhysicsWorld::FixedJointCreate(physics, own, PhysicsWorld::Pose(), connected, PhysicsWorld::Pose());
    };
    if (!EnsureKitJoint(make))
        return;
    ConfigureKitJoint();
}

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 1 writes the connected body here, ahead of the shared tail fields.
    transfer.SetVersion(1);
    TRANSFER(m_ConnectedBody);
    TransferTail(transfer);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)
}

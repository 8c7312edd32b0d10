#include "Modules/Physics/FixedJoint.h"

#include "Modules/Physics/PhysicsKit.h"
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
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
}

void FixedJoint::Create()
{
    PhysicsKitState& kit = GetPhysicsKit();
    if (kit.physics == nullptr)
        return;
    if (m_KitJoint != nullptr && !HasUnbrokenKitJoint())
        DestroyKitJoint();
    if (m_KitJoint == nullptr)
    {
        PhysicsWorld::RigidDynamic* own = OwnActorForCreation();
        if (own == nullptr)
            return;
        AdoptKitJoint(PhysicsWorld::FixedJointCreate(*kit.physics, own, PhysicsWorld::Pose(), ConnectedActorForCreation(), PhysicsWorld::Pose()));
        if (m_KitJoint == nullptr)
            return;
    }
    ConfigureKitJoint();
}

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_ConnectedBody);
    TransferTail(transfer);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)
}

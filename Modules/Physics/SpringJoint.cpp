/*
 * Implements a spring joint on top of a physics-world distance joint. Spring, damper, distances
 * and tolerance are kept as floats and clamped with ClampSetting, both in CheckConsistency and in
 * the setters. Create builds the kit joint through EnsureKitJoint, then copies every setting onto
 * it, sets the enable flags, and calls ConfigureKitJoint last. SetSpring, SetDamper and
 * SetMaxDistance store the clamped value, and also update the kit joint at once when an unbroken
 * one exists. Transfer writes the base joint fields, then the spring settings, at version 2.
 */
#include "Modules/Physics/SpringJoint.h"

#include <algorithm>

#include "Modules/Physics/Rigidbody.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
const float kLargestSetting = 3.4028233e38f;
// The float with bits 0x7C23D708.
const float kLargestDistance = 3.40282296e36f;
// Lower bound for m_Tolerance, so a loaded or reset tolerance never reaches zero or a negative
// value.
const float kSmallestTolerance = 1e-20f;

// NaN falls to the lower bound.
float ClampSetting(float value, float lower, float upper)
{
    // Returns lower unless value >= lower, so a negative value such as -3 with lower 0 gives 0.
    // Otherwise the result is capped at upper: 5 with upper 3 gives 3.
    return value >= lower ? std::min(value, upper) : lower;
}
}

namespace Mirux
{
Type SpringJoint::s_TypeRecord;

void SpringJoint::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<SpringJoint>("SpringJoint", "Mirux", kClassID, kTypeIsSealed));
}

// These defaults match the values Reset sets, so a new joint and a reset joint agree.
SpringJoint::SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint(label, mode)
    , m_MinDistance(0.0f)
    , m_MaxDistance(0.0f)
    , m_Spring(10.0f)
    , m_Damper(0.2f)
    , m_Tolerance(0.025f)
{
}

void SpringJoint::Reset()
{
    // The base class resets first, then the spring defaults are written over it.
    Super::Reset();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

// Repairs values that came from serialization. The two distances are clamped separately, so
// m_MinDistance may still exceed m_MaxDistance here; ordering them for the kit happens in Create
// and SetMaxDistance.
void SpringJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Spring = ClampSetting(m_Spring, 0.0f, kLargestSetting);
    m_Damper = ClampSetting(m_Damper, 0.0f, kLargestSetting);
    m_MinDistance = ClampSetting(m_MinDistance, 0.0f, kLargestDistance);
    m_MaxDistance = ClampSetting(m_MaxDistance, 0.0f, kLargestDistance);
    m_Tolerance = ClampSetting(m_Tolerance, kSmallestTolerance, kLargestSetting);
}

void SpringJoint::Create()
{
    // Factory handed to EnsureKitJoint. Both local frames are identity poses, and own and
    // connected are passed through as EnsureKitJoint supplies them.
    const auto make = [](PhysicsWorld::Physics& physics, PhysicsWorld::RigidDynamic* own, PhysicsWorld::RigidDynamic* connected) -> PhysicsWorld::Joint* {
        return PhysicsWorld::DistanceJointCreate(physics, own, PhysicsWorld::Pose(), connected, PhysicsWorld::Pose());
    };
    // Nothing else is configured when no kit joint could be made.
    if (!EnsureKitJoint(make))
        return;
    PhysicsWorld::DistanceJoint& joint = *static_cast<PhysicsWorld::DistanceJoint*>(m_KitJoint);
    joint.SetStiffness(m_Spring);
    joint.SetDamping(m_Damper);
    joint.SetTolerance(m_Tolerance);
    // Against the kit's current minimum, not the stored one.
    if (joint.GetMinDistance() < m_MaxDistance)
    {
        joint.SetMinDistance(m_MinDistance);
        joint.SetMaxDistance(m_MaxDistance);
    }
    else
    {
        joint.SetMinDistance(m_MaxDistance);
        joint.SetMaxDistance(m_MinDistance);
    }
    // The enable bits are ORed into the joint's current flags, so any flags already set stay on.
    joint.SetDistanceJointFlags(joint.GetDistanceJointFlags() | PhysicsWorld::kDistanceJointMaxDistanceEnabled |
        PhysicsWorld::kDistanceJointMinDistanceEnabled | PhysicsWorld::kDistanceJointSpringEnabled);
    // Runs after all spring values are on the joint.
    ConfigureKitJoint();
}

void SpringJoint::SetSpring(float spring)
{
    // The clamped value is stored even without a kit joint, so a later Create applies it.
    m_Spring = ClampSetting(spring, 0.0f, kLargestSetting);
    if (HasUnbrokenKitJoint())
        static_cast<PhysicsWorld::DistanceJoint*>(m_KitJoint)->SetStiffness(m_Spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampSetting(damper, 0.0f, kLargestSetting);
    if (HasUnbrokenKitJoint())
        static_cast<PhysicsWorld::DistanceJoint*>(m_KitJoint)->SetDamping(m_Damper);
}

// Only the maximum is clamped and stored. The kit still gets the pair in order: with m_MinDistance
// 5 and a new maximum of 2, the kit is set to min 2 and max 5, while m_MaxDistance stays 2.
void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampSetting(distance, 0.0f, kLargestDistance);
    if (!HasUnbrokenKitJoint())
        return;
    PhysicsWorld::DistanceJoint& joint = *static_cast<PhysicsWorld::DistanceJoint*>(m_KitJoint);
    const float smaller = std::min(m_MinDistance, m_MaxDistance);
    const float larger = std::max(m_MinDistance, m_MaxDistance);
    joint.SetMinDistance(smaller);
    joint.SetMaxDistance(larger);
}

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Data written by this Transfer is tagged version 2.
    transfer.SetVersion(2);
    TRANSFER(m_ConnectedBody);
    TRANSFER(m_Anchor);
    TRANSFER(m_AutoConfigureConnectedAnchor);
    // Pads after the bool so the fields that follow start aligned.
    transfer.Align();
    TRANSFER(m_ConnectedAnchor);
    TRANSFER(m_Spring);
    TRANSFER(m_Damper);
    TRANSFER(m_MinDistance);
    TRANSFER(m_MaxDistance);
    TRANSFER(m_Tolerance);
    TransferTail(transfer);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(SpringJoint)
}

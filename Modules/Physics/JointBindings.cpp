/*
 * Native functions behind the script Joint and SpringJoint properties. Each one unwraps the script
 * object into its native joint and does nothing (or returns null) when that yields no joint.
 * Otherwise it passes the value to the joint's own getter or setter, so the joint's rules apply
 * unchanged: refusing its own body, clamping spring values, and updating an unbroken kit joint.
 * The registrars at the end tie each function to its script-side name.
 */
#include "Modules/Physics/JointBindings.h"

#include "Modules/Physics/Joint.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SpringJoint.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// Dereference resolves the stored instance identifier, so the script gets the body object rather
// than the identifier.
ScriptingObject* Joint_get_connectedBody(ScriptingObject* self)
{
    Mirux::Joint* joint = ScriptingWrapperToNativeOrThrow<Mirux::Joint>(self);
    return joint != nullptr ? ScriptingWrapperFor(joint->GetConnectedBody().Dereference()) : nullptr;
}

void Joint_set_connectedBody(ScriptingObject* self, ScriptingObject* body)
{
    Mirux::Joint* joint = ScriptingWrapperToNativeOrThrow<Mirux::Joint>(self);
    if (joint == nullptr)
        return;
    // A null argument, or an object that is not a Rigidbody, becomes identifier 0, which ties the
    // joint to the world. The joint's setter refuses its own body and keeps the old connection.
    Rigidbody* connected = ScriptingWrapperToNativeOrNull<Rigidbody>(body);
    joint->SetConnectedBody(connected != nullptr ? connected->GetInstanceID() : 0);
}

// The anchor comes by pointer from the script side, and the setter is handed the vector it points
// at.
void Joint_INTERNAL_set_anchor(ScriptingObject* self, const Vector3f* anchor)
{
    if (Mirux::Joint* joint = ScriptingWrapperToNativeOrThrow<Mirux::Joint>(self))
        joint->SetAnchor(*anchor);
}

void Joint_set_breakForce(ScriptingObject* self, float force)
{
    if (Mirux::Joint* joint = ScriptingWrapperToNativeOrThrow<Mirux::Joint>(self))
        joint->SetBreakForce(force);
}

void Joint_set_breakTorque(ScriptingObject* self, float torque)
{
    if (Mirux::Joint* joint = ScriptingWrapperToNativeOrThrow<Mirux::Joint>(self))
        joint->SetBreakTorque(torque);
}

// The script boolean goes through ScriptingBoolToNative before it reaches the setter; the
// preprocessing binding below does the same.
void Joint_set_enableCollision(ScriptingObject* self, ScriptingBool on)
{
    if (Mirux::Joint* joint = ScriptingWrapperToNativeOrThrow<Mirux::Joint>(self))
        joint->SetEnableCollision(ScriptingBoolToNative(on));
}

void Joint_set_enablePreprocessing(ScriptingObject* self, ScriptingBool on)
{
    if (Mirux::Joint* joint = ScriptingWrapperToNativeOrThrow<Mirux::Joint>(self))
        joint->SetEnablePreprocessing(ScriptingBoolToNative(on));
}

// The SpringJoint setter is a template argument (a member-function pointer), so set_spring,
// set_damper and set_maxDistance share one body as three instantiations. The joint itself clamps
// negative values to 0.
template<void (Mirux::SpringJoint::*Set)(float)>
void SpringJointSetFloat(ScriptingObject* self, float value)
{
    if (Mirux::SpringJoint* joint = ScriptingWrapperToNativeOrThrow<Mirux::SpringJoint>(self))
        (joint->*Set)(value);
}
}

// One registrar per script-side name. The three spring registrars each bind a different
// instantiation of SpringJointSetFloat.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Joint_get_connectedBody, "MiruxEngine.Joint::get_connectedBody", Joint_get_connectedBody)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Joint_set_connectedBody, "MiruxEngine.Joint::set_connectedBody", Joint_set_connectedBody)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Joint_INTERNAL_set_anchor, "MiruxEngine.Joint::INTERNAL_set_anchor", Joint_INTERNAL_set_anchor)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Joint_set_breakForce, "MiruxEngine.Joint::set_breakForce", Joint_set_breakForce)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Joint_set_breakTorque, "MiruxEngine.Joint::set_breakTorque", Joint_set_breakTorque)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Joint_set_enableCollision, "MiruxEngine.Joint::set_enableCollision", Joint_set_enableCollision)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Joint_set_enablePreprocessing, "MiruxEngine.Joint::set_enablePreprocessing", Joint_set_enablePreprocessing)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SpringJoint_set_spring, "MiruxEngine.SpringJoint::set_spring", SpringJointSetFloat<&Mirux::SpringJoint::SetSpring>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SpringJoint_set_damper, "MiruxEngine.SpringJoint::set_damper", SpringJointSetFloat<&Mirux::SpringJoint::SetDamper>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SpringJoint_set_maxDistance, "MiruxEngine.SpringJoint::set_maxDistance",
    SpringJointSetFloat<&Mirux::SpringJoint::SetMaxDistance>)

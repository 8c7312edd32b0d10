// Native functions behind the script classes MiruxEngine.Joint and
// MiruxEngine.SpringJoint: the connected body (kept by instance
// identifier; the joint's own body is refused with "A joint can't connect
// the body to itself." and the old connection stays), the anchor, break
// thresholds, collision and preprocessing, and the spring's settings (the
// joint clamps negatives to 0). One registrar per script-side name.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_Joint_get_connectedBody();
void Register_MiruxEngine_Joint_set_connectedBody();
void Register_MiruxEngine_Joint_INTERNAL_set_anchor();
void Register_MiruxEngine_Joint_set_breakForce();
void Register_MiruxEngine_Joint_set_breakTorque();
void Register_MiruxEngine_Joint_set_enableCollision();
void Register_MiruxEngine_Joint_set_enablePreprocessing();
void Register_MiruxEngine_SpringJoint_set_spring();
void Register_MiruxEngine_SpringJoint_set_damper();
void Register_MiruxEngine_SpringJoint_set_maxDistance();

// The physics module as scene loading reaches it. The module publishes its
// object with SetIPhysics when it is created and clears the slot when
// it is destroyed; a build without physics leaves the slot null, and every
// caller tests it.
//
// Threading: main thread only. SetCapsuleHeight has an empty default so
// that a module implements what it serves.
//
//   if (IPhysics* physics = GetIPhysics())
//       physics->AwakePhysicsManager();
#pragma once

namespace Mirux
{
class Component;
}

class IPhysics
{
public:
    virtual ~IPhysics() {}

    // The physics manager's AwakeFromLoad with mode 0, run once more after
    // the first scene has loaded.
    virtual void AwakePhysicsManager() = 0;
    // Sets a capsule collider's height (primitive creation fits it to the mesh).
    virtual void SetCapsuleHeight(Mirux::Component& collider, float height) { (void)collider; (void)height; }
};

IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* physics);

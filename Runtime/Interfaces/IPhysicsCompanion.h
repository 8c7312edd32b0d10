// A physics companion, in two slots: the physics module tells each to
// initialise when it starts and calls it on every simulation step. No module
// of this build fills them, so they have no setters and both getters always
// answer null; every caller tests them and skips.
//
// Threading: any thread (the getter answers a constant).
//
//   if (IPhysicsCompanion* companion = GetIPhysicsCompanion())
//       companion->OnSimulationStep();
#pragma once

class IPhysicsCompanion
{
public:
    virtual ~IPhysicsCompanion() {}

    // The physics module starts.
    virtual void Initialize() = 0;
    // One physics simulation step ran.
    virtual void OnSimulationStep() = 0;
};

IPhysicsCompanion* GetIPhysicsCompanion();
// The second companion slot.
IPhysicsCompanion* GetIPhysicsCompanion2();

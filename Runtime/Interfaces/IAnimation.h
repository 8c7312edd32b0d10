// The animation module (its module object) as the engine core and the other
// modules reach it. The core never links to the module: the module publishes
// its object with SetIAnimation when it is created and clears the slot when it
// is destroyed; a build without it leaves the slot null, and every caller
// tests it.
//
// Threading: the slot is written on the main thread during start and
// shut-down only; readers on other threads read it while it is stable.
//
//   if (IAnimation* animation = GetIAnimation())
//       ...
#pragma once

class IAnimation
{
public:
    virtual ~IAnimation() {}
};

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* value);

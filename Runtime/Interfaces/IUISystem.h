// The user-interface (canvas) module. The module publishes its object with
// SetIUISystem and clears the slot when it is destroyed; nothing in the core
// reads the slot, so it has no getter.
//
// Threading: the slot is written on the main thread during start and
// shut-down only; readers on other threads read it while it is stable.
//
//   SetIUISystem(&canvasManager);   // at module creation
#pragma once

class IUISystem
{
public:
    virtual ~IUISystem() {}
};

void SetIUISystem(IUISystem* value);

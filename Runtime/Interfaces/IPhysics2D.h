// A 2-D physics module. No module of this build fills the slot, so it has no
// setter and GetIPhysics2D always answers null; every caller tests it and
// skips.
//
// Threading: any thread (the getter answers a constant).
//
//   if (IPhysics2D* physics2D = GetIPhysics2D())
//       ...
#pragma once

class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
};

IPhysics2D* GetIPhysics2D();

// A rendering companion of cameras, lights, probes and render settings. No
// module of this build fills the slot, so it has no setter and
// GetIRenderingCompanion always answers null; every caller tests it and skips.
//
// Threading: any thread (the getter answers a constant).
//
//   if (IRenderingCompanion* companion = GetIRenderingCompanion())
//       ...
#pragma once

class IRenderingCompanion
{
public:
    virtual ~IRenderingCompanion() {}
};

IRenderingCompanion* GetIRenderingCompanion();

// A compiled shader program variant of one back end. The device that made
// it destroys it (DestroyGpuProgram); each back end derives its own kind.
#pragma once

class GpuProgram
{
public:
    virtual ~GpuProgram() {}
};

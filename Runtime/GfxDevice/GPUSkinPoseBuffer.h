// The bone matrices of one skinned renderer as a device keeps them for GPU
// skinning. Each device that skins on the GPU derives its own.
#pragma once

class GPUSkinPoseBuffer
{
public:
    // Bones the buffer holds room for.
    virtual int GetBoneCapacity() const = 0;
    virtual ~GPUSkinPoseBuffer() {}
};

// The bone matrices of one skinned renderer for transform-feedback
// skinning: a capacity of the last bone count rounded up to 8 and the
// strategy (TFMethod) that hands them to the skinning program, replaced
// only when the capacity grows beyond what it can handle.
//
// Threading: the thread that owns the device's GL context.
//
//   TransformFeedbackSkinPoseBuffer pose;
//   pose.Update(matrices, boneCount);   // capacity, method, upload
#pragma once

#include "Runtime/GfxDevice/GPUSkinPoseBuffer.h"
#include "Runtime/GfxDevice/opengles/TFMethodGLES.h"
#include "Runtime/Math/Matrix4x4.h"

class TransformFeedbackSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    TransformFeedbackSkinPoseBuffer() : m_BoneCapacity(0), m_Method(nullptr) {}
    ~TransformFeedbackSkinPoseBuffer() override;
    TransformFeedbackSkinPoseBuffer(const TransformFeedbackSkinPoseBuffer&) = delete;
    TransformFeedbackSkinPoseBuffer& operator=(const TransformFeedbackSkinPoseBuffer&) = delete;

    int GetBoneCapacity() const override { return m_BoneCapacity; }
    // Writes three rows of each bone's matrix (12 floats) through the method.
    void Update(const Matrix4x4f* bones, int boneCount);

    TFMethod* GetMethod() const { return m_Method; }

private:
    int32_t m_BoneCapacity;
    TFMethod* m_Method;
};

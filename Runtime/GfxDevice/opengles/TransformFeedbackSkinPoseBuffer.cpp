/*
 * Keeps one renderer's bone matrices in a TFMethod. Update rounds the bone count up to a multiple
 * of 8 and keeps the current method while it can handle that capacity. Otherwise it creates the
 * first method that fits, trying uniform, then uniform-buffer, then texture, and writes three rows
 * of each matrix through Map and Unmap.
 */
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinPoseBuffer.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryManager.h"

TransformFeedbackSkinPoseBuffer::~TransformFeedbackSkinPoseBuffer()
{
    MIRUX_DELETE(m_Method, kMemGfxDevice);
}

void TransformFeedbackSkinPoseBuffer::Update(const Matrix4x4f* bones, int boneCount)
{
    if (bones == nullptr || boneCount <= 0)
        return;
    // Rounds up to a multiple of 8: 7 gives 8, 9 gives 16, and 16 stays 16.
    const int rounded = (boneCount + 7) & ~7;
    if (rounded != m_BoneCapacity && m_Method != nullptr && !m_Method->CanHandle(rounded))
    {
        MIRUX_DELETE(m_Method, kMemGfxDevice);
        m_Method = nullptr;
    }
    m_BoneCapacity = rounded;
    if (m_Method == nullptr)
    {
        if (UniformTFMethod::CanHandleBones(rounded))
            m_Method = MIRUX_NEW(UniformTFMethod, kMemGfxDevice)();
        else if (UniformBufferTFMethod::CanHandleBones(rounded))
            m_Method = MIRUX_NEW(UniformBufferTFMethod, kMemGfxDevice)();
        else
            m_Method = MIRUX_NEW(TextureTFMethod, kMemGfxDevice)();
    }
    // Room for the whole capacity at 12 floats per bone; slots past boneCount are not written.
    float* out = m_Method->Map(rounded * 12);
    if (out == nullptr)
        return;
    const int written = std::min(rounded, boneCount);
    for (int b = 0; b < written; ++b)
    {
        const float* m = bones[b].GetPtr();
        for (int r = 0; r < 3; ++r)
        {
            // The source is column-major, so m[r], m[4+r], m[8+r] and m[12+r] form row r; a
            // translation in m[12..14] lands as the fourth float of each row.
            out[r * 4 + 0] = m[r];
            out[r * 4 + 1] = m[4 + r];
            out[r * 4 + 2] = m[8 + r];
            out[r * 4 + 3] = m[12 + r];
        }
        out += 12;
    }
    m_Method->Unmap();
}

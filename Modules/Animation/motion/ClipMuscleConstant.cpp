/*
 * Checks a read clip muscle constant in a fixed order (dense samples, streamed words, curve total,
 * binding curves, index array) and returns the field name of the first check that fails, or an
 * empty string when all pass. With no clip the curve count is zero, so the constant passes only if
 * the binding count is zero and every index is -1.
 */
#include "Modules/Animation/motion/ClipMuscleConstant.h"

namespace mecanim
{
namespace
{
// Animation set bindings map curves through 16-bit indices.
const uint64_t kClipMuscleMaxCurves = 0xFFFF;
const uint32_t kStreamedFrameHeaderWords = 2;
const uint32_t kStreamedKeyWords = 5;

// Every frame header and key inside the words, every key's curve below the
// streamed curve count.
bool ValidateStreamedClip(const StreamedClip& streamed)
{
    const uint32_t* words = streamed.data.Get();
    const uint64_t count = words != nullptr ? streamed.dataCount : 0;
    uint64_t at = 0;
    while (at < count)
    {
        if (count - at < kStreamedFrameHeaderWords)
            return false;
        const uint64_t keys = words[at + 1];
        at += kStreamedFrameHeaderWords;
        // Dividing the remaining words by five, rather than multiplying the key count by five,
        // keeps a huge count from overflowing; for example, 7 words left allow at most one key.
        if (keys > (count - at) / kStreamedKeyWords)
            return false;
        for (uint64_t k = 0; k < keys; ++k, at += kStreamedKeyWords)
        {
            if (words[at] >= streamed.curveCount)
                return false;
        }
    }
    return true;
}
}

const char* ValidateClipMuscleConstant(const ClipMuscleConstant& constant, uint64_t bindingCurves)
{
    const Clip* clip = constant.m_Clip.Get();
    const uint64_t curves = clip != nullptr ? clip->GetCurveCount() : 0;
    if (clip != nullptr)
    {
        const DenseClip& dense = clip->m_DenseClip;
        const uint64_t samples = dense.m_SampleArray.IsNull() ? 0 : dense.m_SampleArrayCount;
        // Both factors are widened to 64 bits, so frames times curves cannot wrap, and a negative
        // frame count fails at once.
        if (dense.m_FrameCount < 0 || uint64_t(dense.m_FrameCount) * uint64_t(dense.m_CurveCount) > samples)
            return "m_DenseClip";
        if (!ValidateStreamedClip(clip->m_StreamedClip))
            return "m_StreamedClip";
        if (curves > kClipMuscleMaxCurves)
            return "m_Clip";
    }
    if (bindingCurves > curves)
        return "m_ClipBindingConstant";
    for (int32_t index : constant.m_IndexArray)
    {
        // -1 marks an unused place; any other index must name one of the clip's curves.
        if (index < -1 || (index >= 0 && uint64_t(index) >= curves))
            return "m_IndexArray";
    }
    return "";
}
}

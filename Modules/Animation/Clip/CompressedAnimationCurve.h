// A rotation curve stored compressed: key times as hundredths of a second
// (differences, packed integers), values as 32-bit packed quaternions and
// slopes as 6-bit packed floats, with the curve's path and wrap modes.
//
// Compression moves the first key to time 0 when the curve starts earlier
// and rounds every time down onto the 0.01 s grid. The slopes keep only the
// in-slopes when every out-slope equals its in-slope bit for bit, both
// otherwise. Decompression takes the key count from the times and fills only
// what the values and slopes hold for it (the rest stays zero), so vectors
// that disagree never read past their data.
//
// Threading: values, owned by their clip.
//
//   CompressedAnimationCurve packed;
//   packed.CompressQuatCurve(rotationCurve);
//   QuaternionCurve back;
//   packed.DecompressQuatCurve(back);
#pragma once

#include <cstdint>

#include "Modules/Animation/Clip/CurveRecords.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Utilities/PackedBitVector.h"

class CompressedAnimationCurve
{
public:
    CompressedAnimationCurve() : m_Path(kMemAnimation), m_PreInfinity(0), m_PostInfinity(0) {}

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

    void CompressQuatCurve(const QuaternionCurve& source);
    void DecompressQuatCurve(QuaternionCurve& destination) const;

    core::string m_Path;
    PackedBitVectorInt m_Times;
    PackedQuatVector m_Values;
    PackedBitVectorFloat m_Slopes;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
};

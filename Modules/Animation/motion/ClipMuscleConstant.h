// The prepared form of a clip that motion evaluation reads: the muscle clip
// constant with its delta pose, root and foot transforms, timing and loop
// settings, and the sampled curves (Clip: streamed, dense and constant parts
// with their value bindings). Everything lives in the clip's chained
// allocator and points within it through self-relative offsets, so records
// are built in place and never copied.
//
// Every pass runs through the Transfer templates inside a
// TransferAllocatorScope of the clip's allocator (reads allocate arrays and
// missing records there). Old layouts convert on the checked read: version
// 1 takes the loop-time flag from the loop-blend flag, versions up to 2 gain
// three index places at 48.
//
// A read constant is checked with ValidateClipMuscleConstant before anything
// samples it: every count the samplers trust must lie inside the data.
//
// Threading: values owned by their clip; main thread or the loading thread.
#pragma once

#include <cstdint>

#include "Modules/Animation/motion/HumanPose.h"
#include "Modules/Animation/motion/MotionTypes.h"
#include "Modules/Animation/motion/OffsetPtr.h"

namespace mecanim
{
enum
{
    kClipMuscleIndexCount = 161,
    // The index places older layouts lack.
    kClipMuscleIndexInsertedAt = 48,
    kClipMuscleIndexInsertedCount = 3,
    // A stored value constant that binds nothing.
    kValueConstantUnbound = 10,
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = kValueConstantUnbound;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    uint32_t m_ValueArrayCount = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        OffsetPtrArrayTransfer(transfer, m_ValueArray, m_ValueArrayCount, "m_ValueArray");
    }
};

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

struct StreamedClip
{
    uint32_t dataCount = 0;
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        OffsetPtrArrayTransfer(transfer, data, dataCount, "data");
        transfer.Transfer(curveCount, "curveCount");
    }
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArrayCount = 0;
    OffsetPtr<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        OffsetPtrArrayTransfer(transfer, m_SampleArray, m_SampleArrayCount, "m_SampleArray");
    }
};

struct ConstantClip
{
    uint32_t dataCount = 0;
    OffsetPtr<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        OffsetPtrArrayTransfer(transfer, data, dataCount, "data");
    }
};

// A record held by an OffsetPtr, stored as an "OffsetPtr" node whose child
// "data" is the record. Reading and writing make a missing record (empty)
// in the transfer allocator first; type-tree generation describes a default
// one.
template<class T>
class OffsetPtrRecordRef
{
public:
    explicit OffsetPtrRecordRef(OffsetPtr<T>& pointer) : m_Pointer(pointer) {}

    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsGeneratingTypeTree())
        {
            T element;
            transfer.Transfer(element, "data");
        }
        else
        {
            T* target = m_Pointer.Get();
            if (target == nullptr)
            {
                if constexpr (TransferFunction::IsRemapPPtrTransfer())
                    return;
                motion::memory::Allocator* allocator = motion::memory::GetTransferAllocator();
                if (allocator == nullptr)
                {
                    ReportMissingTransferAllocator();
                    return;
                }
                void* memory = allocator->Allocate(sizeof(T), alignof(T));
                if (memory == nullptr)
                    return;
                target = new (memory) T();
                m_Pointer.Set(target);
            }
            transfer.Transfer(*target, "data");
        }
    }

private:
    OffsetPtr<T>& m_Pointer;
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        OffsetPtrRecordRef<ValueArrayConstant> binding(m_Binding);
        transfer.Transfer(binding, "m_Binding");
    }

    // Streamed, then dense, then constant curves.
    uint64_t GetCurveCount() const
    {
        return uint64_t(m_StreamedClip.curveCount) + uint64_t(m_DenseClip.m_CurveCount) + uint64_t(m_ConstantClip.dataCount);
    }
};

struct ClipMuscleConstant
{
    human::HumanPose m_DeltaPose;
    math::xform m_StartX;
    math::xform m_StopX;
    math::xform m_LeftFootStartX;
    math::xform m_RightFootStartX;
    math::float3 m_AverageSpeed{ 0.0f, 0.0f, 0.0f };
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kClipMuscleIndexCount];
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant()
    {
        for (int32_t& index : m_IndexArray)
            index = -1;
    }

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_StopX, "m_StopX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed", kTransferUsingFlowMappingStyle);
    OffsetPtrRecordRef<Clip> clip(m_Clip);
    transfer.Transfer(clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    StaticVectorTransfer(transfer, m_IndexArray, "m_IndexArray");
    OffsetPtrArrayTransfer(transfer, m_ValueArrayDelta, m_ValueArrayDeltaCount, "m_ValueArrayDelta");
    OffsetPtrArrayTransfer(transfer, m_ValueArrayReferencePose, m_ValueArrayReferencePoseCount, "m_ValueArrayReferencePose");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        if (transfer.IsStoredVersionAtMost(1))
            m_LoopTime = m_LoopBlend;
    }
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    transfer.Align();
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        if (transfer.IsStoredVersionAtMost(2))
        {
            for (int i = kClipMuscleIndexCount - 1; i >= kClipMuscleIndexInsertedAt + kClipMuscleIndexInsertedCount; --i)
                m_IndexArray[i] = m_IndexArray[i - kClipMuscleIndexInsertedCount];
        }
    }
}

// Empty when the constant is sound; else the name of the first field whose
// counts the samplers could not trust. `bindingCurves` is the number of
// curves the clip's generic bindings cover.
const char* ValidateClipMuscleConstant(const ClipMuscleConstant& constant, uint64_t bindingCurves);
}

// The human pose records as clips store them: the root transform, look-at
// target and weights, the four limb goals, both hand poses and the body's
// muscle and translation degrees of freedom. A new pose is neutral: identity
// transforms and every weight, hint and degree of freedom zero.
//
// Threading: values.
#pragma once

#include <cstdint>

#include "Modules/Animation/motion/MotionTypes.h"

namespace human
{
// Array sizes for the pose records, with the same counts the value name table uses: 4 goals, 55
// body muscles, 8 bones with three translation axes each, and 20 finger degrees per hand (5
// fingers by 4).
enum
{
    kLastGoal = 4,
    kLastDoF = 55,
    kLastTDoF = 8,
    kHandLastDoF = 20,
};

// A limb goal: a target transform with separate translation and rotation weights, plus a hint
// position with its own weight. Every weight starts at zero.
struct HumanGoal
{
    math::xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    math::float3 m_HintT{ 0.0f, 0.0f, 0.0f };
    float m_HintWeightT = 0.0f;

    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT", kTransferUsingFlowMappingStyle);
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

// The grab transform and 20 finger degrees of freedom, followed by four scalar hand controls, all
// zero in a new pose.
struct HandPose
{
    math::xform m_GrabX;
    float m_DoFArray[kHandLastDoF] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        StaticVectorTransfer(transfer, m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};

// Transfer visits the fields in declaration order. The fixed arrays go through
// StaticVectorTransfer, whose element counts are the enum values above.
struct HumanPose
{
    math::xform m_RootX;
    math::float3 m_LookAtPosition{ 0.0f, 0.0f, 0.0f };
    math::float4 m_LookAtWeight{ 0.0f, 0.0f, 0.0f, 0.0f };
    HumanGoal m_GoalArray[kLastGoal];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    // The empty braces zero-fill every element, so a default pose has all body degrees of freedom
    // at zero.
    float m_DoFArray[kLastDoF] = {};
    // The empty braces zero every vector, so a default pose carries no translation on any of the 8
    // bones.
    math::float3 m_TDoFArray[kLastTDoF] = {};

    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition", kTransferUsingFlowMappingStyle);
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight", kTransferUsingFlowMappingStyle);
        StaticVectorTransfer(transfer, m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        StaticVectorTransfer(transfer, m_DoFArray, "m_DoFArray");
        StaticVectorTransfer(transfer, m_TDoFArray, "m_TDoFArray");
    }
};
}

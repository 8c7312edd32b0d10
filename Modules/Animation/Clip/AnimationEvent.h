// An animation event: at a clip time, call a named script method on the
// animated game object with at most one argument taken from the event. The
// stored fields come first; the three pointers are set only while the event
// is being delivered and are never stored.
//
// Threading: values, owned by their clip.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"

class AnimationState;

// What an animator hands along with the events it delivers (it fills both):
// its current state, with the script side's nine fields in their order, and
// the clip playing with its blend weight.
struct AnimatorStateInfoRecord
{
    int32_t nameHash;
    int32_t pathHash;
    int32_t fullPathHash;
    float normalizedTime;
    float length;
    float speed;
    float speedMultiplier;
    int32_t tagHash;
    int32_t loop;
};

struct AnimatorClipInfoRecord
{
    int32_t clipInstanceID;
    float weight;
};

struct AnimationEvent
{
    float time;
    core::string functionName;
    core::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter;
    int32_t intParameter;
    int32_t messageOptions;
    AnimationState* stateSender;
    const AnimatorStateInfoRecord* animatorStateInfo;
    const AnimatorClipInfoRecord* animatorClipInfo;

    AnimationEvent()
        : time(0.0f), functionName(kMemAnimation), data(kMemAnimation), floatParameter(0.0f), intParameter(0), messageOptions(0),
          stateSender(nullptr), animatorStateInfo(nullptr), animatorClipInfo(nullptr)
    {
    }

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

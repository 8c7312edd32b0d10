// What each group of a clip's sampled curves animates: one GenericBinding
// per property (a transform channel covers 3 or 4 curves, anything else
// one), in the clip's curve order, and the objects its reference curves
// show.
//
// Threading: values owned by their clip.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"

class SafeTypeTreeReader;

enum
{
    kTransformClassID = 4,
    kGenericBindingPosition = 1,
    kGenericBindingRotation = 2,
    kGenericBindingScale = 3,
    kGenericBindingEulerRotation = 4,
};

struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    int32_t typeID = -1;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        TransferGenericBindingType(transfer, typeID);
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
        transfer.Align();
    }

    // How many of the clip's curves the binding covers.
    int GetCurveCount() const
    {
        if (typeID != kTransformClassID)
            return 1;
        if (attribute == kGenericBindingRotation)
            return 4;
        return attribute == kGenericBindingPosition || attribute == kGenericBindingScale || attribute == kGenericBindingEulerRotation ? 3 : 1;
    }

private:
    template<class TransferFunction>
    static void TransferGenericBindingType(TransferFunction& transfer, int32_t& typeID)
    {
        transfer.Transfer(typeID, "typeID");
    }
    // Version 1 stored the class number as "classID": it becomes the
    // class's number when a class has it, else -1.
    static void TransferGenericBindingType(SafeTypeTreeReader& transfer, int32_t& typeID);
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings;
    dynamic_array<PPtr<Object> > pptrCurveMapping;

    explicit AnimationClipBindingConstant(MemLabelIdentifier label) : genericBindings(label), pptrCurveMapping(label) {}

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }

    uint64_t GetCurveCount() const
    {
        uint64_t curves = 0;
        for (const GenericBinding& binding : genericBindings)
            curves += uint64_t(binding.GetCurveCount());
        return curves;
    }
};

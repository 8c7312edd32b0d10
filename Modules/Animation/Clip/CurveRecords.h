// The curve records an animation clip keeps: rotation curves
// (QuaternionCurve), Euler, position and scale curves (Vector3Curve), float
// property curves (FloatCurve) and object-reference curves (PPtrCurve), each
// bound to a transform path and, for properties, to an attribute, a class
// and a script.
//
// Stored layouts (every pass through Transfer): "curve" then "path" for the
// rotation and vector records; "curve", "attribute", "path", "classID"
// ("Type*", an int32 class number, -1 for none) and "script" for the others.
// A class number no class has reads as the registry's placeholder type for
// it, so a clip of a newer build keeps its curves.
//
// Threading: values, owned by their clip.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Mono/Components/MonoScript.h"

class SafeTypeTreeReader;
class Type;

// The type stored under `classID`: null for -1, else the registered type or
// the registry's placeholder for an unknown number.
const Type* CurveRecordTypeFromClassID(int32_t classID);
// The persistent class number of `type`, -1 for null.
int32_t CurveRecordClassIDOf(const Type* type);

// "classID" of a property curve. The checked reader has its own form, as a
// class number stored under another type name converts straight to a type.
template<class TransferFunction>
void TransferCurveRecordClassID(TransferFunction& transfer, const Type*& type);
void TransferCurveRecordClassID(SafeTypeTreeReader& transfer, const Type*& type);

// `hash` caches the curve's binding identifier (0 until computed); it is
// never stored.
struct QuaternionCurve
{
    core::string path;
    AnimationCurveQuaternion curve;
    uint32_t hash;

    QuaternionCurve() : path(kMemAnimation), hash(0) {}

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct Vector3Curve
{
    core::string path;
    AnimationCurveVector3 curve;
    uint32_t hash;

    Vector3Curve() : path(kMemAnimation), hash(0) {}

    static const char* GetTypeString() { return "Vector3Curve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct FloatCurve
{
    AnimationCurve curve;
    core::string attribute;
    core::string path;
    const Type* classType;
    PPtr<MonoScript> script;
    uint32_t hash;

    FloatCurve() : attribute(kMemAnimation), path(kMemAnimation), classType(nullptr), hash(0) {}

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        TransferCurveRecordClassID(transfer, classType);
        transfer.Transfer(script, "script");
    }
};

struct PPtrKeyframe
{
    float time;
    PPtr<Object> value;

    PPtrKeyframe() : time(0.0f) {}
    PPtrKeyframe(float inTime, PPtr<Object> inValue) : time(inTime), value(inValue) {}

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct PPtrCurve
{
    dynamic_array<PPtrKeyframe> curve;
    core::string attribute;
    core::string path;
    const Type* classType;
    PPtr<MonoScript> script;

    PPtrCurve() : curve(kMemAnimation), attribute(kMemAnimation), path(kMemAnimation), classType(nullptr) {}

    static const char* GetTypeString() { return "PPtrCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        TransferCurveRecordClassID(transfer, classType);
        transfer.Transfer(script, "script");
    }
};

template<class TransferFunction>
void TransferCurveRecordClassID(TransferFunction& transfer, const Type*& type)
{
    int32_t classID = CurveRecordClassIDOf(type);
    transfer.TransferWithTypeString(classID, "classID", "Type*");
    if (transfer.IsReading())
        type = CurveRecordTypeFromClassID(classID);
}

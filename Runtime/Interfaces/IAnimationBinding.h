// The animation binding system's interface to classes that bind animated
// properties themselves (generic property bindings, renderer, material and
// blend-shape bindings). A clip's curve names its property by a
// GenericBinding; binding it against a target fills a BoundCurve, and the
// animation system then reads and writes the value through the binding
// object. Only what the bindings here read is declared; the animation
// binding system owns the rest of both records.
//
// Threading: as the animation system that calls it (main thread, or its
// jobs for the value operations).
#pragma once

#include <cstdint>

class IAnimationBinding;
class Object;
class Type;

// A curve's property as a clip names it.
struct GenericBinding
{
    uint32_t path = 0;
    // CRC-32 of the attribute name.
    uint32_t attribute = 0;
    int32_t script = 0;
    int32_t typeID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;
};

// A curve bound to its target.
struct BoundCurve
{
    void* targetPtr = nullptr;
    // A custom binding's own value, as its BindValue stored it.
    int32_t customBindingIndex = -1;
    IAnimationBinding* customBinding = nullptr;
    Object* targetObject = nullptr;
};

class IAnimationBinding
{
public:
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& bound) const = 0;
    // Completes the binding for an attribute name; false when this binding
    // does not handle it.
    virtual bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& outBinding) const = 0;
    // Stores in outIndex what the value operations need and returns the
    // value's type; null when the binding does not bind.
    virtual const Type* BindValue(const GenericBinding& binding, int32_t& outIndex) const = 0;
    virtual ~IAnimationBinding() {}
};

// One animation binding for components whose animatable properties are plain
// numbers or flags behind accessor functions: up to 16 properties, each
// found by the CRC-32 of its serialized name (the hash every animation
// binding uses for attribute names) and reached through a getter and a
// setter. Object-reference curves never bind here.
//
// Threading: register at class initialisation; the value operations run
// wherever the animation system evaluates.
// Limits: 16 properties; a 17th is refused with an error.
//
//   static float GetIntensity(Object* light, const BoundCurve&) { ... }
//   static void SetIntensity(Object* light, const BoundCurve&, float value) { ... }
//   binding.Register("m_Intensity", GetNonObjectType(100002), &GetIntensity, &SetIntensity);
#pragma once

#include <cstdint>

#include "Runtime/Interfaces/IAnimationBinding.h"

class GenericPropertyBinding : public IAnimationBinding
{
public:
    enum { kMaxProperties = 16 };

    typedef float (*Getter)(Object* target, const BoundCurve& bound);
    typedef void (*Setter)(Object* target, const BoundCurve& bound, float value);

    GenericPropertyBinding() : m_Count(0) {}

    // False, with an error, past 16 properties. The value type is the type
    // registry's "float" or "bool" pseudo type.
    bool Register(const char* name, const Type* valueType, Getter getter, Setter setter);

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& outBinding) const override;
    const Type* BindValue(const GenericBinding& binding, int32_t& outIndex) const override;

    int32_t GetPropertyCount() const { return int32_t(m_Count); }

private:
    int32_t FindProperty(uint32_t hash) const;

    uint32_t m_Hashes[kMaxProperties];
    Getter m_Getters[kMaxProperties];
    Setter m_Setters[kMaxProperties];
    const Type* m_Types[kMaxProperties];
    uint32_t m_Count;
};

// A plain field of a script object that an animation curve drives: its type
// code and byte offset from the start of the object, found once from a
// dotted field path ("m_Speed", "m_Tint.a") so that a frame's write never
// goes through the script runtime.
//
// Only value-type fields are descended into: a path through a reference
// field or an array would name memory of another object, so it does not
// bind. Static fields never bind (they do not live in the object).
//
// Threading: binding talks to the script runtime (an attached thread);
// writing touches only the object's memory.
//
//   ScriptFieldBinding binding;
//   if (BindScriptField("m_Tint.a", scriptObject, binding))
//       WriteScriptField(binding, scriptObject, 0.5f);
#pragma once

#include <cstdint>

typedef struct _MonoObject MonoObject;

struct ScriptFieldBinding
{
    // The runtime's element-type code: 2 bool, 12 float32, 13 float64.
    int32_t typeCode;
    int32_t offset;
    int32_t reserved;

    ScriptFieldBinding() : typeCode(0), offset(0), reserved(0) {}
};

// True when `path` names a bool, float32 or float64 field of the object's
// class (its own fields first, then its bases' up to PlayableBehaviour or
// ScriptableObject). A path ending on a field of another type fills the
// binding and answers false; an unknown component leaves it untouched.
bool BindScriptField(const char* path, MonoObject* scriptObject, ScriptFieldBinding& binding);
// Stores `value` into the bound field of `memory` (the script object): as a
// float32 or float64, or a bool that is true outside ±0.001. Other codes
// write nothing.
void WriteScriptField(const ScriptFieldBinding& binding, void* memory, float value);

// The property-name ids of the constant buffers the devices recognise by
// name (stereo globals, the eye index, per-draw information), made once the
// name table exists.
#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

struct BuiltinConstantBufferNameIds
{
    FastPropertyName stereoGlobals;              // "MiruxStereoGlobals"
    FastPropertyName stereoGlobalsLeftRight;     // "MiruxStereoGlobals_LeftRight"
    FastPropertyName stereoEyeIndex;             // "MiruxStereoEyeIndex"
    FastPropertyName eyeIndexLeft;               // "MiruxEyeIndex_Left"
    FastPropertyName eyeIndexRight;              // "MiruxEyeIndex_Right"
    FastPropertyName drawCallInfo;               // "MiruxDrawCallInfo"
};

// Resolved on first use (the name table starts first if it has not).
const BuiltinConstantBufferNameIds& GetBuiltinConstantBufferNameIds();

/*
 * Resolves, on first call, one static set of property-name ids for the constant buffers matched by
 * name, initialising the fast-property name table before any name is resolved.
 */
#include "Runtime/Shaders/BuiltinConstantBufferNames.h"

const BuiltinConstantBufferNameIds& GetBuiltinConstantBufferNameIds()
{
    // A function-local static, so the lambda runs once and later calls return the same object.
    static const BuiltinConstantBufferNameIds ids = [] {
        InitializeFastPropertyNames();
        BuiltinConstantBufferNameIds made;
        made.stereoGlobals.Init("MiruxStereoGlobals");
        made.stereoGlobalsLeftRight.Init("MiruxStereoGlobals_LeftRight");
        made.stereoEyeIndex.Init("MiruxStereoEyeIndex");
        made.eyeIndexLeft.Init("MiruxEyeIndex_Left");
        made.eyeIndexRight.Init("MiruxEyeIndex_Right");
        made.drawCallInfo.Init("MiruxDrawCallInfo");
        return made;
    }();
    return ids;
}

// The values of the built-in shader parameters a device supplies every draw,
// indexed by the built-in tables (BuiltinShaderParamNames.h), with the
// transform and render state derived from them. Saved, restored and copied
// between devices as one block.
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

struct BuiltinTextureParam
{
    uint64_t textureHandle;
    uint64_t value;
    int32_t extra;
};

struct BuiltinShaderParamValues
{
    BuiltinShaderParamValues();

    bool changed;
    Vector4f vectors[kBuiltinVectorParamCount];
    Matrix4x4f matrices[kBuiltinMatrixParamCount];
    BuiltinTextureParam textures[kBuiltinTextureParamCount];

    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;   // as the caller set it
    Matrix4x4f worldViewMatrix;    // cache of view x world
    bool worldViewDirty;

    // Render state.
    bool insideFrame;
    int32_t activeCubemapFace;     // -1: none
    int32_t activeMipLevel;
    int32_t activeDepthSlice;
    int32_t stereoEyeIndex;
    int32_t stereoTarget;
    int32_t singlePassStereo;
    bool invertProjectionMatrix;
    bool userFrontFaceInverted;
    int32_t forcedCullMode;        // -1: none
    float depthBias;
    float slopeDepthBias;
    bool builtinParamsChanged;

    // The initial render state.
    void ResetRenderState();
};

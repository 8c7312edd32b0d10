// The stored render state of a pass: blending per render target, depth,
// culling, offsets, stencil and fog, the pass name, its tags and flags. Each
// number is a value that is either a constant or bound to a shader property
// by name (a material can drive it). Layout version 2; version-1 data (one
// blend state at the top level) is converted by the checked reader.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTagMap.h"

// A constant `val`, or bound to the property `name` (-1: constant).
struct SerializedShaderFloatValue
{
    MIRUX_DECLARE_SERIALIZE(SerializedShaderFloatValue)
    SerializedShaderFloatValue() {}
    explicit SerializedShaderFloatValue(float value) : val(value) {}

    float val = 0.0f;
    FastPropertyName name;
};

struct SerializedShaderVectorValue
{
    MIRUX_DECLARE_SERIALIZE(SerializedShaderVectorValue)
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;
};

struct SerializedShaderRTBlendState
{
    MIRUX_DECLARE_SERIALIZE(SerializedShaderRTBlendState)
    SerializedShaderFloatValue srcBlend { 1.0f };
    SerializedShaderFloatValue destBlend { 0.0f };
    SerializedShaderFloatValue srcBlendAlpha { 1.0f };
    SerializedShaderFloatValue destBlendAlpha { 0.0f };
    SerializedShaderFloatValue blendOp { 0.0f };
    SerializedShaderFloatValue blendOpAlpha { 0.0f };
    SerializedShaderFloatValue colMask { 15.0f };
};

struct SerializedStencilOp
{
    MIRUX_DECLARE_SERIALIZE(SerializedStencilOp)
    SerializedShaderFloatValue pass, fail, zFail, comp;
};

// Tag key id to tag value id; stored as ("string", "string") pairs.
struct SerializedTagMap
{
    MIRUX_DECLARE_SERIALIZE(SerializedTagMap)
    std::map<ShaderTag, ShaderTag> tags;
};

struct SerializedShaderState
{
    MIRUX_DECLARE_SERIALIZE(SerializedShaderState)
    enum { kRenderTargetCount = 8, kVersion = 2 };

    core::string m_Name;
    SerializedShaderRTBlendState rtBlend[kRenderTargetCount];
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef;
    SerializedShaderFloatValue fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
};

// Shader tags ("LIGHTMODE" = "FORWARDBASE", "RenderType" = ...) as small
// integer ids. Keys and values share one id space; strings compare ASCII
// case-insensitively (A-Z only) and keep the spelling registered first. The
// engine's own tag strings get fixed ids at start-up (g_ShaderTags), so
// draw-time tests are integer compares.
//
// Threading: any thread; lookups share the map's spin lock, a new string
// takes it exclusively. The global map lives between the runtime start's
// order -1 initializer and its clean-up; g_ShaderTags is written there only.
//
//   const ShaderTag mode = GetShaderTagMap().Create("ForwardBase");
//   if (mode == g_ShaderTags.lightModes[kShaderLightModeForwardBase]) ...
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"

typedef int32_t ShaderTag;   // 0: no tag

enum ShaderLightMode
{
    kShaderLightModeAlways = 0,
    kShaderLightModeVertex,
    kShaderLightModeVertexLM,
    kShaderLightModeVertexLMRGBM,
    kShaderLightModeForwardBase,
    kShaderLightModeForwardAdd,
    kShaderLightModePrepassBase,
    kShaderLightModePrepassFinal,
    kShaderLightModeShadowCaster,
    kShaderLightModeShadowCollector,
    kShaderLightModeDeferred,
    kShaderLightModeMeta,
    kShaderLightModeMotionVectors,
    kShaderLightModeNeverExecuted,
    kShaderLightModeCount
};

// Ids of the strings the engine tests itself; 0 until the map exists.
struct BuiltinShaderTags
{
    ShaderTag lightMode, shadowCaster, shadowCollector, vertex, vertexLM, vertexLMRGBM, trueValue, queue,
        requireOptions, forceNoShadowCasting, ignoreProjector, shadowSupport, passFlags, renderType,
        disableBatching, lodFading, renderPipeline;
    ShaderTag lightModes[kShaderLightModeCount];
};
extern BuiltinShaderTags g_ShaderTags;

class ShaderTagMap
{
public:
    ShaderTagMap();
    ~ShaderTagMap();
    ShaderTagMap(const ShaderTagMap&) = delete;
    ShaderTagMap& operator=(const ShaderTagMap&) = delete;

    // The id of the string, registering it when new; "" gives 0.
    ShaderTag Create(const char* text);
    // "" for 0, "<unknown tag>" for an id nobody has.
    core::string GetTagName(ShaderTag tag) const;
    size_t GetCount() const;
    // "<invalid>", the engine's strings and the light-mode values, in their order.
    void RegisterBuiltinTags(BuiltinShaderTags& ids);

private:
    struct Impl;
    Impl* m_Impl;
};

ShaderTagMap* GetShaderTagMapPtr();
ShaderTagMap& GetShaderTagMap();
void InitializeShaderTagMap();
void CleanupShaderTagMap();

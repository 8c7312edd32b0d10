// Process-wide shader state set up before any shader loads: property ids
// resolved once by name, the global maximum level of detail and the global
// render-pipeline name that subshader selection compares with its
// "RenderPipeline" tag.
//
// Threading: written on the main thread (start-up, graphics start and
// shut-down); read anywhere afterwards.
#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Shaders/FastPropertyName.h"

struct ShaderGlobalPropertyIds
{
    FastPropertyName stereoGlobals;
    FastPropertyName stereoGlobalsLeftRight;
    FastPropertyName stereoEyeIndex;
    FastPropertyName eyeIndexLeft;
    FastPropertyName eyeIndexRight;
    FastPropertyName stereoEyeIndices;
    FastPropertyName stereoEyeIndicesLeftRight;
    FastPropertyName drawCallInfo;
    FastPropertyName grabTexture;   // the unnamed grab pass's texture
};
const ShaderGlobalPropertyIds& GetShaderGlobalPropertyIds();

// The first call after start (or after a reset) sets 2147483647; later calls
// keep whatever is there.
void InitGlobalMaximumLOD();
// Re-arms InitGlobalMaximumLOD (graphics shut-down); the value stays.
void ResetGlobalMaximumLODInitialization();
int GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int lod);

// Empty until a pipeline names itself; exists from the runtime start.
core::string& GetGlobalRenderPipeline();

// The runtime start's order -1 work for the shader module, and its undoing.
void InitializeShaderModuleGlobals();
void CleanupShaderModuleGlobals();

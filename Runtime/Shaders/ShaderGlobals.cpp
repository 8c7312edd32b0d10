/*
 * Sets up the shader module's process-wide state and the hooks the device layer calls. A static
 * block resolves fixed property names to ids, the maximum LOD sits behind a flag so that only the
 * first initialisation sets it, and the render-pipeline name is heap-allocated.
 * InitializeShaderModuleGlobals creates the keyword map, the tag map and the pipeline string, then
 * installs the keyword lookup and the global-texture setter; CleanupShaderModuleGlobals takes the
 * hooks out first and frees the rest. Both are keyed on one guard pointer, so repeated calls do
 * nothing. Registration runs both at runtime start and shutdown.
 */
#include "Runtime/Shaders/ShaderGlobals.h"

#include <climits>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTagMap.h"

namespace
{
// Static handles: filled through the name table's deferred list when it
// starts, so they hold their ids before any shader loads.
struct ShaderGlobalPropertyIdsInit : ShaderGlobalPropertyIds
{
    ShaderGlobalPropertyIdsInit()
    {
        stereoGlobals.Init("MiruxStereoGlobals");
        stereoGlobalsLeftRight.Init("MiruxStereoGlobals_LeftRight");
        stereoEyeIndex.Init("MiruxStereoEyeIndex");
        eyeIndexLeft.Init("MiruxEyeIndex_Left");
        eyeIndexRight.Init("MiruxEyeIndex_Right");
        stereoEyeIndices.Init("MiruxStereoEyeIndices");
        stereoEyeIndicesLeftRight.Init("MiruxStereoEyeIndices_LeftRight");
        drawCallInfo.Init("MiruxDrawCallInfo");
        grabTexture.Init("_GrabTexture");
    }
};

ShaderGlobalPropertyIdsInit s_ShaderGlobalPropertyIds;

int g_GlobalMaximumLOD = 0;
bool g_GlobalMaximumLODInitialized = false;
int32_t* g_ShaderLabelHolder = nullptr;
core::string* g_GlobalRenderPipeline = nullptr;

// Unknown names get a new index through Create; before the map exists or after cleanup the answer
// is -1.
int LookUpShaderKeywordIndex(const char* keywordName)
{
    ShaderKeywordMap* keywords = GetShaderKeywordMapPtr();
    return keywords != nullptr ? keywords->Create(keywordName) : -1;
}

// Emulated passes bind their input attachments as global textures.
void SetGlobalShaderTexture(const FastPropertyName& name, uint32_t textureID, int dimension)
{
    ShaderPassContext* shared = GetSharedPassContextPtr();
    // Without a shared pass context the texture is dropped.
    if (shared != nullptr)
        shared->properties.SetTextureById(name, textureID, dimension, 0);
}

void InitializeShaderModuleRuntime(void*)
{
    InitializeShaderModuleGlobals();
}

void CleanupShaderModuleRuntime(void*)
{
    CleanupShaderModuleGlobals();
}

// Before the property-name table (order 0).
RegisterRuntimeInitializeAndCleanup s_ShaderModuleRegistration(InitializeShaderModuleRuntime, CleanupShaderModuleRuntime, -1);
}

const ShaderGlobalPropertyIds& GetShaderGlobalPropertyIds()
{
    return s_ShaderGlobalPropertyIds;
}

void InitGlobalMaximumLOD()
{
    // Later calls keep any value set since, until the flag is reset.
    if (g_GlobalMaximumLODInitialized)
        return;
    g_GlobalMaximumLODInitialized = true;
    // INT_MAX places no cap on LOD.
    g_GlobalMaximumLOD = INT_MAX;
}

void ResetGlobalMaximumLODInitialization()
{
    g_GlobalMaximumLODInitialized = false;
}

int GetGlobalMaximumLOD()
{
    return g_GlobalMaximumLOD;
}

void SetGlobalMaximumLOD(int lod)
{
    g_GlobalMaximumLOD = lod;
}

core::string& GetGlobalRenderPipeline()
{
    // Valid only between InitializeShaderModuleGlobals and CleanupShaderModuleGlobals; outside
    // that span the pointer is null.
    return *g_GlobalRenderPipeline;
}

void InitializeShaderModuleGlobals()
{
    // The holder being set means the module is initialised, so a second call does nothing.
    if (g_ShaderLabelHolder != nullptr)
        return;
    g_ShaderLabelHolder = static_cast<int32_t*>(MIRUX_MALLOC(kMemShader, sizeof(int32_t)));
    *g_ShaderLabelHolder = kMemShader;
    // The maps exist before the hooks that reach them are installed.
    InitializeShaderKeywordMap();
    InitializeShaderTagMap();
    g_GlobalRenderPipeline = MIRUX_NEW(core::string, kMemShader)(kMemShader);
    MiruxShaderCompilerExtPluginConfigure::SetKeywordIndexLookup(&LookUpShaderKeywordIndex);
    SetGlobalShaderTextureSetter(&SetGlobalShaderTexture);
}

void CleanupShaderModuleGlobals()
{
    if (g_ShaderLabelHolder == nullptr)
        return;
    // The hooks go first so the device layer cannot reach the keyword map while it is freed.
    SetGlobalShaderTextureSetter(nullptr);
    MiruxShaderCompilerExtPluginConfigure::SetKeywordIndexLookup(nullptr);
    MIRUX_DELETE(g_GlobalRenderPipeline, kMemShader);
    g_GlobalRenderPipeline = nullptr;
    CleanupShaderKeywordMap();
    CleanupShaderTagMap();
    MIRUX_FREE(kMemShader, g_ShaderLabelHolder);
    g_ShaderLabelHolder = nullptr;
}

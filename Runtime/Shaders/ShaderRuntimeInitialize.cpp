// The shader module's process-wide registries, created by the runtime start
// before the property-name table (order -1 against its 0) and torn down in
// reverse at shut-down.
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderTagMap.h"

namespace
{
void InitializeShaderRegistries(void*)
{
    InitializeShaderKeywordMap();
    InitializeShaderTagMap();
}

void CleanupShaderRegistries(void*)
{
    CleanupShaderKeywordMap();
    CleanupShaderTagMap();
}

RegisterRuntimeInitializeAndCleanup s_ShaderRegistriesRegistration(InitializeShaderRegistries, CleanupShaderRegistries, -1);
}

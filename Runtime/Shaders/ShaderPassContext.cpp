/*
 * Owns the single shared pass context. InitializeSharedPassContext creates it once and
 * CleanupSharedPassContext frees it and nulls it. GetSharedPassContext dereferences it, so call it
 * only between those two calls.
 */
#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
ShaderPassContext* g_SharedPassContext = nullptr;
}

ShaderPassContext& GetSharedPassContext()
{
    return *g_SharedPassContext;
}

ShaderPassContext* GetSharedPassContextPtr()
{
    return g_SharedPassContext;
}

void InitializeSharedPassContext()
{
    if (g_SharedPassContext == nullptr)
        g_SharedPassContext = MIRUX_NEW(ShaderPassContext, kMemShader)(kMemShader);
}

void CleanupSharedPassContext()
{
    MIRUX_DELETE(g_SharedPassContext, kMemShader);
    g_SharedPassContext = nullptr;
}

/*
 * Creates and frees OpenGL ES vertex declarations for the cache; each copies its channel layout
 * and lives in graphics-device memory.
 */
#include "Runtime/GfxDevice/opengles/VertexDeclarationCacheGLES.h"

#include "Runtime/Allocator/MemoryManager.h"

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return MIRUX_NEW(VertexDeclarationGLES, kMemGfxDevice)(layout);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration != nullptr)
        MIRUX_DELETE(declaration, kMemGfxDevice);
}

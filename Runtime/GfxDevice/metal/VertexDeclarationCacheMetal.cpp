/*
 * Creates each Metal vertex declaration from its channel layout in the graphics-device memory
 * area, and deletes it there again, ignoring null.
 */
#include "Runtime/GfxDevice/metal/VertexDeclarationCacheMetal.h"

#include "Runtime/Allocator/MemoryManager.h"

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return MIRUX_NEW(VertexDeclarationMetal, kMemGfxDevice)(layout);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration != nullptr)
        MIRUX_DELETE(declaration, kMemGfxDevice);
}

// The OpenGL ES vertex declarations: a declaration is its channel layout,
// read when the draw binds vertex attributes (BindVertexAttributesGLES).
//
// Threading: as VertexDeclarationCache.
#pragma once

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class VertexDeclarationGLES : public VertexDeclaration
{
public:
    VertexDeclarationGLES() : layout() {}
    explicit VertexDeclarationGLES(const VertexChannelLayout& source) : layout(source) {}

    VertexChannelLayout layout;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// The Metal device's vertex declarations: each keeps only its channel
// layout; the pipeline cache builds the vertex descriptor from it when it
// makes a pipeline state.
#pragma once

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class VertexDeclarationMetal : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const VertexChannelLayout& layout) : m_Layout(layout) {}
    const VertexChannelLayout& GetLayout() const { return m_Layout; }

private:
    VertexChannelLayout m_Layout;
};

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

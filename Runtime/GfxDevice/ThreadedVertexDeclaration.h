// Vertex declarations of the device client: the client answers
// GetVertexDeclaration on the main thread at once, from one process-wide
// cache of stand-ins. Each stand-in carries its channel layout and a field
// for the real device's declaration, made the first time a command that
// uses it runs (on the thread that drives the real device, which alone
// reads that field afterwards).
//
// Every client holds one reference to the shared cache; the last one to let
// go destroys it. The real declarations belong to the real device's cache.
#pragma once

#include <atomic>

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GfxDevice;

class ThreadedVertexDeclaration : public VertexDeclaration
{
public:
    explicit ThreadedVertexDeclaration(const VertexChannelLayout& layout) : layout(layout) {}

    VertexDeclaration* realDeclaration = nullptr;
    VertexChannelLayout layout;
};

// The real declaration behind a stand-in, created on the real device when
// first asked; null stays null.
VertexDeclaration* ResolveThreadedVertexDeclaration(VertexDeclaration* declaration, GfxDevice& realDevice);

class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override;

    // The shared cache, created on the first acquisition.
    static ThreadedVertexDeclarationCache* Acquire();
    // Merges pending entries, drops a reference; the last destroys the cache.
    static void Release();
    static ThreadedVertexDeclarationCache* Get();

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    std::atomic<int32_t> m_RefCount{ 1 };
};

#include "Runtime/GfxDevice/ThreadedVertexDeclaration.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Created and released by the device clients on the main thread.
ThreadedVertexDeclarationCache* s_SharedCache = nullptr;
}

VertexDeclaration* ResolveThreadedVertexDeclaration(VertexDeclaration* declaration, GfxDevice& realDevice)
{
    if (declaration == nullptr)
        return nullptr;
    ThreadedVertexDeclaration* proxy = static_cast<ThreadedVertexDeclaration*>(declaration);
    if (proxy->realDeclaration == nullptr)
        proxy->realDeclaration = realDevice.GetVertexDeclaration(proxy->layout);
    return proxy->realDeclaration;
}

ThreadedVertexDeclarationCache::~ThreadedVertexDeclarationCache()
{
    Clear();
}

ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::Acquire()
{
    // The first acquisition creates the cache with its count already at 1; later ones only
    // increment it.
    if (s_SharedCache == nullptr)
        s_SharedCache = MIRUX_NEW(ThreadedVertexDeclarationCache, kMemGfxDevice)();
    else
        s_SharedCache->m_RefCount.fetch_add(1);
    return s_SharedCache;
}

void ThreadedVertexDeclarationCache::Release()
{
    if (s_SharedCache == nullptr)
        return;
    s_SharedCache->Merge();
    // fetch_sub returns the old count, so 1 means this was the last reference.
    if (s_SharedCache->m_RefCount.fetch_sub(1) == 1)
    {
        MIRUX_DELETE(s_SharedCache, kMemGfxDevice);
        s_SharedCache = nullptr;
    }
}

ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::Get()
{
    return s_SharedCache;
}

VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return MIRUX_NEW(ThreadedVertexDeclaration, kMemGfxThread)(layout);
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    MIRUX_DELETE(declaration, kMemGfxThread);
}

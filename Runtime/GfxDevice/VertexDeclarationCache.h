// Vertex declarations (a device's object for one vertex channel layout) and
// the cache every back end derives from, supplying only creation and
// destruction. Lookups run on every draw preparation, so a layout seen in an
// earlier frame costs one lock-free map search; a new one is made under the
// lock into a pending map that Merge publishes.
//
// Threading: any thread holding the device may look up. Merge and Clear run
// where no lookup runs (the client's maintenance point; a direct device's
// EndFrame).
//
//   VertexDeclaration* declaration = cache.GetVertexDeclaration(layout);
//   cache.Merge();   // once per frame, nobody looking up
#pragma once

#include <map>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/Mutex.h"

class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() {}
};

class VertexDeclarationCache
{
public:
    VertexDeclarationCache();
    // Frees the maps, not the declarations (Clear destroys them).
    virtual ~VertexDeclarationCache();
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // Never null when the back end's creation never fails.
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout);
    // Publishes the pending declarations; takes no lock.
    void Merge();
    // Merges, then destroys every declaration.
    void Clear();

    size_t GetPublishedCount() const { return m_Published.size(); }
    size_t GetPendingCount() const { return m_Pending.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    struct LayoutLess
    {
        bool operator()(const VertexChannelLayout& a, const VertexChannelLayout& b) const { return LessChannelLayout(a, b); }
    };
    typedef std::map<VertexChannelLayout, VertexDeclaration*, LayoutLess,
        stl_allocator<std::pair<const VertexChannelLayout, VertexDeclaration*>, kMemVertexData> > DeclarationMap;

    DeclarationMap m_Published;
    DeclarationMap m_Pending;
    Mutex m_Lock;
};

/*
 * Implements the two-map lookup: a lock-free search of published declarations, then a search or
 * creation under the lock in the pending map. Merge moves pending entries into the published map,
 * and Clear destroys both sets.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>

bool LessChannelLayout(const VertexChannelLayout& a, const VertexChannelLayout& b)
{
    // Layouts are ordered by raw bytes, so two layouts are one key only when every byte matches,
    // which is why the tests zero-initialise them.
    return std::memcmp(&a, &b, sizeof(VertexChannelLayout)) < 0;
}

VertexDeclarationCache::VertexDeclarationCache()
{
}

VertexDeclarationCache::~VertexDeclarationCache()
{
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    DeclarationMap::const_iterator published = m_Published.find(layout);
    if (published != m_Published.end())
        return published->second;

    // The lock makes threads asking for the same new layout share one declaration instead of each
    // creating their own.
    Mutex::AutoLock lock(m_Lock);
    DeclarationMap::const_iterator pending = m_Pending.find(layout);
    if (pending != m_Pending.end())
        return pending->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Pending.insert(std::make_pair(layout, declaration));
    return declaration;
}

void VertexDeclarationCache::Merge()
{
    if (m_Pending.empty())
        return;
    // A layout already published keeps its entry (only a racing Clear could
    // have made one twice).
    m_Published.insert(m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
}

void VertexDeclarationCache::Clear()
{
    // Merging first means pending declarations are destroyed along with published ones.
    Merge();
    for (DeclarationMap::value_type& entry : m_Published)
        DestroyVertexDeclaration(entry.second);
    m_Published.clear();
}

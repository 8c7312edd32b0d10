/*
 * Keeps ten open read handles keyed by path, reusing the least recently used slot. Each lookup
 * bumps a use counter and stamps the entry it returns; unused entries have an empty path and stamp
 * 0.
 */
#include "Runtime/VirtualFileSystem/OpenFileCache.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

OpenFileCache::OpenFileCache(MemLabelIdentifier label) : m_Label(label), m_UseCounter(0)
{
    for (int i = 0; i < kCachedFileCount; i++)
    {
        // Each empty path is built with the cache's label and swapped in, so its storage uses that
        // label.
        core::string empty(label);
        m_Paths[i].swap(empty);
        m_Stamps[i] = 0;
    }
}

OpenFileCache::~OpenFileCache()
{
    CloseAll();
}

File* OpenFileCache::OpenCachedFile(const core::string& path)
{
    m_UseCounter++;
    // Unused entries hold an empty path, which must not pass for a match.
    for (int i = 0; i < kCachedFileCount && !path.empty(); i++)
    {
        if (m_Paths[i] == path)
        {
            m_Stamps[i] = m_UseCounter;
            return &m_Files[i];
        }
    }

    // The smallest stamp wins, ties going to the lowest index, so unused entries with stamp 0 fill
    // first.
    int chosen = 0;
    for (int i = 1; i < kCachedFileCount; i++)
    {
        if (m_Stamps[i] < m_Stamps[chosen])
            chosen = i;
    }
    if (m_Files[chosen].IsValid())
        m_Files[chosen].Close();

    if (m_Files[chosen].Open(path, kFilePermissionRead))
    {
        m_Stamps[chosen] = m_UseCounter;
        m_Paths[chosen] = path;
        return &m_Files[chosen];
    }

    const core::string message = FormatString("Could not open file %s for read", path.c_str());
    ErrorString(message.c_str());
    // A failed open leaves the slot unused, making it the first reused next time.
    m_Stamps[chosen] = 0;
    m_Paths[chosen].clear();
    return nullptr;
}

void OpenFileCache::CloseCachedFile(const core::string& path)
{
    for (int i = 0; i < kCachedFileCount; i++)
    {
        if (!m_Paths[i].empty() && m_Paths[i] == path)
        {
            CloseEntry(i);
            return;
        }
    }
}

void OpenFileCache::CloseAll()
{
    for (int i = 0; i < kCachedFileCount; i++)
    {
        // Entries holding a path or a valid file are reset, whichever applies.
        if (m_Files[i].IsValid() || !m_Paths[i].empty())
            CloseEntry(i);
    }
}

bool OpenFileCache::IsOpen(const core::string& path) const
{
    for (int i = 0; i < kCachedFileCount; i++)
    {
        if (!m_Paths[i].empty() && m_Paths[i] == path)
            return true;
    }
    return false;
}

void OpenFileCache::CloseEntry(int index)
{
    m_Files[index].Close();
    m_Paths[index].clear();
    // Stamp 0 and an empty path mark the entry unused.
    m_Stamps[index] = 0;
}

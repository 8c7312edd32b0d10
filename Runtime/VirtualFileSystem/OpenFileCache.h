// The few files the asynchronous reader keeps open, so that repeated block
// reads of one serialized file need no open call. Ten entries, reused by
// least-recent use: every lookup takes a fresh stamp from a use counter and
// the entry with the smallest stamp makes room for a new path.
//
// Threading: none of its own; AsyncReadManager guards it with its file-cache
// lock, which also serialises every read made through a returned File.
//
//   OpenFileCache cache(kMemFile);
//   if (File* file = cache.OpenCachedFile("Data/level0"))
//       file->Read(0, buffer, size);
//   cache.CloseCachedFile("Data/level0");
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/VirtualFileSystem/File.h"

class OpenFileCache
{
public:
    enum { kCachedFileCount = 10 };

    explicit OpenFileCache(MemLabelIdentifier label);
    // Closes every open entry.
    ~OpenFileCache();
    OpenFileCache(const OpenFileCache&) = delete;
    OpenFileCache& operator=(const OpenFileCache&) = delete;

    // The open file of the path, opening it in place of the least recently
    // used entry when needed. Null, after logging
    // "Could not open file <path> for read", when it cannot be opened.
    File* OpenCachedFile(const core::string& path);
    // Closes the first entry of that path, if any.
    void CloseCachedFile(const core::string& path);
    void CloseAll();

    // What an entry holds: its path (empty when unused) and its last-use stamp.
    const core::string& GetCachedPath(int index) const { return m_Paths[index]; }
    uint32_t GetStamp(int index) const { return m_Stamps[index]; }
    bool IsOpen(const core::string& path) const;

private:
    void CloseEntry(int index);

    MemLabelIdentifier m_Label;
    File m_Files[kCachedFileCount];
    core::string m_Paths[kCachedFileCount];
    uint32_t m_Stamps[kCachedFileCount];
    uint32_t m_UseCounter;
};

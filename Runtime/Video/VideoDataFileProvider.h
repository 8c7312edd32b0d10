// The bytes of one video clip stored inside a file of the game's data: a
// range (offset, size) of a file opened through the engine's file layer,
// read as if it were a file of its own.
//
// Threading: any thread; reads are serialised (a File serves one thread at
// a time).
//
//   VideoDataFileProvider provider;
//   if (provider.Open("Data/resources.resource", 4096, clipSize))
//       const uint64_t got = provider.Read(0, buffer, sizeof(buffer));
#pragma once

#include <cstdint>
#include <mutex>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/VirtualFileSystem/File.h"

class VideoDataFileProvider
{
public:
    VideoDataFileProvider() {}
    ~VideoDataFileProvider();
    VideoDataFileProvider(const VideoDataFileProvider&) = delete;
    VideoDataFileProvider& operator=(const VideoDataFileProvider&) = delete;

    // Size 0 means the rest of the file from offset. False (and nothing
    // open) for a missing file, or a range that does not lie inside it.
    bool Open(const core::string& path, uint64_t offset, uint64_t size);
    void Close();
    bool IsOpen() const { return m_Open; }

    // Up to length bytes from position (relative to the clip); fewer at the
    // clip's end, 0 at or past it.
    uint64_t Read(uint64_t position, void* buffer, uint64_t length);
    uint64_t GetSize() const { return m_Size; }

private:
    std::mutex m_Mutex;
    File m_File;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;
    bool m_Open = false;
};

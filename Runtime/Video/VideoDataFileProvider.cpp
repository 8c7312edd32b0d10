/*
 * Serves clip-relative reads from a byte range of one File, with every call made under one mutex.
 */
#include "Runtime/Video/VideoDataFileProvider.h"

VideoDataFileProvider::~VideoDataFileProvider()
{
    Close();
}

bool VideoDataFileProvider::Open(const core::string& path, uint64_t offset, uint64_t size)
{
    // Close takes the same std::mutex, so it runs before the lock: locking that mutex twice on one
    // thread is undefined.
    Close();
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (path.empty() || !m_File.Open(path, kFilePermissionRead))
        return false;
    const uint64_t length = m_File.GetFileLength();
    // The check avoids offset + size, which could wrap. offset is tested first, so length - offset
    // cannot underflow.
    if (offset > length || size > length - offset)
    {
        m_File.Close();
        return false;
    }
    m_Offset = offset;
    m_Size = size != 0 ? size : length - offset;
    m_Open = true;
    return true;
}

void VideoDataFileProvider::Close()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Open)
        m_File.Close();
    m_Open = false;
    m_Offset = 0;
    m_Size = 0;
}

uint64_t VideoDataFileProvider::Read(uint64_t position, void* buffer, uint64_t length)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Open || buffer == nullptr || position >= m_Size)
        return 0;
    // Reads are clipped to the clip's end: with a 30-byte clip, position 25 and length 64 read 5
    // bytes.
    if (length > m_Size - position)
        length = m_Size - position;
    return m_File.Read(m_Offset + position, buffer, length);
}

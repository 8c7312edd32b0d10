/*
 * Reads a sound's bytes from a window of a file, or from memory. OpenFile and OpenMemory set the
 * window, and Read clips each request to what is left of it before passing it to ReadRaw. For
 * memory, ReadRaw copies directly; for a file, it seeks the handle only when the remembered file
 * position differs from the window position, then reads through the callbacks. Seek and SeekFrom
 * only move the window position, and the file handle catches up at the next read.
 */
#include "Platform/SoundSystem/SoundSource.h"

#include <cstdio>
#include <cstring>

namespace SoundSystem
{
namespace Detail
{
namespace
{
// Opens for binary reading and measures the file by seeking to its end, then returns the position
// to the start before handing out the handle. Sizes above 32 bits are refused because the size is
// reported as an unsigned int.
Result StdioOpen(const char* name, unsigned int* fileSize, void** handle, void**)
{
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return kResultFileNotFound;
    if (std::fseek(file, 0, SEEK_END) != 0)
    {
        std::fclose(file);
        return kResultFileBad;
    }
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0 || static_cast<unsigned long>(size) > 0xFFFFFFFFul)
    {
        std::fclose(file);
        return kResultFileBad;
    }
    *fileSize = static_cast<unsigned int>(size);
    *handle = file;
    return kResultOK;
}

Result StdioClose(void* handle, void*)
{
    return std::fclose(static_cast<FILE*>(handle)) == 0 ? kResultOK : kResultFileBad;
}

Result StdioRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    FILE* file = static_cast<FILE*>(handle);
    const size_t got = std::fread(buffer, 1, size, file);
    *bytesRead = static_cast<unsigned int>(got);
    // A short read is either an error or the end of the file, and ferror tells the two apart.
    if (got < size)
        return std::ferror(file) ? kResultFileBad : kResultFileEOF;
    return kResultOK;
}

Result StdioSeek(void* handle, unsigned int position, void*)
{
    return std::fseek(static_cast<FILE*>(handle), static_cast<long>(position), SEEK_SET) == 0 ? kResultOK : kResultFileCouldNotSeek;
}
}

Result SoundSource::OpenFile(const char* name, const FileCallbacks& callbacks, uint64_t offset, uint64_t length)
{
    // Any earlier file or memory is closed first, so reopening an open source does not leave the
    // old handle open.
    Close();
    if (name == nullptr)
        return kResultInvalidParam;
    m_Callbacks = callbacks;
    // Without both an open and a read callback, all four C-library callbacks are used together,
    // replacing any close or seek the caller gave.
    if (m_Callbacks.open == nullptr || m_Callbacks.read == nullptr)
    {
        m_Callbacks.open = &StdioOpen;
        m_Callbacks.close = &StdioClose;
        m_Callbacks.read = &StdioRead;
        m_Callbacks.seek = &StdioSeek;
    }
    unsigned int fileSize = 0;
    m_Handle = nullptr;
    m_UserData = nullptr;
    Result result = m_Callbacks.open(name, &fileSize, &m_Handle, &m_UserData);
    if (result != kResultOK)
    {
        m_Handle = nullptr;
        return result == kResultFileNotFound ? kResultFileNotFound : (result != kResultOK ? result : kResultFileBad);
    }
    // Marked open before the window check so that Close below also closes the handle it just got.
    m_Open = true;
    if (offset > fileSize)
    {
        Close();
        return kResultFileBad;
    }
    const uint64_t available = fileSize - offset;
    m_Offset = offset;
    // A length of 0, or one running past the file, means the rest of the file. For a 1000-byte
    // file at offset 200, length 0 or 900 gives 800, and length 300 gives 300.
    m_Length = length == 0 || length > available ? available : length;
    m_Position = 0;
    m_FilePosition = 0;
    if (offset != 0)
    {
        if (m_Callbacks.seek == nullptr || m_Callbacks.seek(m_Handle, static_cast<unsigned int>(offset), m_UserData) != kResultOK)
        {
            Close();
            return kResultFileCouldNotSeek;
        }
        m_FilePosition = offset;
    }
    return kResultOK;
}

Result SoundSource::OpenMemory(const void* data, size_t length)
{
    Close();
    if (data == nullptr && length != 0)
        return kResultInvalidParam;
    m_Memory = static_cast<const uint8_t*>(data);
    m_Offset = 0;
    m_Length = length;
    m_Position = 0;
    m_Open = true;
    return kResultOK;
}

void SoundSource::Close()
{
    if (m_Open && m_Memory == nullptr && m_Handle != nullptr && m_Callbacks.close != nullptr)
        m_Callbacks.close(m_Handle, m_UserData);
    m_Handle = nullptr;
    m_UserData = nullptr;
    m_Memory = nullptr;
    m_Open = false;
    m_Length = 0;
    m_Position = 0;
}

Result SoundSource::ReadRaw(void* buffer, size_t size, size_t* bytesRead)
{
    *bytesRead = 0;
    if (m_Memory != nullptr)
    {
        std::memcpy(buffer, m_Memory + m_Position, size);
        *bytesRead = size;
        return kResultOK;
    }
    const uint64_t filePosition = m_Offset + m_Position;
    if (filePosition != m_FilePosition)
    {
        // The file is seeked only when a Seek has moved the window since the last read. The 32-bit
        // check matches the callbacks' unsigned int position.
        if (m_Callbacks.seek == nullptr || filePosition > 0xFFFFFFFFull || m_Callbacks.seek(m_Handle, static_cast<unsigned int>(filePosition), m_UserData) != kResultOK)
            return kResultFileCouldNotSeek;
        m_FilePosition = filePosition;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (*bytesRead < size)
    {
        const size_t want = size - *bytesRead;
        // Each callback read is capped at 2^30 bytes so the count fits the callbacks' unsigned
        // int.
        const unsigned int chunk = want > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(want);
        unsigned int got = 0;
        const Result result = m_Callbacks.read(m_Handle, out + *bytesRead, chunk, &got, m_UserData);
        // A callback that reports more than it was asked for is clamped to the chunk, so bytesRead
        // never passes size.
        if (got > chunk)
            got = chunk;
        *bytesRead += got;
        m_FilePosition += got;
        if (result != kResultOK && result != kResultFileEOF)
            return kResultFileBad;
        // A read that returns nothing ends the loop, so an end of file reported as kResultOK
        // cannot spin forever.
        if (got == 0)
            break;
    }
    return *bytesRead == size ? kResultOK : kResultFileEOF;
}

Result SoundSource::Read(void* buffer, size_t size, size_t* bytesRead)
{
    size_t dummy = 0;
    if (bytesRead == nullptr)
        bytesRead = &dummy;
    *bytesRead = 0;
    if (!m_Open)
        return kResultInternal;
    // Clips the request to the window. With length 10 and position 8, a 4-byte request reads 2
    // bytes and returns kResultFileEOF.
    const uint64_t left = m_Length - m_Position;
    const size_t want = size > left ? static_cast<size_t>(left) : size;
    Result result = kResultOK;
    if (want > 0)
        result = ReadRaw(buffer, want, bytesRead);
    m_Position += *bytesRead;
    if (result == kResultFileBad || result == kResultFileCouldNotSeek)
        return result;
    return *bytesRead == size ? kResultOK : kResultFileEOF;
}

Result SoundSource::Seek(uint64_t position)
{
    if (!m_Open)
        return kResultInternal;
    if (position > m_Length)
        return kResultFileCouldNotSeek;
    m_Position = position;
    return kResultOK;
}

Result SoundSource::SeekFrom(int64_t offset, int whence)
{
    // Any whence other than SEEK_SET or SEEK_CUR counts from the end, so offset -2 on a 10-byte
    // window lands at 8.
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(Tell()) : static_cast<int64_t>(Size());
    const int64_t target = base + offset;
    if (target < 0)
        return kResultFileCouldNotSeek;
    return Seek(static_cast<uint64_t>(target));
}
}
}

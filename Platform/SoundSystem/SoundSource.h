// The bytes a sound decodes from: a window [offset, offset + length) of a
// file opened through file callbacks (the system's, a sound's own, or the C
// library's), or a block of memory. Decoders read only through it, so a
// resource file inside an archive works like any file, and nothing reads past
// the window.
//
// Threading: one thread at a time (the thread that opens or decodes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
namespace Detail
{
struct FileCallbacks
{
    FileOpenCallback open = nullptr;
    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
};

class SoundSource
{
public:
    SoundSource() {}
    ~SoundSource() { Close(); }
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    // Null callbacks read the file with the C library. `length` 0: to the end.
    Result OpenFile(const char* name, const FileCallbacks& callbacks, uint64_t offset, uint64_t length);
    // The memory must outlive the source.
    Result OpenMemory(const void* data, size_t length);
    void Close();

    // Reads at most `size` bytes; fewer only at the window's end (then
    // kResultFileEOF with what was read).
    Result Read(void* buffer, size_t size, size_t* bytesRead);
    Result Seek(uint64_t position);
    // A decoding library's seek: from the start, the position or the end as
    // `whence` is SEEK_SET, SEEK_CUR or anything else. A target before the
    // start fails like one past the end.
    Result SeekFrom(int64_t offset, int whence);
    uint64_t Tell() const { return m_Position; }
    uint64_t Size() const { return m_Length; }

private:
    Result ReadRaw(void* buffer, size_t size, size_t* bytesRead);

    FileCallbacks m_Callbacks;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
    const uint8_t* m_Memory = nullptr;
    uint64_t m_Offset = 0;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
    // The file's own position, to skip seeks that change nothing.
    uint64_t m_FilePosition = 0;
    bool m_Open = false;
};
}
}

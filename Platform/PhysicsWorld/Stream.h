// The byte streams cooked meshes travel through: the cooker writes an
// output stream, mesh creation reads an input stream from its start. The
// caller owns both and their storage.
#pragma once

#include <cstdint>

namespace PhysicsWorld
{
class OutputStream
{
public:
    virtual ~OutputStream() {}
    // The count written; less than asked means the stream is full.
    virtual uint32_t Write(const void* source, uint32_t count) = 0;
};

class InputStream
{
public:
    virtual ~InputStream() {}
    // The count read; less than asked at the end of the data.
    virtual uint32_t Read(void* destination, uint32_t count) = 0;
};
}

#include "Runtime/Compression/Lz4Decompressor.h"

#include <lz4.h>

bool Lz4Decompressor::Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const
{
    if (srcSize == nullptr || dstSize == nullptr || *srcSize > kMaxCodecSize || *dstSize > kMaxCodecSize)
        return false;
    const int length = LZ4_decompress_safe(static_cast<const char*>(src), static_cast<char*>(dst), int(*srcSize), int(*dstSize));
    // A negative length is malformed input; it is not handed back as a size.
    // Zero is the valid decoding of an empty block.
    if (length < 0)
        return false;
    *dstSize = size_t(length);
    return true;
}

bool Lz4Decompressor::CreateStreamState(void**) const
{
    return false;
}

void Lz4Decompressor::ReleaseStreamState(void*) const
{
}

bool Lz4Decompressor::DecompressStream(void*, const void*, size_t*, void*, size_t*, DecompressFinishMode) const
{
    return false;
}

/*
 * Compresses whole blocks with LZ4's default block encoder and reports the LZ4 bound so a caller
 * can size the destination. Streaming is not offered: creating a stream state fails and the stream
 * call returns false.
 */
#include "Runtime/Compression/Lz4Compressor.h"

#include <lz4.h>

uint64_t Lz4Compressor::GetMaxCompressedSize(uint64_t srcSize) const
{
    if (srcSize > uint64_t(LZ4_MAX_INPUT_SIZE))
        return 0;
    return uint64_t(int64_t(LZ4_compressBound(int(srcSize))));
}

bool Lz4Compressor::Compress(const void* src, size_t srcSize, void* dst, size_t* dstSize) const
{
    if (dstSize == nullptr || srcSize > kMaxCodecSize || *dstSize > kMaxCodecSize)
        return false;
    // LZ4 returns 0 when the output would not fit in the given capacity, so a length of 0 or less
    // is reported as false and *dstSize keeps its old value.
    const int length = LZ4_compress_default(static_cast<const char*>(src), static_cast<char*>(dst), int(srcSize), int(*dstSize));
    if (length <= 0)
        return false;
    *dstSize = size_t(length);
    return true;
}

bool Lz4Compressor::CreateStreamState(void**) const
{
    return false;
}

void Lz4Compressor::ReleaseStreamState(void*) const
{
}

bool Lz4Compressor::CompressStream(void*, const void*, size_t*, void*, size_t*, DecompressFinishMode) const
{
    return false;
}

// A block compressor. Sizes are byte counts; the destination size is the
// capacity on entry and the compressed length on success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Compression/CompressionType.h"

class ICompressor
{
public:
    virtual ~ICompressor() {}

    virtual CompressionType GetCompressionType() const = 0;
    // Worst-case output size for `srcSize` input bytes; 0 when the input is too large.
    virtual uint64_t GetMaxCompressedSize(uint64_t srcSize) const = 0;
    virtual bool Compress(const void* src, size_t srcSize, void* dst, size_t* dstSize) const = 0;

    // Streaming compression; no compressor of the engine supports it.
    virtual bool CreateStreamState(void** state) const = 0;
    virtual void ReleaseStreamState(void* state) const = 0;
    virtual bool CompressStream(void* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize, DecompressFinishMode finish) const = 0;
};

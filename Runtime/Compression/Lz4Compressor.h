// LZ4 block compression with the library's default acceleration. Made by
// value by its users.
#pragma once

#include "Runtime/Compression/ICompressor.h"

class Lz4Compressor : public ICompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    // The LZ4 bound; 0 above the library's largest input (0x7E000000).
    uint64_t GetMaxCompressedSize(uint64_t srcSize) const override;
    // Output is limited to the destination capacity; false when it does not fit.
    bool Compress(const void* src, size_t srcSize, void* dst, size_t* dstSize) const override;

    bool CreateStreamState(void** state) const override;
    void ReleaseStreamState(void* state) const override;
    bool CompressStream(void* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize, DecompressFinishMode finish) const override;
};

// LZMA block encoding with the LZMA SDK, for the tools that write archives:
// the output is the 5 property bytes followed by the stream, without an end
// mark, which is the block layout LzmaDecompressor reads.
#pragma once

#include "Runtime/Compression/ICompressor.h"

class LzmaCompressor : public ICompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLzma; }
    uint64_t GetMaxCompressedSize(uint64_t srcSize) const override;
    bool Compress(const void* src, size_t srcSize, void* dst, size_t* dstSize) const override;

    bool CreateStreamState(void** state) const override;
    void ReleaseStreamState(void* state) const override;
    bool CompressStream(void* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize, DecompressFinishMode finish) const override;
};

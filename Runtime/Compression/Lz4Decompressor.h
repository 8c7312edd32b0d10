// LZ4 block decoding (the library's safe decoder). Kinds 2 and 3 both decode
// here. No streaming.
#pragma once

#include "Runtime/Compression/IDecompressor.h"

class Lz4Decompressor : public IDecompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    // Decodes exactly *srcSize bytes; *srcSize is left as it is.
    bool Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const override;

    bool CreateStreamState(void** state) const override;
    void ReleaseStreamState(void* state) const override;
    bool DecompressStream(void* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize, DecompressFinishMode finish) const override;
};

// LZMA decoding with the LZMA SDK. A block starts with the 5 property bytes
// (the properties byte and the little-endian dictionary size) followed by the
// compressed stream; there is no size field, the caller knows the size it
// expects.
#pragma once

#include "Runtime/Compression/IDecompressor.h"

class LzmaDecompressor : public IDecompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLzma; }
    // On success *srcSize is the bytes consumed (property bytes included) and
    // *dstSize the bytes produced; a clean decode that stops early still
    // succeeds. A block shorter than its 5 property bytes fails.
    bool Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const override;

    bool CreateStreamState(void** state) const override;
    void ReleaseStreamState(void* state) const override;
    // The first call of a stream needs the 5 property bytes; a dictionary
    // above 128 MB is cut to that size (matches reaching further back then
    // fail). Decodes until the destination is full, the input runs out or the
    // end mark is met; the sizes then hold what was consumed and produced. A
    // state that fails stays started: reset it with CreateStreamState or
    // release it.
    bool DecompressStream(void* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize, DecompressFinishMode finish) const override;
};

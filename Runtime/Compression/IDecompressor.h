// A block decompressor. The source size is the available input on entry and
// (where the codec reports it) the consumed input on success; the destination
// size is the capacity on entry and the produced length on success.
#pragma once

#include <cstddef>

#include "Runtime/Compression/CompressionType.h"

class IDecompressor
{
public:
    virtual ~IDecompressor() {}

    virtual CompressionType GetCompressionType() const = 0;
    // One-shot decoding of a whole block.
    virtual bool Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const = 0;

    // Incremental decoding. CreateStreamState makes a state when *state is
    // null, otherwise resets it for a new stream; the caller owns it and
    // releases it with ReleaseStreamState.
    virtual bool CreateStreamState(void** state) const = 0;
    virtual void ReleaseStreamState(void* state) const = 0;
    virtual bool DecompressStream(void* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize, DecompressFinishMode finish) const = 0;
};

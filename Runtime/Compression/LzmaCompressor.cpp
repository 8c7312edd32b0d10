#include "Runtime/Compression/LzmaCompressor.h"

#include <lzma/LzmaEnc.h>

#include "Runtime/Compression/LzmaAllocator.h"

uint64_t LzmaCompressor::GetMaxCompressedSize(uint64_t srcSize) const
{
    if (srcSize > kMaxCodecSize)
        return 0;
    // The SDK's worst case for incompressible input, plus the property bytes.
    return srcSize + srcSize / 3 + 128 + LZMA_PROPS_SIZE;
}

bool LzmaCompressor::Compress(const void* src, size_t srcSize, void* dst, size_t* dstSize) const
{
    if (dstSize == nullptr || srcSize > kMaxCodecSize || *dstSize > kMaxCodecSize || *dstSize < LZMA_PROPS_SIZE)
        return false;
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    // Lets the encoder pick a dictionary no larger than the block, which is
    // also what a streaming decoder then allocates.
    properties.reduceSize = UInt32(srcSize);
    Byte* destination = static_cast<Byte*>(dst);
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    SizeT length = *dstSize - LZMA_PROPS_SIZE;
    const SRes result = LzmaEncode(destination + LZMA_PROPS_SIZE, &length, static_cast<const Byte*>(src), srcSize,
        &properties, destination, &propertiesSize, 0, nullptr, GetLzmaAllocator(), GetLzmaAllocator());
    if (result != SZ_OK || propertiesSize != LZMA_PROPS_SIZE)
        return false;
    *dstSize = length + LZMA_PROPS_SIZE;
    return true;
}

bool LzmaCompressor::CreateStreamState(void**) const
{
    return false;
}

void LzmaCompressor::ReleaseStreamState(void*) const
{
}

bool LzmaCompressor::CompressStream(void*, const void*, size_t*, void*, size_t*, DecompressFinishMode) const
{
    return false;
}

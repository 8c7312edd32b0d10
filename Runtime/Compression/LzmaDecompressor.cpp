/*
 * Decodes LZMA blocks made of 5 property bytes and a stream, either in one call or incrementally
 * through a heap state. Decompress decodes a whole block with LzmaDecode. Streaming needs
 * CreateStreamState first, which allocates or resets the state. Each DecompressStream call then
 * continues the stream; the first one reads the properties, caps the dictionary and allocates the
 * decoder's buffers. ReleaseStreamState frees those buffers only once a stream has started, then
 * frees the state.
 */
#include "Runtime/Compression/LzmaDecompressor.h"

#include <cstdint>
#include <cstring>
#include <new>

#include <lzma/LzmaDec.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/LzmaAllocator.h"

namespace
{
// The dictionary of a stream is allocated whole from a size the data itself
// names; beyond this it is cut. A stream whose matches reach further back
// then fails with a data error instead of asking for gigabytes.
const uint32_t kLzmaMaxStreamDictionarySize = 1u << 27;

// Allocated 16-byte aligned under the File label and handed to callers as the opaque void* state.
struct LzmaStreamState
{
    CLzmaDec decoder;
    // The decoder has read its properties and owns its buffers.
    bool started;
};
}

bool LzmaDecompressor::Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const
{
    if (srcSize == nullptr || dstSize == nullptr || *srcSize > kMaxCodecSize || *dstSize > kMaxCodecSize)
        return false;
    if (*srcSize < LZMA_PROPS_SIZE)
        return false;
    const Byte* source = static_cast<const Byte*>(src);
    SizeT produced = *dstSize;
    // The whole remaining block is offered as input; LzmaDecode writes back how much it actually
    // read, and the property bytes are added back into *srcSize below.
    SizeT consumed = *srcSize - LZMA_PROPS_SIZE;
    ELzmaStatus status;
    const SRes result = LzmaDecode(static_cast<Byte*>(dst), &produced, source + LZMA_PROPS_SIZE, &consumed,
        source, LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, GetLzmaAllocator());
    if (result != SZ_OK)
        return false;
    *srcSize = consumed + LZMA_PROPS_SIZE;
    *dstSize = produced;
    return true;
}

// A null *state gets a new state; a non-null one is reset so it can start another stream.
bool LzmaDecompressor::CreateStreamState(void** state) const
{
    if (state == nullptr)
        return false;
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(*state);
    if (stream == nullptr)
    {
        void* memory = MallocWithLabel(sizeof(LzmaStreamState), 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__);
        if (memory == nullptr)
            return false;
        stream = new (memory) LzmaStreamState();
        *state = stream;
    }
    else if (stream->started)
    {
        // A started state still owns the buffers of its last stream; they are freed before
        // LzmaDec_Construct clears the decoder's pointers, which would otherwise lose them.
        LzmaDec_Free(&stream->decoder, GetLzmaAllocator());
    }
    stream->started = false;
    // The next start allocates the probability and dictionary buffers afresh.
    LzmaDec_Construct(&stream->decoder);
    return true;
}

void LzmaDecompressor::ReleaseStreamState(void* state) const
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (stream == nullptr)
        return;
    if (stream->started)
        LzmaDec_Free(&stream->decoder, GetLzmaAllocator());
    FreeWithLabel(stream, kMemFile);
}

bool LzmaDecompressor::DecompressStream(void* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize, DecompressFinishMode finish) const
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (stream == nullptr || srcSize == nullptr || dstSize == nullptr || *srcSize > kMaxCodecSize || *dstSize > kMaxCodecSize)
        return false;
    const Byte* source = static_cast<const Byte*>(src);
    Byte* destination = static_cast<Byte*>(dst);
    size_t consumed = 0;
    if (!stream->started)
    {
        if (*srcSize < LZMA_PROPS_SIZE)
            return false;
        Byte properties[LZMA_PROPS_SIZE];
        memcpy(properties, source, LZMA_PROPS_SIZE);
        // Bytes 1 to 4 are the little-endian dictionary size. For example, bytes 00 00 00 10 give
        // 0x10000000, which is above the 1 << 27 cap, so the local copy is rewritten to 00 00 00
        // 08; the source is not touched.
        const uint32_t dictionarySize = uint32_t(properties[1]) | (uint32_t(properties[2]) << 8) | (uint32_t(properties[3]) << 16) | (uint32_t(properties[4]) << 24);
        if (dictionarySize > kLzmaMaxStreamDictionarySize)
        {
            for (int i = 0; i < 4; ++i)
                properties[1 + i] = Byte(kLzmaMaxStreamDictionarySize >> (8 * i));
        }
        // On failure started stays false, so releasing the state frees only the state itself.
        if (LzmaDec_Allocate(&stream->decoder, properties, LZMA_PROPS_SIZE, GetLzmaAllocator()) != SZ_OK)
            return false;
        LzmaDec_Init(&stream->decoder);
        stream->started = true;
        // The property bytes count as consumed, so the returned *srcSize tells the caller to step
        // past them as well.
        consumed = LZMA_PROPS_SIZE;
    }
    size_t produced = 0;
    // Only kDecompressFinishEnd asks the decoder to check the stream end; every other mode accepts
    // a stop anywhere.
    const ELzmaFinishMode mode = finish == kDecompressFinishEnd ? LZMA_FINISH_END : LZMA_FINISH_ANY;
    // LzmaDec_DecodeToBuf may return before the destination is full, so it is called again with
    // the remaining space and input.
    while (produced < *dstSize)
    {
        SizeT outLength = *dstSize - produced;
        SizeT inLength = *srcSize - consumed;
        ELzmaStatus status;
        if (LzmaDec_DecodeToBuf(&stream->decoder, destination + produced, &outLength, source + consumed, &inLength, mode, &status) != SZ_OK)
            return false;
        consumed += inLength;
        produced += outLength;
        // NEEDS_MORE_INPUT means the given input is used up, so another pass here would make no
        // progress; the next call supplies more.
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        // Guards against a decoder that neither reads nor writes.
        if (inLength == 0 && outLength == 0)
            break;
    }
    *srcSize = consumed;
    *dstSize = produced;
    return true;
}

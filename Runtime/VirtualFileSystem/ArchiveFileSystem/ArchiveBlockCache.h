// The decoded-block cache of one archive: compressed blocks are decoded into
// slots that every reader of the archive shares, least recently used slots
// being reused first. Whole blocks are decoded once and then read by any
// number of readers; streamed blocks are decoded incrementally in windows of
// kArchiveStreamWindowSize bytes, one read at a time per slot.
//
// Threading: the cache mutex guards the slot list, slot choice and stamps; it
// is never held while a block is decoded or while waiting for a busy slot.
// A slot's reader count and busy flag are atomic. Readers of one whole block
// wait (10 ms at a time) for the read that decodes it.
// Limits: the slot list grows only when every slot is in use, so it is as
// long as the number of reads in flight at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Compression/Compression.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"

class ArchiveStorageReader;

enum : uint32_t
{
    kArchiveStreamWindowSize = 65536,
    kArchiveNoBlock = 0xFFFFFFFFu,
};

// Results of the decode steps.
enum ArchiveDecodeResult
{
    kArchiveDecodeProduced = 0,
    // Nothing more was produced: the input ended (or, for a whole block, the file was short).
    kArchiveDecodeEnded = 1,
    // The decoder failed, or the kind has no decoder.
    kArchiveDecodeFailed = -1,
    // A read of the archive file failed.
    kArchiveDecodeReadFailed = -2,
};

// One slot of the cache.
struct CachedBlock
{
    CachedBlock();

    uint32_t blockIndex; // kArchiveNoBlock when empty
    uint32_t windowStart; // offset inside the block of decoded[0]
    dynamic_array<uint8_t> decoded; // the whole block, or the current window of a streamed one
    std::atomic<int32_t> readers;
    // Held while the slot is decoded and, for streamed blocks, while one read uses it.
    std::atomic<int32_t> busy;
    uint32_t stamp;
    void* decoderState; // streamed compressed blocks only
    uint32_t decoderStateKind; // the kind whose decoder made decoderState
    dynamic_array<uint8_t> input; // compressed bytes read and not all consumed yet
    uint32_t inputPosition;
    uint32_t inputTotal; // compressed bytes of this block read so far
};

class ArchiveBlockCache
{
public:
    explicit ArchiveBlockCache(ArchiveStorageReader& reader);
    ~ArchiveBlockCache();
    ArchiveBlockCache(const ArchiveBlockCache&) = delete;
    ArchiveBlockCache& operator=(const ArchiveBlockCache&) = delete;

    // Copies length bytes from offsetInBlock of a compressed block. False when
    // a decode or a file read failed (bytesRead then counts what was copied
    // before); fewer bytes than asked when the block's data ran dry.
    bool ReadBlock(uint32_t index, uint32_t offsetInBlock, uint32_t length, uint8_t* buffer, uint32_t& bytesRead);

    // A slot already holding the block (for a streamed block: holding the
    // offset within or at the end of its window), counted as read; null when none.
    CachedBlock* FindCachedBlock(uint32_t index, uint32_t offsetInBlock);
    // The least recently used free slot (or a new one) decoded for the block,
    // counted as read; null with the decode result when decoding failed.
    CachedBlock* AcquireCachedBlock(uint32_t index, int& result);
    void ReleaseCachedBlock(CachedBlock* slot);

    // Frees every slot; no read may be in flight.
    void FreeAll();

    // The decoder of a kind, made on first use (label File); null for kind 0,
    // for a kind this platform lacks (logged once) and for kinds above 4.
    IDecompressor* GetDecompressor(uint32_t kind);

    size_t GetSlotCount();
    // Whole blocks and first windows decoded so far.
    uint32_t GetDecodeCount() const { return m_DecodeCount.load(); }

private:
    CachedBlock* TryAcquireCachedBlock(uint32_t index, int& result, bool& retry);
    void ResetSlot(CachedBlock& slot, uint32_t index);
    void ReleaseSlotState(CachedBlock& slot);
    int DecodeWholeBlock(CachedBlock& slot);
    int DecodeNextWindow(CachedBlock& slot);
    uint32_t NextStamp() { return ++m_UseCounter; }

    ArchiveStorageReader& m_Reader;
    dynamic_array<CachedBlock*> m_Slots;
    Mutex m_Mutex;
    uint32_t m_UseCounter;
    IDecompressor* m_Decompressors[kCompressionTypeCount];
    bool m_DecompressorTried[kCompressionTypeCount];
    std::atomic<uint32_t> m_DecodeCount;
};

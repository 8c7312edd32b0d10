/*
 * Decodes archive storage blocks into reusable cache slots that threads reading the archive share.
 * ReadBlock first looks for a slot that already holds the block (FindCachedBlock). Failing that,
 * it takes the least recently used idle slot or adds a new one (TryAcquireCachedBlock), decodes
 * into it outside the mutex, copies the bytes out and releases the slot. A whole block is decoded
 * once and shared by any number of readers, counted in readers, with busy set only while it
 * decodes. A streamed block is decoded one window at a time through the slot's decoder state and
 * held by one reader through busy, since each read moves the window forward. A slot whose decode
 * fails gets kArchiveNoBlock, so no search finds it again.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveBlockCache.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

namespace
{
// How often a reader polls while another thread finishes decoding a whole block.
const useconds_t kArchiveBusyWaitMicroseconds = 10000;

bool IsArchiveBlockStreamed(const ArchiveStorageBlock& block)
{
    return (block.flags & kArchiveBlockStreamed) != 0;
}

uint32_t GetArchiveBlockKind(const ArchiveStorageBlock& block)
{
    return block.flags & kArchiveBlockCompressionMask;
}
}

// A slot starts empty (kArchiveNoBlock) and busy. The thread that creates one in
// TryAcquireCachedBlock therefore owns it before pushing it into m_Slots.
CachedBlock::CachedBlock()
    : blockIndex(kArchiveNoBlock)
    , windowStart(kArchiveNoBlock)
    , decoded(kMemFile)
    , readers(0)
    , busy(1)
    , stamp(0)
    , decoderState(nullptr)
    , decoderStateKind(kCompressionNone)
    , input(kMemFile)
    , inputPosition(0)
    , inputTotal(0)
{
}

ArchiveBlockCache::ArchiveBlockCache(ArchiveStorageReader& reader)
    : m_Reader(reader)
    , m_Slots(kMemFile)
    , m_UseCounter(0)
    , m_DecodeCount(0)
{
    // Every kind starts untried; decompressors are made on first use in GetDecompressor.
    for (uint32_t kind = 0; kind < kCompressionTypeCount; ++kind)
    {
        m_Decompressors[kind] = nullptr;
        m_DecompressorTried[kind] = false;
    }
}

ArchiveBlockCache::~ArchiveBlockCache()
{
    FreeAll();
    // FreeAll runs first, because releasing a slot's stream state goes through its kind's
    // decompressor.
    for (uint32_t kind = 0; kind < kCompressionTypeCount; ++kind)
        DestroyDecompressor(m_Decompressors[kind], kMemFile);
}

IDecompressor* ArchiveBlockCache::GetDecompressor(uint32_t kind)
{
    // kCompressionNone and unknown kinds have no decompressor.
    if (kind == kCompressionNone || kind >= kCompressionTypeCount)
        return nullptr;
    Mutex::AutoLock lock(m_Mutex);
    // Asked once per kind, so an unsupported kind is reported once.
    if (!m_DecompressorTried[kind])
    {
        m_DecompressorTried[kind] = true;
        // A failed create leaves null, and because the kind is now marked tried, it stays null for
        // the cache's life.
        m_Decompressors[kind] = CreateDecompressor(CompressionType(kind), kMemFile);
    }
    return m_Decompressors[kind];
}

size_t ArchiveBlockCache::GetSlotCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Slots.size();
}

void ArchiveBlockCache::ReleaseSlotState(CachedBlock& slot)
{
    // There is nothing to release unless a streamed decode made a state.
    if (slot.decoderState == nullptr)
        return;
    IDecompressor* decompressor = GetDecompressor(slot.decoderStateKind);
    if (decompressor != nullptr)
        decompressor->ReleaseStreamState(slot.decoderState);
    slot.decoderState = nullptr;
    slot.decoderStateKind = kCompressionNone;
}

void ArchiveBlockCache::FreeAll()
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        ReleaseSlotState(*m_Slots[i]);
        MIRUX_DELETE(m_Slots[i], kMemFile);
    }
    m_Slots.clear_dealloc();
}

void ArchiveBlockCache::ResetSlot(CachedBlock& slot, uint32_t index)
{
    const ArchiveStorageBlock& block = m_Reader.m_Blocks[index];
    const bool streamed = IsArchiveBlockStreamed(block);
    const uint32_t kind = GetArchiveBlockKind(block);
    // A state made by another kind's decoder cannot be reset by this one.
    if (slot.decoderState != nullptr && (!streamed || kind != slot.decoderStateKind))
        ReleaseSlotState(slot);
    // windowStart 0 with empty decoded bytes means nothing is decoded yet. The newest stamp puts
    // the slot last in line for reuse.
    slot.blockIndex = index;
    slot.windowStart = 0;
    slot.decoded.clear();
    // Only a streamed, compressed block gets a decoder state.
    if (streamed && kind != kCompressionNone)
    {
        IDecompressor* decompressor = GetDecompressor(kind);
        if (decompressor != nullptr && decompressor->CreateStreamState(&slot.decoderState))
            slot.decoderStateKind = kind;
    }
    slot.input.clear();
    slot.inputPosition = 0;
    slot.inputTotal = 0;
    slot.stamp = NextStamp();
}

CachedBlock* ArchiveBlockCache::FindCachedBlock(uint32_t index, uint32_t offsetInBlock)
{
    // Whole blocks are shared among readers. Streamed slots are claimed through busy, because
    // reading moves their window.
    const bool streamed = IsArchiveBlockStreamed(m_Reader.m_Blocks[index]);
    m_Mutex.Lock();
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        CachedBlock* slot = m_Slots[i];
        if (slot->blockIndex != index)
            continue;
        if (!streamed)
        {
            // Counted before the mutex is dropped, so that nobody reuses the slot meanwhile.
            slot->readers++;
            m_Mutex.Unlock();
            // busy stays 1 while the decoding thread fills the slot. The wait happens without the
            // mutex, so other reads go on meanwhile.
            while (slot->busy.load() != 0)
                usleep(kArchiveBusyWaitMicroseconds);
            m_Mutex.Lock();
            // The decode that was in progress failed.
            if (slot->blockIndex != index)
            {
                slot->readers--;
                m_Mutex.Unlock();
                return nullptr;
            }
            // The waiter stays counted in readers, which keeps TryAcquireCachedBlock from
            // recycling the slot until ReleaseCachedBlock.
            slot->stamp = NextStamp();
            m_Mutex.Unlock();
            return slot;
        }
        int32_t expected = 0;
        // A streamed slot in use by another reader is skipped.
        if (!slot->busy.compare_exchange_strong(expected, 1))
            continue;
        // The offset must lie in the current window or exactly at its end; at the end, ReadBlock
        // decodes the next window from there. An offset before windowStart cannot be served, since
        // the stream only moves forward.
        if (offsetInBlock >= slot->windowStart && offsetInBlock - slot->windowStart <= slot->decoded.size())
        {
            slot->readers++;
            slot->stamp = NextStamp();
            m_Mutex.Unlock();
            return slot;
        }
        // Not usable for this offset: handed back.
        slot->busy.store(0);
    }
    m_Mutex.Unlock();
    return nullptr;
}

CachedBlock* ArchiveBlockCache::TryAcquireCachedBlock(uint32_t index, int& result, bool& retry)
{
    const bool streamed = IsArchiveBlockStreamed(m_Reader.m_Blocks[index]);
    result = kArchiveDecodeProduced;
    retry = false;
    m_Mutex.Lock();
    CachedBlock* chosen = nullptr;
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        CachedBlock* slot = m_Slots[i];
        // Another read started decoding this whole block since the search: share its slot.
        if (!streamed && slot->blockIndex == index)
        {
            if (chosen != nullptr)
                chosen->busy.store(0);
            m_Mutex.Unlock();
            // The caller looks the block up again and waits for that decode.
            retry = true;
            return nullptr;
        }
        int32_t expected = 0;
        if (!slot->busy.compare_exchange_strong(expected, 1))
            continue;
        // Keeps the idle slot with the oldest stamp, holding only that slot's busy flag. Example:
        // idle slots stamped 7 and 4 end with the 4 chosen. Slots with readers are never recycled.
        if (slot->readers.load() != 0 || (chosen != nullptr && chosen->stamp <= slot->stamp))
        {
            slot->busy.store(0);
            continue;
        }
        if (chosen != nullptr)
            chosen->busy.store(0);
        chosen = slot;
    }
    if (chosen == nullptr)
    {
        // Every slot is in use: the cache grows by one.
        chosen = MIRUX_NEW(CachedBlock, kMemFile)();
        m_Slots.push_back(chosen);
        // If push_back did not store the slot, it counts as an allocation failure.
        if (m_Slots.empty() || m_Slots.back() != chosen)
        {
            MIRUX_DELETE(chosen, kMemFile);
            m_Mutex.Unlock();
            result = kArchiveDecodeFailed;
            return nullptr;
        }
    }
    ResetSlot(*chosen, index);
    // The caller is the one reader. For a whole block, busy stays set until the decode ends, so
    // concurrent readers wait in FindCachedBlock.
    chosen->readers.store(1);
    m_Mutex.Unlock();

    // Decoding runs outside the mutex.
    result = streamed ? DecodeNextWindow(*chosen) : DecodeWholeBlock(*chosen);
    m_DecodeCount++;
    // A streamed slot is kept on any non-negative result. A whole block is kept only when not
    // kArchiveDecodeEnded, since a short read leaves part of it undecoded.
    if (result >= 0 && (streamed || result != kArchiveDecodeEnded))
    {
        if (!streamed)
            chosen->busy.store(0);
        return chosen;
    }
    m_Mutex.Lock();
    // kArchiveNoBlock makes waiters in FindCachedBlock give up, and no later search finds the
    // slot.
    chosen->blockIndex = kArchiveNoBlock;
    chosen->readers--;
    chosen->busy.store(0);
    m_Mutex.Unlock();
    return nullptr;
}

CachedBlock* ArchiveBlockCache::AcquireCachedBlock(uint32_t index, int& result)
{
    bool retry = false;
    CachedBlock* slot = TryAcquireCachedBlock(index, result, retry);
    while (retry)
    {
        // Only whole blocks set retry, and FindCachedBlock ignores the offset for them. If that
        // other decode failed, Find returns null and the acquire starts over.
        slot = FindCachedBlock(index, 0);
        if (slot != nullptr)
            return slot;
        slot = TryAcquireCachedBlock(index, result, retry);
    }
    return slot;
}

void ArchiveBlockCache::ReleaseCachedBlock(CachedBlock* slot)
{
    // A dropped slot (kArchiveNoBlock) is not looked up in m_Blocks.
    const bool streamed = slot->blockIndex != kArchiveNoBlock && IsArchiveBlockStreamed(m_Reader.m_Blocks[slot->blockIndex]);
    slot->readers--;
    // A streamed slot is handed back here; a whole-block slot only loses a reader.
    if (streamed)
        slot->busy.store(0);
}

int ArchiveBlockCache::DecodeWholeBlock(CachedBlock& slot)
{
    const ArchiveStorageBlock& block = m_Reader.m_Blocks[slot.blockIndex];
    IDecompressor* decompressor = GetDecompressor(GetArchiveBlockKind(block));
    if (decompressor == nullptr)
        return kArchiveDecodeFailed;
    slot.decoded.resize_uninitialized(block.uncompressedSize);
    if (slot.decoded.size() != block.uncompressedSize)
        return kArchiveDecodeFailed;
    const uint64_t position = m_Reader.m_CompressedStarts[slot.blockIndex];
    uint64_t read = 0;
    if (block.compressedSize == block.uncompressedSize)
    {
        // Stored as it is, whatever its kind.
        if (!m_Reader.ReadRaw(position, block.compressedSize, slot.decoded.data(), read))
            return kArchiveDecodeReadFailed;
        // A short read leaves the block incomplete: kArchiveDecodeEnded, which
        // TryAcquireCachedBlock treats as a failure for whole blocks.
        if (read != block.compressedSize)
            return kArchiveDecodeEnded;
    }
    else
    {
        slot.input.resize_uninitialized(block.compressedSize);
        if (slot.input.size() != block.compressedSize)
            return kArchiveDecodeFailed;
        const bool ok = m_Reader.ReadRaw(position, block.compressedSize, slot.input.data(), read);
        if (!ok || read != block.compressedSize)
        {
            slot.input.clear_dealloc();
            return ok ? kArchiveDecodeEnded : kArchiveDecodeReadFailed;
        }
        size_t srcSize = block.compressedSize;
        size_t dstSize = block.uncompressedSize;
        // srcSize and dstSize go in as buffer sizes. On return, dstSize is the number of bytes
        // produced and must equal uncompressedSize.
        const bool decoded = decompressor->Decompress(slot.input.data(), &srcSize, slot.decoded.data(), &dstSize);
        // The compressed bytes are not needed once decoded.
        slot.input.clear_dealloc();
        if (!decoded || dstSize != block.uncompressedSize)
            return kArchiveDecodeFailed;
    }
    slot.windowStart = 0;
    return kArchiveDecodeProduced;
}

int ArchiveBlockCache::DecodeNextWindow(CachedBlock& slot)
{
    const ArchiveStorageBlock& block = m_Reader.m_Blocks[slot.blockIndex];
    IDecompressor* decompressor = GetDecompressor(GetArchiveBlockKind(block));
    if (decompressor == nullptr)
        return kArchiveDecodeFailed;
    // Each window starts where the last one ended. Example: for a block 2.5 windows long, the
    // starts are 0, W and 2W, and the last window holds 0.5W.
    const uint32_t start = slot.windowStart + uint32_t(slot.decoded.size());
    if (start >= block.uncompressedSize)
        return kArchiveDecodeEnded;
    const uint32_t windowSize = std::min<uint32_t>(block.uncompressedSize - start, kArchiveStreamWindowSize);
    slot.windowStart = start;
    slot.decoded.resize_uninitialized(windowSize);
    if (slot.decoded.size() != windowSize)
    {
        slot.decoded.clear();
        return kArchiveDecodeFailed;
    }
    // Only the last window may finish with kDecompressFinishEnd, and only once every compressed
    // byte has been read.
    const bool windowEndsBlock = start + windowSize == block.uncompressedSize;
    const uint64_t inputStart = m_Reader.m_CompressedStarts[slot.blockIndex];
    uint32_t filled = 0;
    int result = kArchiveDecodeProduced;
    while (filled < windowSize)
    {
        uint32_t unconsumed = uint32_t(slot.input.size()) - slot.inputPosition;
        // When the last chunk is used up, compressed input is read in chunks of at most the window
        // size. inputTotal counts the block's compressed bytes read so far.
        if (unconsumed == 0 && slot.inputTotal < block.compressedSize)
        {
            const uint32_t chunk = std::min<uint32_t>(block.compressedSize - slot.inputTotal, kArchiveStreamWindowSize);
            slot.input.resize_uninitialized(chunk);
            uint64_t read = 0;
            if (slot.input.size() != chunk || !m_Reader.ReadRaw(inputStart + slot.inputTotal, chunk, slot.input.data(), read))
            {
                slot.input.clear();
                slot.inputPosition = 0;
                result = kArchiveDecodeReadFailed;
                break;
            }
            // Only what arrived is input: a short read must not feed stale bytes to the decoder.
            slot.input.resize_uninitialized(size_t(read));
            slot.inputPosition = 0;
            slot.inputTotal += uint32_t(read);
            unconsumed = uint32_t(read);
        }
        const bool final = windowEndsBlock && slot.inputTotal == block.compressedSize;
        // No input is left before the block's end, so the compressed data ran short.
        if (unconsumed == 0 && !final)
        {
            result = kArchiveDecodeEnded;
            break;
        }
        size_t srcSize = unconsumed;
        size_t dstSize = windowSize - filled;
        // srcSize and dstSize go in as what is available and come out as what was consumed and
        // produced.
        if (!decompressor->DecompressStream(slot.decoderState, slot.input.data() + slot.inputPosition, &srcSize, slot.decoded.data() + filled, &dstSize,
                final ? kDecompressFinishEnd : kDecompressFinishAny))
        {
            result = kArchiveDecodeFailed;
            break;
        }
        // Without progress on either side the loop would never end, so this is treated as the end.
        if (srcSize == 0 && dstSize == 0)
        {
            result = kArchiveDecodeEnded;
            break;
        }
        slot.inputPosition += uint32_t(srcSize);
        filled += uint32_t(dstSize);
    }
    // Only produced bytes count as the window.
    slot.decoded.resize_uninitialized(filled);
    // kArchiveDecodeProduced means the whole window was filled, since the loop ends early only
    // through a break that sets another result.
    return result;
}

bool ArchiveBlockCache::ReadBlock(uint32_t index, uint32_t offsetInBlock, uint32_t length, uint8_t* buffer, uint32_t& bytesRead)
{
    bytesRead = 0;
    int result = kArchiveDecodeProduced;
    // Reuses a slot that holds the block (for a streamed block, one whose window can reach the
    // offset); otherwise decodes into a new or recycled slot.
    CachedBlock* slot = FindCachedBlock(index, offsetInBlock);
    if (slot == nullptr)
        slot = AcquireCachedBlock(index, result);
    // Without a slot no bytes are read, and the call succeeds only for a non-negative result.
    if (slot == nullptr)
        return result >= 0;

    const bool streamed = IsArchiveBlockStreamed(m_Reader.m_Blocks[index]);
    uint32_t position = offsetInBlock;
    while (bytesRead < length)
    {
        const uint32_t windowEnd = slot->windowStart + uint32_t(slot->decoded.size());
        if (position >= slot->windowStart && position < windowEnd)
        {
            const uint32_t count = std::min(length - bytesRead, windowEnd - position);
            memcpy(buffer + bytesRead, slot->decoded.data() + (position - slot->windowStart), count);
            bytesRead += count;
            position += count;
            continue;
        }
        if (!streamed)
        {
            // A whole block holds every byte it has.
            result = kArchiveDecodeEnded;
            break;
        }
        // A streamed block decodes forward until the position falls inside a window; windows
        // before it are decoded and dropped.
        result = DecodeNextWindow(*slot);
        if (result != kArchiveDecodeProduced)
            break;
    }
    if (result < 0 && streamed)
    {
        // The stream state is unusable: the next read decodes the block afresh.
        Mutex::AutoLock lock(m_Mutex);
        slot->blockIndex = kArchiveNoBlock;
        slot->readers--;
        slot->busy.store(0);
    }
    else
    {
        // Otherwise the slot stays cached for later reads.
        ReleaseCachedBlock(slot);
    }
    return result >= 0;
}

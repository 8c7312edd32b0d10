/*
 * Carries a byte stream from one writer to one reader over a single buffer, in fixed, growable or
 * threaded mode. Each side keeps a private position and limit and publishes its progress through a
 * 32-bit running count that includes every past lap; the other side turns that count into its own
 * limit. GetWriteDataPointer and GetReadDataPointer only move the local position, so
 * WriteSubmitData and ReadReleaseData must follow to make the data, or the freed space, visible to
 * the other side. When a side runs out in threaded mode, it yields for kSpinCount rounds and then
 * sleeps on its semaphore behind a flag that the other side clears and signals at its next
 * publication.
 */
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const size_t kStreamBufferAlignment = 64;

void StreamBufferError(const core::string& message)
{
    LogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
}

// Rounds up to a multiple of a power-of-two alignment; for example, 13 with alignment 8 gives (13
// + 7) & ~7 = 16.
size_t StreamBufferAlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Both sides round an item the same way, so they wrap at the same items.
size_t StreamBufferItemPosition(size_t position, size_t alignment)
{
    // Positions need no rounding for alignments up to 4, because every item length is a multiple
    // of at least 4 and positions therefore stay 4-aligned on their own.
    return alignment > 4 ? StreamBufferAlignUp(position, alignment) : position;
}

// Lengths are padded to at least 4 bytes: a 5-byte item takes 8 bytes with alignment 1 and 16
// bytes with alignment 16.
size_t StreamBufferItemLength(size_t size, size_t alignment)
{
    return StreamBufferAlignUp(size, std::max<size_t>(alignment, 4));
}

// The counters wrap at 2^32; their difference is small (within two buffer
// sizes), so it is read as a signed amount.
size_t StreamBufferAvailable(uint32_t from, uint32_t to)
{
    // For example, from 0xFFFFFFF0 to 0x00000010 gives 32 bytes, and a to that lies behind from
    // gives a negative amount, which is returned as 0.
    const int32_t amount = int32_t(to - from);
    return amount > 0 ? size_t(amount) : 0;
}
}

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelIdentifier label)
    : m_Label(label)
{
    SetEmpty();
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, size_t size, MemLabelIdentifier label)
    : m_Label(label)
{
    SetEmpty();
    Create(mode, size);
}

// Wraps caller-owned data for reading in fixed mode. The data is never freed, and all size bytes
// count as already written, so reads see them with no writer. Data over the limit is reported and
// becomes an empty stream.
ThreadedStreamBuffer::ThreadedStreamBuffer(const void* data, size_t size)
    : m_Label(kMemDefault)
{
    SetEmpty();
    if (size > kMaxBufferSize)
    {
        StreamBufferError(FormatString("ThreadedStreamBuffer: %zu bytes of data exceed the limit of %zu bytes; nothing can be read.", size, size_t(kMaxBufferSize)));
        size = 0;
    }
    m_Buffer = static_cast<char*>(const_cast<void*>(data));
    m_OwnsBuffer = false;
    m_Reader.buffer = m_Buffer;
    m_Writer.buffer = m_Buffer;
    m_Reader.readLimit = size;
    m_Reader.bufferSize = size;
    m_BytesWritten.store(uint32_t(size));
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    FreeBuffer();
}

// Puts every field back in its unallocated state without freeing anything, so callers must free an
// owned buffer first. The buffer is marked as owned so that a later Create allocates a new one.
void ThreadedStreamBuffer::SetEmpty()
{
    m_Mode = kModeFixed;
    m_Buffer = nullptr;
    m_OwnsBuffer = true;
    m_BytesRead.store(0);
    m_BytesWritten.store(0);
    m_Reader.buffer = nullptr;
    m_Reader.readPosition = 0;
    m_Reader.readLimit = 0;
    m_Reader.bufferSize = 0;
    m_Reader.bytesReadBeforeLap = 0;
    m_Reader.writerSleeping.store(0);
    m_Writer.buffer = nullptr;
    m_Writer.writePosition = 0;
    m_Writer.writeLimit = 0;
    m_Writer.capacity = 0;
    m_Writer.bytesWrittenBeforeLap = 0;
    m_Writer.readerSleeping.store(0);
    m_WriterWaitHook = nullptr;
    m_ReaderWaitHook = nullptr;
    m_ReaderIdleHook = nullptr;
}

// Frees only a buffer this object allocated; borrowed data is just dropped.
void ThreadedStreamBuffer::FreeBuffer()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        FreeWithLabel(m_Buffer, m_Label);
    m_Buffer = nullptr;
}

// Sets the buffer up again. A bad mode or size is reported and replaced, a borrowed buffer is
// dropped unfreed so that a new one is allocated, an owned buffer is reallocated, and size 0 frees
// it. Both sides restart at position 0 with zero counters, so any bytes already in the buffer are
// no longer readable.
void ThreadedStreamBuffer::Create(Mode mode, size_t size)
{
    if (mode != kModeThreaded && mode != kModeFixed && mode != kModeGrowable)
    {
        StreamBufferError(FormatString("ThreadedStreamBuffer: unknown mode %d; a fixed buffer is created instead.", int(mode)));
        mode = kModeFixed;
    }
    if (size > kMaxBufferSize)
    {
        StreamBufferError(FormatString("ThreadedStreamBuffer: a buffer of %zu bytes exceeds the limit of %zu bytes; an empty buffer is created instead.", size, size_t(kMaxBufferSize)));
        size = 0;
    }

    if (!m_OwnsBuffer)
    {
        m_Buffer = nullptr;
        m_OwnsBuffer = true;
    }
    if (size == 0)
        FreeBuffer();
    else if (m_Buffer == nullptr)
        m_Buffer = static_cast<char*>(MallocWithLabel(size, kStreamBufferAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
    else
        m_Buffer = static_cast<char*>(ReallocWithLabel(m_Buffer, size, kStreamBufferAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));

    m_Mode = mode;
    m_BytesRead.store(0);
    m_BytesWritten.store(0);
    m_Reader.buffer = m_Buffer;
    m_Reader.readPosition = 0;
    // The first read goes through HandleReadOverflow, which finds what is there.
    m_Reader.readLimit = 0;
    m_Reader.bufferSize = size;
    m_Reader.bytesReadBeforeLap = 0;
    m_Reader.writerSleeping.store(0);
    m_Writer.buffer = m_Buffer;
    m_Writer.writePosition = 0;
    m_Writer.writeLimit = size;
    m_Writer.capacity = size;
    m_Writer.bytesWrittenBeforeLap = 0;
    m_Writer.readerSleeping.store(0);

    // Only threaded mode waits, so only that mode resets its semaphores; the other modes call
    // Destroy on them.
    if (mode == kModeThreaded)
    {
        m_WriterSemaphore.Reset();
        m_ReaderSemaphore.Reset();
    }
    else
    {
        m_WriterSemaphore.Destroy();
        m_ReaderSemaphore.Destroy();
    }
}

// Returns the stream to the state of a newly constructed one while keeping the memory label.
void ThreadedStreamBuffer::Reset()
{
    FreeBuffer();
    m_WriterSemaphore.Destroy();
    m_ReaderSemaphore.Destroy();
    SetEmpty();
}

// Sets both published counts and both lap bases to one value, so a test can start near the 2^32
// wrap without writing that much data. Positions are not touched, so they only match the counts
// while both are at 0.
void ThreadedStreamBuffer::SetCountersForTests(uint32_t value)
{
    m_BytesRead.store(value);
    m_BytesWritten.store(value);
    m_Reader.bytesReadBeforeLap = value;
    m_Writer.bytesWrittenBeforeLap = value;
}

// Accepts a power-of-two alignment up to kMaxAlignment and an item up to kMaxBufferSize; anything
// else is reported and refused before any position is computed from it.
bool ThreadedStreamBuffer::CheckItem(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > kMaxAlignment)
    {
        StreamBufferError(FormatString("ThreadedStreamBuffer: alignment %zu is not a power of two up to %zu.", alignment, size_t(kMaxAlignment)));
        return false;
    }
    if (size > kMaxBufferSize)
    {
        StreamBufferError(FormatString("ThreadedStreamBuffer: an item of %zu bytes exceeds the limit of %zu bytes.", size, size_t(kMaxBufferSize)));
        return false;
    }
    return true;
}

// Shows the larger of the two sides' sizes, because a stream over borrowed data has a reader size
// but a writer capacity of 0.
void ThreadedStreamBuffer::ReportWontFit(size_t itemSize) const
{
    StreamBufferError(FormatString("ThreadedStreamBuffer: an item of %zu bytes does not fit (mode %d, buffer of %zu bytes).", itemSize, int(m_Mode), m_Reader.bufferSize > m_Writer.capacity ? m_Reader.bufferSize : m_Writer.capacity));
}

// ---------------------------------------------------------------------------
// Writer side

void* ThreadedStreamBuffer::GetWriteDataPointer(size_t size, size_t alignment)
{
    // Reserves the next item and returns where to write it, and the reader cannot see it until
    // WriteSubmitData. For example, at position 10 with size 5 and alignment 8, the item spans 16
    // to 24.
    if (!CheckItem(size, alignment))
        return nullptr;
    size_t position = StreamBufferItemPosition(m_Writer.writePosition, alignment);
    size_t end = position + StreamBufferItemLength(size, alignment);
    if (end > m_Writer.writeLimit && !HandleWriteOverflow(position, end))
        return nullptr;
    m_Writer.writePosition = end;
    return m_Writer.buffer + position;
}

// Writing may go up to one capacity ahead of the reader's count, measured from the start of this
// lap. With capacity 1024, a lap base of 1024 and 300 bytes read, 300 + 1024 - 1024 gives a limit
// of 300.
void ThreadedStreamBuffer::UpdateWriteLimit(uint32_t bytesRead)
{
    const size_t freeSpace = StreamBufferAvailable(m_Writer.bytesWrittenBeforeLap, bytesRead + uint32_t(m_Writer.capacity));
    m_Writer.writeLimit = std::min(m_Writer.capacity, freeSpace);
}

bool ThreadedStreamBuffer::HandleWriteOverflow(size_t& position, size_t& end)
{
    const size_t itemSize = end - position;
    // A growable buffer never wraps. It at least doubles, is never smaller than the item's end or
    // kMinimumGrowSize, is capped at kMaxBufferSize, and keeps the bytes already written in place.
    if (m_Mode == kModeGrowable)
    {
        if (end > kMaxBufferSize)
        {
            ReportWontFit(itemSize);
            return false;
        }
        size_t capacity = std::max(m_Writer.capacity * 2, std::max<size_t>(end, kMinimumGrowSize));
        capacity = std::min<size_t>(capacity, kMaxBufferSize);
        m_Buffer = static_cast<char*>(ReallocWithLabel(m_Buffer, capacity, kStreamBufferAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        m_Reader.buffer = m_Buffer;
        m_Writer.buffer = m_Buffer;
        m_Writer.capacity = capacity;
        // The reader of a grown buffer must not wrap at the old size.
        m_Reader.bufferSize = capacity;
        m_Writer.writeLimit = capacity;
        return true;
    }

    if (itemSize > m_Writer.capacity)
    {
        ReportWontFit(itemSize);
        return false;
    }
    // The item would pass the end of the buffer, so it moves to the start of a new lap and the lap
    // base grows by one capacity. The reader wraps at the same item because it pads positions and
    // lengths the same way.
    if (end > m_Writer.capacity)
    {
        end = itemSize;
        position = 0;
        m_Writer.writePosition = 0;
        m_Writer.bytesWrittenBeforeLap += uint32_t(m_Writer.capacity);
    }

    uint32_t bytesRead = m_BytesRead.load();
    UpdateWriteLimit(bytesRead);
    if (m_Writer.writeLimit >= end)
        return true;
    if (m_Mode != kModeThreaded)
    {
        // Nobody else frees space in a buffer of one thread: waiting would never end.
        ReportWontFit(itemSize);
        return false;
    }

    // Threaded mode first yields and re-reads the reader's count for kSpinCount rounds, then
    // sleeps. It re-checks after each wake, because a wake only means that some progress was
    // published, not necessarily enough.
    for (size_t spin = 0; spin < kSpinCount; spin++)
    {
        Thread::YieldProcessor();
        bytesRead = m_BytesRead.load();
        UpdateWriteLimit(bytesRead);
        if (m_Writer.writeLimit >= end)
            return true;
    }
    while (m_Writer.writeLimit < end)
    {
        SleepUntilPublished(false, bytesRead);
        bytesRead = m_BytesRead.load();
        UpdateWriteLimit(bytesRead);
    }
    return true;
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    // A sequentially consistent store is the full barrier on both sides of
    // the publication: the data before it, the sleeping flag after it.
    m_BytesWritten.store(m_Writer.bytesWrittenBeforeLap + uint32_t(m_Writer.writePosition), std::memory_order_seq_cst);
    // The plain load keeps the locked swap off the path where nobody sleeps;
    // after the store above it still sees any flag raised before that store.
    int32_t sleeping = 1;
    // Swapping the flag back to 0 lets exactly one party signal for a given sleep: either this
    // publisher or the sleeper itself in SleepUntilPublished.
    if (m_Writer.readerSleeping.load() == 1 && m_Writer.readerSleeping.compare_exchange_strong(sleeping, 0))
        m_ReaderSemaphore.Signal();
}

// Writes a 32-bit length, then the data in pieces of at most chunkSize bytes, each one an item
// published at once, so a reader can drain a block larger than the buffer. Every check runs before
// the length is written, and later pieces are never larger than the first one that was checked.
void ThreadedStreamBuffer::WriteStreamingData(const void* data, size_t size, size_t alignment, size_t chunkSize)
{
    // Checked before the size goes out, so a refused call leaves the stream as it was.
    if (!CheckItem(0, alignment))
        return;
    if (chunkSize == 0 || size > UINT32_MAX || (data == nullptr && size != 0))
    {
        StreamBufferError(FormatString("ThreadedStreamBuffer: cannot stream %zu bytes in chunks of %zu bytes.", size, chunkSize));
        return;
    }
    const size_t firstPiece = std::min(size, chunkSize);
    if (m_Mode != kModeGrowable && (firstPiece > kMaxBufferSize || StreamBufferItemLength(firstPiece, alignment) > m_Writer.capacity))
    {
        ReportWontFit(firstPiece);
        return;
    }

    if (!WriteValueType<uint32_t>(uint32_t(size)))
        return;
    const char* source = static_cast<const char*>(data);
    size_t remaining = size;
    while (remaining > 0)
    {
        const size_t piece = std::min(remaining, chunkSize);
        void* destination = GetWriteDataPointer(piece, alignment);
        if (destination == nullptr)
            return;
        memcpy(destination, source, piece);
        source += piece;
        remaining -= piece;
        WriteSubmitData();
    }
    // When size is 0 the loop never runs, so this publication is the one that makes the length
    // visible.
    WriteSubmitData();
}

// Rewinds only the writer's position and published count, leaving the lap base and the reader's
// side as they are.
void ThreadedStreamBuffer::ResetWriteState()
{
    m_Writer.writePosition = 0;
    m_BytesWritten.store(0);
}

// ---------------------------------------------------------------------------
// Reader side

const void* ThreadedStreamBuffer::GetReadDataPointer(size_t size, size_t alignment)
{
    // Mirrors GetWriteDataPointer, and the writer cannot reuse the space until ReadReleaseData.
    if (!CheckItem(size, alignment))
        return nullptr;
    size_t position = StreamBufferItemPosition(m_Reader.readPosition, alignment);
    size_t end = position + StreamBufferItemLength(size, alignment);
    if (end > m_Reader.readLimit && !HandleReadOverflow(position, end))
        return nullptr;
    m_Reader.readPosition = end;
    return m_Reader.buffer + position;
}

// The readable part of this lap is the writer's count minus the lap base, capped at the buffer
// size. For example, a lap base of 2048 with 2100 bytes written allows positions up to 52.
void ThreadedStreamBuffer::UpdateReadLimit(uint32_t bytesWritten)
{
    const size_t readable = StreamBufferAvailable(m_Reader.bytesReadBeforeLap, bytesWritten);
    m_Reader.readLimit = std::min(m_Reader.bufferSize, readable);
}

bool ThreadedStreamBuffer::HandleReadOverflow(size_t& position, size_t& end)
{
    const size_t itemSize = end - position;
    if (itemSize > m_Reader.bufferSize)
    {
        ReportWontFit(itemSize);
        return false;
    }
    if (end > m_Reader.bufferSize)
    {
        end = itemSize;
        position = 0;
        m_Reader.readPosition = 0;
        m_Reader.bytesReadBeforeLap += uint32_t(m_Reader.bufferSize);
    }

    uint32_t bytesWritten = m_BytesWritten.load();
    UpdateReadLimit(bytesWritten);
    if (m_Reader.readLimit >= end)
        return true;
    // Outside threaded mode nobody writes while the reader waits, so a shortfall means the read
    // runs past the data.
    if (m_Mode != kModeThreaded)
    {
        StreamBufferError(FormatString("ThreadedStreamBuffer: reading %zu bytes past the end of the data (mode %d).", itemSize, int(m_Mode)));
        return false;
    }

    // Each time the idle hook returns true, meaning it did work, the count starts over, so the
    // reader only sleeps after kSpinCount idle rounds in a row.
    size_t spin = 0;
    while (spin < kSpinCount)
    {
        if (m_ReaderIdleHook != nullptr && m_ReaderIdleHook())
        {
            spin = 0;
        }
        else
        {
            Thread::YieldProcessor();
            spin++;
        }
        bytesWritten = m_BytesWritten.load();
        UpdateReadLimit(bytesWritten);
        if (m_Reader.readLimit >= end)
            return true;
    }
    while (m_Reader.readLimit < end)
    {
        SleepUntilPublished(true, bytesWritten);
        bytesWritten = m_BytesWritten.load();
        UpdateReadLimit(bytesWritten);
    }
    return true;
}

// Publishes how far the reader has got, which frees that space for the writer, and wakes a
// sleeping writer in the same way that WriteSubmitData wakes the reader.
void ThreadedStreamBuffer::ReadReleaseData()
{
    m_BytesRead.store(m_Reader.bytesReadBeforeLap + uint32_t(m_Reader.readPosition), std::memory_order_seq_cst);
    int32_t sleeping = 1;
    if (m_Reader.writerSleeping.load() == 1 && m_Reader.writerSleeping.compare_exchange_strong(sleeping, 0))
        m_WriterSemaphore.Signal();
}

// Reads what WriteStreamingData wrote. The stored length is consumed but unused, and the caller's
// size decides how much is read. chunkSize and alignment must match the writer's or the item
// positions differ. A null destination skips the data but still consumes and releases it.
void ThreadedStreamBuffer::ReadStreamingData(void* destination, size_t size, size_t alignment, size_t chunkSize)
{
    if (!CheckItem(0, alignment))
        return;
    if (chunkSize == 0 || size > UINT32_MAX)
    {
        StreamBufferError(FormatString("ThreadedStreamBuffer: cannot stream %zu bytes in chunks of %zu bytes.", size, chunkSize));
        return;
    }
    const size_t firstPiece = std::min(size, chunkSize);
    if (firstPiece > kMaxBufferSize || StreamBufferItemLength(firstPiece, alignment) > m_Reader.bufferSize)
    {
        ReportWontFit(firstPiece);
        return;
    }

    ReadValueType<uint32_t>();
    char* target = static_cast<char*>(destination);
    size_t remaining = size;
    while (remaining > 0)
    {
        const size_t piece = std::min(remaining, chunkSize);
        const void* source = GetReadDataPointer(piece, alignment);
        if (source == nullptr)
            return;
        if (target != nullptr)
        {
            memcpy(target, source, piece);
            target += piece;
        }
        remaining -= piece;
        ReadReleaseData();
    }
}

// ---------------------------------------------------------------------------
// Sleeping

void ThreadedStreamBuffer::SleepUntilPublished(bool isReader, uint32_t seen)
{
    // Blocks one side until the other side publishes past seen. If the count has already moved
    // after the flag is raised, the side takes its own flag back and signals itself so the wait
    // returns at once. It also wakes the other side if that side is asleep. The wait hook is
    // passed true before blocking and false after waking.
    std::atomic<int32_t>& ownFlag = isReader ? m_Writer.readerSleeping : m_Reader.writerSleeping;
    std::atomic<int32_t>& otherFlag = isReader ? m_Reader.writerSleeping : m_Writer.readerSleeping;
    PlatformSemaphore& ownSemaphore = isReader ? m_ReaderSemaphore : m_WriterSemaphore;
    PlatformSemaphore& otherSemaphore = isReader ? m_WriterSemaphore : m_ReaderSemaphore;
    const std::atomic<uint32_t>& published = isReader ? m_BytesWritten : m_BytesRead;
    const WaitHook hook = isReader ? m_ReaderWaitHook : m_WriterWaitHook;

    // A sequentially consistent add: either the other side's next
    // publication sees the flag, or the load below sees the publication.
    ownFlag.fetch_add(1, std::memory_order_seq_cst);
    // Whoever takes the flag back signals once, so the wait below ends once.
    int32_t sleeping = 1;
    if (published.load() != seen && ownFlag.compare_exchange_strong(sleeping, 0))
        ownSemaphore.Signal();
    sleeping = 1;
    if (otherFlag.compare_exchange_strong(sleeping, 0))
        otherSemaphore.Signal();

    if (hook != nullptr)
        hook(true);
    ownSemaphore.WaitForSignal();
    if (hook != nullptr)
        hook(false);
}

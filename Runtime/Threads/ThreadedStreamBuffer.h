// A byte stream between one writer and one reader, over a ring buffer.
//
// Modes: 0 a threaded ring, one writer thread and one reader thread; 1 a
// fixed buffer used by one thread (for example reading memory that is
// already complete); 2 a buffer that grows as one thread writes into it.
//
// Items are written and read in the same sequence of sizes (each taking a
// multiple of 4 bytes) and never straddle the end of the ring: an item that
// does not fit before the end starts the next lap at offset 0, and the
// reader, reading the same sizes, wraps at the same items. The totals of
// bytes submitted and released are 32-bit counters that wrap freely.
//
// Threading (mode 0): the writer publishes with WriteSubmitData, the reader
// frees space with ReadReleaseData. A side that waits spins 10,000 times and
// then sleeps on its own semaphore; the other side wakes it when it publishes,
// so a wake-up is never lost. Modes 1 and 2 never wait: asking for data that
// is not there, or for room a fixed buffer lacks, is reported as an error.
//
// Limits: buffers hold at most kMaxBufferSize bytes; an item larger than the
// ring, an alignment other than a power of two up to 64, and a chunk size of
// 0 are refused with an error.
//
//   ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64 * 1024, kMemGfxThread);
//   writer: stream.WriteValueType<int>(command); stream.WriteSubmitData();
//   reader: int command = stream.ReadValueType<int>(); stream.ReadReleaseData();
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/PlatformSemaphore.h"

class ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeFixed = 1,
        kModeGrowable = 2,
    };

    enum : size_t
    {
        kMaxBufferSize = 0x7FFFFFC0,
        kMaxAlignment = 64,
        kSpinCount = 10000,
        kMinimumGrowSize = 4096,
    };

    // Called with true before and false after the side sleeps.
    typedef void (*WaitHook)(bool waiting);
    // Polled while the reader spins; true when it did useful work.
    typedef bool (*IdleHook)();

    explicit ThreadedStreamBuffer(MemLabelIdentifier label);
    ThreadedStreamBuffer(Mode mode, size_t size, MemLabelIdentifier label);
    // Reads `size` bytes of complete data the caller keeps owning.
    ThreadedStreamBuffer(const void* data, size_t size);
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    void Create(Mode mode, size_t size);
    virtual void Reset();

    // Writer side. Both return false (and write nothing) after an error.
    template<class T> bool WriteValueType(const T& value);
    // Room for `size` bytes at the write position rounded up to `alignment`;
    // null after an error.
    void* GetWriteDataPointer(size_t size, size_t alignment = 4);
    void WriteSubmitData();
    void WriteStreamingData(const void* data, size_t size, size_t alignment, size_t chunkSize);
    void ResetWriteState();

    // Reader side. A failed read gives a value-initialised T.
    template<class T> T ReadValueType();
    // Valid until the data is released.
    const void* GetReadDataPointer(size_t size, size_t alignment = 4);
    void ReadReleaseData();
    // A null destination skips the data.
    void ReadStreamingData(void* destination, size_t size, size_t alignment, size_t chunkSize);

    size_t GetDefaultChunkSize() const { return m_Writer.capacity / 2; }
    size_t GetCurrentSize() const { return m_Mode == kModeGrowable ? m_Writer.writePosition : m_Writer.capacity; }
    Mode GetMode() const { return m_Mode; }
    const void* GetBuffer() const { return m_Buffer; }
    size_t GetCapacity() const { return m_Writer.capacity; }
    size_t GetWritePosition() const { return m_Writer.writePosition; }
    size_t GetReadPosition() const { return m_Reader.readPosition; }
    uint32_t GetBytesWritten() const { return m_BytesWritten.load(std::memory_order_acquire); }
    uint32_t GetBytesRead() const { return m_BytesRead.load(std::memory_order_acquire); }

    void SetWriterWaitHook(WaitHook hook) { m_WriterWaitHook = hook; }
    void SetReaderWaitHook(WaitHook hook) { m_ReaderWaitHook = hook; }
    void SetReaderIdleHook(IdleHook hook) { m_ReaderIdleHook = hook; }

    // Tests only, on an empty stream: starts both totals at `value` so that
    // wrapping them past 2^32 takes little data.
    void SetCountersForTests(uint32_t value);

protected:
    // Make room for the item [position, end): both may move to the next lap.
    // False when the item can never fit (reported).
    virtual bool HandleReadOverflow(size_t& position, size_t& end);
    virtual bool HandleWriteOverflow(size_t& position, size_t& end);

private:
    struct alignas(64) ReaderState
    {
        char* buffer;
        size_t readPosition;
        size_t readLimit;
        size_t bufferSize;
        uint32_t bytesReadBeforeLap;
        std::atomic<int32_t> writerSleeping;
    };

    struct alignas(64) WriterState
    {
        char* buffer;
        size_t writePosition;
        size_t writeLimit;
        size_t capacity;
        uint32_t bytesWrittenBeforeLap;
        std::atomic<int32_t> readerSleeping;
    };

    static size_t AlignItemSize(size_t size) { return (size + 3) & ~size_t(3); }
    static bool CheckItem(size_t size, size_t alignment);

    void SetEmpty();
    void FreeBuffer();
    void UpdateWriteLimit(uint32_t bytesRead);
    void UpdateReadLimit(uint32_t bytesWritten);
    // Sleeps until the other side publishes; `seen` is its total as last read.
    void SleepUntilPublished(bool isReader, uint32_t seen);
    void ReportWontFit(size_t itemSize) const;

    Mode m_Mode;
    char* m_Buffer;
    MemLabelIdentifier m_Label;
    PlatformSemaphore m_WriterSemaphore;
    PlatformSemaphore m_ReaderSemaphore;
    // Each total on its own cache line: the two sides write them in turn.
    alignas(64) std::atomic<uint32_t> m_BytesRead;
    alignas(64) std::atomic<uint32_t> m_BytesWritten;
    ReaderState m_Reader;
    WriterState m_Writer;
    WaitHook m_WriterWaitHook;
    WaitHook m_ReaderWaitHook;
    IdleHook m_ReaderIdleHook;
    // False for memory handed in by the caller, which is never freed here.
    bool m_OwnsBuffer;
};

template<class T>
inline bool ThreadedStreamBuffer::WriteValueType(const T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "stream values are copied as bytes");
    size_t position = m_Writer.writePosition;
    size_t end = position + AlignItemSize(sizeof(T));
    if (end > m_Writer.writeLimit && !HandleWriteOverflow(position, end))
        return false;
    memcpy(m_Writer.buffer + position, &value, sizeof(T));
    m_Writer.writePosition = end;
    return true;
}

template<class T>
inline T ThreadedStreamBuffer::ReadValueType()
{
    static_assert(std::is_trivially_copyable<T>::value, "stream values are copied as bytes");
    T value{};
    size_t position = m_Reader.readPosition;
    size_t end = position + AlignItemSize(sizeof(T));
    if (end > m_Reader.readLimit && !HandleReadOverflow(position, end))
        return value;
    memcpy(&value, m_Reader.buffer + position, sizeof(T));
    m_Reader.readPosition = end;
    return value;
}

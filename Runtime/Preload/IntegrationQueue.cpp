/*
 * Implements a lock-free single-producer single-consumer queue of fixed-size records held in a
 * linked list of chunks, each one engine allocation holding a header followed by record bytes.
 * Push fills the tail chunk and links a new one when the next record would not fit. Peek, Pop and
 * IsEmpty first call AdvanceHead, which frees head chunks that are read to their write offset and
 * have a successor. Only the producer stores writeOffset and only the consumer stores readOffset;
 * writeOffset is published with release after the record bytes. The capacity, byte and chunk
 * counters are atomics touched by both sides.
 */
#include "Runtime/Preload/IntegrationQueue.h"

#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"

// A zero record size becomes 1, and a first chunk smaller than one record grows to one record, so
// every chunk holds at least one record. This relies on m_RecordSize being declared before
// m_FirstChunkSize, since it is read here.
IntegrationQueue::IntegrationQueue(size_t recordSize, size_t firstChunkSize, MemLabelIdentifier label)
    : m_RecordSize(recordSize == 0 ? 1 : recordSize)
    , m_FirstChunkSize(firstChunkSize < m_RecordSize ? m_RecordSize : firstChunkSize)
    , m_Label(label)
    , m_Head(nullptr)
    , m_Tail(nullptr)
    , m_Capacity(0)
    , m_BytesInUse(0)
    , m_ChunkCount(0)
{
}

IntegrationQueue::~IntegrationQueue()
{
    Clear();
}

IntegrationQueue::Chunk* IntegrationQueue::AllocateChunk(size_t size)
{
    // The block holds the Chunk header followed by size bytes of records, which Data() reaches as
    // this + 1.
    void* memory = MallocWithLabel(sizeof(Chunk) + size, alignof(Chunk) > 16 ? alignof(Chunk) : 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    Chunk* chunk = new (memory) Chunk;
    chunk->next.store(nullptr, std::memory_order_relaxed);
    chunk->size = size;
    chunk->readOffset.store(0, std::memory_order_relaxed);
    chunk->writeOffset.store(0, std::memory_order_relaxed);
    m_Capacity.fetch_add(size, std::memory_order_acq_rel);
    m_ChunkCount.fetch_add(1, std::memory_order_acq_rel);
    return chunk;
}

void IntegrationQueue::FreeChunk(Chunk* chunk)
{
    // m_Capacity falls as chunks are freed, so the producer's next chunk size follows only the
    // chunks still allocated.
    m_Capacity.fetch_sub(chunk->size, std::memory_order_acq_rel);
    m_ChunkCount.fetch_sub(1, std::memory_order_acq_rel);
    chunk->~Chunk();
    FreeWithLabel(chunk, m_Label);
}

void IntegrationQueue::Push(const void* record)
{
    // On the first Push after construction or Clear, the head is published with release only after
    // the chunk is set up, so the consumer never sees a half-built chunk.
    if (m_Tail == nullptr)
    {
        m_Tail = AllocateChunk(m_FirstChunkSize);
        m_Head.store(m_Tail, std::memory_order_release);
    }

    size_t write = m_Tail->writeOffset.load(std::memory_order_relaxed);
    // With 24-byte records in a 32768-byte chunk, 1365 records fill 32760 bytes; the 1366th would
    // end at 32784, so a new chunk starts and the last 8 bytes stay unused.
    if (write + m_RecordSize > m_Tail->size)
    {
        // As large as everything held so far, so the capacity doubles.
        size_t size = m_Capacity.load(std::memory_order_acquire);
        // If the consumer has already freed earlier chunks, m_Capacity can be smaller than the
        // total ever allocated; this floor keeps a new chunk at least the first chunk size.
        if (size < m_FirstChunkSize)
            size = m_FirstChunkSize;
        Chunk* chunk = AllocateChunk(size);
        m_Tail->next.store(chunk, std::memory_order_release);
        m_Tail = chunk;
        write = 0;
    }

    std::memcpy(m_Tail->Data() + write, record, m_RecordSize);
    m_BytesInUse.fetch_add(m_RecordSize, std::memory_order_acq_rel);
    // The consumer acquires writeOffset before reading, so a record counts as present only after
    // its memcpy is visible.
    m_Tail->writeOffset.store(write + m_RecordSize, std::memory_order_release);
}

IntegrationQueue::Chunk* IntegrationQueue::AdvanceHead()
{
    Chunk* head = m_Head.load(std::memory_order_acquire);
    while (head != nullptr)
    {
        const size_t read = head->readOffset.load(std::memory_order_relaxed);
        // If the chunk still has unread records, it stays the head.
        if (read < head->writeOffset.load(std::memory_order_acquire))
            return head;
        Chunk* next = head->next.load(std::memory_order_acquire);
        // If the chunk is read to the end and has no successor, it is kept, because the producer
        // may still write into it.
        if (next == nullptr)
            return head;
        // The producer links a later chunk only after its last write here,
        // so a chunk read to its write offset is finished.
        if (read < head->writeOffset.load(std::memory_order_acquire))
            return head;
        // The head moves before the free, so m_Head never names freed memory.
        m_Head.store(next, std::memory_order_release);
        FreeChunk(head);
        head = next;
    }
    return nullptr;
}

bool IntegrationQueue::Peek(void* record)
{
    Chunk* head = AdvanceHead();
    if (head == nullptr)
        return false;
    const size_t read = head->readOffset.load(std::memory_order_relaxed);
    if (read >= head->writeOffset.load(std::memory_order_acquire))
        return false;
    // Peek leaves readOffset unchanged, so repeated Peeks return the same record until Pop.
    std::memcpy(record, head->Data() + read, m_RecordSize);
    return true;
}

void IntegrationQueue::Pop()
{
    Chunk* head = AdvanceHead();
    if (head == nullptr)
        return;
    const size_t read = head->readOffset.load(std::memory_order_relaxed);
    // Popping an empty queue does nothing. Otherwise the read offset advances one record, which
    // may let the next AdvanceHead free this chunk.
    if (read >= head->writeOffset.load(std::memory_order_acquire))
        return;
    head->readOffset.store(read + m_RecordSize, std::memory_order_release);
    m_BytesInUse.fetch_sub(m_RecordSize, std::memory_order_acq_rel);
}

bool IntegrationQueue::IsEmpty()
{
    Chunk* head = AdvanceHead();
    return head == nullptr || head->readOffset.load(std::memory_order_relaxed) >= head->writeOffset.load(std::memory_order_acquire);
}

void IntegrationQueue::Clear()
{
    // Push must not run during this walk, since it would keep writing through m_Tail. m_Capacity
    // and m_ChunkCount reach zero through FreeChunk; only m_BytesInUse is reset directly.
    Chunk* chunk = m_Head.load(std::memory_order_acquire);
    while (chunk != nullptr)
    {
        Chunk* next = chunk->next.load(std::memory_order_acquire);
        FreeChunk(chunk);
        chunk = next;
    }
    m_Head.store(nullptr, std::memory_order_release);
    m_Tail = nullptr;
    m_BytesInUse.store(0, std::memory_order_release);
}

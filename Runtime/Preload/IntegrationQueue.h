// A single-producer single-consumer queue of fixed-size records, used to hand
// objects created on the loading thread to main-thread integration. It is a
// linked list of chunks: the producer writes at the tail chunk and, when that
// is full, links a new chunk as large as the queue's whole capacity (so the
// capacity doubles); the consumer reads at the head chunk and frees it once it
// is read to the end and a later chunk exists.
//
// Threading: one producer thread (Push) and one consumer thread (Peek, Pop,
// IsEmpty) at a time, without locks. Clear is for the consumer once the
// producer has stopped.
//
// Limits: a record is at most one chunk; a chunk that cannot be allocated
// fails the program through the engine allocator.
//
//   IntegrationQueue queue(sizeof(int32_t), 4096);
//   queue.Push(&instanceID);                 // loading thread
//   int32_t next;
//   if (queue.Peek(&next)) { ...; queue.Pop(); } // main thread
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class IntegrationQueue
{
public:
    IntegrationQueue(size_t recordSize, size_t firstChunkSize, MemLabelIdentifier label = kMemSerialization);
    ~IntegrationQueue();
    IntegrationQueue(const IntegrationQueue&) = delete;
    IntegrationQueue& operator=(const IntegrationQueue&) = delete;

    // Producer.
    void Push(const void* record);

    // Consumer. Peek copies the next record out; false when none is there.
    bool Peek(void* record);
    void Pop();
    bool IsEmpty();

    // Frees every chunk; the queue starts again with a first chunk on the next Push.
    void Clear();

    size_t GetRecordSize() const { return m_RecordSize; }
    size_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }
    size_t GetBytesInUse() const { return m_BytesInUse.load(std::memory_order_acquire); }
    size_t GetChunkCount() const { return m_ChunkCount.load(std::memory_order_acquire); }

private:
    struct Chunk
    {
        std::atomic<Chunk*> next;
        size_t size;
        std::atomic<size_t> readOffset;
        std::atomic<size_t> writeOffset;
        // The records follow the header.
        uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    };

    Chunk* AllocateChunk(size_t size);
    void FreeChunk(Chunk* chunk);
    // The head chunk once read chunks before a later one are freed; null when none.
    Chunk* AdvanceHead();

    size_t m_RecordSize;
    size_t m_FirstChunkSize;
    MemLabelIdentifier m_Label;
    std::atomic<Chunk*> m_Head;
    Chunk* m_Tail;
    std::atomic<size_t> m_Capacity;
    std::atomic<size_t> m_BytesInUse;
    std::atomic<size_t> m_ChunkCount;
};

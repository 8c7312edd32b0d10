// Lays several arrays out in one allocation, so a structure and the arrays it
// points to cost one block and one free.
//
//   Node* nodes; int* indices;
//   BatchAllocator batch;
//   batch.AddRequest(&nodes, -1, count, sizeof(Node), alignof(Node));
//   batch.AddRequest(&indices, -1, count, sizeof(int), alignof(int));
//   void* block = batch.Commit(kMemDefault);   // nodes and indices now point into block
//   ...
//   FreeWithLabel(block, kMemDefault);
//
// A request with a parent lies inside the parent's array: its destination is
// then given as an address relative to the parent array's start (as if the
// parent array began at address 0), and is resolved at Commit.
#pragma once

#include <cstddef>

#include "Runtime/Allocator/MemoryLabels.h"

class BatchAllocator
{
public:
    enum { kMaxRequests = 32 };

    // cacheLineAligned: the total is rounded up to a multiple of 64 and the block alignment is at least 64.
    explicit BatchAllocator(bool cacheLineAligned = false) : m_CacheLineAligned(cacheLineAligned) {}

    // Returns the request's index (a parent for later requests), or -1 when the
    // request is refused (too many requests, a bad parent, or a size that overflows).
    int AddRequest(void* destination, int parent, size_t count, size_t elementSize, size_t alignment);

    template<class T>
    int AddRequest(T** destination, int parent, size_t count) { return AddRequest(destination, parent, count, sizeof(T), alignof(T)); }

    // Allocates the whole block once and stores each array's address; null when
    // the allocation failed or a request was refused (destinations are then untouched).
    void* Commit(MemLabelIdentifier label);

    size_t GetTotalSize() const;
    size_t GetAlignment() const;

private:
    struct Request
    {
        void* destination;
        int parent;
        size_t offset;
    };

    Request m_Requests[kMaxRequests];
    int m_Count = 0;
    size_t m_Total = 0;
    size_t m_Alignment = 4;
    bool m_CacheLineAligned;
    bool m_Failed = false;
};

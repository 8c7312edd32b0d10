// Pages for per-frame data (render node data and the like): a PageAllocator
// hands out pages under its label and releases all of them at once when its
// owner is done with the frame; a PagedBuffer is the cursor of one user over
// the current page.
//
// Threading: PageAllocator::Allocate may be called from any thread (one
// atomic add); ReleaseAll only when no thread allocates. A PagedBuffer
// belongs to one thread.
// Limits: 8,192 pages per allocator; the 8,193rd request is refused with
// "<name> Page Allocator out of memory. Maximum allowed memory: 256.0 MB".
//
//   PageAllocator pages(kMemRenderer, "RenderNodeQueue");
//   PagedBuffer buffer(pages);            // a first page of 32 KB
//   buffer.Reset(64 * 1024);              // a fresh, larger page
//   pages.ReleaseAll();                   // end of frame
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class PageAllocator
{
public:
    enum
    {
        kMaxPages = 8192,
        kPageSize = 0x8000,
        kPageAlignment = 64,
    };

    PageAllocator(MemLabelIdentifier label, const char* name);
    // Releases whatever is still handed out.
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // A page of `size` bytes, 64-aligned, or null when the allocator has no
    // page left (logged) or the memory manager none to give.
    void* Allocate(size_t size);
    void ReleaseAll();

    int32_t GetPageCount() const;
    MemLabelIdentifier GetLabel() const { return m_Label; }
    const char* GetName() const { return m_Name; }

private:
    MemLabelIdentifier m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<int32_t> m_PageCount;
};

class PagedBuffer
{
public:
    explicit PagedBuffer(PageAllocator& allocator);

    // Starts over on a fresh page of `capacity` bytes; the old page stays
    // with the allocator until it releases all. Without a page the capacity
    // is 0.
    void Reset(int32_t capacity);

    char* GetPage() const { return m_Page; }
    int32_t GetUsed() const { return m_Used; }
    int32_t GetCapacity() const { return m_Capacity; }
    // The user's cursor inside the page; a value outside 0..capacity is refused.
    void SetUsed(int32_t used);

private:
    char* m_Page;
    int32_t m_Used;
    int32_t m_Capacity;
    PageAllocator& m_Allocator;
};

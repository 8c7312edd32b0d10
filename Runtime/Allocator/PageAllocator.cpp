/*
 * Hands out pages through the memory manager under one label, records each in a fixed array of
 * slots indexed by an atomic counter, and frees them all together in ReleaseAll. Allocate claims a
 * slot with one atomic add, so concurrent callers each get a distinct index. A claim past
 * kMaxPages is undone and logged. PagedBuffer keeps one user's cursor over the page it last took,
 * and each Reset takes a new page without returning the old one.
 */
#include "Runtime/Allocator/PageAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

PageAllocator::PageAllocator(MemLabelIdentifier label, const char* name)
    : m_Label(label)
    , m_Name(name)
    , m_Pages()
    , m_PageCount(0)
{
}

PageAllocator::~PageAllocator()
{
    ReleaseAll();
}

void* PageAllocator::Allocate(size_t size)
{
    // fetch_add returns the value before the add, so each caller owns a distinct slot: with 8,191
    // pages out, the next caller gets index 8191 (the last slot) and the one after gets 8192 and
    // is refused.
    const int32_t index = m_PageCount.fetch_add(1, std::memory_order_acq_rel);
    if (index < kMaxPages)
    {
        void* page = MallocWithLabel(size, kPageAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        m_Pages[index] = page;
        return page;
    }

    // The refused request is not counted.
    m_PageCount.fetch_sub(1, std::memory_order_acq_rel);
    // The limit reported is kMaxPages * kPageSize = 8,192 * 32,768 = 268,435,456 bytes, whatever
    // sizes callers asked for.
    const core::string limit = FormatBytes(int64_t(kMaxPages) * kPageSize);
    const core::string message = FormatString("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, limit.c_str());
    LogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal);
    return nullptr;
}

void PageAllocator::ReleaseAll()
{
    const int32_t count = m_PageCount.load(std::memory_order_acquire);
    // The loop is clamped to kMaxPages because refused requests raise the counter before undoing
    // it.
    for (int32_t i = 0; i < count && i < kMaxPages; i++)
    {
        FreeWithLabel(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    // Back at 0, the next Allocate fills slot 0 again.
    m_PageCount.store(0, std::memory_order_release);
}

int32_t PageAllocator::GetPageCount() const
{
    return m_PageCount.load(std::memory_order_acquire);
}

PagedBuffer::PagedBuffer(PageAllocator& allocator)
    : m_Page(nullptr)
    , m_Used(0)
    , m_Capacity(0)
    , m_Allocator(allocator)
{
    Reset(PageAllocator::kPageSize);
}

void PagedBuffer::Reset(int32_t capacity)
{
    m_Used = 0;
    // A negative capacity would turn into a huge size_t in the cast below, so it is clamped to 0
    // first; a zero-size page is still requested.
    if (capacity < 0)
    {
        ErrorString("PagedBuffer::Reset needs a capacity of 0 or more.");
        capacity = 0;
    }
    m_Page = static_cast<char*>(m_Allocator.Allocate(size_t(capacity)));
    // A buffer without a page must not offer room to write.
    m_Capacity = m_Page != nullptr ? capacity : 0;
}

void PagedBuffer::SetUsed(int32_t used)
{
    // used may equal the capacity, meaning the page is full.
    if (used < 0 || used > m_Capacity)
    {
        ErrorString("PagedBuffer::SetUsed outside the page; the cursor is left where it was.");
        return;
    }
    m_Used = used;
}

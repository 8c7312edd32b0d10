/*
 * Tests the allocator's cap of 8,192 pages on one thread and under contention, that ReleaseAll
 * gives every page back to the label's allocator and restarts at slot 0, and the PagedBuffer
 * cursor rules. Each test captures console and log output so the expected out-of-memory errors can
 * be counted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// 8,192 pages of 32 KB give the 256.0 MB limit, and "Test" is the name given to the allocator
// below.
const char* const kPageTestCapMessage = "Test Page Allocator out of memory. Maximum allowed memory: 256.0 MB";

// 64 KB of page pointers: kept off the test's stack.
std::unique_ptr<PageAllocator> PageTestMakeAllocator()
{
    return std::unique_ptr<PageAllocator>(new PageAllocator(kMemTest, "Test"));
}
}

TEST(PageAllocator, RefusesPage8193UntilReleaseAll)
{
    ConsoleCapture console;
    LogCapture log;
    std::unique_ptr<PageAllocator> pages = PageTestMakeAllocator();
    // The kMemTest allocator counts allocations, so comparing against `before` shows that every
    // page went through it and came back.
    BaseAllocator* labelAllocator = GetMemoryManager().GetAllocator(kMemTest);
    const int before = labelAllocator->GetAllocationCount();

    void* first = pages->Allocate(16);
    ASSERT_NE(nullptr, first);
    // Pages are requested with kPageAlignment, 64.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 64);
    for (int i = 1; i < PageAllocator::kMaxPages; i++)
        ASSERT_NE(nullptr, pages->Allocate(16)) << i;
    EXPECT_EQ(PageAllocator::kMaxPages, pages->GetPageCount());
    EXPECT_EQ(before + PageAllocator::kMaxPages, labelAllocator->GetAllocationCount());
    EXPECT_TRUE(log.Entries().empty());

    // Index 8192 is refused with one log entry in error and fatal modes, and the counter is
    // brought back to 8,192.
    EXPECT_EQ(nullptr, pages->Allocate(16));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kPageTestCapMessage, log.Entries()[0].message);
    EXPECT_EQ(kLogModeError | kLogModeFatal, log.Entries()[0].mode);
    EXPECT_EQ(PageAllocator::kMaxPages, pages->GetPageCount()) << "the refused request is not counted";
    // Each further refusal logs again.
    EXPECT_EQ(nullptr, pages->Allocate(16));
    EXPECT_EQ(2u, log.Entries().size());

    pages->ReleaseAll();
    EXPECT_EQ(0, pages->GetPageCount());
    EXPECT_EQ(before, labelAllocator->GetAllocationCount());
    ASSERT_NE(nullptr, pages->Allocate(16));
    EXPECT_EQ(1, pages->GetPageCount()) << "handed out from index 0 again";
    pages.reset(); // the destructor releases what is left
    EXPECT_EQ(before, labelAllocator->GetAllocationCount());
}

TEST(PageAllocator, ConcurrentRequestsAtTheCapHandOutExactly8192)
{
    ConsoleCapture console;
    LogCapture log;
    std::unique_ptr<PageAllocator> pages = PageTestMakeAllocator();
    // 4 threads x 2,100 = 8,400 requests, 208 over the cap, so every claim above 8,192 must be
    // refused even while the counter races past it.
    const int kThreads = 4;
    const int kPerThread = 2100;
    std::vector<int> served(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
    {
        // Each thread writes only its own element of served, so no lock is needed.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; i++)
                served[size_t(t)] += pages->Allocate(8) != nullptr ? 1 : 0;
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    int total = 0;
    for (int count : served)
        total += count;
    EXPECT_EQ(PageAllocator::kMaxPages, total);
    EXPECT_EQ(PageAllocator::kMaxPages, pages->GetPageCount());
    // Each of the 208 refused requests logs once.
    EXPECT_EQ(size_t(kThreads * kPerThread - PageAllocator::kMaxPages), log.Entries().size());
    pages->ReleaseAll();
}

TEST(PagedBuffer, StartsOnA32KBPageAndResetsToFreshOnes)
{
    ConsoleCapture console;
    LogCapture log;
    std::unique_ptr<PageAllocator> pages = PageTestMakeAllocator();
    PagedBuffer buffer(*pages);
    ASSERT_NE(nullptr, buffer.GetPage());
    EXPECT_EQ(0x8000, buffer.GetCapacity());
    EXPECT_EQ(0, buffer.GetUsed());
    // Writing the last byte, 0x7FFF, shows that the whole 32 KB page is usable.
    buffer.GetPage()[0x7FFF] = 1;

    buffer.SetUsed(100);
    EXPECT_EQ(100, buffer.GetUsed());
    // 0x8001 is past the capacity 0x8000 and -1 is below zero; both are refused and logged, and
    // the cursor stays at 100.
    buffer.SetUsed(0x8001);
    buffer.SetUsed(-1);
    EXPECT_EQ(100, buffer.GetUsed());
    EXPECT_EQ(2u, log.Entries().size());

    char* firstPage = buffer.GetPage();
    buffer.Reset(100000);
    EXPECT_NE(firstPage, buffer.GetPage());
    EXPECT_EQ(100000, buffer.GetCapacity());
    EXPECT_EQ(0, buffer.GetUsed());
    // Reset does not free the first page, so the allocator now holds two.
    EXPECT_EQ(2, pages->GetPageCount());

    // With the allocator exhausted the buffer offers no room rather than a null page of some size.
    log.Clear();
    pages->ReleaseAll();
    // Taking all 8,192 slots leaves none for the Reset below.
    for (int i = 0; i < PageAllocator::kMaxPages; i++)
        pages->Allocate(1);
    buffer.Reset(4096);
    EXPECT_EQ(nullptr, buffer.GetPage());
    EXPECT_EQ(0, buffer.GetCapacity());
    EXPECT_EQ(kPageTestCapMessage, log.Entries().back().message);

    // The negative capacity is logged and clamped to 0; with the allocator still full the page is
    // null either way.
    buffer.Reset(-5);
    EXPECT_EQ(0, buffer.GetCapacity());
    pages->ReleaseAll();
}

/*
 * Checks the allocator through its public calls and, through the helpers below, by reading the
 * 16-byte header in front of each pointer it returns, so the header layout given with the class is
 * checked field by field. Each test builds its own allocator with small blocks, so block switches,
 * overflow to TempOverflow and block reuse happen after a known number of requests. LogCapture and
 * ConsoleCapture collect what the allocator logs, and tests match the exact message and mode.
 * Worked byte counts use the rule that a request needs size + alignment + 15 bytes of a block.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The exact text Deallocate logs for a pointer that is not a live allocation; tests compare whole
// messages, so this must match word for word.
const char* const kLinearTestInvalidFree = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";

// The tag word sits in the 8 bytes just before the pointer; memcpy reads it without casting the
// pointer to uint64_t.
uint64_t LinearTestTag(const void* p)
{
    uint64_t tag;
    memcpy(&tag, static_cast<const char*>(p) - 8, sizeof(tag));
    return tag;
}

// The requested size fills the first 8 bytes of the header, 16 bytes before the pointer.
uint64_t LinearTestStoredSize(const void* p)
{
    uint64_t size;
    memcpy(&size, static_cast<const char*>(p) - 16, sizeof(size));
    return size;
}

// Bits 32-59, 28 bits, which hold kLiveTag or kFreedTag.
uint32_t LinearTestMark(const void* p)
{
    return uint32_t((LinearTestTag(p) >> 32) & 0xFFFFFFF);
}

// Bits 0-7, so indices run 0 to 255, matching kMaxBlocks.
int LinearTestBlockIndex(const void* p)
{
    return int(LinearTestTag(p) & 0xFF);
}

// Bit 8 is set on allocations served under TempOverflow.
bool LinearTestIsOverflow(const void* p)
{
    return (LinearTestTag(p) & 0x100) != 0;
}

// Bits 9-31, 23 bits: how far the pointer lies past its reservation's start, so the pointer minus
// this gives that start.
size_t LinearTestDistance(const void* p)
{
    return size_t((LinearTestTag(p) >> 9) & 0x7FFFFF);
}

// The top 4 bits give the frame of allocation; one FrameMaintenance moves it from 0 to 1.
int LinearTestFrame(const void* p)
{
    return int(LinearTestTag(p) >> 60);
}

char* LinearTestAllocate(ThreadsafeLinearAllocator& allocator, size_t size, size_t alignment = 16)
{
    return static_cast<char*>(allocator.Allocate(size, alignment));
}

// Counts entries whose message equals the text exactly, for tests where other messages are logged
// as well.
size_t LinearTestCountMessages(const LogCapture& log, const char* message)
{
    size_t count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        count += entry.message == message ? 1 : 0;
    return count;
}
}

TEST(ThreadsafeLinearAllocator, EachAllocationCarriesItsSizeAndTag)
{
    ThreadsafeLinearAllocator allocator(4096, 4, "ALLOC_TEMP_JOB");
    // One block is reserved before any allocation.
    EXPECT_EQ(size_t(4096), allocator.GetReservedMemorySize());

    char* a = LinearTestAllocate(allocator, 100);
    // Needs 50 + 64 + 15 = 129 bytes.
    char* b = LinearTestAllocate(allocator, 50, 64);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 64);
    EXPECT_EQ(uint64_t(100), LinearTestStoredSize(a));
    EXPECT_EQ(size_t(50), allocator.GetPtrSize(b));
    EXPECT_EQ(uint32_t(ThreadsafeLinearAllocator::kLiveTag), LinearTestMark(a));
    EXPECT_EQ(0, LinearTestBlockIndex(b));
    EXPECT_FALSE(LinearTestIsOverflow(a));
    EXPECT_EQ(0, LinearTestFrame(a));
    // The second reservation starts where the first one's (100 + 16 + 15 bytes) ends.
    EXPECT_EQ(size_t(b - (a - LinearTestDistance(a)) - LinearTestDistance(b)), size_t(131));
    // b's pointer lies at least a header's length past its reservation start.
    EXPECT_GE(LinearTestDistance(b), size_t(16));
    EXPECT_TRUE(allocator.Contains(a));
    // The figure counts each reservation's whole need, 131 + 129 = 260, not the sizes asked.
    EXPECT_EQ(size_t(131 + 129), allocator.GetAllocatedMemorySize());

    allocator.FrameMaintenance(false);
    char* c = LinearTestAllocate(allocator, 8);
    EXPECT_EQ(1, LinearTestFrame(c));

    allocator.Deallocate(a);
    // The header is still readable after the free, and its mark now reads kFreedTag.
    EXPECT_EQ(uint32_t(ThreadsafeLinearAllocator::kFreedTag), LinearTestMark(a));
    EXPECT_TRUE(allocator.TryDeallocate(b));
    allocator.Deallocate(c);
    // No allocation is live in the block any more, so its used bytes no longer count.
    EXPECT_EQ(size_t(0), allocator.GetAllocatedMemorySize());

    // Bad requests give null.
    EXPECT_EQ(nullptr, allocator.Allocate(16, 0));
    // 24 is not a power of two.
    EXPECT_EQ(nullptr, allocator.Allocate(16, 24));
    // Size plus header and padding would pass SIZE_MAX.
    EXPECT_EQ(nullptr, allocator.Allocate(SIZE_MAX - 8, 16));
    // Twice kMaxAlignment is past what the 23-bit distance field can hold.
    EXPECT_EQ(nullptr, allocator.Allocate(16, size_t(ThreadsafeLinearAllocator::kMaxAlignment) * 2));
}

TEST(ThreadsafeLinearAllocator, RequestsOfABlockOrMoreGoToTempOverflow)
{
    const int32_t kBlock = 256 * 1024;
    ThreadsafeLinearAllocator allocator(kBlock, 64, "ALLOC_TEMP_JOB");
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    const int before = overflow->GetAllocationCount();

    // size + alignment + 15 == the block size: overflow; one byte less: the block.
    char* over = LinearTestAllocate(allocator, size_t(kBlock) - 16 - 15);
    // kBlock - 32 needs kBlock - 1, the largest need a block takes.
    char* inside = LinearTestAllocate(allocator, size_t(kBlock) - 16 - 16);
    ASSERT_NE(nullptr, over);
    ASSERT_NE(nullptr, inside);
    EXPECT_TRUE(LinearTestIsOverflow(over));
    EXPECT_FALSE(LinearTestIsOverflow(inside));
    EXPECT_EQ(before + 1, overflow->GetAllocationCount());
    EXPECT_TRUE(allocator.Contains(over));
    // The size asked is reported for overflow allocations too: kBlock - 31.
    EXPECT_EQ(size_t(kBlock) - 31, allocator.GetPtrSize(over));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(over) % 16);

    // A large alignment is honoured in overflow too.
    char* aligned = LinearTestAllocate(allocator, size_t(kBlock), 4096);
    ASSERT_NE(nullptr, aligned);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 4096);
    EXPECT_TRUE(LinearTestIsOverflow(aligned));

    allocator.Deallocate(over);
    allocator.Deallocate(aligned);
    EXPECT_FALSE(allocator.Contains(over));
    // Both overflow frees went back to TempOverflow, so its count returns to the start although
    // aligned was counted there as well.
    EXPECT_EQ(before, overflow->GetAllocationCount());
    allocator.Deallocate(inside);
    // inside fitted the first block, so no second block was taken.
    EXPECT_EQ(size_t(kBlock), allocator.GetReservedMemorySize());
}

TEST(ThreadsafeLinearAllocator, FullBlocksOverflowUntilOneEmpties)
{
    // Two blocks of 4 KB; each request needs 1000 + 16 + 15 bytes, so three fit a block.
    ThreadsafeLinearAllocator allocator(4096, 2, "ALLOC_TEMP_JOB");
    std::vector<char*> first, second;
    for (int i = 0; i < 3; i++)
        first.push_back(LinearTestAllocate(allocator, 1000));
    for (int i = 0; i < 3; i++)
        second.push_back(LinearTestAllocate(allocator, 1000));
    for (char* p : first)
        EXPECT_EQ(0, LinearTestBlockIndex(p));
    for (char* p : second)
        EXPECT_EQ(1, LinearTestBlockIndex(p));
    // A fourth request would need 4 x 1031 = 4124 bytes, more than 4096, so the second trio opened
    // block 1.
    EXPECT_EQ(size_t(8192), allocator.GetReservedMemorySize());

    // Both blocks are full and maxBlockCount 2 is reached, so requests overflow.
    char* overflowA = LinearTestAllocate(allocator, 1000);
    char* overflowB = LinearTestAllocate(allocator, 1000);
    EXPECT_TRUE(LinearTestIsOverflow(overflowA));
    EXPECT_TRUE(LinearTestIsOverflow(overflowB));
    EXPECT_EQ(size_t(8192), allocator.GetReservedMemorySize()) << "no third block";

    // Block 0 empties while no block is current: it is reset and filled from its start.
    for (char* p : first)
        allocator.Deallocate(p);
    char* again = LinearTestAllocate(allocator, 1000);
    EXPECT_EQ(first[0], again);

    // Block 1 empties while block 0 is current: it waits until block 0 is full.
    for (char* p : second)
        allocator.Deallocate(p);
    char* next = LinearTestAllocate(allocator, 1000);
    EXPECT_EQ(0, LinearTestBlockIndex(next));
    // The third in block 0 after again and next, which fills it.
    LinearTestAllocate(allocator, 1000);
    // Block 0 cannot take another 1031 bytes, so the waiting block 1 becomes current and this
    // lands at its start.
    char* switched = LinearTestAllocate(allocator, 1000);
    EXPECT_EQ(second[0], switched);

    allocator.Deallocate(overflowA);
    allocator.Deallocate(overflowB);
}

TEST(ThreadsafeLinearAllocator, AllocationHeldFourFramesWarnsOnce)
{
    ConsoleCapture console;
    LogCapture log;
    ThreadsafeLinearAllocator allocator(4096, 4, "ALLOC_TEMP_JOB");
    const char* const kOld = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";

    // Freed before its fourth frame ends: no warning.
    char* brief = LinearTestAllocate(allocator, 64);
    for (int i = 0; i < 3; i++)
        allocator.FrameMaintenance(false);
    allocator.Deallocate(brief);
    // This fourth check would have warned had brief still been live.
    allocator.FrameMaintenance(false);
    EXPECT_TRUE(log.Entries().empty());

    char* held = LinearTestAllocate(allocator, 64);
    for (int i = 0; i < 3; i++)
        allocator.FrameMaintenance(false);
    EXPECT_TRUE(log.Entries().empty());
    // The fourth check since held was made finds it four frames old.
    allocator.FrameMaintenance(false);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kOld, log.Entries()[0].message);
    EXPECT_EQ(kLogModeWarningWithLocation, log.Entries()[0].mode);
    for (int i = 0; i < 4; i++)
        allocator.FrameMaintenance(false);
    // The warning is not repeated while held stays live.
    EXPECT_EQ(1u, log.Entries().size());
    allocator.Deallocate(held);
}

TEST(ThreadsafeLinearAllocator, ShutDownCheckReportsRemainingAllocationsOnce)
{
    ConsoleCapture console;
    LogCapture log;
    const char* const kLeak = "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
    ThreadsafeLinearAllocator clean(4096, 4, "ALLOC_TEMP_JOB");
    clean.Deallocate(LinearTestAllocate(clean, 10));
    clean.Deallocate(LinearTestAllocate(clean, 4000)); // overflow
    // true runs the shut-down check; the block allocation and the overflow one are both freed by
    // now.
    clean.FrameMaintenance(true);
    EXPECT_TRUE(log.Entries().empty()) << "a block whose allocations are all freed is no leak";

    ThreadsafeLinearAllocator leaking(4096, 4, "ALLOC_TEMP_JOB");
    char* a = LinearTestAllocate(leaking, 3000);
    char* b = LinearTestAllocate(leaking, 3000); // a second block
    ASSERT_NE(LinearTestBlockIndex(a), LinearTestBlockIndex(b));
    leaking.FrameMaintenance(true);
    // Two blocks hold a live allocation each, yet a single message is logged.
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLeak, log.Entries()[0].message);
    EXPECT_EQ(kLogModeWarningWithLocation, log.Entries()[0].mode);
    leaking.Deallocate(a);
    leaking.Deallocate(b);
}

TEST(ThreadsafeLinearAllocator, DoubleFreeIsReportedAndIgnored)
{
    ConsoleCapture console;
    LogCapture log;
    ThreadsafeLinearAllocator allocator(4096, 4, "ALLOC_TEMP_JOB");
    char* block = LinearTestAllocate(allocator, 100);
    char* keep = LinearTestAllocate(allocator, 100);
    // 5000 bytes exceed the 4 KB block, so this is an overflow allocation.
    char* overflow = LinearTestAllocate(allocator, 5000);

    allocator.Deallocate(block);
    EXPECT_TRUE(log.Entries().empty());
    // The header now holds kFreedTag, so the second free is logged as an error.
    allocator.Deallocate(block);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLinearTestInvalidFree, log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);

    // The freed overflow block is the system's again: it is recognised as
    // no longer ours without being read.
    allocator.Deallocate(overflow);
    allocator.Deallocate(overflow);
    // One message per double free, block and overflow alike.
    EXPECT_EQ(2u, LinearTestCountMessages(log, kLinearTestInvalidFree));

    // The double free took nothing from the live allocation's block.
    EXPECT_EQ(uint32_t(ThreadsafeLinearAllocator::kLiveTag), LinearTestMark(keep));
    EXPECT_EQ(size_t(100), allocator.GetPtrSize(keep));
    allocator.Deallocate(keep);
    EXPECT_EQ(2u, LinearTestCountMessages(log, kLinearTestInvalidFree));
}

TEST(ThreadsafeLinearAllocator, ForeignPointersAreRefusedWithoutBeingRead)
{
    ConsoleCapture console;
    LogCapture log;
    ThreadsafeLinearAllocator allocator(4096, 4, "ALLOC_TEMP_JOB");
    char* live = LinearTestAllocate(allocator, 100);
    char* liveOverflow = LinearTestAllocate(allocator, 5000);
    memset(live, 0, 100);

    // Reading anything in front of this pointer faults.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Two pages; the first is made inaccessible, so guarded, the start of the second, has no
    // readable byte in front of it.
    char* mapping = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, static_cast<void*>(mapping));
    ASSERT_EQ(0, mprotect(mapping, page, PROT_NONE));
    char* guarded = mapping + page;

    void* defaultBlock = MallocWithLabel(64, 16, kMemDefault, 0, __FILE__, __LINE__);
    char* blockStart = live - LinearTestDistance(live);
    // guarded faults if read; defaultBlock belongs to another label; blockStart lies in our block
    // but was never returned; live + 16 is preceded by bytes zeroed above instead of a live tag;
    // liveOverflow + 8 lies inside an overflow allocation without being its pointer.
    char* const foreign[] = {guarded, static_cast<char*>(defaultBlock), blockStart, live + 16, liveOverflow + 8};
    for (char* p : foreign)
    {
        // Cleared each round so the count covers this Deallocate alone.
        log.Clear();
        allocator.Deallocate(p);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(kLinearTestInvalidFree, log.Entries()[0].message);
        EXPECT_EQ(size_t(0), allocator.GetPtrSize(p));
        // Reallocate refuses the pointer too and logs its own message, which is why the count is
        // checked before this call.
        EXPECT_EQ(nullptr, allocator.Reallocate(p, 10, 16));
    }
    EXPECT_FALSE(allocator.Contains(guarded));
    EXPECT_FALSE(allocator.Contains(defaultBlock)) << "an overflow allocation is live, yet this block is not one";
    EXPECT_EQ("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Reallocate!", log.Entries().back().message);

    // The live allocations are untouched.
    EXPECT_EQ(size_t(100), allocator.GetPtrSize(live));
    EXPECT_EQ(size_t(5000), allocator.GetPtrSize(liveOverflow));
    log.Clear();
    allocator.Deallocate(live);
    allocator.Deallocate(liveOverflow);
    EXPECT_TRUE(log.Entries().empty());

    FreeWithLabel(defaultBlock, kMemDefault);
    munmap(mapping, 2 * page);
}

TEST(ThreadsafeLinearAllocator, ReallocateKeepsFittingBlocksAndMovesOthers)
{
    ThreadsafeLinearAllocator allocator(4096, 4, "ALLOC_TEMP_JOB");
    char* p = LinearTestAllocate(allocator, 200);
    memset(p, 'j', 200);
    // A shrink fits where it is, so the same pointer comes back.
    EXPECT_EQ(p, allocator.Reallocate(p, 100, 16));
    EXPECT_EQ(size_t(200), allocator.GetPtrSize(p)) << "the stored size stays";

    // Growing past the stored 200 moves the allocation: the bytes are copied and the old one is
    // freed.
    char* grown = static_cast<char*>(allocator.Reallocate(p, 300, 16));
    ASSERT_NE(nullptr, grown);
    EXPECT_NE(p, grown);
    EXPECT_EQ('j', grown[199]);
    EXPECT_EQ(uint32_t(ThreadsafeLinearAllocator::kFreedTag), LinearTestMark(p));

    char* realigned = static_cast<char*>(allocator.Reallocate(grown, 300, 256));
    ASSERT_NE(nullptr, realigned);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(realigned) % 256);
    EXPECT_EQ('j', realigned[0]);

    // 10000 bytes exceed the 4 KB block, so the move lands in TempOverflow with the data carried
    // over.
    char* moved = static_cast<char*>(allocator.Reallocate(realigned, 10000, 16));
    ASSERT_NE(nullptr, moved);
    EXPECT_TRUE(LinearTestIsOverflow(moved));
    EXPECT_EQ('j', moved[150]);
    allocator.Deallocate(moved);
    // Each move freed its source, so no block holds a live allocation.
    EXPECT_EQ(size_t(0), allocator.GetAllocatedMemorySize());
}

TEST(ThreadsafeLinearAllocator, ConcurrentJobAllocationsStayApart)
{
    // Small blocks so that the threads keep switching blocks and overflowing.
    ThreadsafeLinearAllocator allocator(16 * 1024, 8, "ALLOC_TEMP_JOB");
    const int kThreads = 4;
    const int kIterations = 20000;
    const int kLive = 24;
    std::atomic<int> corrupted(0);
    std::atomic<bool> done(false);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
    {
        threads.emplace_back([&, t] {
            char* live[kLive] = {};
            size_t sizes[kLive] = {};
            uint32_t seed = 12345u + uint32_t(t);
            for (int i = 0; i < kIterations; i++)
            {
                const int slot = i % kLive;
                if (live[slot] != nullptr)
                {
                    // The slot was filled with t * 16 + slot; any other byte means some other
                    // allocation wrote over it.
                    const char mark = char(t * 16 + slot);
                    for (size_t k = 0; k < sizes[slot]; k++)
                    {
                        if (live[slot][k] != mark)
                        {
                            corrupted.fetch_add(1);
                            break;
                        }
                    }
                    allocator.Deallocate(live[slot]);
                }
                // A fixed linear congruential step seeded per thread, so each run makes the same
                // requests.
                seed = seed * 1664525u + 1013904223u;
                // About one request in 64 asks 20000 bytes, more than a 16 KB block, so it
                // overflows; the rest ask 16 to 1515.
                sizes[slot] = (seed >> 8) % 64 == 0 ? 20000 : 16 + (seed >> 16) % 1500;
                // Alignment 16, 32 or 64.
                const size_t alignment = size_t(16) << ((seed >> 4) % 3);
                live[slot] = static_cast<char*>(allocator.Allocate(sizes[slot], alignment));
                // A null or misaligned result counts as corruption; the slot is emptied so the
                // next pass skips its check and free.
                if (live[slot] == nullptr || reinterpret_cast<uintptr_t>(live[slot]) % alignment != 0)
                {
                    corrupted.fetch_add(1);
                    live[slot] = nullptr;
                    continue;
                }
                memset(live[slot], t * 16 + slot, sizes[slot]);
            }
            for (char* p : live)
                allocator.Deallocate(p);
        });
    }

    // The main thread ages the frames meanwhile, as the player loop does.
    {
        // Captured so that any four-frame warnings raised while frames race ahead of the workers
        // stay out of the output.
        ConsoleCapture console;
        LogCapture log;
        std::thread frames([&] {
            while (!done.load())
            {
                allocator.FrameMaintenance(false);
                std::this_thread::yield();
            }
        });
        for (std::thread& thread : threads)
            thread.join();
        done.store(true);
        frames.join();
    }

    EXPECT_EQ(0, corrupted.load());
    EXPECT_EQ(size_t(0), allocator.GetAllocatedMemorySize()) << "every block's live count is back to zero";
    ConsoleCapture console;
    LogCapture log;
    // Every worker has exited, so their runs have ended before the shut-down check.
    allocator.FrameMaintenance(true);
    EXPECT_EQ(0u, LinearTestCountMessages(log, "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance"));
}

TEST(ThreadsafeLinearAllocator, FiguresAddUpTheRunsThatThreadsHold)
{
    // Each thread allocates inside a run of 16 KB it took from the block; the
    // figures still show what the requests took, and a block allocation
    // freed on another thread than its maker is counted out once.
    ThreadsafeLinearAllocator allocator(256 * 1024, 4, "ALLOC_TEMP_JOB");
    ConsoleCapture console;
    LogCapture log;
    char* a = LinearTestAllocate(allocator, 100);  // needs 100 + 16 + 15
    char* b = LinearTestAllocate(allocator, 1000); // needs 1031
    EXPECT_EQ(size_t(131 + 1031), allocator.GetAllocatedMemorySize());
    // With the run 16-aligned, a sits 16 past its reservation start; b's reservation starts 131 in
    // and its pointer at the first multiple of 16 from 147, which is 160.
    EXPECT_EQ(size_t(144), size_t(b - a)) << "one after the other, as without runs";

    std::thread other([&] {
        // Needs 500 + 16 + 15 = 531 bytes, taken in the same block as a.
        char* c = LinearTestAllocate(allocator, 500);
        EXPECT_EQ(LinearTestBlockIndex(a), LinearTestBlockIndex(c));
        // a was made on the main thread and is freed here, so it is counted out on this thread
        // instead of its maker's.
        allocator.Deallocate(a);
        allocator.Deallocate(c);
    });
    other.join();
    // The other thread's run ended with it; the bytes it used stay used
    // until the block is reset, as every block allocation's do.
    EXPECT_EQ(size_t(131 + 1031 + 531), allocator.GetAllocatedMemorySize());
    EXPECT_TRUE(allocator.Contains(b));
    EXPECT_EQ(size_t(1000), allocator.GetPtrSize(b));

    allocator.Deallocate(b);
    EXPECT_EQ(size_t(0), allocator.GetAllocatedMemorySize()) << "no live allocation is left in the block";
    // These checks would warn if a's frame count were still off after being made on one thread and
    // freed on another.
    for (int i = 0; i < 4; i++)
        allocator.FrameMaintenance(false);
    allocator.FrameMaintenance(true);
    EXPECT_TRUE(log.Entries().empty()) << "every frame's count is back to zero across both threads";
}

/*
 * Exercises the memory manager and the batch allocator through their public calls: routing by
 * label, the alignment and overflow checks, the out-of-memory report, temporary memory on threads
 * without a stack, frees under the wrong label, the fallback heap around set-up and shut-down,
 * debug-allocator guard pages, batch layout and the pausing of background work. Tests that only
 * allocate and free use the process's manager, which the main thread has already set up. Tests
 * that change routing or run set-up build a PrivateMemoryManager in an arena of their own. Set-up
 * and release of the process's manager run in a forked child. ConsoleCapture and LogCapture
 * collect what each step prints or logs, so expected messages can be counted and matched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

#include "Runtime/Allocator/AllocatorTestSupport.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ForkedChild.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CommandLine.h"

using AllocatorTest::IsAligned;

namespace
{
// A manager of the test's own, in its own arena, so routing changes never
// touch the process's manager.
class PrivateMemoryManager
{
public:
    // Asks for 64 bytes more than the arena needs, so that rounding the start up to a 64-byte
    // boundary still leaves a full kStaticArenaSize.
    PrivateMemoryManager()
        : m_Storage(new char[MemoryManager::kStaticArenaSize + 64])
        , m_Arena(AlignedStart(), MemoryManager::kStaticArenaSize)
    {
        // The manager is placed inside its own arena rather than on the heap, like the process's
        // manager. It is therefore never deleted, only destroyed explicitly.
        m_Manager = m_Arena.New<MemoryManager>(m_Arena);
    }
    // ThreadCleanup runs only if routing was switched on by InitializeDefaultAllocators. The
    // explicit destructor call matches the placement construction. The storage itself is released
    // afterwards, when m_Storage is destroyed.
    ~PrivateMemoryManager()
    {
        if (m_Manager->IsRoutingActive())
            m_Manager->ThreadCleanup();
        m_Manager->~MemoryManager();
    }
    MemoryManager& operator*() { return *m_Manager; }
    MemoryManager* operator->() { return m_Manager; }
    const MemoryArena& Arena() const { return m_Arena; }

private:
    // Adds 63 and clears the low six bits. For example, storage at 0x1008 becomes 0x1047, masked
    // to 0x1040, which skips 56 of the 64 spare bytes.
    char* AlignedStart() { return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(m_Storage.get()) + 63) & ~uintptr_t(63)); }

    // Must be declared before m_Arena: members are initialised in declaration order, and m_Arena's
    // initialiser reads m_Storage through AlignedStart.
    std::unique_ptr<char[]> m_Storage;
    MemoryArena m_Arena;
    MemoryManager* m_Manager;
};

// Fails every request; used to force the out-of-memory path.
class FailingAllocator : public BaseAllocator
{
public:
    FailingAllocator() : BaseAllocator("ALLOC_FAILING") {}
    void* Allocate(size_t, size_t) override { return nullptr; }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
    // Claims no address, so FindAllocatorContaining never attributes a block to this allocator.
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};
}

TEST(MemoryManager, LabelNames)
{
    EXPECT_STREQ("TempLabels", GetMemLabelName(kMemTempLabels));
    EXPECT_STREQ("NewDelete", GetMemLabelName(kMemNewDelete));
    EXPECT_STREQ("String", GetMemLabelName(kMemString));
    EXPECT_STREQ("AssetReference", GetMemLabelName(kMemAssetReference));
    // Both ends of the custom range report the same name.
    EXPECT_STREQ("Custom", GetMemLabelName(kMemFirstCustomLabel));
    EXPECT_STREQ("Custom", GetMemLabelName(kMemLastCustomLabel));
    // The total is fixed, so adding or removing a label means updating this number.
    EXPECT_EQ(143, kMemLabelCount);
}

TEST(MemoryManager, AlignmentIsRaisedToSixteen)
{
    const size_t alignments[] = {1, 2, 4, 8, 16, 64, 4096};
    for (size_t alignment : alignments)
    {
        void* p = MallocWithLabel(24, alignment, kMemDefault, 0, __FILE__, __LINE__);
        ASSERT_NE(nullptr, p) << alignment;
        // Alignments below 16 must still come back 16-aligned, while 64 and 4096 must be honoured
        // as asked.
        EXPECT_TRUE(IsAligned(p, alignment < 16 ? 16 : alignment)) << alignment;
        FreeWithLabel(p, kMemDefault);
    }
}

TEST(MemoryManager, ZeroSizeGivesDistinctBlocks)
{
    void* a = MallocWithLabel(0, 16, kMemDefault, 0, __FILE__, __LINE__);
    void* b = MallocWithLabel(0, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    // Writing a byte shows that even a zero-size block is usable storage.
    static_cast<char*>(a)[0] = 1;
    FreeWithLabel(a, kMemDefault);
    FreeWithLabel(b, kMemDefault);
}

TEST(MemoryManager, OverflowingSizesAreRefused)
{
    struct Case
    {
        size_t size;
        size_t alignment;
        uint32_t options;
        int expectedMode;
    };
    // The first two cases differ only in options. Without kAllocateOptionReturnNullIfOutOfMemory
    // the overflow is logged as a fatal error; with it, only as a warning with location.
    const Case cases[] = {
        {SIZE_MAX - 15, 16, 0, kLogModeError | kLogModeFatal},
        {SIZE_MAX - 15, 16, kAllocateOptionReturnNullIfOutOfMemory, kLogModeWarningWithLocation},
        {SIZE_MAX, 1, 0, kLogModeError | kLogModeFatal},
        {SIZE_MAX - 65536, 16, 0, kLogModeError | kLogModeFatal},
        {1000, 0, 0, kLogModeError | kLogModeFatal}, // alignment 0 wraps: treated as overflow
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        LogCapture log;
        EXPECT_EQ(nullptr, MallocWithLabel(c.size, c.alignment, kMemDefault, c.options, __FILE__, __LINE__));
        // Exactly one entry is expected: a refused size gives the overflow message and no
        // out-of-memory report besides it.
        ASSERT_EQ(1u, log.Entries().size()) << c.size;
        EXPECT_EQ("Overflow in memory allocator.", log.Entries()[0].message);
        EXPECT_EQ(c.expectedMode, log.Entries()[0].mode);
    }

    ConsoleCapture console;
    LogCapture log;
    void* p = MallocWithLabel(16, 16, kMemDefault, 0, __FILE__, __LINE__);
    // The overflow check also guards Reallocate, and the failed call leaves p owned by the caller.
    EXPECT_EQ(nullptr, ReallocWithLabel(p, SIZE_MAX - 15, 16, kMemDefault, 0, __FILE__, __LINE__));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Overflow in memory allocator.", log.Entries()[0].message);
    FreeWithLabel(p, kMemDefault); // the old block stays valid
}

TEST(MemoryManager, AlignmentThatIsNotAPowerOfTwoIsRefused)
{
    ConsoleCapture console;
    LogCapture log;
    // 48 is a multiple of 16 but not a power of two, so it is refused rather than raised.
    EXPECT_EQ(nullptr, MallocWithLabel(32, 48, kMemDefault, 0, __FILE__, __LINE__));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("not a power of two"));
}

TEST(MemoryManager, OutOfMemoryPrintsReportWithOneLinePerAllocator)
{
    PrivateMemoryManager manager;
    {
        ConsoleCapture console; // the second thread-local allocator's error
        // The process already owns a thread-local allocator, so the private manager's set-up
        // prints an error, which the console capture swallows.
        manager->InitializeDefaultAllocators();
    }
    FailingAllocator failing;
    // Every request under kMemTest now reaches an allocator that returns null, which leads into
    // OutOfMemory.
    manager->SetLabelAllocator(kMemTest, &failing);

    ConsoleCapture console;
    LogCapture log;
    const int line = __LINE__;
    // Asks for alignment 8; the expected report shows 16, the effective alignment after raising.
    EXPECT_EQ(nullptr, manager->Allocate(1000, 8, kMemTest, 0, "Tests.cpp", line));

    const std::string expectedHead = "Could not allocate memory: System out of memory!\n"
        "Trying to allocate: 1000B with 16 alignment. MemoryLabel: Test\n"
        "Allocation happend at: Line:" + std::to_string(line) + " in Tests.cpp\n"
        "Memory overview\n\n";
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    const std::string& report = entries[0].message;
    EXPECT_EQ(0u, report.find(expectedHead)) << report;
    EXPECT_EQ(kLogModeError | kLogModeFatal | kLogModeMemoryReport, entries[0].mode);

    std::vector<std::string> lines;
    // Splits everything after the fixed head into lines, expecting each allocator's line to end in
    // a newline.
    for (size_t at = expectedHead.size(); at < report.size();)
    {
        const size_t end = report.find('\n', at);
        lines.push_back(report.substr(at, end - at));
        at = end + 1;
    }
    // One line per registered allocator, in registration order.
    ASSERT_EQ(size_t(manager->GetAllocatorCount()), lines.size()) << report;
    // The figures are read while the report's own buffer is live, so only the shape is fixed.
    for (int i = 0; i < manager->GetAllocatorCount(); i++)
    {
        const std::string prefix = std::string("[ ") + manager->GetAllocatorAt(i)->GetName() + " ] used: ";
        EXPECT_EQ(0u, lines[size_t(i)].find(prefix)) << lines[size_t(i)];
        unsigned long long used = 0, peak = 0, reserved = 0;
        // sscanf treats the format's trailing space as matching zero or more whitespace
        // characters, so the line's actual trailing space is checked separately below.
        EXPECT_EQ(3, sscanf(lines[size_t(i)].c_str() + prefix.size(), "%lluB | peak: %lluB | reserved: %lluB ", &used, &peak, &reserved)) << lines[size_t(i)];
        EXPECT_EQ(' ', lines[size_t(i)].back());
        EXPECT_LE(used, peak);
    }
    // The report reaches the console too.
    EXPECT_NE(std::string::npos, console.Text().find(expectedHead));

    // A caller that accepts failure gets null and no report.
    log.Clear();
    // The option suppresses both the report and the log entry, leaving only the null result.
    EXPECT_EQ(nullptr, manager->Allocate(1000, 8, kMemTest, kAllocateOptionReturnNullIfOutOfMemory, "Tests.cpp", line));
    EXPECT_TRUE(log.Entries().empty());
}

TEST(MemoryManager, SystemOutOfMemoryIsReportedAndSurvived)
{
    ConsoleCapture console;
    LogCapture log;
    // 2^62 bytes is far below SIZE_MAX, so it passes the overflow check. It reaches the allocator,
    // which fails, so the out-of-memory report appears instead of the overflow message.
    const size_t huge = size_t(1) << 62;
    EXPECT_EQ(nullptr, MallocWithLabel(huge, 16, kMemDefault, 0, __FILE__, __LINE__));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(0u, log.Entries()[0].message.find("Could not allocate memory: System out of memory!\nTrying to allocate: 4611686018427387904B with 16 alignment. MemoryLabel: Default\n"));
    // The report lists the default allocator among the others.
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("[ ALLOC_DEFAULT ] used: "));

    log.Clear();
    EXPECT_EQ(nullptr, MallocWithLabel(huge, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    EXPECT_TRUE(log.Entries().empty());
}

namespace
{
// A thread that never ran ThreadInitialize, as outside libraries start them.
void* TempAllocOnBareThread(void*)
{
    MemoryManager& manager = GetMemoryManager();
    // The pointer is set, but this thread never got a stack, so the allocator reports itself
    // unavailable.
    EXPECT_FALSE(manager.GetThreadTempAllocator()->IsAvailable());
    BaseAllocator* overflow = manager.GetAllocator(kMemTempOverflow);
    // Counting before and after proves exactly one block went to the overflow allocator and came
    // back.
    const int before = overflow->GetAllocationCount();
    void* p = MallocWithLabel(100, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    EXPECT_NE(nullptr, p);
    EXPECT_TRUE(overflow->Contains(p));
    EXPECT_EQ(before + 1, overflow->GetAllocationCount());
    // Growing the block to 5000 bytes keeps it in the overflow allocator.
    p = ReallocWithLabel(p, 5000, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    EXPECT_NE(nullptr, p);
    EXPECT_TRUE(overflow->Contains(p));
    FreeWithLabel(p, kMemTempAlloc);
    EXPECT_EQ(before, overflow->GetAllocationCount());
    return nullptr;
}
}

TEST(MemoryManager, TempAllocWithoutThreadStackIsServedAsOverflow)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_NE(nullptr, manager.GetThreadTempAllocator());
    // This checks the main thread's state, so any failure on the bare thread can only come from
    // its missing stack.
    EXPECT_TRUE(manager.GetThreadTempAllocator()->IsAvailable()) << "the main thread has its stack";
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, nullptr, TempAllocOnBareThread, nullptr));
    ASSERT_EQ(0, pthread_join(thread, nullptr));
    // After the bare thread finishes, the label table still maps TempAlloc to TempJobAlloc and
    // leaves Default unchanged.
    EXPECT_EQ(kMemTempJobAlloc, manager.RemapLabel(kMemTempAlloc));
    EXPECT_EQ(kMemDefault, manager.RemapLabel(kMemDefault));
}

TEST(MemoryManager, WrongLabelStillFreesThroughOwner)
{
    MemoryManager& manager = GetMemoryManager();
    BaseAllocator* gameObjects = manager.GetAllocator(kMemBaseObject);
    // If both labels shared one allocator, freeing under the wrong label would prove nothing.
    ASSERT_NE(gameObjects, manager.GetAllocator(kMemDefault));
    const int before = gameObjects->GetAllocationCount();

    void* p = MallocWithLabel(64, 16, kMemBaseObject, 0, __FILE__, __LINE__);
    EXPECT_EQ(gameObjects, manager.FindAllocatorContaining(p));
    // The label given is wrong, yet the count drops back, so release is decided by the block's
    // address, not the label.
    FreeWithLabel(p, kMemString);
    EXPECT_EQ(before, gameObjects->GetAllocationCount());

    // Reallocating under the wrong label moves the block into that label's allocator.
    char* q = static_cast<char*>(MallocWithLabel(32, 16, kMemBaseObject, 0, __FILE__, __LINE__));
    memcpy(q, "0123456789abcdefghijklmnopqrstu", 32);
    // Moves the block into the Default allocator. All 32 bytes, 31 characters plus the terminator,
    // must survive the move.
    char* moved = static_cast<char*>(ReallocWithLabel(q, 64, 16, kMemDefault, 0, __FILE__, __LINE__));
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(0, memcmp(moved, "0123456789abcdefghijklmnopqrstu", 32));
    EXPECT_EQ(manager.GetAllocator(kMemDefault), manager.FindAllocatorContaining(moved));
    // The move released the block from the game-object allocator.
    EXPECT_EQ(before, gameObjects->GetAllocationCount());
    FreeWithLabel(moved, kMemDefault);
}

TEST(MemoryManager, BlocksFromTheSystemAreFreedBySystem)
{
    void* p = malloc(48);
    // A block from the C library belongs to no allocator.
    EXPECT_EQ(nullptr, GetMemoryManager().FindAllocatorContaining(p));
    FreeWithLabel(p, kMemDefault); // handed to the system's free; a double free would abort
    // Freeing null must be a quiet no-op.
    FreeWithLabel(nullptr, kMemDefault);
}

// The default allocator keeps a small released block for reuse; a second
// release must not reach the system's free with an address inside one of its
// blocks.
TEST(MemoryManager, ASecondReleaseOfAKeptBlockIsReportedAndIgnored)
{
    MemoryManager& manager = GetMemoryManager();
    const MemLabelIdentifier labels[] = {kMemDefault, kMemString};
    for (MemLabelIdentifier label : labels)
    {
        BaseAllocator* allocator = manager.GetAllocator(label);
        const int before = allocator->GetAllocationCount();
        void* p = MallocWithLabel(64, 16, label, 0, __FILE__, __LINE__);
        ASSERT_NE(nullptr, p);
        FreeWithLabel(p, label);
        // Once released, the kept block no longer counts as contained, although the allocator
        // still holds the memory.
        ASSERT_FALSE(allocator->Contains(p));
        {
            LogCapture capture;
            // The second release is logged as an error and goes no further, so the system's free
            // is never reached.
            FreeWithLabel(p, label);
            ASSERT_EQ(1u, capture.Entries().size()) << label;
            EXPECT_NE(std::string::npos, capture.Entries()[0].message.find("already deallocated")) << label;
            EXPECT_NE(0, capture.Entries()[0].mode & kLogModeError);
        }
        EXPECT_EQ(before, allocator->GetAllocationCount()) << label;

        // The kept block still serves the next request of its size.
        void* again = MallocWithLabel(64, 16, label, 0, __FILE__, __LINE__);
        // Getting the same address back shows the kept block was neither lost nor corrupted by the
        // ignored second release.
        EXPECT_EQ(p, again) << label;
        FreeWithLabel(again, label);
        EXPECT_EQ(before, allocator->GetAllocationCount()) << label;
    }
}

TEST(MemoryManager, FallbackServesBeforeSetUpAndAfterShutDown)
{
    PrivateMemoryManager manager;
    BaseAllocator* fallback = manager->GetFallbackAllocator();
    // Before InitializeDefaultAllocators no label is routed, so the fallback serves everything.
    EXPECT_FALSE(manager->IsRoutingActive());

    void* early = manager->Allocate(40, 16, kMemString);
    ASSERT_NE(nullptr, early);
    EXPECT_EQ(fallback, manager->FindAllocatorContaining(early));

    {
        // The process has its thread-local temporary allocator already.
        ConsoleCapture console;
        LogCapture log;
        // A second thread-local temporary allocator is refused with one logged error, but set-up
        // still completes.
        manager->InitializeDefaultAllocators();
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Only one instance of the TLS allocator is allowed because of TLS implementation", log.Entries()[0].message);
    }
    EXPECT_TRUE(manager->IsRoutingActive());
    // The order of registration is fixed and determines the order of lines in the out-of-memory
    // report.
    EXPECT_EQ(8, manager->GetAllocatorCount()) << "default, two job, new/delete, game object, gfx, profiler and thread temporary allocators";
    const char* const registered[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    for (int i = 0; i < manager->GetAllocatorCount(); i++)
        EXPECT_STREQ(registered[i], manager->GetAllocatorAt(i)->GetName());
    EXPECT_STREQ("ALLOC_TEMP_THREAD", manager->GetAllocator(kMemTempAlloc)->GetName());
    EXPECT_EQ(manager->GetAllocator(kMemTempAlloc), manager->GetThreadTempAllocator());
    EXPECT_STREQ("ALLOC_TEMP_JOB", manager->GetAllocator(kMemTempJobAlloc)->GetName());
    // Overflowing temporary memory goes to the default allocator.
    EXPECT_STREQ("ALLOC_DEFAULT", manager->GetAllocator(kMemTempOverflow)->GetName());
    EXPECT_STREQ("ALLOC_TEMP_BACKGROUND_JOB", manager->GetAllocator(kMemTempBackgroundJobAlloc)->GetName());
    // The job allocators reserve their first block at construction: 256 KiB and 1 MiB.
    EXPECT_EQ(size_t(256 * 1024), manager->GetAllocator(kMemTempJobAlloc)->GetReservedMemorySize()) << "one block made at construction";
    EXPECT_EQ(size_t(1024 * 1024), manager->GetAllocator(kMemTempBackgroundJobAlloc)->GetReservedMemorySize());
    EXPECT_STREQ("ALLOC_DEFAULT", manager->GetAllocator(kMemString)->GetName());
    EXPECT_STREQ("IOS new_delete", manager->GetAllocator(kMemNewDelete)->GetName());
    EXPECT_STREQ("ALLOC_GAMEOBJECT", manager->GetAllocator(kMemBaseObject)->GetName());
    EXPECT_STREQ("ALLOC_GFX", manager->GetAllocator(kMemTexture)->GetName());
    EXPECT_STREQ("ALLOC_PROFILER", manager->GetAllocator(kMemMemoryProfilerString)->GetName());
    // Bootstrap allocations stay with the fallback even after set-up.
    EXPECT_STREQ("ALLOC_FALLBACK", manager->GetAllocator(kMemBootstrap)->GetName());
    // Set-up must fit within the static arena, because the arena stops the program when it runs
    // out.
    EXPECT_LE(manager.Arena().GetUsed(), size_t(MemoryManager::kStaticArenaSize));

    // A block from before set-up is released through the fallback whatever its label.
    const int fallbackCount = fallback->GetAllocationCount();
    // Deallocate finds the owner by address, so a pre-set-up block returns to the fallback despite
    // the routed label.
    manager->Deallocate(early, kMemString);
    EXPECT_EQ(fallbackCount - 1, fallback->GetAllocationCount());

    // After clean-up, no allocators are registered and allocations go to the fallback again.
    manager->ThreadCleanup();
    EXPECT_FALSE(manager->IsRoutingActive());
    EXPECT_EQ(0, manager->GetAllocatorCount());
    void* late = manager->Allocate(40, 16, kMemString);
    ASSERT_NE(nullptr, late);
    EXPECT_EQ(fallback, manager->FindAllocatorContaining(late));
    manager->Deallocate(late, kMemString);
}

TEST(MemoryManager, CustomLabelWithoutAllocatorFailsCleanly)
{
    ConsoleCapture console;
    LogCapture log;
    EXPECT_EQ(nullptr, GetMemoryManager().GetAllocator(MemLabelIdentifier(kMemFirstCustomLabel + 3)));
    // A custom label with no allocator gives null quietly when the caller accepts failure.
    EXPECT_EQ(nullptr, MallocWithLabel(16, 16, MemLabelIdentifier(kMemFirstCustomLabel + 3), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    EXPECT_TRUE(log.Entries().empty());
}

TEST(MemoryManager, SystemCallocRefusesOverflow)
{
    ConsoleCapture console;
    LogCapture log;
    // SIZE_MAX/2 × 4 is about twice SIZE_MAX, so the product wraps and is refused.
    EXPECT_EQ(nullptr, SystemCalloc(SIZE_MAX / 2, 4));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Overflow in memory allocator.", log.Entries()[0].message);

    int* zeros = static_cast<int*>(SystemCalloc(8, sizeof(int)));
    ASSERT_NE(nullptr, zeros);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(0, zeros[i]);
    SystemFree(zeros);
}

namespace
{
void OverrunDebugAllocation()
{
    static const char* const arguments[] = {"mirux-player", "-debugallocator"};
    // The option must be parsed before the manager's set-up, which reads it to choose
    // debug-allocator mode.
    ParseCommandLineOptions(2, arguments);
    PrivateMemoryManager manager;
    manager->InitializeDefaultAllocators();
    if (!manager->IsDebugAllocatorMode() || manager->GetAllocator(kMemString) != manager->GetAllocator(kMemNewDelete))
        return; // surviving the statement fails the death test
    // Even TempAlloc lands in the guard-page allocator here; volatile keeps the compiler from
    // removing the writes.
    volatile char* p = static_cast<volatile char*>(manager->Allocate(64, 16, kMemTempAlloc));
    p[63] = 1;
    // The first byte past the block: writing it should fault at once.
    p[64] = 1;
}
}

TEST(MemoryManagerDeathTest, DebugAllocatorCatchesOverrunAtOnce)
{
    // Every label, TempAlloc included, ends in the guard-page allocator; a
    // block whose size is a multiple of 16 ends right before the guard page.
    // The sanitizers catch the fault themselves and exit instead of dying by the signal.
    EXPECT_DEATH(OverrunDebugAllocation(), "");
}

TEST(BatchAllocator, LaysArraysOutInOneBlock)
{
    struct Node
    {
        int value;
        int* children;
    };
    Node* nodes = nullptr;
    double* weights = nullptr;
    BatchAllocator batch;
    // A parent of -1 marks a top-level request; its count of 3 asks for three Nodes, with size and
    // alignment taken from the type.
    const int nodeRequest = batch.AddRequest(&nodes, -1, 3);
    ASSERT_EQ(0, nodeRequest);
    // The second node's child array: a destination inside the parent array.
    void* childSlot = reinterpret_cast<void*>(sizeof(Node) + offsetof(Node, children));
    EXPECT_EQ(1, batch.AddRequest(childSlot, nodeRequest, 5, sizeof(int), alignof(int)));
    EXPECT_EQ(2, batch.AddRequest(&weights, -1, 2));

    // The block's alignment is the largest among the requests: the Nodes' pointer field and the
    // doubles both need 8.
    EXPECT_EQ(size_t(8), batch.GetAlignment());
    void* block = batch.Commit(kMemDefault);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(block, static_cast<void*>(nodes));
    ASSERT_NE(nullptr, nodes[1].children);
    // The child array follows straight after the three Nodes, 3 × sizeof(Node) bytes in.
    EXPECT_EQ(reinterpret_cast<char*>(nodes) + 3 * sizeof(Node), reinterpret_cast<char*>(nodes[1].children));
    EXPECT_TRUE(IsAligned(weights, alignof(double)));
    EXPECT_LE(reinterpret_cast<char*>(nodes[1].children + 5), reinterpret_cast<char*>(weights));
    weights[1] = 2.5;
    // Every array lives in the one committed block, so a single free releases them all.
    FreeWithLabel(block, kMemDefault);

    BatchAllocator cacheLine(true);
    char* bytes = nullptr;
    cacheLine.AddRequest(&bytes, -1, 10, 1, 1);
    // With the cache-line option, a 10-byte request is padded to 64 bytes and aligned to 64.
    EXPECT_EQ(size_t(64), cacheLine.GetTotalSize());
    EXPECT_EQ(size_t(64), cacheLine.GetAlignment());
}

TEST(BatchAllocator, RefusesBadRequests)
{
    ConsoleCapture console;
    LogCapture log;
    char* a = nullptr;
    char* b = nullptr;
    BatchAllocator batch;
    // Index 4 names no earlier request, so this one is refused.
    EXPECT_EQ(-1, batch.AddRequest(&a, 4, 1, 1, 1)); // no such parent
    // SIZE_MAX/2 elements of 4 bytes overflow, so this is refused too; each refusal logs once.
    EXPECT_EQ(-1, batch.AddRequest(&b, -1, SIZE_MAX / 2, 4, 4)); // overflowing size
    EXPECT_EQ(2u, log.Entries().size());
    // With no accepted requests Commit gives null, and no destination is written.
    EXPECT_EQ(nullptr, batch.Commit(kMemDefault));
    EXPECT_EQ(nullptr, a);
}

namespace
{
// Counts the maintenance it is given, per frame and at clean-up.
class MaintenanceCountingAllocator : public FailingAllocator
{
public:
    // The flag chooses which counter to bump, so per-frame and clean-up calls can be checked
    // apart.
    void FrameMaintenance(bool cleanup) override { ++(cleanup ? cleanups : frames); }
    int frames = 0;
    int cleanups = 0;
};
}

TEST(MemoryManager, PausedBackgroundWorkHoldsOnlyThePerFrameMaintenance)
{
    PrivateMemoryManager manager;
    MaintenanceCountingAllocator allocator;
    // Registered allocators receive the manager's maintenance calls.
    manager->RegisterAllocator(&allocator);

    manager->FrameMaintenance(false);
    EXPECT_EQ(1, allocator.frames);

    manager->PauseBackgroundWork();
    manager->PauseBackgroundWork();
    EXPECT_TRUE(manager->IsBackgroundWorkPaused());
    manager->FrameMaintenance(false);
    manager->ResumeBackgroundWork();
    // One pause is still outstanding, so this call is skipped as well.
    manager->FrameMaintenance(false);
    EXPECT_EQ(1, allocator.frames) << "held until every pause is matched";
    // Clean-up maintenance ignores the pause count.
    manager->FrameMaintenance(true);
    EXPECT_EQ(1, allocator.cleanups) << "clean-up runs even while paused";

    manager->ResumeBackgroundWork();
    EXPECT_FALSE(manager->IsBackgroundWorkPaused());
    manager->FrameMaintenance(false);
    EXPECT_EQ(2, allocator.frames);
}

// The process's own manager, in a child: its set-up and release happen once
// per process, and the release takes the allocators the test runner uses.
TEST(MemoryManagerProcess, SetUpHappensOnceTheReleaseLeavesTheFallbackAndThePausePairNests)
{
    // A forked child keeps the release from taking the runner's allocators. The child returns its
    // problems as text, and an empty string means every check held.
    EXPECT_EQ("", RunInForkedChild([]() {
        std::string problems;
        MemoryManager& memory = GetMemoryManager();
        FinishMemoryManagerSetup();
        if (!memory.IsRoutingActive() || memory.GetAllocator(kMemTempAlloc) == nullptr)
            problems += "set-up left no routing or no temporary allocator; ";
        const int allocators = memory.GetAllocatorCount();
        BaseAllocator* temporary = memory.GetAllocator(kMemTempAlloc);
        // The second set-up must leave the allocator count and the temporary allocator unchanged.
        FinishMemoryManagerSetup();
        if (memory.GetAllocatorCount() != allocators || memory.GetAllocator(kMemTempAlloc) != temporary)
            problems += "a second set-up changed the allocators; ";

        PauseMemoryManagerBackgroundWork();
        PauseMemoryManagerBackgroundWork();
        // Pauses nest: one resume after two pauses leaves the work paused.
        ResumeMemoryManagerBackgroundWork();
        if (!memory.IsBackgroundWorkPaused())
            problems += "one resume ended two pauses; ";
        ResumeMemoryManagerBackgroundWork();
        if (memory.IsBackgroundWorkPaused())
            problems += "the matched pauses left the work paused; ";

        ReleaseMemoryManager();
        if (memory.IsRoutingActive() || memory.GetAllocatorCount() != 0)
            problems += "the release left allocators routed; ";
        // What runs after the release (other libraries' exit code) is served by the fallback.
        void* late = MallocWithLabel(64, 16, kMemString, 0, __FILE__, __LINE__);
        // After the release, allocations go to the fallback, and freeing them below goes there
        // too.
        if (late == nullptr || memory.FindAllocatorContaining(late) != memory.GetFallbackAllocator())
            problems += "an allocation after the release did not come from the fallback; ";
        FreeWithLabel(late, kMemString);
        return problems;
    }));
}

/*
 * Exercises WeakPtr and its shared record: counting across copies, moves and assignment, holders
 * reading null once the target clears itself, destruction through the most derived destructor,
 * freeing a record whose base sits at an offset inside its allocation, and copying from several
 * threads at once. SetUp zeroes the destroyed-record counter so each test sees only its own
 * destructions. TearDown requires an empty log capture, so any logged message fails the test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/WeakPtr.h"

namespace
{
struct WeakTarget
{
    int value = 5;
};

typedef WeakPtr<WeakTarget> WeakTargetRef;

int s_RecordsDestroyed = 0;

struct CountedRecord : WeakTargetRef::SharedData
{
    CountedRecord(MemLabelIdentifier label, WeakTarget* target) : WeakTargetRef::SharedData(label, target) {}
    ~CountedRecord() override { ++s_RecordsDestroyed; }
};

// Puts the record behind another polymorphic base, so the record's own
// address is not where its allocation starts.
struct RecordMixin
{
    virtual ~RecordMixin() {}
    int64_t padding[3] = {};
};

struct OffsetRecord : RecordMixin, WeakTargetRef::SharedData
{
    OffsetRecord(MemLabelIdentifier label, WeakTarget* target) : WeakTargetRef::SharedData(label, target) {}
    ~OffsetRecord() override { ++s_RecordsDestroyed; }
};

// A counted object with no weak-pointer base. The extra AddRef raises its count to 2, so the first
// Release leaves it alive and only the second destroys it.
struct PlainShared : ThreadSharedObject<PlainShared>
{
    explicit PlainShared(MemLabelIdentifier label) : ThreadSharedObject<PlainShared>(label) {}
    ~PlainShared() { ++s_RecordsDestroyed; }
};

class WeakPtrTest : public ::testing::Test
{
protected:
    void SetUp() override { s_RecordsDestroyed = 0; }
    void TearDown() override { EXPECT_TRUE(m_Log.Entries().empty()); }

    ConsoleCapture m_Console;
    LogCapture m_Log;
};
}

TEST_F(WeakPtrTest, HoldersReadNullOnceTheTargetHasGone)
{
    WeakTarget target;
    CountedRecord* record = MIRUX_NEW(CountedRecord, kMemTest)(kMemTest, &target);
    // A fresh record starts at 1, the reference that belongs to the target.
    EXPECT_EQ(1, record->GetRefCount());
    EXPECT_EQ(kMemTest, record->GetMemoryLabel());
    {
        WeakTargetRef a(record);
        WeakTargetRef b = a;
        WeakTargetRef empty;
        // a and b each add one and empty holds no record, so 1 + 2 = 3.
        EXPECT_EQ(3, record->GetRefCount());
        EXPECT_EQ(&target, b.Get());
        EXPECT_EQ(&target, static_cast<WeakPtrSharedData*>(record)->GetTarget());
        EXPECT_TRUE(empty.IsNull());

        // The target goes away and drops its own reference.
        record->ClearTarget();
        record->Release();
        // The target's Release leaves only a and b, so 3 - 1 = 2.
        EXPECT_EQ(2, a.GetSharedData()->GetRefCount());
        EXPECT_TRUE(a.IsNull());
        EXPECT_EQ(nullptr, b.Get());
        EXPECT_EQ(nullptr, a.GetSharedData()->GetTarget());

        WeakTargetRef moved(static_cast<WeakTargetRef&&>(b));
        // The move hands b's reference to moved without touching the count.
        EXPECT_EQ(nullptr, b.GetSharedData());
        empty = moved;
        // The holders are a, moved, and now empty, which gains its own reference through
        // copy-and-swap assignment, so the count is 3.
        EXPECT_EQ(3, a.GetSharedData()->GetRefCount());
        EXPECT_EQ(0, s_RecordsDestroyed);
    }
    // The last holder destroyed it, through the most derived destructor.
    EXPECT_EQ(1, s_RecordsDestroyed);
}

TEST_F(WeakPtrTest, TheAllocationIsFreedFromItsStartWhateverTheBaseOffset)
{
    WeakTarget target;
    OffsetRecord* record = MIRUX_NEW(OffsetRecord, kMemTest)(kMemTest, &target);
    WeakTargetRef::SharedData* shared = record;
    // The test only proves something if the bases really sit at different addresses, so it stops
    // here otherwise.
    ASSERT_NE(static_cast<void*>(record), static_cast<void*>(shared));
    {
        WeakTargetRef ref(shared);
        shared->Release();
        // The target was never cleared, so ref still reads it after the creating reference is
        // gone.
        EXPECT_EQ(5, ref.Get()->value);
    }
    EXPECT_EQ(1, s_RecordsDestroyed);

    PlainShared* plain = MIRUX_NEW(PlainShared, kMemTest)(kMemTest);
    plain->AddRef();
    plain->Release();
    EXPECT_EQ(1, s_RecordsDestroyed);
    plain->Release();
    EXPECT_EQ(2, s_RecordsDestroyed);
}

TEST_F(WeakPtrTest, HoldersOnManyThreadsCountExactly)
{
    WeakTarget target;
    CountedRecord* record = MIRUX_NEW(CountedRecord, kMemTest)(kMemTest, &target);
    // Holds a reference for the whole test, so the record outlives every thread's copies whatever
    // order the clear and release take against them.
    const WeakTargetRef shared(record);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i)
            {
                WeakTargetRef copy = shared;
                WeakTarget* seen = copy.Get();
                // A thread may read before or after ClearTarget, so both null and the live target
                // are accepted.
                EXPECT_TRUE(seen == nullptr || seen->value == 5);
            }
        });
    }
    record->ClearTarget();
    record->Release();
    for (std::thread& thread : threads)
        thread.join();

    // After the joins, all 4 × 20000 temporary copies have released, and only shared's reference
    // remains.
    EXPECT_EQ(1, shared.GetSharedData()->GetRefCount());
    EXPECT_EQ(0, s_RecordsDestroyed);
    EXPECT_TRUE(shared.IsNull());
}

/*
 * Tests the reference table in two forms: the process-wide storage, reached through handles and
 * the scan hook, and standalone AssetReferenceStorage objects, which start empty and are not
 * hooked into the scan. The checks cover per-identifier counts through copies, moves and
 * assignment, scan marking, reuse of deleted buckets, the exact growth point and logging of bad
 * removals.
 */
#include "Runtime/GameManagers/AssetReferenceStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/GameManagers/AssetReference.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Records every identifier the storage reports, in order.
class AssetReferenceTestScan : public UnusedAssetScan
{
public:
    void MarkReachableInstanceID(int32_t instanceID) override { marked.push_back(instanceID); }
    bool Marked(int32_t instanceID) const { return std::find(marked.begin(), marked.end(), instanceID) != marked.end(); }
    std::vector<int32_t> marked;
};

int32_t AssetReferenceTestCount(int32_t instanceID)
{
    return GetAssetReferenceStorage()->GetReferenceCount(instanceID);
}

TEST(AssetReference, HandlesCountPerIdentifierThroughAssignmentCopyAndMove)
{
    // The process storage is shared with the rest of the process, so the test compares the live
    // count with its value before the test, not with zero.
    const uint32_t liveBefore = GetAssetReferenceStorage()->GetLiveCount();
    {
        AssetReference first(5), second(5), third(7);
        AssetReference none;
        EXPECT_EQ(2, AssetReferenceTestCount(5));
        EXPECT_EQ(1, AssetReferenceTestCount(7));

        second = third;
        EXPECT_EQ(1, AssetReferenceTestCount(5));
        EXPECT_EQ(2, AssetReferenceTestCount(7));

        // Self-assignment and assignment of an equal identifier change nothing.
        second = second;
        second = third;
        EXPECT_EQ(2, AssetReferenceTestCount(7));

        {
            // A copy is a handle of its own: it adds one and removes one.
            AssetReference copy(first);
            std::vector<AssetReference> kept;
            // Count trace for 5: the copy of first makes 2. The temporary AssetReference(5) adds
            // one, its move into the vector adds another, and its destruction removes one. Moving
            // copy in adds one more, and any reallocation moves add and remove in pairs. That
            // leaves first, copy and two vector elements: 4.
            kept.push_back(AssetReference(5));
            kept.push_back(std::move(copy));
            EXPECT_EQ(4, AssetReferenceTestCount(5));
        }
        EXPECT_EQ(1, AssetReferenceTestCount(5));

        none = first;
        EXPECT_EQ(2, AssetReferenceTestCount(5));
        // Assigning an empty handle releases 5 and retains nothing.
        none = AssetReference();
        EXPECT_EQ(1, AssetReferenceTestCount(5));
    }
    EXPECT_EQ(0, AssetReferenceTestCount(5));
    EXPECT_EQ(0, AssetReferenceTestCount(7));
    EXPECT_EQ(liveBefore, GetAssetReferenceStorage()->GetLiveCount());
}

TEST(AssetReferenceStorage, TheScanMarksAnIdentifierWhileItHasReferences)
{
    // The process's storage is hooked into the scan.
    AssetReference held(1234);
    AssetReferenceTestScan scan;
    // Invoking the global hook reaches the process storage, which registered itself when it was
    // made.
    GlobalCallbacks::Get().markObjectsInUse.Invoke(scan);
    EXPECT_TRUE(scan.Marked(1234));

    // A storage made directly is not hooked, so it is driven through MarkInUse.
    AssetReferenceStorage storage;
    storage.AddReference(1234);
    storage.AddReference(1234);
    storage.RemoveReference(1234);
    AssetReferenceTestScan first;
    storage.MarkInUse(first);
    EXPECT_EQ(std::vector<int32_t>{ 1234 }, first.marked);
    storage.RemoveReference(1234);
    AssetReferenceTestScan second;
    storage.MarkInUse(second);
    EXPECT_TRUE(second.marked.empty());
    EXPECT_EQ(1u, storage.GetDeletedBucketCount());

    // Added again, the identifier reuses its deleted bucket.
    const uint32_t fillable = storage.GetFillableCount();
    // Fillable is unchanged because the reused deleted bucket was already counted.
    storage.AddReference(1234);
    EXPECT_EQ(0u, storage.GetDeletedBucketCount());
    EXPECT_EQ(fillable, storage.GetFillableCount());
    EXPECT_EQ(1, storage.GetReferenceCount(1234));
}

TEST(AssetReferenceStorage, TheFirstTableHolds42AndThe43rdGrowsItTo128)
{
    AssetReferenceStorage storage;
    EXPECT_EQ(0u, storage.GetBucketCount());
    EXPECT_EQ(0, storage.GetReferenceCount(2)) << "a lookup on the shared empty table misses";
    // Keys 2 to 84 make 42 inserts, which use exactly two thirds of 64 buckets. Adding 86 then
    // grows the table to 128, and fillable becomes 85 - 43 = 42.
    for (int32_t i = 1; i <= 42; ++i)
        storage.AddReference(i * 2);
    EXPECT_EQ(64u, storage.GetBucketCount());
    EXPECT_EQ(0u, storage.GetFillableCount());
    storage.AddReference(86);
    EXPECT_EQ(128u, storage.GetBucketCount());
    EXPECT_EQ(43u, storage.GetLiveCount());
    EXPECT_EQ(128u * 2 / 3 - 43, storage.GetFillableCount());
    for (int32_t i = 1; i <= 43; ++i)
        EXPECT_EQ(1, storage.GetReferenceCount(i * 2)) << i * 2;
}

TEST(AssetReferenceStorage, RemovingAnAbsentIdentifierLeavesTheTableAsItWas)
{
    AssetReferenceStorage storage;
    storage.AddReference(-12);
    LogCapture log;
    storage.RemoveReference(4);
    EXPECT_TRUE(log.HasMessageContaining("no reference to instance 4"));
    EXPECT_EQ(1u, storage.GetLiveCount());
    // 41 is the 42 fillable buckets less the one insert of -12; the failed removal leaves it
    // alone.
    EXPECT_EQ(64u * 2 / 3 - 1, storage.GetFillableCount());
    EXPECT_EQ(0u, storage.GetDeletedBucketCount());
    EXPECT_EQ(1, storage.GetReferenceCount(-12));
}
}

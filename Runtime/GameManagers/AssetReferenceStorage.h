// The process-wide count of asset reference handles per instance identifier
// (AssetReference.h). Assets held only from native structures stay alive:
// at each unused-asset scan every identifier in the table is marked as
// reached (its hook on GlobalCallbacks::markObjectsInUse).
//
// The table is open addressing over 12-byte buckets {stored hash, key,
// count}: the stored hash is Robert Jenkins' 32-bit integer hash with its two
// low bits cleared, 0xFFFFFFFF marks an empty bucket and 0xFFFFFFFE a
// deleted one. It starts on a shared empty array, grows to 64 buckets on the
// first insertion and doubles after, once the fillable count (two thirds of
// the buckets, less the live entries) is used up; deleted buckets are reused
// and dropped at the next growth; it never shrinks.
//
// Threading: no lock; main thread, never during a scan.
//
//   GetAssetReferenceStorage()->AddReference(controllerID);
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class UnusedAssetScan;

class AssetReferenceStorage
{
public:
    explicit AssetReferenceStorage(MemLabelIdentifier label = kMemAssetReference);
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    // Inserts the identifier with count 0 when absent, then adds 1.
    void AddReference(int32_t instanceID);
    // Subtracts 1; the entry goes with its last reference. An absent
    // identifier is a caller error: logged, the table left as it was.
    void RemoveReference(int32_t instanceID);

    // 0 when absent.
    int32_t GetReferenceCount(int32_t instanceID) const;
    uint32_t GetLiveCount() const { return m_LiveCount; }
    uint32_t GetBucketCount() const { return m_Buckets == SharedEmptyBuckets() ? 0 : m_Mask + 1; }
    uint32_t GetFillableCount() const { return m_FillableCount; }
    uint32_t GetDeletedBucketCount() const;

    // Marks every live identifier as reached.
    void MarkInUse(UnusedAssetScan& scan) const;
    // Registers and unregisters the scan hook with this storage as its user data.
    void RegisterScanHook();
    void UnregisterScanHook();

private:
    struct Bucket
    {
        uint32_t hash;
        int32_t key;
        int32_t count;
    };

    static Bucket* SharedEmptyBuckets();
    // The bucket of the key, or null.
    Bucket* Find(int32_t instanceID, uint32_t hash) const;
    void Grow();

    Bucket* m_Buckets;
    uint32_t m_Mask;
    uint32_t m_LiveCount;
    uint32_t m_FillableCount;
    MemLabelIdentifier m_Label;
};

// Null before the runtime initialisation and after clean-up.
AssetReferenceStorage* GetAssetReferenceStorage();

/*
 * Implements the process-wide reference table and the AssetReference handle methods that feed it.
 * Handles call AddReference and RemoveReference through GetAssetReferenceStorage, and the table
 * keeps one count per identifier in open-addressed buckets probed with growing steps. The process
 * instance registers MarkInUse as a hook, so every live identifier is reported to each
 * unused-asset scan. Lookups stop at the first empty bucket, so the growth rule keeps at least a
 * third of the buckets empty.
 */
#include "Runtime/GameManagers/AssetReferenceStorage.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/GameManagers/AssetReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/StaticInstanceHolder.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const uint32_t kAssetReferenceEmptyHash = 0xFFFFFFFFu;
const uint32_t kAssetReferenceDeletedHash = 0xFFFFFFFEu;
const uint32_t kAssetReferenceFirstBucketCount = 64;

uint32_t AssetReferenceHash(int32_t instanceID)
{
    // Clearing the two low bits keeps every real hash at or below 0xFFFFFFFC, so it never equals
    // the empty or deleted marker; probe positions use hash >> 2.
    return uint32_t(InstanceIDHash()(instanceID)) & ~3u;
}

// The user data is the storage that registered the hook.
void MarkAssetReferencesInUse(void* storage, UnusedAssetScan& scan)
{
    static_cast<const AssetReferenceStorage*>(storage)->MarkInUse(scan);
}

// The process's storage; it hooks itself into the scan once it exists.
struct AssetReferenceStorageInstance : AssetReferenceStorage
{
    AssetReferenceStorageInstance() : AssetReferenceStorage(kMemAssetReference) { RegisterScanHook(); }
    ~AssetReferenceStorageInstance() { UnregisterScanHook(); }
};

StaticInstance<AssetReferenceStorageInstance> s_AssetReferenceStorage(kMemAssetReference, 16, "AssetReferenceStorage", "", kStaticInstanceCreateOnInitialize, 0);
}

AssetReferenceStorage::Bucket* AssetReferenceStorage::SharedEmptyBuckets()
{
    // Never written: a table on it has no fillable bucket, so the first
    // insertion grows before it stores anything.
    static Bucket s_Empty = { kAssetReferenceEmptyHash, 0, 0 };
    return &s_Empty;
}

AssetReferenceStorage::AssetReferenceStorage(MemLabelIdentifier label)
    : m_Buckets(SharedEmptyBuckets()), m_Mask(0), m_LiveCount(0), m_FillableCount(0), m_Label(label)
{
}

// The shared empty bucket is static and must never be freed.
AssetReferenceStorage::~AssetReferenceStorage()
{
    if (m_Buckets != SharedEmptyBuckets())
        FreeWithLabel(m_Buckets, m_Label);
}

void AssetReferenceStorage::RegisterScanHook()
{
    GlobalCallbacks::Get().markObjectsInUse.Register(nullptr, &MarkAssetReferencesInUse, this);
}

void AssetReferenceStorage::UnregisterScanHook()
{
    GlobalCallbacks::Get().markObjectsInUse.Unregister(&MarkAssetReferencesInUse, this);
}

// Each probe adds 1, 2, 3 and so on to the index, so the offsets are triangular numbers, which on
// a power-of-two table reach every bucket. Deleted buckets never match a real hash and are stepped
// over. On the shared empty table the mask is 0 and bucket 0 is empty, so every lookup misses.
AssetReferenceStorage::Bucket* AssetReferenceStorage::Find(int32_t instanceID, uint32_t hash) const
{
    uint32_t index = (hash >> 2) & m_Mask;
    for (uint32_t step = 1;; ++step)
    {
        Bucket& bucket = m_Buckets[index];
        if (bucket.hash == hash && bucket.key == instanceID)
            return &bucket;
        if (bucket.hash == kAssetReferenceEmptyHash)
            return nullptr;
        index = (index + step) & m_Mask;
    }
}

// Rehashes the live buckets into a fresh table and drops deleted ones. For example, with 42 live
// in 64 buckets the new count is 128 and fillable becomes 85 - 42 = 43.
void AssetReferenceStorage::Grow()
{
    Bucket* const old = m_Buckets;
    const uint32_t oldCount = GetBucketCount();
    const uint32_t count = oldCount == 0 ? kAssetReferenceFirstBucketCount : oldCount * 2;
    m_Buckets = static_cast<Bucket*>(MallocWithLabel(size_t(count) * sizeof(Bucket), 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
    for (uint32_t i = 0; i < count; ++i)
        m_Buckets[i] = Bucket{ kAssetReferenceEmptyHash, 0, 0 };
    m_Mask = count - 1;
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        // Hashes at or above the deleted marker are empty or deleted buckets.
        if (old[i].hash >= kAssetReferenceDeletedHash)
            continue;
        uint32_t index = (old[i].hash >> 2) & m_Mask;
        for (uint32_t step = 1; m_Buckets[index].hash != kAssetReferenceEmptyHash; ++step)
            index = (index + step) & m_Mask;
        m_Buckets[index] = old[i];
    }
    if (old != SharedEmptyBuckets())
        FreeWithLabel(old, m_Label);
    m_FillableCount = count * 2 / 3 - m_LiveCount;
}

void AssetReferenceStorage::AddReference(int32_t instanceID)
{
    const uint32_t hash = AssetReferenceHash(instanceID);
    // An identifier already present only gains a count and uses no bucket.
    if (Bucket* bucket = Find(instanceID, hash))
    {
        ++bucket->count;
        return;
    }
    // Fillable reaches 0 once live plus deleted buckets fill two thirds of the table; growing here
    // keeps empty buckets for probes to stop at.
    if (m_FillableCount == 0)
        Grow();
    uint32_t index = (hash >> 2) & m_Mask;
    Bucket* deleted = nullptr;
    // Find already showed the key is absent, so this walks to the first empty bucket while
    // remembering the first deleted one passed, which is reused if found.
    for (uint32_t step = 1; m_Buckets[index].hash != kAssetReferenceEmptyHash; ++step)
    {
        if (deleted == nullptr && m_Buckets[index].hash == kAssetReferenceDeletedHash)
            deleted = &m_Buckets[index];
        index = (index + step) & m_Mask;
    }
    // A reused deleted bucket was already counted against fillable when it was first filled, so
    // only taking an empty bucket lowers the count.
    Bucket* target = deleted;
    if (target == nullptr)
    {
        target = &m_Buckets[index];
        --m_FillableCount;
    }
    *target = Bucket{ hash, instanceID, 1 };
    ++m_LiveCount;
}

void AssetReferenceStorage::RemoveReference(int32_t instanceID)
{
    Bucket* bucket = Find(instanceID, AssetReferenceHash(instanceID));
    if (bucket == nullptr)
    {
        ErrorString(FormatString("AssetReferenceStorage: no reference to instance %d to remove.", instanceID).c_str());
        return;
    }
    if (--bucket->count > 0)
        return;
    // The bucket is marked deleted rather than empty so that probe chains through it stay intact.
    // Fillable is left alone because the bucket stays occupied until the next growth.
    bucket->hash = kAssetReferenceDeletedHash;
    bucket->count = 0;
    --m_LiveCount;
}

int32_t AssetReferenceStorage::GetReferenceCount(int32_t instanceID) const
{
    const Bucket* bucket = Find(instanceID, AssetReferenceHash(instanceID));
    return bucket != nullptr ? bucket->count : 0;
}

uint32_t AssetReferenceStorage::GetDeletedBucketCount() const
{
    uint32_t deleted = 0;
    for (uint32_t i = 0; i < GetBucketCount(); ++i)
        deleted += m_Buckets[i].hash == kAssetReferenceDeletedHash ? 1u : 0u;
    return deleted;
}

void AssetReferenceStorage::MarkInUse(UnusedAssetScan& scan) const
{
    // Only live buckets, with hashes below the deleted marker, are reported; any count above zero
    // marks the identifier once.
    for (uint32_t i = 0; i < GetBucketCount(); ++i)
        if (m_Buckets[i].hash < kAssetReferenceDeletedHash)
            scan.MarkReachableInstanceID(m_Buckets[i].key);
}

AssetReferenceStorage* GetAssetReferenceStorage()
{
    return s_AssetReferenceStorage.Get();
}

// ---- Handles ----

void AssetReference::Retain() const
{
    // Identifier 0 names nothing and never touches the storage.
    if (m_InstanceID == 0)
        return;
    // Without storage, the handle keeps its identifier but counts nowhere, and only the error is
    // logged.
    if (AssetReferenceStorage* storage = GetAssetReferenceStorage())
        storage->AddReference(m_InstanceID);
    else
        ErrorString("AssetReference: the reference storage does not exist before start-up or after clean-up; the asset is not kept.");
}

void AssetReference::Release() const
{
    if (m_InstanceID == 0)
        return;
    // Release stays silent when the storage is gone, so handles destroyed after clean-up log
    // nothing.
    if (AssetReferenceStorage* storage = GetAssetReferenceStorage())
        storage->RemoveReference(m_InstanceID);
}

AssetReference& AssetReference::operator=(const AssetReference& other)
{
    // Equal identifiers, self-assignment included, already hold the right count, so nothing
    // changes. Otherwise the old identifier is released before the new one is retained.
    if (other.m_InstanceID == m_InstanceID)
        return *this;
    Release();
    m_InstanceID = other.m_InstanceID;
    Retain();
    return *this;
}

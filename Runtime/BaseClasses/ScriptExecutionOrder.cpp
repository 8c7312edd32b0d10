/*
 * Keeps, for each runtime type index, a 64-bit entry whose low half is the awake-queue override
 * and whose high half is the native execution order. It answers order queries, letting an
 * installed script-cache hook take precedence. Every access tolerates a missing table, a null type
 * or a type without an index by falling back to the defaults.
 */
#include "Runtime/BaseClasses/ScriptExecutionOrder.h"

#include <atomic>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/StaticInstanceHolder.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Low half the awake-queue override, high half the native execution order.
class ScriptExecutionOrderTable
{
public:
    ScriptExecutionOrderTable()
    {
        // Each entry starts as kNoAwakeQueueOverride, the same value read back for a missing table
        // or index, so unconfigured and unindexed classes read alike.
        for (std::atomic<uint64_t>& entry : m_Entries)
            entry.store(kNoAwakeQueueOverride, std::memory_order_relaxed);
    }

    // Null for a class without a runtime type index.
    std::atomic<uint64_t>* Find(const Type* type)
    {
        const uint32_t index = type->GetRuntimeTypeIndex();
        // An index past the table counts the same as having none.
        return index < uint32_t(TypeRegistry::kMaxRuntimeTypes) ? &m_Entries[index] : nullptr;
    }

private:
    std::atomic<uint64_t> m_Entries[TypeRegistry::kMaxRuntimeTypes];
};

// The table exists only after initialisation, so every Get below is checked for null.
StaticInstance<ScriptExecutionOrderTable> s_ScriptExecutionOrderTable(kMemScriptManager, 16, "ScriptExecutionOrder", "",
    kStaticInstanceCreateOnInitialize, 0);

// The hook is atomic, so it can be installed while other threads read it.
std::atomic<ScriptCacheExecutionOrderHook> s_ScriptCacheExecutionOrderHook(nullptr);

// The class's entry, or the defaults while there is no table or no index.
uint64_t ReadScriptExecutionOrderEntry(const Type* type)
{
    ScriptExecutionOrderTable* table = s_ScriptExecutionOrderTable.Get();
    std::atomic<uint64_t>* entry = table != nullptr && type != nullptr ? table->Find(type) : nullptr;
    return entry != nullptr ? entry->load(std::memory_order_relaxed) : uint64_t(kNoAwakeQueueOverride);
}
}

int32_t GetAwakeQueueOverride(const Type* type)
{
    return int32_t(uint32_t(ReadScriptExecutionOrderEntry(type)));
}

void SetAwakeQueueOverride(const Type* type, int32_t group)
{
    ScriptExecutionOrderTable* table = s_ScriptExecutionOrderTable.Get();
    std::atomic<uint64_t>* entry = table != nullptr && type != nullptr ? table->Find(type) : nullptr;
    // Accepts 0 up to kNoAwakeQueueOverride inclusive, and only on a class with a table entry;
    // otherwise it logs and changes nothing.
    if (group < 0 || group > kNoAwakeQueueOverride || entry == nullptr)
    {
        const core::string message = FormatString("Cannot set awake queue group %d for class %s (groups 0 to 17, 18 for none, on an indexed class).",
            int(group), type != nullptr ? type->GetName() : "(null)");
        ErrorString(message.c_str());
        return;
    }
    // The order half is kept.
    uint64_t value = entry->load(std::memory_order_relaxed);
    // A failed exchange reloads value, and compare_exchange_weak may also fail spuriously, so the
    // loop retries until the group lands without losing a concurrent change to the other half; for
    // example, entry 0x0000000500000003 with group 7 becomes 0x0000000500000007, keeping order 5.
    while (!entry->compare_exchange_weak(value, (value & ~uint64_t(0xFFFFFFFFu)) | uint32_t(group), std::memory_order_relaxed))
    {
    }
}

void SetScriptCacheExecutionOrderHook(ScriptCacheExecutionOrderHook hook)
{
    s_ScriptCacheExecutionOrderHook.store(hook, std::memory_order_release);
}

int32_t GetScriptExecutionOrderWithClass(int32_t instanceID, const Type* type)
{
    if (ScriptCacheExecutionOrderHook hook = s_ScriptCacheExecutionOrderHook.load(std::memory_order_acquire))
    {
        int32_t order = 0;
        // When the hook answers true, its order wins; when it answers false, the table's order is
        // used.
        if (hook(instanceID, type, &order))
            return order;
    }
    // Shifting out the low half and casting back through uint32_t keeps the sign, so a high half
    // of 0xFFFFFFFF reads as -1.
    return int32_t(uint32_t(ReadScriptExecutionOrderEntry(type) >> 32));
}

int32_t GetScriptExecutionOrder(int32_t instanceID)
{
    Object* object = DereferenceInstanceID(instanceID);
    // An identifier that resolves to no object has order 0.
    return object != nullptr ? GetScriptExecutionOrderWithClass(instanceID, object->GetType()) : 0;
}

bool CompareScriptExecutionOrder(int32_t instanceIDA, int32_t instanceIDB)
{
    // A strict less-than, so it works as a sort comparator; objects with equal orders compare
    // false both ways and keep no defined relative order.
    return GetScriptExecutionOrder(instanceIDA) < GetScriptExecutionOrder(instanceIDB);
}

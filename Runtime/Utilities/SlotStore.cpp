/*
 * Implements the slot allocator. Bit-set handles and columns hand the store pointers to their
 * storage pointers, and Grow reallocates the arrays and writes the new pointers back through those
 * handles. Allocate takes a free slot or the next new one and writes each set's default bit and
 * each column's onAllocate element. Release clears the bits, writes onRelease and pushes the slot
 * on the free list.
 */
#include "Runtime/Utilities/SlotStore.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const size_t kSlotStoreArrayAlignment = 16;

size_t SlotStoreWordCount(int32_t capacity)
{
    // Rounds up to whole 32-bit words: capacity 0 gives 0, 32 gives 1 and 33 gives 2.
    return (size_t(capacity) + 31) / 32;
}

void* ResizeSlotStoreArray(void* p, size_t bytes)
{
    return ReallocWithLabel(p, bytes, kSlotStoreArrayAlignment, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
}

const char kSlotStoreRegisteredTooLate[] = "SlotStore: bit sets and columns must be registered before the first Allocate.";
}

SlotBitSet::SlotBitSet(SlotStore& store, bool defaultValue) : m_Store(store), m_Words(nullptr)
{
    // The result is not checked, so a refused registration leaves m_Words null.
    store.RegisterBitSet(&m_Words, nullptr, defaultValue);
}

SlotBitSet::~SlotBitSet()
{
    m_Store.UnregisterBitSet(*this);
}

CountedSlotBitSet::CountedSlotBitSet(SlotStore& store, bool defaultValue) : m_Store(store), m_Words(nullptr), m_Count(0)
{
    store.RegisterBitSet(&m_Words, &m_Count, defaultValue);
}

CountedSlotBitSet::~CountedSlotBitSet()
{
    m_Store.UnregisterBitSet(*this);
}

SlotStore::SlotStore()
    : m_Capacity(0), m_Count(0), m_SharedCounter(0)
    , m_FreeSlots(kMemDynamicArray), m_BitSets(kMemDynamicArray), m_Columns(kMemDynamicArray)
{
}

SlotStore::~SlotStore() = default;

bool SlotStore::RegisterBitSet(uint32_t** words, int32_t* count, bool defaultValue)
{
    *words = nullptr;
    // Capacity becomes positive at the first Allocate. The handle was nulled just above, so a
    // refused set reads as null instead of keeping its old value.
    if (m_Capacity > 0)
    {
        ErrorString(kSlotStoreRegisteredTooLate);
        return false;
    }
    m_BitSets.push_back(BitSetDescriptor{ words, count, defaultValue });
    return true;
}

bool SlotStore::RegisterColumn(uint32_t elementSize, void** data, const void* onAllocate, const void* onRelease)
{
    *data = nullptr;
    if (m_Capacity > 0)
    {
        ErrorString(kSlotStoreRegisteredTooLate);
        return false;
    }
    m_Columns.push_back(ColumnDescriptor{ elementSize, data, onAllocate, onRelease });
    return true;
}

void SlotStore::UnregisterWords(uint32_t** words)
{
    for (BitSetDescriptor& descriptor : m_BitSets)
    {
        if (descriptor.words != words)
            continue;
        FreeWithLabel(*words, kMemDefault);
        *words = nullptr;
        // Swap-remove: the last descriptor takes this place, so descriptor order is not kept. A
        // counted handle's own count keeps its last value.
        descriptor = m_BitSets.back();
        m_BitSets.pop_back();
        return;
    }
}

void SlotStore::UnregisterBitSet(SlotBitSet& bitSet)
{
    UnregisterWords(&bitSet.m_Words);
}

void SlotStore::UnregisterBitSet(CountedSlotBitSet& bitSet)
{
    UnregisterWords(&bitSet.m_Words);
}

void SlotStore::UnregisterColumn(void** data)
{
    for (ColumnDescriptor& descriptor : m_Columns)
    {
        if (descriptor.data != data)
            continue;
        FreeWithLabel(*data, kMemDefault);
        *data = nullptr;
        descriptor = m_Columns.back();
        m_Columns.pop_back();
        return;
    }
}

void SlotStore::Grow()
{
    // Capacity goes 1, 2, 4, 8 and so on; the first growth starts from 0.
    const int32_t capacity = m_Capacity <= 0 ? 1 : m_Capacity * 2;
    const size_t oldWords = SlotStoreWordCount(m_Capacity);
    const size_t newWords = SlotStoreWordCount(capacity);
    for (BitSetDescriptor& descriptor : m_BitSets)
    {
        // Every capacity up to 32 fits in one word, so bit-set arrays are reallocated only at
        // capacities 1, 64, 128 and so on, while columns are resized on every growth.
        if (newWords == oldWords)
            continue;
        uint32_t* words = static_cast<uint32_t*>(ResizeSlotStoreArray(*descriptor.words, newWords * sizeof(uint32_t)));
        // Bits past the high-water mark are written on allocation; zero them so
        // a reader of whole words sees no garbage.
        std::memset(words + oldWords, 0, (newWords - oldWords) * sizeof(uint32_t));
        *descriptor.words = words;
    }
    for (ColumnDescriptor& descriptor : m_Columns)
        *descriptor.data = ResizeSlotStoreArray(*descriptor.data, size_t(capacity) * descriptor.elementSize);
    m_Capacity = capacity;
}

int SlotStore::Allocate()
{
    int slot;
    if (!m_FreeSlots.empty())
    {
        slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        // New slots come from the high-water mark only when the free list is empty; growth happens
        // just before m_Count would pass capacity.
        if (m_Count >= m_Capacity)
            Grow();
        slot = m_Count++;
    }

    // Slot 37 lives in word 37 >> 5 = 1 at bit 37 & 31 = 5.
    const uint32_t bit = 1u << (slot & 31);
    for (const BitSetDescriptor& descriptor : m_BitSets)
    {
        uint32_t& word = (*descriptor.words)[slot >> 5];
        // A default-true set counts each bit it sets, in its own count or, for a plain set, in the
        // shared counter. A default-false set only clears the bit and counts nothing.
        if (descriptor.defaultValue)
        {
            if (descriptor.count != nullptr)
                ++*descriptor.count;
            else
                ++m_SharedCounter;
            word |= bit;
        }
        else
        {
            word &= ~bit;
        }
    }
    for (const ColumnDescriptor& descriptor : m_Columns)
        std::memcpy(static_cast<char*>(*descriptor.data) + size_t(slot) * descriptor.elementSize, descriptor.onAllocate, descriptor.elementSize);
    return slot;
}

void SlotStore::Release(int slot)
{
    const uint32_t bit = 1u << (slot & 31);
    for (const BitSetDescriptor& descriptor : m_BitSets)
    {
        uint32_t& word = (*descriptor.words)[slot >> 5];
        // The count drops only if the bit is still set, so a bit the owner already cleared is not
        // uncounted twice.
        if (word & bit)
        {
            if (descriptor.count != nullptr)
                --*descriptor.count;
            else
                --m_SharedCounter;
        }
        word &= ~bit;
    }
    for (const ColumnDescriptor& descriptor : m_Columns)
        std::memcpy(static_cast<char*>(*descriptor.data) + size_t(slot) * descriptor.elementSize, descriptor.onRelease, descriptor.elementSize);
    // Pushed last, so the next Allocate takes this slot first.
    m_FreeSlots.push_back(slot);
}

void FillWithInvalid(uint32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        words[i] = 0xFFFFFFFFu;
}

// A structure-of-arrays slot allocator: hands out small integer slots and
// keeps, per slot, one bit in each registered bit set and one element in each
// registered column. The owner registers its bit sets and columns once, before
// the first Allocate; the store then grows every array together (capacity 1,
// 2, 4 ...) and resets a slot's bits and elements on allocation and release.
// Released slots are reused last-in first-out.
//
// Threading: none; one thread owns a store.
// Limits: registering after the first growth is refused with an error (the
// new array would stay null while the store writes through it).
//
//   SlotStore store;
//   CountedSlotBitSet visible(store, true);
//   float* bounds = nullptr;
//   const float zero = 0.0f;
//   store.RegisterColumn(sizeof(float), (void**)&bounds, &zero, &zero);
//   const int slot = store.Allocate();       // bounds[slot] == 0, visible bit set
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class SlotStore;

// Bit s of a set is bit s % 32 of word s / 32.
class SlotBitSet
{
public:
    SlotBitSet(SlotStore& store, bool defaultValue);
    ~SlotBitSet();
    SlotBitSet(const SlotBitSet&) = delete;
    SlotBitSet& operator=(const SlotBitSet&) = delete;

    bool Test(int slot) const { return (m_Words[slot >> 5] >> (slot & 31)) & 1u; }
    void Set(int slot) { m_Words[slot >> 5] |= 1u << (slot & 31); }
    void Clear(int slot) { m_Words[slot >> 5] &= ~(1u << (slot & 31)); }
    // Null until the store first grows.
    const uint32_t* GetWords() const { return m_Words; }

private:
    friend class SlotStore;
    SlotStore& m_Store;
    uint32_t* m_Words;
};

// A bit set with its own count of set bits; the count follows Allocate and
// Release, and callers that flip bits themselves keep it right.
class CountedSlotBitSet
{
public:
    CountedSlotBitSet(SlotStore& store, bool defaultValue);
    ~CountedSlotBitSet();
    CountedSlotBitSet(const CountedSlotBitSet&) = delete;
    CountedSlotBitSet& operator=(const CountedSlotBitSet&) = delete;

    bool Test(int slot) const { return (m_Words[slot >> 5] >> (slot & 31)) & 1u; }
    const uint32_t* GetWords() const { return m_Words; }
    int32_t GetCount() const { return m_Count; }
    int32_t& GetCount() { return m_Count; }

private:
    friend class SlotStore;
    SlotStore& m_Store;
    uint32_t* m_Words;
    int32_t m_Count;
};

class SlotStore
{
public:
    SlotStore();
    ~SlotStore();
    SlotStore(const SlotStore&) = delete;
    SlotStore& operator=(const SlotStore&) = delete;

    // Registers a column of elementSize-byte elements whose storage the store
    // keeps in *data (set to null now). onAllocate and onRelease point at one
    // element each and must outlive the registration. False, with an error,
    // once the store has grown.
    bool RegisterColumn(uint32_t elementSize, void** data, const void* onAllocate, const void* onRelease);
    // Free the handle's array and forget it; an unknown handle changes nothing.
    void UnregisterBitSet(SlotBitSet& bitSet);
    void UnregisterBitSet(CountedSlotBitSet& bitSet);
    void UnregisterColumn(void** data);

    int Allocate();
    // Releasing a slot twice is not detected.
    void Release(int slot);

    int32_t GetCapacity() const { return m_Capacity; }
    // Slots ever handed out (the high-water mark).
    int32_t GetCount() const { return m_Count; }
    uint64_t GetSharedCounter() const { return m_SharedCounter; }

private:
    friend class SlotBitSet;
    friend class CountedSlotBitSet;

    struct BitSetDescriptor
    {
        uint32_t** words;
        // Null for a set that counts in the shared counter.
        int32_t* count;
        bool defaultValue;
    };
    struct ColumnDescriptor
    {
        uint32_t elementSize;
        void** data;
        const void* onAllocate;
        const void* onRelease;
    };

    bool RegisterBitSet(uint32_t** words, int32_t* count, bool defaultValue);
    void UnregisterWords(uint32_t** words);
    void Grow();

    int32_t m_Capacity;
    int32_t m_Count;
    uint64_t m_SharedCounter;
    dynamic_array<int32_t> m_FreeSlots;
    dynamic_array<BitSetDescriptor> m_BitSets;
    dynamic_array<ColumnDescriptor> m_Columns;
};

// Sets count words to 0xFFFFFFFF (the owner's "no slot" lookup entries).
void FillWithInvalid(uint32_t* words, size_t count);

/*
 * Keeps a process-wide table of slots that maps handle values to object pointers and rejects stale
 * handles by generation. Slots sit in chunks of 4096, up to 4096 chunks, created on demand and
 * never moved. HandleCreate and HandleDestroy change slots under the table mutex and recycle freed
 * indices, while HandleResolve reads the atomics without locking. A handle packs the index plus
 * one and a 28-bit generation, shifted left four bits.
 */
#include "Platform/SoundSystem/SoundHandles.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace SoundSystem
{
namespace Detail
{
namespace
{
const uint32_t kChunkBits = 12;
const uint32_t kChunkSize = 1u << kChunkBits;
// With 4096 chunks of 4096 slots, the table holds at most 16,777,216 handles.
const uint32_t kMaxChunks = 4096;

struct Slot
{
    std::atomic<void*> object{nullptr};
    // The generation starts at 1, and the wrap in HandleDestroy never sets it back to 0.
    std::atomic<uint32_t> generation{1};
    std::atomic<uint8_t> kind{kHandleNone};
};

struct Table
{
    std::atomic<Slot*> chunks[kMaxChunks];
    std::mutex lock;
    // These are indices given back by HandleDestroy, reused last-in first-out before the table
    // grows.
    std::vector<uint32_t> freeSlots;
    // Every index below this value has been handed out at least once.
    uint32_t used = 0;
};

Table& GetTable()
{
    // The table is created once and never deleted, so lookups made late in the process still find
    // it.
    static Table* table = new Table();
    return *table;
}

// Bit 0-3 zero keeps the value aligned like a real object pointer.
uintptr_t Encode(uint32_t index, uint32_t generation)
{
    // Example: index 0 with generation 1 gives (0x10000000 | 1) << 4 = 0x100000010.
    return static_cast<uintptr_t>((static_cast<uint64_t>(generation) << 28 | (index + 1)) << 4);
}

bool Decode(uintptr_t handle, uint32_t& index, uint32_t& generation)
{
    const uint64_t value = static_cast<uint64_t>(handle);
    if (value == 0 || (value & 0xF) != 0)
        return false;
    const uint64_t packed = value >> 4;
    const uint32_t slot = static_cast<uint32_t>(packed & 0x0FFFFFFF);
    // A zero slot field means no index, so a value of 0 never decodes.
    if (slot == 0)
        return false;
    index = slot - 1;
    generation = static_cast<uint32_t>(packed >> 28);
    return true;
}

Slot* SlotAt(Table& table, uint32_t index)
{
    const uint32_t chunk = index >> kChunkBits;
    if (chunk >= kMaxChunks)
        return nullptr;
    Slot* slots = table.chunks[chunk].load(std::memory_order_acquire);
    return slots != nullptr ? &slots[index & (kChunkSize - 1)] : nullptr;
}
}

uintptr_t HandleCreate(HandleKind kind, void* object)
{
    Table& table = GetTable();
    std::lock_guard<std::mutex> guard(table.lock);
    uint32_t index;
    if (!table.freeSlots.empty())
    {
        index = table.freeSlots.back();
        table.freeSlots.pop_back();
    }
    else
    {
        index = table.used;
        const uint32_t chunk = index >> kChunkBits;
        if (chunk >= kMaxChunks)
            return 0;
        if (table.chunks[chunk].load(std::memory_order_relaxed) == nullptr)
            table.chunks[chunk].store(new Slot[kChunkSize], std::memory_order_release);
        ++table.used;
    }
    Slot* slot = SlotAt(table, index);
    slot->object.store(object, std::memory_order_relaxed);
    slot->kind.store(kind, std::memory_order_relaxed);
    // The generation is masked to 28 bits to fit the encoding, and it stays the same until the
    // handle is destroyed.
    const uint32_t generation = slot->generation.load(std::memory_order_relaxed) & 0xFFFFFFF;
    // The generation is stored last with release, so a resolver that sees it also sees the new
    // object and kind.
    slot->generation.store(generation, std::memory_order_release);
    return Encode(index, generation);
}

void HandleDestroy(uintptr_t handle)
{
    uint32_t index, generation;
    if (!Decode(handle, index, generation))
        return;
    Table& table = GetTable();
    std::lock_guard<std::mutex> guard(table.lock);
    Slot* slot = SlotAt(table, index);
    // Stale or repeated handles are ignored: the generation must match and the slot must hold an
    // object.
    if (slot == nullptr || slot->generation.load(std::memory_order_relaxed) != generation || slot->object.load() == nullptr)
        return;
    uint32_t next = (generation + 1) & 0xFFFFFFF;
    if (next == 0)
        next = 1;
    slot->generation.store(next, std::memory_order_release);
    // The generation changes before the object is cleared, so an old handle already fails the
    // generation check in HandleResolve.
    slot->object.store(nullptr, std::memory_order_release);
    slot->kind.store(kHandleNone, std::memory_order_relaxed);
    table.freeSlots.push_back(index);
}

void* HandleResolve(uintptr_t handle, HandleKind kind)
{
    uint32_t index, generation;
    if (!Decode(handle, index, generation))
        return nullptr;
    Slot* slot = SlotAt(GetTable(), index);
    if (slot == nullptr || slot->generation.load(std::memory_order_acquire) != generation)
        return nullptr;
    // A live handle of another kind, such as a Sound handle used as a Channel, resolves to null.
    if (slot->kind.load(std::memory_order_relaxed) != kind)
        return nullptr;
    return slot->object.load(std::memory_order_acquire);
}
}
}

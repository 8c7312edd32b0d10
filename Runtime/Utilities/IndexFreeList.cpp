/*
 * Keeps one 32-bit entry per index. An in-use entry holds its own handle, (generation << 24) |
 * index. A free entry keeps its generation and holds the next free index in its low 24 bits, so
 * the free indices form a stack headed by freeHead. When freeHead equals the entry count the stack
 * is empty, and AllocateHandle appends a fresh entry. Release pushes an index back, and
 * IsValidHandle compares the stored entry with the whole handle.
 */
#include "Runtime/Utilities/IndexFreeList.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

IndexFreeList::IndexFreeList(MemLabelIdentifier label)
    : entries(label)
    , freeHead(1)
{
    // Entry 0's low bits are 0xFFFFFF, never 0, so IsInUse(0) is false.
    entries.push_back(kReservedEntry);
}

IndexFreeList::~IndexFreeList()
{
    entries.clear_dealloc();
    freeHead = 0xFFFFFFFFu;
}

uint32_t IndexFreeList::AllocateHandle()
{
    const uint32_t count = GetEntryCount();
    if (freeHead == count)
    {
        if (count >= kMaxEntryCount)
        {
            ErrorString(FormatString("IndexFreeList: all %u indices are in use.", uint32_t(kMaxEntryCount - 1)).c_str());
            return 0;
        }
        // The fresh entry has generation 0 and links to the next unused index, so freeHead equals
        // the count again once it is taken.
        entries.push_back(freeHead + 1);
        if (GetEntryCount() == count)
            return 0;
    }

    const uint32_t index = freeHead;
    const uint32_t entry = entries[index];
    freeHead = entry & kIndexMask;
    // The generation lives in the top byte and wraps from 255 to 0 on its own.
    const uint32_t generation = (entry >> kGenerationShift) + 1;
    entries[index] = (generation << kGenerationShift) | index;
    return entries[index];
}

void IndexFreeList::Release(uint32_t index)
{
    if (index == 0 || index >= GetEntryCount() || !IsInUse(index))
    {
        // Releasing a free index would link it into the list twice.
        ErrorString(FormatString("IndexFreeList: index %u is not in use and cannot be released.", index).c_str());
        return;
    }
    entries[index] = (entries[index] & ~uint32_t(kIndexMask)) | freeHead;
    freeHead = index;
}

void IndexFreeList::ReleaseAll()
{
    const uint32_t count = GetEntryCount();
    for (uint32_t index = 1; index < count; ++index)
    {
        if (IsInUse(index))
            Release(index);
    }
}

bool IndexFreeList::IsValidHandle(uint32_t handle) const
{
    const uint32_t index = handle & kIndexMask;
    return index < GetEntryCount() && entries[index] == handle;
}

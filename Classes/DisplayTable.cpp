/*
 * Keeps a fixed array of display slots that UpdateDisplayList fills from the shell's list, reusing
 * freed slots before growing the count, and then hands the slot handles to the scripts callback.
 * GetDisplayInfo fetches a slot's size lazily through the size callback. UpdateDisplayList and
 * InvalidateDisplaySize mark sizes stale. Both callbacks are file-level state set by
 * SetDisplayTableFunctions, and ClearDisplayTable leaves them in place.
 */
#include "Classes/DisplayTable.h"

#include "Runtime/Player/EngineBridge.h"

namespace
{
struct DisplaySlot
{
    DisplayInfo info;
    // False until GetDisplayInfo has asked the size callback, and it stays false while no size
    // callback is set.
    bool sizeFetched;
};

DisplaySlot s_Slots[kDisplayTableSlots] = {};
// Counts used and freed slots alike, because freeing a slot never lowers it, so the indices of the
// remaining displays do not shift.
int s_Count = 0;
DisplayTableSizeFunction s_Size = nullptr;
DisplayTableScriptsFunction s_Scripts = nullptr;

bool Listed(ShellScreen* display, ShellScreen* const* displays, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (displays[i] == display)
            return true;
    }
    return false;
}

int SlotOf(const ShellScreen* display)
{
    for (int i = 0; i < s_Count; ++i)
    {
        // A null display never matches, so a freed slot is never reported as the slot of null.
        if (display != nullptr && s_Slots[i].info.display == display)
            return i;
    }
    return -1;
}
}

void SetDisplayTableFunctions(DisplayTableSizeFunction size, DisplayTableScriptsFunction scripts)
{
    s_Size = size;
    s_Scripts = scripts;
}

void UpdateDisplayList(ShellScreen* const* displays, int count)
{
    RaiseDisplaysChangedEvent();
    if (displays == nullptr || count < 0)
        count = 0;
    for (int i = 0; i < s_Count; ++i)
    {
        // A freed slot keeps its index and s_Count is unchanged, so later slots stay where the
        // scripts saw them.
        if (!Listed(s_Slots[i].info.display, displays, count))
            s_Slots[i].info = DisplayInfo{ nullptr, 0, 0 };
    }
    for (int i = 0; i < count; ++i)
    {
        // Null entries and displays that already hold a slot are skipped, so a pointer given twice
        // gets one slot.
        if (displays[i] == nullptr || SlotOf(displays[i]) >= 0)
            continue;
        int slot = -1;
        for (int j = 0; j < s_Count && slot < 0; ++j)
        {
            if (s_Slots[j].info.display == nullptr)
                slot = j;
        }
        // For example, after {a, b} and then {b}, slot 0 is free, so {b, c} puts c in slot 0 and
        // not in slot 2.
        if (slot < 0 && s_Count < kDisplayTableSlots)
            slot = s_Count++;
        if (slot >= 0)
            s_Slots[slot].info = DisplayInfo{ displays[i], 0, 0 };
    }
    void* handles[kDisplayTableSlots];
    for (int i = 0; i < kDisplayTableSlots; ++i)
    {
        s_Slots[i].sizeFetched = false;
        // Slots at or past s_Count are passed as null, but only s_Count handles are reported.
        handles[i] = i < s_Count ? static_cast<void*>(s_Slots[i].info.display) : nullptr;
    }
    if (s_Scripts != nullptr)
        s_Scripts(handles, s_Count);
}

void InvalidateDisplaySize(ShellScreen* display)
{
    const int slot = SlotOf(display);
    if (slot >= 0)
        s_Slots[slot].sizeFetched = false;
}

const DisplayInfo* GetDisplayInfo(int index)
{
    if (index < 0 || index >= s_Count || s_Slots[index].info.display == nullptr)
        return nullptr;
    DisplaySlot& slot = s_Slots[index];
    if (!slot.sizeFetched && s_Size != nullptr)
    {
        s_Size(slot.info.display, &slot.info.width, &slot.info.height);
        slot.sizeFetched = true;
    }
    return &slot.info;
}

int GetDisplayTableCount()
{
    return s_Count;
}

bool IsMainDisplay(int index)
{
    return index == 0;
}

int GetRelativeMousePosition(int* x, int* y)
{
    *x = 0;
    *y = 0;
    return 0;
}

void ClearDisplayTable()
{
    for (DisplaySlot& slot : s_Slots)
        slot = DisplaySlot{};
    s_Count = 0;
}

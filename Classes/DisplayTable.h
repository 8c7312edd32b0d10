// The engine's table of displays: up to 8 slots, the main display in slot 0
// while it exists. A display keeps its slot until the shell reports it gone,
// so the scripts' display indices stay stable; a new display takes the first
// free slot, else a new one at the end. Each slot fetches its rendering size
// from the shell on the first query after its surface was (re)created.
//
// Threading: main thread only.
//
//   UpdateDisplayList(screens, count);       // the shell's display manager
//   if (const DisplayInfo* info = GetDisplayInfo(1)) ... info->width
#pragma once

#include <cstdint>

class ShellScreen;

enum { kDisplayTableSlots = 8 };

struct DisplayInfo
{
    ShellScreen* display;
    int32_t width;
    int32_t height;
};

// The shell's rendering size of a display, and the scripts' display list
// (one handle per slot, 0 for a free one). Either may be null.
typedef void (*DisplayTableSizeFunction)(ShellScreen* display, int* width, int* height);
typedef void (*DisplayTableScriptsFunction)(void* const* displays, int count);
void SetDisplayTableFunctions(DisplayTableSizeFunction size, DisplayTableScriptsFunction scripts);

// Raises the displays-changed event, frees the slots of displays not given,
// places the new ones, marks every size stale and hands the list to scripts.
// Displays past the eighth slot are not listed.
void UpdateDisplayList(ShellScreen* const* displays, int count);
void InvalidateDisplaySize(ShellScreen* display);
// Null outside 0 to count - 1 and for a free slot.
const DisplayInfo* GetDisplayInfo(int index);
int GetDisplayTableCount();
bool IsMainDisplay(int index);
// Always 0 (0, 0): a point is on display 0.
int GetRelativeMousePosition(int* x, int* y);
// The table emptied (tests, shutdown).
void ClearDisplayTable();

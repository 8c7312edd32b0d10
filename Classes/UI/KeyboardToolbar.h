// The bar above the on-screen keyboard: an optional input view, then Done
// and Cancel. The keyboard's owner reads its items to route presses.
#pragma once

#include <vector>

#include "Platform/Shell/ShellTextInput.h"

enum KeyboardToolbarItem
{
    kKeyboardToolbarItemView,
    kKeyboardToolbarItemDone,
    kKeyboardToolbarItemCancel,
};

struct KeyboardToolbar
{
    ShellInputRect frame;
    bool hidden = false;
    // The view wrapped as the first item, when there is one.
    const ShellTextInput* view = nullptr;
    std::vector<KeyboardToolbarItem> items;
};

// The in-process clipboard text behind the script API's system copy buffer.
// Nothing is exchanged with the operating system's clipboard. Empty at start.
//
// Threading: no lock; main thread (where the script API runs).
//
//   SetClipboardText(core::string("copied"));
//   core::string text = GetClipboardText();
#pragma once

#include "Runtime/Containers/CoreString.h"

// A copy of the text.
core::string GetClipboardText();
void SetClipboardText(const core::string& text);

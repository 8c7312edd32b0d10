#include "Runtime/Utilities/Clipboard.h"

namespace
{
// Built on first use, so a caller in another file's static constructor finds it ready.
core::string& ClipboardTextStorage()
{
    static core::string text(kMemString);
    return text;
}
}

core::string GetClipboardText()
{
    return ClipboardTextStorage();
}

void SetClipboardText(const core::string& text)
{
    ClipboardTextStorage() = text;
}

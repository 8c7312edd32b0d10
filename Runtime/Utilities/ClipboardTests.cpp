/*
 * Checks that the clipboard starts empty, returns a copy that later changes to the caller's string
 * do not reach, keeps its kMemString label, and can be emptied again.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/Clipboard.h"

TEST(Clipboard, StartsEmptyAndHandsOutCopies)
{
    EXPECT_TRUE(GetClipboardText().empty());

    core::string text("copied \xE2\x82\xAC text that is longer than the inline capacity");
    SetClipboardText(text);
    text = "changed";
    const core::string read = GetClipboardText();
    EXPECT_EQ(std::string("copied \xE2\x82\xAC text that is longer than the inline capacity"), read.c_str());
    EXPECT_EQ(kMemString, read.get_memory_label());

    SetClipboardText(core::string());
    EXPECT_TRUE(GetClipboardText().empty());
}

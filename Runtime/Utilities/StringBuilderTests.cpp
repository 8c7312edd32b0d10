/*
 * Checks that appends spanning chunk boundaries come out intact and in order, and that numbers are
 * written exactly as printf's %i and %u write them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Runtime/Utilities/StringBuilder.h"

namespace
{
TEST(StringBuilderTest, AppendsRunAcrossChunkBoundaries)
{
    StringBuilder text(kMemTempAlloc, 4);
    // With 4-byte chunks, "ab" and "cd" fill the first chunk, "efgh" fills the second, and "ij"
    // and then "k" go into the third; the empty append allocates nothing.
    text.Append("ab").Append("cdefghij").Append("", 0).Append("k");
    EXPECT_EQ(11u, text.GetLength());
    EXPECT_EQ(3u, text.GetChunkCount());
    EXPECT_EQ(std::string("abcdefghijk"), std::string(text.ToString().c_str()));

    StringBuilder exact(kMemTempAlloc, 4);
    exact.Append("abcd");
    EXPECT_EQ(1u, exact.GetChunkCount());   // a full chunk asks for no next one yet
    EXPECT_EQ(std::string("abcd"), std::string(exact.ToString().c_str()));

    StringBuilder empty;
    EXPECT_EQ(std::string(""), std::string(empty.ToString().c_str()));
}

TEST(StringBuilderTest, NumbersAreWrittenAsPrintfWritesThem)
{
    StringBuilder text(kMemTempAlloc, 3);
    text.AppendInt(0).Append(" ").AppendInt(-42).Append(" ").AppendInt(INT_MIN).Append(" ").AppendUInt(UINT_MAX).Append(" ").AppendUInt(80);
    EXPECT_EQ(std::string("0 -42 -2147483648 4294967295 80"), std::string(text.ToString().c_str()));
}
}

/*
 * Builds a 100-byte file in which every byte equals its offset, so the values read show which file
 * position a clip read reached. The tests check which ranges open, and how reads map onto the clip
 * and stop at its end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/Video/VideoDataFileProvider.h"

class VideoDataFileProviderTest : public TemporaryFolderTest
{
protected:
    VideoDataFileProviderTest() : TemporaryFolderTest("mirux-videodata") {}

    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        m_Path = m_Root + "/resources.resource";
        std::ofstream out(m_Path, std::ios::binary);
        // Byte i holds i, from 0 to 99.
        for (int i = 0; i < 100; ++i)
            out.put(static_cast<char>(i));
    }

    std::string m_Path;
};

TEST_F(VideoDataFileProviderTest, OpensOnlyRangesInsideTheFile)
{
    struct Case { const char* label; uint64_t offset; uint64_t size; bool opens; uint64_t clipSize; };
    // A range of 90 + 11 ends one byte past the file. The wrapping size would pass an offset +
    // size test through overflow, but it is larger than the 90 bytes that follow offset 10.
    const Case cases[] = {
        { "whole file", 0, 100, true, 100 },
        { "size 0 is the rest", 40, 0, true, 60 },
        { "range at the end", 90, 10, true, 10 },
        { "size past the end", 90, 11, false, 0 },
        { "offset past the end", 101, 0, false, 0 },
        { "size that wraps around", 10, UINT64_MAX - 5, false, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        VideoDataFileProvider provider;
        EXPECT_EQ(provider.Open(m_Path.c_str(), c.offset, c.size), c.opens);
        EXPECT_EQ(provider.IsOpen(), c.opens);
        // A failed Open leaves size 0, because Open closes first.
        EXPECT_EQ(provider.GetSize(), c.clipSize);
    }
    VideoDataFileProvider missing;
    EXPECT_FALSE(missing.Open((m_Root + "/none").c_str(), 0, 0));
    EXPECT_FALSE(missing.Open("", 0, 0));
}

TEST_F(VideoDataFileProviderTest, ReadsAreRelativeToTheClipAndStopAtItsEnd)
{
    VideoDataFileProvider provider;
    // The clip's bytes are file bytes 20 to 49.
    ASSERT_TRUE(provider.Open(m_Path.c_str(), 20, 30));
    std::vector<unsigned char> buffer(64, 0xee);

    EXPECT_EQ(provider.Read(0, buffer.data(), 4), 4u);
    EXPECT_EQ(buffer[0], 20);
    EXPECT_EQ(buffer[3], 23);

    // Cut at the clip's end, not the file's.
    EXPECT_EQ(provider.Read(25, buffer.data(), 64), 5u);
    // Position 25 in the clip is file byte 45. Only 5 bytes remain, so buffer[5] keeps its 0xee
    // fill.
    EXPECT_EQ(buffer[0], 45);
    EXPECT_EQ(buffer[4], 49);
    EXPECT_EQ(buffer[5], 0xee);

    // A position equal to the clip size is already past the end.
    EXPECT_EQ(provider.Read(30, buffer.data(), 1), 0u);
    EXPECT_EQ(provider.Read(UINT64_MAX, buffer.data(), 1), 0u);
    EXPECT_EQ(provider.Read(0, nullptr, 1), 0u);

    provider.Close();
    EXPECT_EQ(provider.Read(0, buffer.data(), 1), 0u);
}

/*
 * Checks ResourceImage against files written into a temporary folder: a full load, an empty file,
 * and files that are missing or too long.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/VirtualFileSystem/ResourceImage.h"

namespace
{
const char kResourceImageTestMessage[] = "Resource image couldn't be loaded completely";

int CountResourceImageErrors(const LogCapture& log)
{
    int count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        // Only error entries whose text matches the message exactly are counted.
        if (entry.type == kLogTypeError && entry.message == kResourceImageTestMessage)
            count++;
    }
    return count;
}

class ResourceImageTest : public TemporaryFolderTest
{
protected:
    ResourceImageTest() : TemporaryFolderTest("mirux-resimage") {}
};

TEST_F(ResourceImageTest, HoldsTheWholeFileAligned)
{
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8_t(i * 13 + (i >> 7));
    const core::string path((m_Root + "/level0.resG").c_str());
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));

    LogCapture log;
    ResourceImage image(path);
    ASSERT_EQ(bytes.size(), image.GetSize());
    ASSERT_NE(nullptr, image.GetData());
    // The buffer must be 16-byte aligned.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(image.GetData()) % 16);
    EXPECT_EQ(0, memcmp(bytes.data(), image.GetData(), bytes.size()));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ResourceImageTest, EmptyFileGivesAnEmptyImageQuietly)
{
    const core::string path((m_Root + "/empty.res").c_str());
    ASSERT_TRUE(WriteBytesToFile("", 0, path));
    LogCapture log;
    ResourceImage image(path);
    EXPECT_EQ(0u, image.GetSize());
    // An empty file is not a failure, so nothing is logged.
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ResourceImageTest, MissingOrOversizedFilesAreRefusedWithAnEmptyImage)
{
    // Sparse, so the 5 GB cost no disk; its length does not fit 32 bits.
    const std::string huge = m_Root + "/huge.res";
    const int descriptor = open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(descriptor, 0);
    // 5 << 30 is 5368709120 bytes, above the 32-bit limit of 4294967295.
    ASSERT_EQ(0, ftruncate(descriptor, off_t(5) << 30));
    close(descriptor);

    for (const std::string& path : { m_Root + "/missing.res", huge })
    {
        // A fresh capture for each path makes each case count exactly one error.
        LogCapture log;
        ResourceImage image(core::string(path.c_str()));
        EXPECT_EQ(0u, image.GetSize()) << path;
        EXPECT_EQ(nullptr, image.GetData()) << path;
        EXPECT_EQ(1, CountResourceImageErrors(log)) << path;
    }
}
}

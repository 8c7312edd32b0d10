/*
 * Checks FileCacherRead against files of generated bytes in a fresh temporary directory, reading
 * both through CachedReader and through the cacher's own block and range calls. Expected slices
 * the bytes of the most recently made file, and LogCapture counts show which errors a case must
 * log. Cases cover read-ahead on and off, a short last block, a file of whole blocks, range reads
 * past the end and two readers holding blocks at once.
 */
#include <gtest/gtest.h>

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// nftw calls this for each node; with FTW_DEPTH a directory comes after its contents, so remove
// finds it empty, and a nonzero return stops the walk.
int RemoveFileCacherTestNode(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

// Only error entries whose message equals the text exactly are counted, so the text must carry
// every line of the message.
int CountFileCacherTestErrors(const LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.type == kLogTypeError && entry.message == text)
            count++;
    }
    return count;
}

class FileCacherReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // m_CreatedManager records whether this fixture made the manager, so TearDown destroys
        // only its own.
        if (GetAsyncReadManagerPtr() == nullptr)
        {
            CreateAsyncReadManager();
            m_CreatedManager = true;
        }
        char pattern[] = "/tmp/mirux-filecacher-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
    }

    void TearDown() override
    {
        if (m_CreatedManager)
            DestroyAsyncReadManager();
        nftw(m_Root.c_str(), RemoveFileCacherTestNode, 16, FTW_DEPTH | FTW_PHYS);
    }

    core::string MakeFile(const char* name, size_t length)
    {
        // Seeding with the length makes a file's bytes repeatable; m_Bytes is overwritten on each
        // call.
        std::mt19937 random{uint32_t(length)};
        m_Bytes.resize(length);
        for (uint8_t& byte : m_Bytes)
            byte = uint8_t(random());
        const core::string path((m_Root + "/" + name).c_str());
        EXPECT_TRUE(WriteBytesToFile(m_Bytes.data(), m_Bytes.size(), path));
        return path;
    }

    std::vector<uint8_t> Expected(uint64_t position, size_t size) const
    {
        // No bounds check: position + size must not pass the last made file's length.
        return std::vector<uint8_t>(m_Bytes.begin() + position, m_Bytes.begin() + position + size);
    }

    bool m_CreatedManager = false;
    std::string m_Root;
    std::vector<uint8_t> m_Bytes;
};
}

TEST_F(FileCacherReadTest, RandomReadsMatchTheFileWithAndWithoutReadAhead)
{
    // 37074 bytes: five whole 7168-byte blocks and a sixth of 1234, so the last block is short.
    const size_t length = 7168 * 5 + 1234;
    const core::string path = MakeFile("level0", length);
    for (bool readAhead : {false, true})
    {
        SCOPED_TRACE(readAhead ? "read-ahead" : "no read-ahead");
        LogCapture log;
        FileCacherRead cacher(kMemFile, path, 7168, readAhead);
        EXPECT_EQ(length, cacher.GetLength());
        EXPECT_EQ(7168u, cacher.GetBlockSize());
        EXPECT_EQ(path, cacher.GetSourceName());

        CachedReader reader;
        reader.Open(&cacher, 0, length);
        std::mt19937 random(readAhead ? 2 : 1);
        for (int i = 0; i < 300; i++)
        {
            const uint64_t position = random() % length;
            // Mostly small fields, sometimes runs of several blocks.
            const uint64_t limit = std::min<uint64_t>(length - position, i % 10 == 0 ? 30000 : 64);
            // size runs from 1 to limit and never passes the end: position 37050 gives limit
            // min(24, 64) = 24. Every tenth read may take up to 30000 bytes, touching up to six
            // blocks.
            const size_t size = size_t(1 + random() % limit);
            reader.SetPosition(position);
            std::vector<uint8_t> out(size);
            reader.Read(out.data(), size);
            ASSERT_EQ(Expected(position, size), out) << "at " << position << " size " << size;
        }
        // Sequential reads from the start, as an object load does.
        reader.SetPosition(0);
        std::vector<uint8_t> all;
        while (all.size() < length)
        {
            uint32_t value;
            // Four bytes at a time; 37074 = 4 * 9268 + 2, so the last read takes 2 bytes and only
            // those are appended.
            const size_t chunk = std::min<size_t>(sizeof(value), length - all.size());
            reader.Read(&value, chunk);
            all.insert(all.end(), reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + chunk);
        }
        EXPECT_EQ(m_Bytes, all);
        EXPECT_FALSE(reader.IsOutOfBounds());
        EXPECT_EQ(length, reader.Close());
        EXPECT_TRUE(log.Entries().empty());
    }
    // Each cacher was destroyed at the end of its loop pass, which closes the file in the read
    // manager's cache.
    EXPECT_FALSE(GetAsyncReadManager().IsCachedFileOpen(path));
}

TEST_F(FileCacherReadTest, EndOfAFileOfWholeBlocksHoldsAnEmptyBlock)
{
    // 14336 bytes, exactly two blocks, so block 2 begins at the file's end and holds nothing.
    const size_t length = 7168 * 2;
    const core::string path = MakeFile("sharedassets0", length);
    FileCacherRead cacher(kMemFile, path, 7168, false);

    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    cacher.AcquireBlock(2, &start, &end);
    EXPECT_EQ(start, end);
    cacher.ReleaseBlock(2);
    cacher.AcquireBlock(1, &start, &end);
    ASSERT_EQ(7168, end - start);
    EXPECT_EQ(Expected(7168, 7168), std::vector<uint8_t>(start, end));
    cacher.ReleaseBlock(1);

    LogCapture log;
    CachedReader reader;
    reader.Open(&cacher, 0, length);
    // Position length is still in bounds; the one-byte read after it is not, so the value comes
    // back zeroed and the corruption error is logged once.
    reader.SetPosition(length);
    EXPECT_FALSE(reader.IsOutOfBounds());
    EXPECT_EQ(length, reader.GetPosition());
    uint8_t value = 0xCD;
    reader.Read(value);
    EXPECT_EQ(0, value);
    EXPECT_TRUE(reader.IsOutOfBounds());
    const std::string text = std::string("The file '") + path.c_str() + "' is corrupted! Remove it and launch mirux again!\n[Position out of bounds!]";
    EXPECT_EQ(1, CountFileCacherTestErrors(log, text));
    EXPECT_EQ(length, reader.Close());
}

TEST_F(FileCacherReadTest, RangeReadPastTheEndLogsAndReadsWhatIsThere)
{
    const core::string path = MakeFile("level1", 1000);
    // 1000 bytes in 256-byte blocks; reading 300 from 900 runs 200 past the end, so one error is
    // logged and the first 100 bytes still match the file.
    FileCacherRead cacher(kMemFile, path, 256, false);
    LogCapture log;
    std::vector<uint8_t> out(300, 0xCD);
    cacher.ReadRange(out.data(), 900, out.size());
    EXPECT_EQ(1, CountFileCacherTestErrors(log, "m_FileSize - position < size"));
    EXPECT_EQ(Expected(900, 100), std::vector<uint8_t>(out.begin(), out.begin() + 100));

    log.Clear();
    cacher.ReadRange(out.data(), 2000, 4);
    EXPECT_EQ(1, CountFileCacherTestErrors(log, "m_FileSize - position < size"));

    log.Clear();
    cacher.ReadRange(out.data(), 0, 300);
    EXPECT_EQ(Expected(0, 300), out);
    EXPECT_TRUE(log.Entries().empty());

    // The log was cleared before the valid read, which logged nothing, so this error is the only
    // one counted.
    EXPECT_EQ(nullptr, cacher.GetAddressOfMemory());
    EXPECT_EQ(1, CountFileCacherTestErrors(log, "GetAddressOfMemory called on CacheReaderBase which does not support it"));
}

// An object read while another is being read from the same file: the inner
// reader moves across blocks, the outer one's block stays as it was.
TEST_F(FileCacherReadTest, ASecondReaderNeverReplacesTheBlockTheFirstHolds)
{
    // Six whole blocks, 43008 bytes. The outer reader holds block 0; the inner positions fall in
    // blocks 3, 4, 0 and 5, so with two slots the inner reader's blocks must pass through the
    // other one.
    const size_t length = 7168 * 6;
    const core::string path = MakeFile("level2", length);
    for (bool readAhead : {false, true})
    {
        SCOPED_TRACE(readAhead ? "read-ahead" : "no read-ahead");
        LogCapture log;
        FileCacherRead cacher(kMemFile, path, 7168, readAhead);
        CachedReader outer;
        outer.Open(&cacher, 100, length - 100);
        std::vector<uint8_t> out(16);
        outer.Read(out.data(), out.size());
        ASSERT_EQ(Expected(100, 16), out);

        {
            // Over several blocks, one of them the outer reader's.
            CachedReader inner;
            inner.Open(&cacher, 0, length);
            for (uint64_t position : {uint64_t(7168 * 3 + 5), uint64_t(7168 * 4 + 9), uint64_t(200), uint64_t(7168 * 5 + 1)})
            {
                inner.SetPosition(position);
                inner.Read(out.data(), out.size());
                EXPECT_EQ(Expected(position, 16), out) << "inner at " << position;
            }
            inner.Close();
        }
        outer.Read(out.data(), out.size());
        // The outer reader continues at 116 in the block it still holds.
        EXPECT_EQ(Expected(116, 16), out) << "the outer reader's block";
        outer.Close();
        EXPECT_TRUE(log.Entries().empty());
    }
}
